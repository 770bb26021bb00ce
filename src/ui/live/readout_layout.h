#pragma once
// Places the read-outs of one read-out panel. Each read-out is as wide as
// its text, with its right edge kept at one x, so that it grows to the left
// as its text grows, up to the caption beside it. A text too wide for that
// room is drawn in a smaller size of the same face: every value is shown
// whole, whatever the meter sends, and the caption stays readable.

#include <QFont>
#include <QLayout>
#include <QList>

class QLabel;

namespace tns::ui {

class ReadoutLayout : public QLayout {
public:
    // Read-outs end at x = right.
    ReadoutLayout(QWidget* panel, int right);
    ~ReadoutLayout() override;

    // Adds a read-out of the panel with its top at y = top, reaching no
    // further left than x = left. The label's font, as set now, is its
    // full size.
    void addReadout(QLabel* label, int top, int left);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Row {
        QLayoutItem* item = nullptr;
        QLabel* label = nullptr;
        int top = 0;
        int left = 0;
        QFont fullFont;
    };
    void place(const Row& row) const;

    QList<Row> rows_;
    int right_;
};

} // namespace tns::ui
