/*
 * Reads an .xlsx file back into a `Book` so tests can inspect what an export wrote. `unzip` walks
 * the ZIP central directory and returns each entry's bytes, inflating deflated ones. `read` then
 * parses four XML parts in a fixed order: shared strings first, because sheet cells refer to them
 * by index; the first sheet's name; the cells, columns and page setup of sheet1; and last the
 * styles. Cells keep only a style index, which `styleOf` resolves against `styles` on demand. `ok`
 * is set only when every step has run.
 */
#include "xlsx_reader.h"

#include <QFile>
#include <QXmlStreamReader>

#include <zlib.h>

#include <cstring>

namespace xlsx {

namespace {

// Reads `bytes` bytes at `at` as a little-endian number by folding from the highest byte down. For
// example, bytes 50 4B 05 06 give 0x06054b50.
quint32 le(const QByteArray& b, qsizetype at, int bytes)
{
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

// Negative window bits select a raw deflate stream with no zlib header, as ZIP stores it. The
// output buffer is sized to the uncompressed size from the directory. A single `Z_FINISH` call
// must reach the stream end, or the result is empty.
QByteArray inflateRaw(const QByteArray& data, qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : QByteArray();
}

// "AB12" -> row 12.
int rowOf(const QString& ref)
{
    qsizetype i = 0;
    while (i < ref.size() && ref[i].isLetter())
        ++i;
    // Text with no digits after the letters gives 0, because `toInt` fails.
    return ref.mid(i).toInt();
}

// Keeps the last six hex digits of an ARGB text and drops the alpha. For example, "FF00FF00" gives
// 0x00FF00.
int rgbOf(const QString& argb) { return argb.right(6).toInt(nullptr, 16); }

} // namespace

std::map<QString, QByteArray> unzip(const QString& path, QString* error)
{
    std::map<QString, QByteArray> entries;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return entries;
    }
    const QByteArray z = f.readAll();
    qsizetype end = -1;
    // The end-of-central-directory record is at least 22 bytes long. The search therefore starts
    // 22 bytes from the end and walks backwards, which steps over any archive comment.
    for (qsizetype i = z.size() - 22; i >= 0; --i)
        if (le(z, i, 4) == 0x06054b50) {
            end = i;
            break;
        }
    if (end < 0) {
        *error = QStringLiteral("not a zip file");
        return entries;
    }
    // The end record holds the entry count at offset 10 and the central directory's start at
    // offset 16.
    const quint32 count = le(z, end + 10, 2);
    qsizetype at = le(z, end + 16, 4);
    for (quint32 n = 0; n < count; ++n) {
        if (le(z, at, 4) != 0x02014b50) {
            *error = QStringLiteral("broken central directory");
            return {};
        }
        // These are fixed offsets in a central directory header, whose file name begins at byte
        // 46.
        const quint32 method = le(z, at + 10, 2);
        const quint32 packed = le(z, at + 20, 4);
        const quint32 size = le(z, at + 24, 4);
        const quint32 nameLen = le(z, at + 28, 2);
        const quint32 extraLen = le(z, at + 30, 2);
        const quint32 commentLen = le(z, at + 32, 2);
        const quint32 local = le(z, at + 42, 4);
        const QString name = QString::fromUtf8(z.mid(at + 46, nameLen));
        // The data starts after the 30-byte local header plus the local header's own name and
        // extra lengths. Those lengths are read at local offsets 26 and 28 and may differ from the
        // central ones.
        const qsizetype data = local + 30 + le(z, local + 26, 2) + le(z, local + 28, 2);
        const QByteArray raw = z.mid(data, packed);
        // Method 0 means stored, so the bytes are copied as they are. Any other method goes
        // through raw inflate.
        entries[name] = method == 0 ? raw : inflateRaw(raw, size);
        // Steps to the next header past this header's variable-length name, extra field and
        // comment.
        at += 46 + nameLen + extraLen + commentLen;
    }
    return entries;
}

const Cell* Book::cell(const QString& ref) const
{
    auto it = cells.find(ref);
    return it == cells.end() ? nullptr : &it->second;
}

Style Book::styleOf(const QString& ref) const
{
    const Cell* c = cell(ref);
    const int index = c ? c->style : 0;
    // A missing cell uses style 0. An index outside `styles` gives a default `Style`.
    return index >= 0 && std::size_t(index) < styles.size() ? styles[std::size_t(index)] : Style{};
}

std::optional<Column> Book::column(int number) const
{
    // The first column range that contains `number` wins.
    for (const Column& c : columns)
        if (number >= c.min && number <= c.max)
            return c;
    return std::nullopt;
}

int Book::lastRow() const
{
    // Returns 0 when there are no cells.
    int last = 0;
    for (const auto& [ref, c] : cells)
        last = std::max(last, rowOf(ref));
    return last;
}

Book read(const QString& path)
{
    Book book;
    QString error;
    const auto entries = unzip(path, &error);
    // An archive that opens but has no entries is also treated as a failure.
    if (entries.empty()) {
        book.error = error;
        return book;
    }
    // A missing part gives an empty array, so its XML loop ends at once and contributes nothing.
    auto entry = [&](const char* name) {
        auto it = entries.find(QString::fromLatin1(name));
        return it == entries.end() ? QByteArray() : it->second;
    };

    std::vector<QString> shared;
    {
        // Every `<t>` element is collected in document order. The position in `shared` is the
        // index that `t="s"` cells store.
        QXmlStreamReader x(entry("xl/sharedStrings.xml"));
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("t"))
                shared.push_back(x.readElementText());
        }
    }

    {
        QXmlStreamReader x(entry("xl/workbook.xml"));
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("sheet")) {
                // Only the first sheet's name is kept.
                book.sheetName = x.attributes().value(QLatin1String("name")).toString();
                break;
            }
        }
    }

    {
        // `ref`, `cell` and `t` carry state across events. They are reset at each `<c>`, filled by
        // its children and stored at `</c>`.
        QXmlStreamReader x(entry("xl/worksheets/sheet1.xml"));
        QString ref;
        Cell cell;
        QString t;
        while (!x.atEnd()) {
            x.readNext();
            // Only start elements and the closing `</c>` matter; everything else is skipped.
            if (!x.isStartElement() && !(x.isEndElement() && x.name() == QLatin1String("c")))
                continue;
            const auto a = x.attributes();
            if (x.isEndElement()) {
                book.cells[ref] = cell;
            } else if (x.name() == QLatin1String("c")) {
                ref = a.value(QLatin1String("r")).toString();
                cell = Cell{};
                // A missing `s` attribute reads as 0.
                cell.style = a.value(QLatin1String("s")).toInt();
                t = a.value(QLatin1String("t")).toString();
            } else if (x.name() == QLatin1String("v")) {
                const QString v = x.readElementText();
                // `s` marks a shared-string index, and `str` marks inline text in `<v>`. Any other
                // type keeps the number's text unparsed as `Number`.
                if (t == QLatin1String("s")) {
                    cell.type = Cell::Text;
                    cell.text = shared.at(std::size_t(v.toInt()));
                } else if (t == QLatin1String("str")) {
                    cell.type = Cell::Text;
                    cell.text = v;
                } else {
                    cell.type = Cell::Number;
                    cell.text = v;
                }
            } else if (x.name() == QLatin1String("t") && t == QLatin1String("inlineStr")) {
                cell.type = Cell::Text;
                cell.text = x.readElementText();
            } else if (x.name() == QLatin1String("col")) {
                book.columns.push_back({a.value(QLatin1String("min")).toInt(), a.value(QLatin1String("max")).toInt(),
                                        a.value(QLatin1String("width")).toDouble(),
                                        a.value(QLatin1String("style")).toInt()});
            } else if (x.name() == QLatin1String("pageSetup")) {
                // Every `pageSetup` attribute is copied by name, so tests can check any of them.
                for (const auto& attr : a)
                    book.pageSetup[attr.name().toString()] = attr.value().toString();
            } else if (x.name() == QLatin1String("pageSetUpPr")) {
                book.fitToPage = a.value(QLatin1String("fitToPage")) == QLatin1String("1");
            }
        }
        // An XML error in the sheet returns before styles are read, leaving `ok` false.
        if (x.hasError()) {
            book.error = x.errorString();
            return book;
        }
    }

    {
        QXmlStreamReader x(entry("xl/styles.xml"));
        std::vector<int> fills;
        std::vector<std::array<QString, 4>> borders;
        // The current section decides what a `fill`, `border` or `xf` start element means. Each
        // section's closing tag resets it to `None`.
        enum { None, Fills, Borders, Xfs } section = None;
        int edge = -1;
        while (!x.atEnd()) {
            x.readNext();
            const auto n = x.name();
            if (x.isEndElement()) {
                if (n == QLatin1String("fills") || n == QLatin1String("borders") || n == QLatin1String("cellXfs"))
                    section = None;
                continue;
            }
            if (!x.isStartElement())
                continue;
            const auto a = x.attributes();
            if (n == QLatin1String("fills"))
                section = Fills;
            else if (n == QLatin1String("borders"))
                section = Borders;
            else if (n == QLatin1String("cellXfs"))
                section = Xfs;
            else if (section == Fills && n == QLatin1String("fill"))
                fills.push_back(-1);
            else if (section == Fills && n == QLatin1String("fgColor") && a.hasAttribute(QLatin1String("rgb")))
                fills.back() = rgbOf(a.value(QLatin1String("rgb")).toString());
            else if (section == Borders && n == QLatin1String("border"))
                borders.push_back({});
            else if (section == Borders) {
                static const char* names[4] = {"left", "right", "top", "bottom"};
                // The edge is reset for each element, so children such as colour elements do not
                // overwrite an edge's style text.
                edge = -1;
                for (int e = 0; e < 4; ++e)
                    if (n == QLatin1String(names[e]))
                        edge = e;
                if (edge >= 0)
                    borders.back()[std::size_t(edge)] = a.value(QLatin1String("style")).toString();
            } else if (section == Xfs && n == QLatin1String("xf")) {
                // `fillId` and `borderId` resolve against lists gathered earlier in the same file.
                // This relies on `fills` and `borders` coming before `cellXfs`.
                Style s;
                const int fill = a.value(QLatin1String("fillId")).toInt();
                const int border = a.value(QLatin1String("borderId")).toInt();
                if (fill >= 0 && std::size_t(fill) < fills.size())
                    s.fillRgb = fills[std::size_t(fill)];
                if (border >= 0 && std::size_t(border) < borders.size())
                    s.edges = borders[std::size_t(border)];
                book.styles.push_back(s);
            } else if (section == Xfs && n == QLatin1String("alignment")) {
                // An `alignment` element belongs to the most recent `xf`.
                book.styles.back().align = a.value(QLatin1String("horizontal")).toString();
            }
        }
    }
    book.ok = true;
    return book;
}

} // namespace xlsx
