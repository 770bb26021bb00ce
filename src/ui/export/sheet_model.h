#pragma once
// The worksheet that the stand-in spreadsheet builds from the calls it
// receives: cell contents, column widths and the formatting applied to
// ranges, kept in call order so that a later call wins, as it does in a
// spreadsheet program.

#include <QLocale>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace tns::ui::standin {

inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;
inline constexpr int kMaxTextLength = 32767;
// Rows of a sheet in the old file format: a range from row 1 to this row
// was a whole column there, and is kept as one here.
inline constexpr int kClassicRows = 65536;

struct CellRange {
    int firstRow = 1, firstColumn = 1, lastRow = 1, lastColumn = 1;

    bool contains(int row, int column) const
    {
        return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
    }
    bool wholeColumns() const { return firstRow == 1 && lastRow >= kClassicRows; }
    bool operator==(const CellRange&) const = default;
};

// "E1", "A2:K2", "$A$1:$J$65536", corners in any order; nullopt for
// anything else or beyond the sheet.
std::optional<CellRange> parseRangeAddress(QStringView address);

// Horizontal alignment, numbered as libxlsxwriter numbers them.
enum class HAlign : std::uint8_t {
    General = 0,
    Left,
    Center,
    Right,
    Fill,
    Justify,
    CenterAcross,
    Distributed,
};

enum class Edge : std::uint8_t { Left = 0, Right, Top, Bottom };

enum class Line : std::uint8_t { None = 0, Thin };

struct CellStyle {
    int fillColor = -1; // RGB, -1 for no fill
    HAlign align = HAlign::General;
    std::array<Line, 4> edges{}; // by Edge

    bool isDefault() const { return *this == CellStyle{}; }
    std::uint64_t key() const;
    bool operator==(const CellStyle&) const = default;
};

// What a cell holds: nothing, a number, or a text.
using CellValue = std::variant<std::monostate, double, QString>;

class SheetModel {
public:
    explicit SheetModel(const QLocale& locale = QLocale());

    // A text that reads as a number in the sheet's locale becomes that
    // number; any other text stays text; an empty text empties the cell.
    // False for a place outside the sheet or a text too long for a cell.
    bool setText(int row, int column, const QString& text);
    const CellValue& value(int row, int column) const;

    // The last row and column that hold a value (0 for an empty sheet).
    int lastValueRow() const { return lastValueRow_; }
    int lastValueColumn() const { return int(columns_.size()); }

    bool setColumnWidth(int column, double width); // false outside 0..255
    std::optional<double> columnWidth(int column) const;
    int lastWidthColumn() const { return int(widths_.size()); }

    void setFill(const CellRange& range, int rgb); // rgb -1: no fill
    void setAlignment(const CellRange& range, HAlign align);
    void setBorder(const CellRange& range, Edge edge, Line line);

    // The look of one cell: every formatting call that covered it, in order.
    CellStyle styleAt(int row, int column) const;
    // The look of a column's empty cells, from calls that covered whole columns.
    CellStyle columnStyle(int column) const;
    // True where a fill or border lies on a cell that is not part of a
    // whole-column range: such a cell has to be stored even when empty.
    bool formattedAt(int row, int column) const;
    // Rows and columns reached by such cell-wise formatting (0 when none).
    int lastFormattedRow() const { return lastFormattedRow_; }
    int lastFormattedColumn() const { return lastFormattedColumn_; }
    // The last column whose empty cells carry a look of their own.
    int lastStyledColumn() const { return lastStyledColumn_; }

    const QLocale& locale() const { return locale_; }

private:
    enum class Prop : std::uint8_t { Fill, Align, Border };
    struct Op {
        CellRange range;
        Prop prop;
        Edge edge;
        int value;
    };
    void add(const Op& op);
    static void apply(const Op& op, CellStyle& style);

    bool readNumber(const QString& text, double* number) const;

    QLocale locale_;
    // Plain "-123,45" is read without the locale's general parser.
    bool quickNumbers_ = false;
    char16_t decimalPoint_ = u'.';
    char16_t minusSign_ = u'-';
    std::vector<std::vector<CellValue>> columns_; // [column - 1][row - 1]
    int lastValueRow_ = 0;
    std::vector<std::optional<double>> widths_;
    std::vector<Op> ops_;
    int lastFormattedRow_ = 0;
    int lastFormattedColumn_ = 0;
    int lastStyledColumn_ = 0;
};

// The colour that a spreadsheet's colour index 1..56 stands for in the
// standard palette, as RGB; nullopt outside it.
std::optional<int> paletteColor(int index);

} // namespace tns::ui::standin
