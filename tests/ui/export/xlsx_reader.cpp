/*
 * Reads an .xlsx file back into a Book for tests. unzip loads every archive entry into memory with
 * libzip, checking each entry as it reads. read then parses the shared strings first, because
 * cells of type "s" index into them. After that it takes the first sheet's name, the cells,
 * columns and page setup of sheet1.xml, and the fills, borders and alignments of styles.xml. ok is
 * set only when all of this is reached; an empty entry map or a sheet XML error returns the Book
 * with only error filled in. The Book's helpers answer lookups by reference, column number and
 * row.
 */
#include "xlsx_reader.h"

#include <QFile>
#include <QXmlStreamReader>

#include <zip.h>

namespace xlsx {

namespace {

// "AB12" -> row 12.
int rowOf(const QString& ref)
{
    // Skips the leading letters and reads the rest as a number; a reference with no digits gives
    // 0.
    qsizetype i = 0;
    while (i < ref.size() && ref[i].isLetter())
        ++i;
    return ref.mid(i).toInt();
}

// Keeps the last six hex digits of an ARGB value, dropping alpha: "FFFFFF00" gives 0xFFFF00, that
// is 16776960. Text that is not hex gives 0.
int rgbOf(const QString& argb) { return argb.right(6).toInt(nullptr, 16); }

} // namespace

// Any failure to open, stat, open or read an entry fully returns an empty map with *error set. An
// archive with no entries also returns an empty map, but leaves *error untouched.
std::map<QString, QByteArray> unzip(const QString& path, QString* error)
{
    std::map<QString, QByteArray> entries;
    int code = 0;
    // ZIP_CHECKCONS makes the open also check the archive's consistency.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        *error = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        return entries;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_file_t* file = nullptr;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0
            || !(file = zip_fopen_index(archive, zip_uint64_t(i), 0))) {
            *error = QString::fromUtf8(zip_strerror(archive));
            zip_discard(archive);
            return {};
        }
        // The buffer is sized from the entry's stat and then completely overwritten by the read,
        // so it needs no initialising.
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        const zip_int64_t got = zip_fread(file, data.data(), st.size);
        // Reading to the end also checks the entry's CRC.
        char more;
        // A short read, or a further byte after the stated size, both count as a damaged entry.
        const bool whole = got == zip_int64_t(st.size) && zip_fread(file, &more, 1) == 0;
        zip_fclose(file);
        if (!whole) {
            *error = QStringLiteral("damaged entry %1").arg(QString::fromUtf8(st.name));
            zip_discard(archive);
            return {};
        }
        entries[QString::fromUtf8(st.name)] = data;
    }
    // The archive was opened read-only; discarding closes it without writing anything.
    zip_discard(archive);
    return entries;
}

// The lookup needs an exact reference such as "A3"; a cell the sheet never listed gives nullptr.
const Cell* Book::cell(const QString& ref) const
{
    auto it = cells.find(ref);
    return it == cells.end() ? nullptr : &it->second;
}

Style Book::styleOf(const QString& ref) const
{
    const Cell* c = cell(ref);
    // A missing cell uses format index 0; an index outside styles gives a default Style: no fill,
    // general alignment and no edges.
    const int index = c ? c->style : 0;
    return index >= 0 && std::size_t(index) < styles.size() ? styles[std::size_t(index)] : Style{};
}

// Returns the first <col> range, in file order, that contains the column number.
std::optional<Column> Book::column(int number) const
{
    for (const Column& c : columns)
        if (number >= c.min && number <= c.max)
            return c;
    return std::nullopt;
}

// The map sorts keys as text ("A10" before "A2"), so every key is scanned for the highest row;
// with no cells the result is 0.
int Book::lastRow() const
{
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
    // An empty map means unzip failed or the archive is empty; ok stays false.
    if (entries.empty()) {
        book.error = error;
        return book;
    }
    // A missing entry gives empty data, so its XML reader finds no elements.
    auto entry = [&](const char* name) {
        auto it = entries.find(QString::fromLatin1(name));
        return it == entries.end() ? QByteArray() : it->second;
    };

    // Every <t> element adds one entry in document order, and its position is the index that "s"
    // cells refer to.
    std::vector<QString> shared;
    {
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
                // Only the first sheet element is read; the loop stops there.
                book.sheetName = x.attributes().value(QLatin1String("name")).toString();
                break;
            }
        }
    }

    {
        // ref, cell and t carry one <c> element's state from its start element to its end element.
        QXmlStreamReader x(entry("xl/worksheets/sheet1.xml"));
        QString ref;
        Cell cell;
        QString t;
        while (!x.atEnd()) {
            x.readNext();
            // Only start elements and the end of a <c> element matter; other events are skipped.
            if (!x.isStartElement() && !(x.isEndElement() && x.name() == QLatin1String("c")))
                continue;
            const auto a = x.attributes();
            if (x.isEndElement()) {
                // The cell is stored under its reference when </c> closes it, so a cell with no
                // <v> or inline text is stored as Blank.
                book.cells[ref] = cell;
            } else if (x.name() == QLatin1String("c")) {
                ref = a.value(QLatin1String("r")).toString();
                cell = Cell{};
                cell.style = a.value(QLatin1String("s")).toInt();
                t = a.value(QLatin1String("t")).toString();
            } else if (x.name() == QLatin1String("v")) {
                const QString v = x.readElementText();
                // An "s" cell's value is an index into shared; std::vector::at throws if the index
                // is out of range.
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
                for (const auto& attr : a)
                    book.pageSetup[attr.name().toString()] = attr.value().toString();
            } else if (x.name() == QLatin1String("pageSetUpPr")) {
                // fitToPage is true only when the attribute is exactly "1".
                book.fitToPage = a.value(QLatin1String("fitToPage")) == QLatin1String("1");
            }
        }
        // Only a parse error in the sheet fails the read; the other parts are read without this
        // check.
        if (x.hasError()) {
            book.error = x.errorString();
            return book;
        }
    }

    {
        QXmlStreamReader x(entry("xl/styles.xml"));
        std::vector<int> fills;
        std::vector<std::array<QString, 4>> borders;
        // section records which list is open, so that <xf> elements under cellStyleXfs, where
        // section is None, are not counted. This keeps the index of styles equal to a cell's s
        // attribute.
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
                // The edge order matches Style::edges. Children that are not named edges, such as
                // <color> inside an edge, set edge to -1 and are ignored.
                static const char* names[4] = {"left", "right", "top", "bottom"};
                edge = -1;
                for (int e = 0; e < 4; ++e)
                    if (n == QLatin1String(names[e]))
                        edge = e;
                if (edge >= 0)
                    borders.back()[std::size_t(edge)] = a.value(QLatin1String("style")).toString();
            } else if (section == Xfs && n == QLatin1String("xf")) {
                Style s;
                // A fillId or borderId outside the lists read so far leaves the Style's defaults
                // in place.
                const int fill = a.value(QLatin1String("fillId")).toInt();
                const int border = a.value(QLatin1String("borderId")).toInt();
                if (fill >= 0 && std::size_t(fill) < fills.size())
                    s.fillRgb = fills[std::size_t(fill)];
                if (border >= 0 && std::size_t(border) < borders.size())
                    s.edges = borders[std::size_t(border)];
                book.styles.push_back(s);
            } else if (section == Xfs && n == QLatin1String("alignment")) {
                // Alignment applies to the most recently pushed xf, the one that contains it.
                book.styles.back().align = a.value(QLatin1String("horizontal")).toString();
            }
        }
    }
    // Missing styles or shared strings do not clear ok; they only leave those parts empty.
    book.ok = true;
    return book;
}

} // namespace xlsx
