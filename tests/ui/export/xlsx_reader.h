#pragma once
// Reads back what a spreadsheet program would see in an .xlsx file: the
// cells of the first sheet, the column widths, the cell styles and the page
// set-up. Only as much of the format as the tests look at.

#include <QMap>
#include <QString>

#include <array>
#include <map>
#include <optional>
#include <vector>

namespace xlsx {

struct Cell {
    enum Type { Blank, Number, Text } type = Blank;
    QString text; // the text, or the number as written in the file
    int style = 0;
};

struct Style {
    int fillRgb = -1;                  // -1: no fill
    QString align;                     // "" general, "center", ...
    std::array<QString, 4> edges;      // left, right, top, bottom: "" or "thin", ...
};

struct Column {
    int min = 0, max = 0;
    double width = 0;
    int style = 0;
};

struct Book {
    bool ok = false;
    QString error;
    QString sheetName;
    std::map<QString, Cell> cells; // by reference, e.g. "A3"
    std::vector<Column> columns;
    std::vector<Style> styles;     // by cell format index
    QMap<QString, QString> pageSetup;
    bool fitToPage = false;

    const Cell* cell(const QString& ref) const;
    Style styleOf(const QString& ref) const; // default style for a missing cell
    std::optional<Column> column(int number) const;
    int lastRow() const;
};

Book read(const QString& path);

// Every entry of the zip container by name.
std::map<QString, QByteArray> unzip(const QString& path, QString* error);

} // namespace xlsx
