#pragma once
// Keeps one column of a table view at least as wide as the widest text it
// has shown, so that no cell of it is cut off or wrapped. Only the rows just
// added are measured: a table of thousands of rows costs nothing more per
// batch than the batch itself. The column never narrows; the view scrolls
// sideways when the columns no longer fit.

#include <QObject>

class QTableView;

namespace tns::ui {

class ColumnFitsText : public QObject {
public:
    // The view must have its model; the helper lives as long as the view.
    ColumnFitsText(QTableView* view, int column);

private:
    void rowsAdded(int first, int last);

    QTableView* view_;
    int column_;
};

} // namespace tns::ui
