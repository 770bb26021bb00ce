/*
 * Holds a sheet's contents and formatting in memory: cell values by column, column widths, and
 * formatting as a list of operations on ranges. The operations are replayed in the order added
 * whenever a style is asked for. Cell text becomes a number when it reads as one in the model's
 * locale, otherwise it stays text, and empty text clears the cell. A1-style addresses are parsed
 * into ranges with sorted corners, and colour indexes map onto a fixed palette.
 */
#include "ui/export/sheet_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tns::ui::standin {

namespace {

// value() gives this back for any cell outside the stored columns and rows.
const CellValue kEmpty;

// "AB" -> 28; 0 when there are no letters or the column is beyond the sheet.
int columnNumber(QStringView letters)
{
    // More than three letters is refused before the loop, so n cannot overflow.
    if (letters.isEmpty() || letters.size() > 3)
        return 0;
    int n = 0;
    for (QChar c : letters)
        n = n * 26 + (c.toUpper().unicode() - 'A' + 1);
    return n <= kMaxColumns ? n : 0;
}

// One corner: optional "$", letters, optional "$", digits.
bool parseCell(QStringView s, int& row, int& column)
{
    // "$B$3" gives column 2, row 3; letters alone or digits alone are refused.
    qsizetype i = 0;
    if (i < s.size() && s[i] == QLatin1Char('$'))
        ++i;
    const qsizetype lettersStart = i;
    while (i < s.size() && ((s[i] >= QLatin1Char('A') && s[i] <= QLatin1Char('Z')) ||
                            (s[i] >= QLatin1Char('a') && s[i] <= QLatin1Char('z'))))
        ++i;
    column = columnNumber(s.mid(lettersStart, i - lettersStart));
    if (i < s.size() && s[i] == QLatin1Char('$'))
        ++i;
    const QStringView digits = s.mid(i);
    // At most seven digits keeps row below 10,000,000, so it cannot overflow an int while it is
    // built.
    if (column == 0 || digits.isEmpty() || digits.size() > 7)
        return false;
    row = 0;
    for (QChar c : digits) {
        if (!c.isDigit())
            return false;
        row = row * 10 + c.digitValue();
    }
    // Row 0 is refused, and so is any row past kMaxRows.
    return row >= 1 && row <= kMaxRows;
}

} // namespace

std::optional<CellRange> parseRangeAddress(QStringView address)
{
    // Without a colon the one address is both corners, so "B3" is a one-cell range.
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    const QStringView first = colon < 0 ? address : address.left(colon);
    const QStringView second = colon < 0 ? address : address.mid(colon + 1);
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    if (!parseCell(first, r1, c1) || !parseCell(second, r2, c2))
        return std::nullopt;
    // The corners are sorted, so "C5:A2" and "A2:C5" both give rows 2 to 5 and columns 1 to 3.
    return CellRange{std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
}

std::uint64_t CellStyle::key() const
{
    // The fill goes in the low 32 bits, shifted by one so that -1 gives 0; the alignment starts at
    // bit 32 and each edge's line takes four bits from bit 40. Equal styles give equal keys.
    std::uint64_t k = std::uint64_t(std::uint32_t(fillColor + 1)); // 25 bits
    k |= std::uint64_t(align) << 32;
    for (std::size_t e = 0; e < edges.size(); ++e)
        k |= std::uint64_t(edges[e]) << (40 + 4 * e);
    return k;
}

SheetModel::SheetModel(const QLocale& locale) : locale_(locale)
{
    // "1 234" is a text here, not a thousand: a number cell must show what the program wrote.
    locale_.setNumberOptions(locale_.numberOptions() | QLocale::RejectGroupSeparator);
    // The quick path is taken only when the decimal point and the minus sign are one unit each and
    // the zero digit is ASCII; otherwise every number goes through the locale.
    const QString point = locale_.decimalPoint();
    const QString minus = locale_.negativeSign();
    quickNumbers_ = point.size() == 1 && minus.size() == 1 && locale_.zeroDigit() == QLatin1String("0");
    if (quickNumbers_) {
        decimalPoint_ = point.at(0).unicode();
        minusSign_ = minus.at(0).unicode();
    }
}

bool SheetModel::readNumber(const QString& text, double* number) const
{
    // Most cells are a sign, digits and at most one decimal point: read
    // those directly (the same correctly rounded value); leave everything
    // else to the locale.
    if (quickNumbers_ && text.size() < 40) {
        // Under 40 input units, and at most one byte written per unit, keep the buffer in bounds.
        char ascii[40];
        std::size_t n = 0;
        qsizetype i = 0;
        const qsizetype size = text.size();
        const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
        if (i < size && s[i] == minusSign_) {
            ascii[n++] = '-';
            ++i;
        }
        const qsizetype intStart = i;
        while (i < size && s[i] >= u'0' && s[i] <= u'9')
            ascii[n++] = char(s[i++]);
        // Digits are needed both before and after the point: in a comma locale "-12,5" becomes
        // "-12.5", while "12," or ",5" leave the quick path for the locale.
        bool plain = i > intStart;
        if (plain && i < size && s[i] == decimalPoint_) {
            ascii[n++] = '.';
            const qsizetype fracStart = ++i;
            while (i < size && s[i] >= u'0' && s[i] <= u'9')
                ascii[n++] = char(s[i++]);
            plain = i > fracStart;
        }
        // Once the text has the plain shape, the answer is final: an out-of-range value from
        // from_chars gives false without trying the locale.
        if (plain && i == size) {
            const auto [end, ec] = std::from_chars(ascii, ascii + n, *number);
            return ec == std::errc() && end == ascii + n && std::isfinite(*number);
        }
    }
    bool ok = false;
    *number = locale_.toDouble(text, &ok);
    // Infinity or NaN from the locale also counts as no number.
    return ok && std::isfinite(*number);
}

bool SheetModel::setText(int row, int column, const QString& text)
{
    // An out-of-range cell or over-long text gives false, and the cell keeps its old value.
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns || text.size() > kMaxTextLength)
        return false;
    CellValue v;
    if (!text.isEmpty()) {
        double number = 0;
        if (readNumber(text, &number))
            v = number;
        else
            v = text;
    }
    // A clear beyond what is stored returns true without growing the columns.
    if (std::holds_alternative<std::monostate>(v) &&
        (std::size_t(column) > columns_.size() || std::size_t(row) > columns_[std::size_t(column - 1)].size()))
        return true; // nothing there to clear
    if (std::size_t(column) > columns_.size())
        columns_.resize(std::size_t(column));
    auto& cells = columns_[std::size_t(column - 1)];
    if (std::size_t(row) > cells.size()) {
        // Columns are usually written one after the other, each as long as
        // the one before: make room for that at once.
        if (cells.capacity() < std::size_t(lastValueRow_))
            cells.reserve(std::size_t(lastValueRow_));
        cells.resize(std::size_t(row));
    }
    cells[std::size_t(row - 1)] = std::move(v);
    // lastValueRow_ only grows, and a clear never lowers it.
    lastValueRow_ = std::max(lastValueRow_, row);
    return true;
}

const CellValue& SheetModel::value(int row, int column) const
{
    if (column < 1 || std::size_t(column) > columns_.size())
        return kEmpty;
    const auto& cells = columns_[std::size_t(column - 1)];
    if (row < 1 || std::size_t(row) > cells.size())
        return kEmpty;
    return cells[std::size_t(row - 1)];
}

bool SheetModel::setColumnWidth(int column, double width)
{
    // The negated test also refuses NaN.
    if (column < 1 || column > kMaxColumns || !(width >= 0 && width <= 255))
        return false;
    if (std::size_t(column) > widths_.size())
        widths_.resize(std::size_t(column));
    widths_[std::size_t(column - 1)] = width;
    return true;
}

std::optional<double> SheetModel::columnWidth(int column) const
{
    if (column < 1 || std::size_t(column) > widths_.size())
        return std::nullopt;
    return widths_[std::size_t(column - 1)];
}

// apply reads the edge only for borders, so fill and alignment pass Left just to fill the field.
void SheetModel::setFill(const CellRange& range, int rgb) { add({range, Prop::Fill, Edge::Left, rgb}); }

void SheetModel::setAlignment(const CellRange& range, HAlign align)
{
    add({range, Prop::Align, Edge::Left, int(align)});
}

void SheetModel::setBorder(const CellRange& range, Edge edge, Line line)
{
    add({range, Prop::Border, edge, int(line)});
}

void SheetModel::add(const Op& op)
{
    ops_.push_back(op);
    // Whole-column ranges raise the last styled column. Other ranges raise the formatted bounds,
    // except alignment, which does not count as formatting here, just as in formattedAt.
    if (op.range.wholeColumns()) {
        lastStyledColumn_ = std::max(lastStyledColumn_, op.range.lastColumn);
    } else if (op.prop != Prop::Align) {
        lastFormattedRow_ = std::max(lastFormattedRow_, op.range.lastRow);
        lastFormattedColumn_ = std::max(lastFormattedColumn_, op.range.lastColumn);
    }
}

void SheetModel::apply(const Op& op, CellStyle& style)
{
    // Each op sets one property, so a later op on the same cell replaces what an earlier one set.
    switch (op.prop) {
    case Prop::Fill:
        style.fillColor = op.value;
        break;
    case Prop::Align:
        style.align = HAlign(op.value);
        break;
    case Prop::Border:
        style.edges[std::size_t(op.edge)] = Line(op.value);
        break;
    }
}

CellStyle SheetModel::styleAt(int row, int column) const
{
    CellStyle style;
    // Every op whose range contains the cell is replayed in the order added; a cell that no op
    // touches gets the default CellStyle. The cost grows with the number of ops.
    for (const Op& op : ops_)
        if (op.range.contains(row, column))
            apply(op, style);
    return style;
}

CellStyle SheetModel::columnStyle(int column) const
{
    CellStyle style;
    // Only whole-column ops count here, in the order added.
    for (const Op& op : ops_)
        if (op.range.wholeColumns() && column >= op.range.firstColumn && column <= op.range.lastColumn)
            apply(op, style);
    return style;
}

bool SheetModel::formattedAt(int row, int column) const
{
    // This is the same test add uses for the formatted bounds: a non-alignment op on a range that
    // is not whole columns.
    for (const Op& op : ops_)
        if (op.prop != Prop::Align && !op.range.wholeColumns() && op.range.contains(row, column))
            return true;
    return false;
}

std::optional<int> paletteColor(int index)
{
    // The standard 56-colour palette of spreadsheet colour indexes.
    static constexpr int kPalette[56] = {
        0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
        0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
        0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
        0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
        0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
        0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
        0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
    };
    // Indexes run from 1 to 56; anything else, 0 included, gives nullopt.
    if (index < 1 || index > 56)
        return std::nullopt;
    return kPalette[index - 1];
}

} // namespace tns::ui::standin
