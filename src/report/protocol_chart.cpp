// ТНС against time, with the admissible band; per column of the plot the
// lowest and the highest value that falls there, so no peak is lost.
#include "report/protocol_page.h"
#include "report/report_texts.h"

#include <QFontMetricsF>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tns::report {

namespace {

// Maps a time in milliseconds and a ТНС value to page coordinates: t0 to the plot's left edge and
// t1 to its right, lo to the bottom and hi to the top. Equal t0 and t1, or equal lo and hi, would
// divide by zero; drawChart widens both ranges before using them.
struct Axes {
    QRectF plot;
    qint64 t0 = 0, t1 = 0;
    double lo = 0, hi = 0;
    double x(qint64 t) const { return plot.left() + plot.width() * double(t - t0) / double(t1 - t0); }
    double y(double v) const { return plot.bottom() - plot.height() * (v - lo) / (hi - lo); }
};

void drawGrid(Page& pg, const QRectF& box, const Axes& ax, const QFontMetricsF& fm)
{
    QPainter& p = pg.painter();
    const double span = ax.hi - ax.lo;
    // The grid step follows the value span: a span of 8 gives a step of 1, a span of 30 a step of
    // 5, and any span over 50 a step of 10.
    const double step = span <= 10 ? 1 : span <= 20 ? 2 : span <= 50 ? 5 : 10;
    // Starts at the first multiple of step at or above lo. The 1e-9 allowance keeps the line at hi
    // should rounding leave v just above it.
    for (double v = std::ceil(ax.lo / step) * step; v <= ax.hi + 1e-9; v += step) {
        p.setPen(QPen(QColor(205, 205, 205), 0));
        p.drawLine(QPointF(ax.plot.left(), ax.y(v)), QPointF(ax.plot.right(), ax.y(v)));
        p.setPen(Qt::black);
        p.drawText(QRectF(box.left(), ax.y(v) - fm.height() / 2, pg.mm(11), fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, numberText(v, 0));
    }
    // Time labels at round local times.
    static const qint64 kSteps[] = {10'000,       30'000,       kMinute,   5 * kMinute, 10 * kMinute,
                                    15 * kMinute, 30 * kMinute, kHour,     2 * kHour,   3 * kHour,
                                    6 * kHour,    12 * kHour,   kDay,      2 * kDay,    7 * kDay,
                                    14 * kDay,    30 * kDay,    61 * kDay, 91 * kDay,   183 * kDay};
    // Takes the first, and so the finest, step that gives at most 8 intervals. For a 2-hour span,
    // 10 minutes gives 12 and 15 minutes gives 8, so the ticks come every 15 minutes. A span too
    // long even for 183 days keeps 183 days.
    qint64 tick = kSteps[std::size(kSteps) - 1];
    for (qint64 s : kSteps)
        if ((ax.t1 - ax.t0) / s <= 8) {
            tick = s;
            break;
        }
    const QString form = tick >= kDay ? QStringLiteral("dd.MM")
        : tick < kMinute              ? QStringLiteral("HH:mm:ss")
                                      : QStringLiteral("HH:mm");
    // Rounds t0 up to a multiple of tick: with a tick of 60000 and t0 of 125000, the first label
    // falls at 180000.
    for (qint64 t = (ax.t0 + tick - 1) / tick * tick; t <= ax.t1; t += tick) {
        p.setPen(QPen(QColor(205, 205, 205), 0));
        p.drawLine(QPointF(ax.x(t), ax.plot.top()), QPointF(ax.x(t), ax.plot.bottom()));
        p.setPen(Qt::black);
        p.drawText(QRectF(ax.x(t) - pg.mm(10), ax.plot.bottom() + pg.mm(1), pg.mm(20), fm.height()), Qt::AlignCenter,
                   localTime(t).toString(form));
    }
}

void drawLine(Page& pg, const Axes& ax, const ProtocolData& d)
{
    const Assessment& a = d.assessment;
    const auto& stretches = a.trace.stretches();
    if (stretches.empty())
        return;
    QPainter& p = pg.painter();
    // One column for every 0.25 mm of plot width, and at least one, so a very narrow plot still
    // has a place to draw.
    const int columns = std::max(1, int(ax.plot.width() / pg.mm(0.25)));
    std::vector<double> mins(std::size_t(columns), std::numeric_limits<double>::infinity());
    std::vector<double> maxs(std::size_t(columns), -std::numeric_limits<double>::infinity());
    // The clamp sends t1 itself, which would compute to columns, into the last column, and any
    // time outside the axis to an edge column.
    const auto columnOf = [&](qint64 t) {
        return std::clamp(int(double(t - ax.t0) / double(ax.t1 - ax.t0) * columns), 0, columns - 1);
    };
    // A stretch narrower than a column that straddles two marks both.
    for (const ThcTrace::Stretch& st : stretches)
        for (int c = columnOf(st.fromMs), last = columnOf(st.toMs); c <= last; ++c) {
            mins[std::size_t(c)] = std::min(mins[std::size_t(c)], st.min);
            maxs[std::size_t(c)] = std::max(maxs[std::size_t(c)], st.max);
        }
    // The line breaks where a gap lies between two columns with data.
    const auto columnTime = [&](int c) { return ax.t0 + qint64(double(ax.t1 - ax.t0) * (c + 0.5) / columns); };
    const auto gapBetween = [&](qint64 from, qint64 to) {
        return std::any_of(a.gaps.begin(), a.gaps.end(), [&](const Gap& g) { return g.fromMs < to && g.toMs > from; });
    };
    p.setPen(QPen(QColor(180, 20, 20), pg.mm(0.35)));
    QPainterPath path;
    int previous = -1;
    for (int c = 0; c < columns; ++c) {
        // A column that no stretch touched keeps +infinity as its minimum and -infinity as its
        // maximum, so a minimum above the maximum marks it as empty.
        if (mins[std::size_t(c)] > maxs[std::size_t(c)])
            continue;
        const double x = ax.plot.left() + ax.plot.width() * (c + 0.5) / columns;
        // Joins to the previous column with data unless a gap overlaps the time between their two
        // centres; otherwise moveTo starts a new subpath, which leaves a visible break.
        if (previous >= 0 && !gapBetween(columnTime(previous), columnTime(c)))
            path.lineTo(x, ax.y(mins[std::size_t(c)]));
        else
            path.moveTo(x, ax.y(mins[std::size_t(c)]));
        // The vertical stroke covers the lowest to the highest value in the column, so a short
        // peak inside it still shows.
        path.lineTo(x, ax.y(maxs[std::size_t(c)]));
        previous = c;
    }
    // A path with a single element holds only its starting move and no line, and would draw
    // nothing; the small ellipse makes that point visible.
    if (path.elementCount() == 1) // one measurement: a dot
        path.addEllipse(path.currentPosition(), pg.mm(0.6), pg.mm(0.6));
    p.drawPath(path);
}

} // namespace

void drawChart(Page& pg, QRectF box, const ProtocolData& d)
{
    QPainter& p = pg.painter();
    const Assessment& a = d.assessment;
    const QFont small = pg.font(7.5);
    p.setFont(small);
    // Built with the painter's device, so the text heights fit the page's resolution rather than
    // the screen's.
    const QFontMetricsF fm(small, p.device());
    Axes ax;
    // 12 mm on the left hold the 11 mm value labels, and 9 mm at the bottom hold the time labels
    // and the caption.
    ax.plot = box.adjusted(pg.mm(12), pg.mm(2), -pg.mm(2), -pg.mm(9));
    // The axis spans the period itself; a single instant gets a minute.
    ax.t0 = a.all.fromMs;
    ax.t1 = a.all.toMs > ax.t0 ? a.all.toMs : ax.t0 + kMinute;
    // Leaves a one-degree margin around both the band and the data, rounded out to whole degrees.
    // Lower 18, upper 24 and data from 20.3 to 26.7 give an axis from 17 to 28.
    ax.lo = std::floor(std::min(a.category.lower, a.all.thcMin) - 1);
    ax.hi = std::ceil(std::max(a.category.upper, a.all.thcMax) + 1);

    // The admissible band.
    p.fillRect(
        QRectF(QPointF(ax.plot.left(), ax.y(a.category.upper)), QPointF(ax.plot.right(), ax.y(a.category.lower))),
        QColor(214, 240, 214));
    drawGrid(pg, box, ax, fm);
    p.setPen(QPen(QColor(0, 120, 0), pg.mm(0.3), Qt::DashLine));
    for (double limit : {a.category.lower, a.category.upper})
        p.drawLine(QPointF(ax.plot.left(), ax.y(limit)), QPointF(ax.plot.right(), ax.y(limit)));
    drawLine(pg, ax, d);
    p.setPen(QPen(Qt::black, 0));
    // A brush left set on the painter would fill the frame over the trace; NoBrush keeps the frame
    // an outline only.
    p.setBrush(Qt::NoBrush);
    p.drawRect(ax.plot);
    p.drawText(QRectF(box.left(), box.bottom() - fm.height(), box.width(), fm.height()), Qt::AlignCenter,
               QStringLiteral("ТНС-индекс, %1; зелёная полоса — допустимые величины; время местное").arg(d.normsUnit));
}

} // namespace tns::report
