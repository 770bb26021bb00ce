/*
 * Draws one quantity of a session as a minimum–maximum bar per pixel column, with the data fetched
 * by request. `setSource` gives the row count, a request callback and a time formatter, and the
 * view is the row range `x0_`..`x1_`. The wheel zooms and dragging pans, both through `setView`,
 * which clamps the range and calls `ask`. `ask` keeps one request in flight and records the grid
 * of each ticket. `setColumns` accepts only known tickets, fits the value axis, repaints, and then
 * asks again or emits `columnsArrived`. `paintEvent` places columns by the grid they were asked
 * for, so stale columns stay in the right place until fresh ones arrive.
 */
#include "ui/archive/session_chart.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tns::ui {

namespace {

// Pixel margins around the plot; the left one holds the value labels and the bottom one the time
// labels.
constexpr int kLeft = 56, kRight = 12, kTop = 8, kBottom = 24;
// Zooming in stops at 8 rows across the plot, or at the whole session when it is shorter.
constexpr double kFewestRows = 8; // the narrowest view

// A step of 1, 2 or 5 times a power of ten giving about `count` ticks.
double niceStep(double span, int count)
{
    // Example: a span of 7.3 with 5 ticks gives raw 1.46 and power 1; 1.46 is above 1 and at most
    // 2, so the step is 2.
    const double raw = span / std::max(1, count);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (raw <= m * power)
            return m * power;
    // A raw step above 5 times the power, such as 6, gives 10.
    return 10 * power;
}

} // namespace

SessionChart::SessionChart(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(200, 120);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::WheelFocus);
}

// The view is reset to the whole session and earlier tickets are forgotten, so answers for the old
// source are dropped in `setColumns`; `ticket_` keeps counting, so new tickets never repeat old
// ones.
void SessionChart::setSource(qint64 rows, Request request, TimeText timeText)
{
    rows_ = rows;
    request_ = std::move(request);
    timeText_ = std::move(timeText);
    columns_.clear();
    asked_.clear();
    waiting_ = false;
    x0_ = 0;
    // Kept at least 1 so the view is never empty when the session has no rows.
    x1_ = std::max<double>(1, static_cast<double>(rows));
    ask();
}

void SessionChart::refresh()
{
    // Answers on their way are of what was shown before.
    asked_.clear();
    // Clearing this lets `ask` send at once instead of waiting behind an answer that will now be
    // ignored.
    waiting_ = false;
    ask();
}

QRect SessionChart::plotRect() const
{
    // Both sizes are kept at least 1, so `rowsPerPixel` never divides by zero on a tiny widget.
    return QRect(kLeft, kTop, std::max(1, width() - kLeft - kRight), std::max(1, height() - kTop - kBottom));
}

int SessionChart::plotWidth() const
{
    return plotRect().width();
}

double SessionChart::rowsPerPixel() const
{
    return (x1_ - x0_) / plotWidth();
}

void SessionChart::setView(double x0, double x1)
{
    const double whole = std::max<double>(1, static_cast<double>(rows_));
    // The span is kept between min(8, whole) and whole, then shifted to lie inside 0..whole; for
    // whole 1000, a request for 990..1010 becomes 980..1000.
    double span = std::clamp(x1 - x0, std::min(kFewestRows, whole), whole);
    x0 = std::clamp(x0, 0.0, whole - span);
    // An unchanged view, such as dragging against an end, causes no repaint and no request.
    if (x0 == x0_ && x0 + span == x1_)
        return;
    x0_ = x0;
    x1_ = x0 + span;
    // Repaints at once with the columns already held, then asks for the new view.
    update();
    ask();
}

void SessionChart::ask()
{
    if (!request_ || rows_ <= 0)
        return;
    // While an answer is pending, changes only set `again_`; `setColumns` then asks once for the
    // latest view, so the views in between during a drag are skipped.
    if (waiting_) {
        again_ = true;
        return;
    }
    waiting_ = true;
    again_ = false;
    const int width = plotWidth();
    const archive::ColumnGrid grid(x0_, x1_, width);
    const int ticket = ++ticket_;
    // The grid of each ticket is kept so `paintEvent` can place its columns later; the third value
    // is the row step between values, 1 for a negative level, which decides which neighbouring
    // columns are joined.
    asked_[ticket] = {grid.x0, grid.rowsPerColumn, grid.level < 0 ? 1 : archive::summaryBlockRows(grid.level)};
    request_(x0_, x1_, width, ticket);
}

void SessionChart::setColumns(int ticket, std::vector<archive::ColumnExtremes> columns)
{
    const auto it = asked_.find(ticket);
    if (it == asked_.end())
        return; // of a source set before
    drawn_ = it->second;
    // The map is ordered by ticket, so this erases the answered ticket and every earlier one;
    // later tickets stay.
    asked_.erase(asked_.begin(), std::next(it));
    columns_ = std::move(columns);
    drawnTicket_ = ticket;
    waiting_ = false;
    fitValues();
    update();
    // `again_` wins: if the view changed while the answer was pending, it is asked for again
    // before anything is announced.
    if (again_)
        ask();
    else if (upToDate())
        emit columnsArrived();
}

void SessionChart::fitValues()
{
    // The value axis spans what the view shows.
    bool any = false;
    double low = 0, high = 0;
    const int width = plotWidth();
    for (const archive::ColumnExtremes& c : columns_) {
        // Only columns inside the present plot width count, so columns from a wider grid do not
        // stretch the axis.
        if (c.column < 0 || c.column >= width)
            continue;
        low = any ? std::min(low, c.lo) : c.lo;
        high = any ? std::max(high, c.hi) : c.hi;
        any = true;
    }
    // With nothing in view, the previous value range is kept.
    if (!any)
        return;
    // A margin of 5% on each side, at least 0.5: 20..30 gives 19.5..30.5, 0..100 gives −5..105,
    // and a flat 20 gives 19.5..20.5, so the span is never zero.
    const double margin = std::max(0.5, (high - low) * 0.05);
    low_ = low - margin;
    high_ = high + margin;
}

void SessionChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width changes how many columns a request needs, so the chart asks again.
    ask();
}

void SessionChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const QRect plot = plotRect();
    p.fillRect(plot, Qt::white);
    const QLocale locale;
    const QFontMetrics fm(font());

    // Value axis: a nice step, the decimals it needs.
    const double span = high_ - low_;
    // About one grid line per 40 pixels of height, and at least 2.
    const double step = niceStep(span, std::max(2, plot.height() / 40));
    // The decimals follow the step: 0.2 gives 1 and 0.05 gives 2; the 1e-9 keeps a step of exactly
    // 0.1 at 1 decimal when log10 lands a hair below −1.
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    auto yOf = [&](double v) { return plot.bottom() - (v - low_) / span * (plot.height() - 1); };
    p.setPen(QColor(225, 225, 225));
    for (double v = std::ceil(low_ / step) * step; v <= high_; v += step)
        p.drawLine(QPointF(plot.left(), yOf(v)), QPointF(plot.right(), yOf(v)));
    p.setPen(palette().color(QPalette::WindowText));
    for (double v = std::ceil(low_ / step) * step; v <= high_; v += step) {
        // A value within half a step of zero is printed as 0, so accumulated rounding cannot show
        // as a tiny negative number.
        const QString text = locale.toString(std::abs(v) < step / 2 ? 0.0 : v, 'f', decimals);
        p.drawText(QRectF(0, yOf(v) - fm.height() / 2.0, kLeft - 6, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   text);
    }

    // The columns drawn, where they fall in the view as it is now.
    const double perPixel = rowsPerPixel();
    auto xOf = [&](const archive::ColumnExtremes& c) {
        // Each column is placed by the grid it was asked for, not by the current view, so after a
        // pan or zoom the old columns move and scale with the view.
        const double row = drawn_.x0 + c.column * drawn_.rowsPerColumn;
        return plot.left() + (row - x0_) / perPixel;
    };

    // Time axis: the time of the column nearest each tick.
    if (timeText_ && !columns_.empty()) {
        const qint64 firstRow = columns_.front().row, lastRow = columns_.back().row;
        // The long form is used when the first and last columns are more than a day apart, or when
        // the first time is 0 and they cover more than 28,800 rows; it also spaces the ticks
        // wider.
        const bool longSpan = columns_.back().first.utcMs - columns_.front().first.utcMs > 86'400'000
            || (columns_.front().first.utcMs == 0 && lastRow - firstRow > 28'800);
        const int tickEvery = longSpan ? 150 : 110;
        // Ticks every 110 or 150 pixels, stopping a third of the spacing before the right edge.
        for (int px = plot.left(); px < plot.right() - tickEvery / 3; px += tickEvery) {
            // The columns are ordered left to right, so this finds the first column at or right of
            // the tick position.
            const auto at = std::lower_bound(columns_.begin(), columns_.end(), px,
                                             [&](const archive::ColumnExtremes& c, int x) { return xOf(c) < x; });
            if (at == columns_.end())
                break;
            const double x = xOf(*at);
            // When that column lies more than half a spacing to the right, as at a gap in the
            // data, no tick is drawn there.
            if (x > px + tickEvery / 2)
                continue;
            p.setPen(QColor(225, 225, 225));
            p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(QRectF(x - tickEvery / 2.0, plot.bottom() + 3, tickEvery, fm.height()), Qt::AlignHCenter,
                       timeText_(*at, longSpan));
        }
    }

    p.setClipRect(plot);
    p.setPen(QPen(Qt::red, 1));
    const archive::ColumnExtremes* prev = nullptr;
    double prevX = 0;
    for (const archive::ColumnExtremes& c : columns_) {
        // Rounded, not cut: a column's own place may come out a hair below
        // its pixel, and no pixel column may be left empty.
        const double x = std::floor(xOf(c) + 1e-6) + 0.5;
        // Columns more than two plot widths off screen are skipped and break the joining; nearer
        // ones are drawn so that joining lines enter the clipped plot correctly.
        if (x < plot.left() - 2 * plot.width() || x > plot.right() + 2 * plot.width()) {
            prev = nullptr;
            continue;
        }
        double lo = c.lo, hi = c.hi;
        // Joined to the column before unless rows without a value (no dew
        // point) lie between them.
        if (prev
            && static_cast<double>(c.row - prev->row)
                <= std::ceil(drawn_.rowsPerColumn) + static_cast<double>(drawn_.blockRows)) {
            // Columns within 1.5 pixels of each other have their bar widened to overlap the
            // previous range, leaving no gap; columns farther apart get a line between their
            // midpoints instead.
            if (x - prevX <= 1.5) {
                lo = std::min(lo, prev->hi);
                hi = std::max(hi, prev->lo);
            } else {
                p.drawLine(QPointF(prevX, yOf((prev->lo + prev->hi) / 2)), QPointF(x, yOf((c.lo + c.hi) / 2)));
            }
        }
        // A column whose lowest and highest values are equal is drawn as a single point.
        if (hi > lo)
            p.drawLine(QPointF(x, yOf(lo)), QPointF(x, yOf(hi)));
        else
            p.drawPoint(QPointF(x, yOf(lo)));
        prev = &c;
        prevX = x;
    }
    p.setClipping(false);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(plot.adjusted(0, 0, -1, -1));
}

void SessionChart::wheelEvent(QWheelEvent* event)
{
    // 120 units make one notch; each notch in multiplies the span by 0.8, and each notch out by
    // 1.25.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    const double factor = std::pow(0.8, steps);
    // Both ends are scaled about the row under the cursor, so that row stays put; for 0..1000 with
    // the cursor at 500, one notch in gives 100..900.
    const double at = x0_ + (event->position().x() - plotRect().left()) * rowsPerPixel();
    setView(at - (at - x0_) * factor, at + (x1_ - at) * factor);
    event->accept();
}

void SessionChart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragging_ = true;
    // The row under the cursor at the press; moving the mouse shifts the view so that this row
    // stays under the cursor.
    dragRow_ = x0_ + (event->position().x() - plotRect().left()) * rowsPerPixel();
}

void SessionChart::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_)
        return;
    const double under = x0_ + (event->position().x() - plotRect().left()) * rowsPerPixel();
    setView(x0_ + dragRow_ - under, x1_ + dragRow_ - under);
}

void SessionChart::mouseReleaseEvent(QMouseEvent*)
{
    dragging_ = false;
}

} // namespace tns::ui
