#include "ui/live/readout_layout.h"

#include <QFontMetrics>
#include <QLabel>
#include <QWidgetItem>

namespace tns::ui {

namespace {

// The width a label needs for its text in font f, measured as the label
// measures itself.
int textWidth(const QLabel* label, const QFont& f)
{
    const QFontMetrics fm(f);
    const QRect br = fm.boundingRect(QRect(0, 0, 4000, 4000), Qt::AlignLeft | Qt::TextSingleLine, label->text());
    const QMargins m = label->contentsMargins();
    return br.width() + 2 * label->margin() + m.left() + m.right();
}

constexpr int kSmallestPixelSize = 6;

} // namespace

ReadoutLayout::ReadoutLayout(QWidget* panel, int right) : QLayout(panel), right_(right)
{
    setContentsMargins(0, 0, 0, 0);
    setSizeConstraint(QLayout::SetNoConstraint);
}

ReadoutLayout::~ReadoutLayout()
{
    for (const Row& r : rows_)
        delete r.item;
}

void ReadoutLayout::addReadout(QLabel* label, int top, int left)
{
    addChildWidget(label);
    rows_.push_back({new QWidgetItem(label), label, top, left, label->font()});
    invalidate();
}

void ReadoutLayout::addItem(QLayoutItem* item)
{
    // Only read-outs belong here; anything else keeps its own place.
    rows_.push_back(
        {item, qobject_cast<QLabel*>(item->widget()), 0, 0, item->widget() ? item->widget()->font() : QFont()});
}

QLayoutItem* ReadoutLayout::itemAt(int index) const
{
    return index >= 0 && index < rows_.size() ? rows_.at(index).item : nullptr;
}

QLayoutItem* ReadoutLayout::takeAt(int index)
{
    if (index < 0 || index >= rows_.size())
        return nullptr;
    return rows_.takeAt(index).item;
}

int ReadoutLayout::count() const
{
    return static_cast<int>(rows_.size());
}

QSize ReadoutLayout::sizeHint() const
{
    return parentWidget() ? parentWidget()->size() : QSize();
}

QSize ReadoutLayout::minimumSize() const
{
    return {0, 0};
}

void ReadoutLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    for (const Row& r : rows_)
        if (r.label)
            place(r);
}

void ReadoutLayout::place(const Row& row) const
{
    QLabel* label = row.label;
    const int room = right_ - row.left;
    QFont font = row.fullFont;
    int width = textWidth(label, font);
    if (width > room) {
        // Step the size down until the text fits: the widths do not scale
        // exactly with the size, so each step is measured.
        const int full = font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
        for (int px = full - 1; px >= kSmallestPixelSize && width > room; --px) {
            font.setPixelSize(px);
            width = textWidth(label, font);
        }
    }
    if (label->font() != font)
        label->setFont(font);
    // The height stays that of the full size; a smaller text sits in its middle.
    const QMargins m = label->contentsMargins();
    const int height = QFontMetrics(row.fullFont).height() + 2 * label->margin() + m.top() + m.bottom();
    label->setGeometry(right_ - width, row.top, width, height);
}

} // namespace tns::ui
