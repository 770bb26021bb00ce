/*
 * Renders an assessment as a paged A4 protocol. drawProtocol paints onto any paged device, and
 * writeProtocolPdf feeds it a 300 dpi PDF inside a QSaveFile, so the target file is replaced only
 * when drawing succeeds. The first page carries the session fields, the framed conclusion, the
 * chart from drawChart and a table of other quantities. The hourly rows follow on as many pages as
 * they need, then the signature lines, on the last table page if they fit or on a page of their
 * own. The page count is worked out before anything is drawn, so every footer can say "page N of
 * M".
 */
#include "archive/protocol.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tns::archive {

// Scales by 10^decimals, rounds with llround (halves away from zero) and splits the integer into a
// whole part and a zero-padded fraction. The sign comes from the rounded n, so a value that rounds
// to zero prints without a minus. Example: -1.25 with 1 decimal becomes -12.5, which rounds to
// -13, giving whole 1 and part 3, so "−1,3" with the Unicode minus sign.
QString numberText(double v, int decimals)
{
    // Rounded as the assessment compares (half away from zero), comma as
    // the decimal separator whatever the locale.
    qint64 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const qint64 n = std::llround(v * double(scale));
    const qint64 whole = std::llabs(n) / scale, part = std::llabs(n) % scale;
    QString text = (n < 0 ? QStringLiteral("−") : QString()) + QString::number(whole);
    if (decimals > 0)
        text += QLatin1Char(',') + QStringLiteral("%1").arg(part, decimals, 10, QLatin1Char('0'));
    return text;
}

QString categoryText(const WorkCategory& c)
{
    return QStringLiteral("%1 (%2)").arg(c.code, c.energy);
}

QString rangeText(const WorkCategory& c, const QString& unit)
{
    // Both limits get one decimal and are joined by an en dash, then the unit: lower 26.4, upper
    // 27.8 and unit "°C" give "26,4–27,8 °C".
    return QStringLiteral("%1–%2 %3").arg(numberText(c.lower, 1), numberText(c.upper, 1), unit);
}

QString verdictSentence(const Assessment& a, const QString& unit)
{
    // An assessment with no measurements gets a fixed sentence instead of a mean, verdict and
    // range that would have nothing behind them.
    if (a.empty())
        return QStringLiteral("нет измерений за выбранный период");
    return QStringLiteral("средняя по времени величина ТНС-индекса %1 %2 %3 (допустимо %4 для категории работ %5)")
        .arg(numberText(a.all.thcMean, 2), unit, verdictText(a.verdict), rangeText(a.category, unit), a.category.code);
}

namespace {

constexpr qint64 kMinute = 60'000, kHour = 60 * kMinute, kDay = 24 * kHour;

QDateTime localTime(qint64 localMs)
{
    // The millisecond values are already local clock times, so they are read as UTC. Formatting
    // then shows them as given, with no time zone or daylight shift of this computer applied on
    // top.
    return QDateTime::fromMSecsSinceEpoch(localMs, Qt::UTC);
}

QString dateTimeText(qint64 localMs)
{
    return localTime(localMs).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString timeText(qint64 localMs)
{
    return localTime(localMs).toString(QStringLiteral("HH:mm:ss"));
}

QString kindText(const SessionRow& s)
{
    // A live session names its port; any other kind is described as the device's memory, with the
    // session start shown as the time it was loaded.
    if (s.kind == SessionKind::Live)
        return QStringLiteral("измерения в реальном времени (порт %1)").arg(s.port);
    return QStringLiteral("память прибора, загружена %1 (порт %2)")
        .arg(s.start.local().toString(QStringLiteral("dd.MM.yyyy HH:mm")), s.port);
}

// The page in device pixels, measured in millimetres.
class Page {
public:
    // Holds the painter by reference, so a Page must not outlive the QPainter it draws with.
    Page(QPainter& p, double dpi) : p_(p), dpi_(dpi) {}
    // Millimetres to device pixels: at 300 dpi, 25.4 mm gives 300 px and the 25 mm left margin
    // about 295.3 px.
    double mm(double v) const { return v * dpi_ / 25.4; }
    QPainter& painter() { return p_; }

    // A4 in millimetres with its margins; the text width is 210 − 25 − 10 = 175 mm, which both
    // tables fill exactly.
    static constexpr double kLeft = 25, kRight = 10, kTop = 15, kBottom = 18, kWidth = 210, kHeight = 297;
    double left() const { return mm(kLeft); }
    double right() const { return mm(kWidth - kRight); }
    double width() const { return right() - left(); }
    double top() const { return mm(kTop); }
    double bottom() const { return mm(kHeight - kBottom); }

    QFont font(double points, bool bold = false) const
    {
        // DejaVu Sans is asked for by name, with the sans-serif hint so Qt picks a similar font
        // where it is missing.
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setStyleHint(QFont::SansSerif);
        f.setPointSizeF(points);
        f.setBold(bold);
        return f;
    }

    // Text wrapped into [x, x + w) from y; returns its height.
    double text(double x, double y, double w, const QString& t, const QFont& f, int align = Qt::AlignLeft)
    {
        p_.setFont(f);
        // The 200 mm tall box only lets boundingRect measure how tall the wrapped text is. The
        // text is then drawn in a box of exactly that height, and the height is returned so the
        // caller can advance y.
        const QRectF box(x, y, w, mm(200));
        const QRectF used = p_.boundingRect(box, align | Qt::TextWordWrap, t);
        p_.drawText(QRectF(x, y, w, used.height()), align | Qt::TextWordWrap, t);
        return used.height();
    }

private:
    QPainter& p_;
    double dpi_;
};

struct Column {
    const char* title;
    double widthMm;
};

// The hourly table: hour, from, to, count, mean, min, max, minutes above.
const Column kColumns[] = {{"Час", 27},     {"С", 18},        {"По", 18},        {"Изм.", 18},
                           {"ТНС ср.", 22}, {"ТНС мин.", 22}, {"ТНС макс.", 22}, {"Мин. выше", 28}};
// Heights in millimetres: a body row 5.2, the wrapped header row 9, the space the signatures need
// 42, and the running header at the top of each later page 10.
constexpr double kRowMm = 5.2, kHeadMm = 9, kSignatureMm = 42, kPageHeadMm = 10;

QStringList rowCells(const AssessRow& r, bool whole)
{
    // The whole-period row is labelled as such instead of by its hour; the cells follow the order
    // of kColumns.
    const QString hour =
        whole ? QStringLiteral("Весь период") : localTime(r.hourMs).toString(QStringLiteral("dd.MM HH:00"));
    return {hour,
            timeText(r.fromMs),
            timeText(r.toMs),
            QString::number(r.count),
            numberText(r.thcMean, 2),
            numberText(r.thcMin, 2),
            numberText(r.thcMax, 2),
            numberText(r.minutesAbove, 1)};
}

// Draws one framed row across the kColumns widths, so cells may hold at most as many entries as
// kColumns has. Header cells are centred and wrapped in the taller kHeadMm row. The first body
// cell is left-aligned and the rest right-aligned, each inset 1 mm from its frame.
void drawRow(Page& pg, double y, const QStringList& cells, const QFont& f, bool head)
{
    QPainter& p = pg.painter();
    double x = pg.left();
    const double h = pg.mm(head ? kHeadMm : kRowMm);
    p.setFont(f);
    for (int i = 0; i < cells.size(); ++i) {
        const double w = pg.mm(kColumns[i].widthMm);
        const QRectF cell(x, y, w, h);
        p.drawRect(cell);
        const int align = (i == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
        p.drawText(cell.adjusted(pg.mm(1), 0, -pg.mm(1), 0), head ? Qt::AlignCenter | Qt::TextWordWrap : align,
                   cells[i]);
        x += w;
    }
}

// ТНС against time, with the admissible band; per column of the plot the
// lowest and the highest value that falls there, so no peak is lost.
void drawChart(Page& pg, QRectF box, const ProtocolData& d)
{
    QPainter& p = pg.painter();
    const Assessment& a = d.assessment;
    const QFont small = pg.font(7.5);
    p.setFont(small);
    const QFontMetricsF fm(small, p.device());
    // The plot leaves 12 mm on the left for value labels and 9 mm below for time labels and the
    // caption.
    const QRectF plot = box.adjusted(pg.mm(12), pg.mm(2), -pg.mm(2), -pg.mm(9));
    // The axis spans the period itself; a single instant gets a minute.
    const qint64 t0 = a.all.fromMs, t1 = a.all.toMs > t0 ? a.all.toMs : t0 + kMinute;
    // The value axis covers both the admissible band and the data, widened by 1 and rounded out to
    // whole numbers. Band 26.4–27.8 with data from 24.3 to 29.05 gives lo 23 and hi 31.
    double lo = std::min(a.category.lower, a.all.thcMin), hi = std::max(a.category.upper, a.all.thcMax);
    lo = std::floor(lo - 1);
    hi = std::ceil(hi + 1);
    const auto X = [&](qint64 t) { return plot.left() + plot.width() * double(t - t0) / double(t1 - t0); };
    const auto Y = [&](double v) { return plot.bottom() - plot.height() * (v - lo) / (hi - lo); };

    // The admissible band.
    p.fillRect(QRectF(QPointF(plot.left(), Y(a.category.upper)), QPointF(plot.right(), Y(a.category.lower))),
               QColor(214, 240, 214));
    // Grid and value labels.
    const double span = hi - lo;
    // The grid step follows the span: the 23..31 example spans 8 and gets a line every 1, while
    // spans up to 20, up to 50 and above that get 2, 5 and 10.
    const double step = span <= 10 ? 1 : span <= 20 ? 2 : span <= 50 ? 5 : 10;
    p.setPen(QPen(QColor(200, 200, 200), 0));
    // Starts at the first multiple of step at or above lo; the 1e-9 keeps a line at hi from being
    // lost to rounding in the repeated additions.
    for (double v = std::ceil(lo / step) * step; v <= hi + 1e-9; v += step) {
        p.setPen(QPen(QColor(205, 205, 205), 0));
        p.drawLine(QPointF(plot.left(), Y(v)), QPointF(plot.right(), Y(v)));
        p.setPen(Qt::black);
        p.drawText(QRectF(box.left(), Y(v) - fm.height() / 2, pg.mm(11), fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, numberText(v, 0));
    }
    // Time labels at round local times.
    static const qint64 kSteps[] = {10'000,       30'000,       kMinute, 5 * kMinute, 10 * kMinute,
                                    15 * kMinute, 30 * kMinute, kHour,   2 * kHour,   3 * kHour,
                                    6 * kHour,    12 * kHour,   kDay,    2 * kDay,    7 * kDay};
    // The first step that cuts the span into at most 8 intervals wins, and the largest is used
    // when none does. Three hours (10,800,000 ms) pass over 15 minutes (12 intervals) and take 30
    // minutes (6).
    qint64 tick = kSteps[std::size(kSteps) - 1];
    for (qint64 s : kSteps)
        if ((t1 - t0) / s <= 8) {
            tick = s;
            break;
        }
    const QString form = tick >= kDay ? QStringLiteral("dd.MM")
        : tick < kMinute              ? QStringLiteral("HH:mm:ss")
                                      : QStringLiteral("HH:mm");
    // Ticks sit on multiples of tick counted from zero. As the times are local, these land on
    // round clock times such as hh:00 and hh:30, or on local midnight for day steps.
    for (qint64 t = (t0 + tick - 1) / tick * tick; t <= t1; t += tick) {
        p.setPen(QPen(QColor(205, 205, 205), 0));
        p.drawLine(QPointF(X(t), plot.top()), QPointF(X(t), plot.bottom()));
        p.setPen(Qt::black);
        p.drawText(QRectF(X(t) - pg.mm(10), plot.bottom() + pg.mm(1), pg.mm(20), fm.height()), Qt::AlignCenter,
                   localTime(t).toString(form));
    }
    // Limits.
    p.setPen(QPen(QColor(0, 120, 0), pg.mm(0.3), Qt::DashLine));
    for (double limit : {a.category.lower, a.category.upper})
        p.drawLine(QPointF(plot.left(), Y(limit)), QPointF(plot.right(), Y(limit)));

    // The data, as extremes per column.
    if (d.samples && !d.samples->empty()) {
        // One data column per 0.25 mm of plot: the 175 mm chart box leaves a 161 mm plot, so about
        // 644 columns.
        const int columns = std::max(1, int(plot.width() / pg.mm(0.25)));
        // Lows start at +infinity and highs at −infinity, so a column no sample reaches keeps its
        // low above its high, which the drawing loop skips.
        std::vector<double> mins(std::size_t(columns), std::numeric_limits<double>::infinity());
        std::vector<double> maxs(std::size_t(columns), -std::numeric_limits<double>::infinity());
        const auto& s = *d.samples;
        // lower_bound needs the samples sorted by local time; it finds the first sample at or
        // after the axis start.
        auto it =
            std::lower_bound(s.begin(), s.end(), t0, [](const AssessSample& x, qint64 t) { return x.localMs < t; });
        const qint64 lastTaken = a.all.toMs;
        // Samples are taken up to the period's end inclusive, but when a period was chosen a
        // sample exactly at its end is left out.
        for (; it != s.end() && it->localMs <= lastTaken; ++it) {
            if (d.periodChosen && it->localMs >= a.all.toMs)
                break;
            // The sample's share of the span picks its column; a sample at t1 would give columns
            // itself and is clamped into the last column.
            const int c = std::clamp(int(double(it->localMs - t0) / double(t1 - t0) * columns), 0, columns - 1);
            mins[std::size_t(c)] = std::min(mins[std::size_t(c)], double(it->thc));
            maxs[std::size_t(c)] = std::max(maxs[std::size_t(c)], double(it->thc));
        }
        // A column without data breaks the line: a pause shows as a gap,
        // unless the measurements are sparser than the columns.
        const double gapColumns = std::max(1.0, 2.0 * double(a.medianGapMs) / double(t1 - t0) * columns);
        p.setPen(QPen(QColor(180, 20, 20), pg.mm(0.35)));
        QPainterPath path;
        int previous = -1;
        for (int c = 0; c < columns; ++c) {
            if (mins[std::size_t(c)] > maxs[std::size_t(c)])
                continue;
            const double x = plot.left() + plot.width() * (c + 0.5) / columns;
            // A joined column draws from the previous column's high to this column's low. The
            // vertical stroke from low to high then covers every value that fell in the column.
            if (previous >= 0 && double(c - previous) <= gapColumns + 1)
                path.lineTo(x, Y(mins[std::size_t(c)]));
            else
                path.moveTo(x, Y(mins[std::size_t(c)]));
            path.lineTo(x, Y(maxs[std::size_t(c)]));
            previous = c;
        }
        if (path.elementCount() == 1) // one measurement: a dot
            path.addEllipse(path.currentPosition(), pg.mm(0.6), pg.mm(0.6));
        p.drawPath(path);
    }
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);
    p.drawText(QRectF(box.left(), box.bottom() - fm.height(), box.width(), fm.height()), Qt::AlignCenter,
               QStringLiteral("ТНС-индекс, %1; зелёная полоса — допустимые величины; время местное").arg(d.normsUnit));
}

struct Field {
    QString label, value;
};

} // namespace

bool drawProtocol(QPagedPaintDevice& device, const ProtocolData& d, QString* error)
{
    // Zero page margins make device coordinates start at the sheet's corner, so Page's millimetre
    // margins are the only ones.
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter p;
    // If the painter cannot start on the device, the error says the page cannot be drawn and
    // nothing is painted.
    if (!p.begin(&device)) {
        if (error)
            *error = QStringLiteral("страницу нельзя нарисовать");
        return false;
    }
    // Sizes follow the device's logical resolution; writeProtocolPdf sets it to 300 dpi.
    const double dpi = device.logicalDpiX();
    Page pg(p, dpi);
    const Assessment& a = d.assessment;
    const QString unit = d.normsUnit;

    // Pages: the first holds the session, the verdict, the chart and the
    // other quantities; the hourly table follows, then the signatures.
    std::vector<std::pair<AssessRow, bool>> rows;
    // Hourly rows come first, then one whole-period row flagged true, which is added only when the
    // assessment is not empty.
    for (const AssessRow& r : a.hours)
        rows.emplace_back(r, false);
    if (!a.empty())
        rows.emplace_back(a.all, true);
    // The table starts 33 mm down (15 + 10 + 8), leaving room for the running header and the table
    // title. perPage is then int((297 − 18 − 33 − 9) / 5.2) = 45 rows.
    const double tableTop = Page::kTop + kPageHeadMm + 8;
    const int perPage = int((Page::kHeight - Page::kBottom - tableTop - kHeadMm) / kRowMm);
    // There is at least one table page even with no rows, so the table header still appears; 50
    // rows give 2 pages with 5 rows on the last.
    int tablePages = std::max<int>(1, int((rows.size() + std::size_t(perPage) - 1) / std::size_t(perPage)));
    const std::size_t onLast = rows.size() - std::size_t(tablePages - 1) * std::size_t(perPage);
    // The signatures need 42 mm after the last row. They fit below 33 + 9 + n × 5.2 only while n ≤
    // 37, so 38 or more rows on the last table page move them to a page of their own.
    const bool signatureApart =
        tableTop + kHeadMm + double(onLast) * kRowMm + kSignatureMm > Page::kHeight - Page::kBottom;
    // The total is known before drawing starts because every footer prints it; 25 rows make 1 + 1
    // = 2 pages.
    const int pages = 1 + tablePages + (signatureApart ? 1 : 0);

    const QFont body = pg.font(9.5), bold = pg.font(9.5, true), small = pg.font(8), title = pg.font(14, true);
    int page = 1;
    // The footer sits 6 mm below the text area (285 mm down) and carries the program, the time the
    // protocol was made and the page number.
    const auto footer = [&] {
        p.setPen(Qt::black);
        const double y = pg.bottom() + pg.mm(6);
        p.setFont(small);
        p.drawText(
            QRectF(pg.left(), y, pg.width(), pg.mm(5)), Qt::AlignLeft | Qt::AlignVCenter,
            QStringLiteral("%1 · составлен %2").arg(d.program, d.made.toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
        p.drawText(QRectF(pg.left(), y, pg.width(), pg.mm(5)), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("Страница %1 из %2").arg(page).arg(pages));
    };
    // Finishes the current page with its footer before starting the next, so each page gets its
    // footer once; the last page's footer is drawn at the end. Each later page opens with a line
    // naming the session and the workplace.
    const auto nextPage = [&] {
        footer();
        device.newPage();
        ++page;
        p.setFont(small);
        p.drawText(
            QRectF(pg.left(), pg.top(), pg.width(), pg.mm(5)), Qt::AlignLeft | Qt::AlignVCenter,
            QStringLiteral("Протокол измерений ТНС-индекса · сеанс № %1 · %2")
                .arg(d.session.id)
                .arg(d.notes.workplace.isEmpty() ? QStringLiteral("рабочее место не указано") : d.notes.workplace));
    };

    // ---- Page 1 ---------------------------------------------------------------
    double y = pg.top();
    y += pg.text(pg.left(), y, pg.width(), QStringLiteral("ПРОТОКОЛ"), title, Qt::AlignHCenter);
    y += pg.text(pg.left(), y, pg.width(),
                 QStringLiteral("измерений показателей микроклимата и оценки ТНС-индекса на рабочем месте"), body,
                 Qt::AlignHCenter);
    y += pg.mm(5);
    const auto orDash = [](const QString& t) { return t.isEmpty() ? QStringLiteral("—") : t; };
    QString count = QString::number(a.all.count);
    // The number of undated records is appended to the count only when there are any.
    if (d.undated > 0)
        count += QStringLiteral(" (записей с несуществующей датой не учтено: %1)").arg(d.undated);
    const std::vector<Field> fields = {
        {QStringLiteral("Место измерений"), orDash(d.notes.place)},
        {QStringLiteral("Рабочее место"), orDash(d.notes.workplace)},
        {QStringLiteral("Измерения провёл"), orDash(d.notes.operator_)},
        {QStringLiteral("Дата и период"),
         a.empty() ? QStringLiteral("—")
                   : QStringLiteral("%1 — %2%3")
                         .arg(dateTimeText(a.all.fromMs), dateTimeText(a.all.toMs),
                              d.periodChosen ? QStringLiteral(" (часть сеанса)") : QString())},
        {QStringLiteral("Сеанс архива"), QStringLiteral("№ %1, %2").arg(d.session.id).arg(kindText(d.session))},
        {QStringLiteral("Тип прибора"), orDash(meterTypeText(d.session.meterType, d.session.meterConfig))},
        {QStringLiteral("Компьютер"), orDash(d.session.computer)},
        {QStringLiteral("Число измерений"), count},
        {QStringLiteral("Категория работ"), categoryText(a.category)},
        {QStringLiteral("Допустимая величина"),
         QStringLiteral("%1: %2").arg(d.normsTitle, rangeText(a.category, unit))},
        {QStringLiteral("Источник норм"), d.normsSource},
        {QStringLiteral("Примечание"), orDash(d.notes.note)},
    };
    const double labelW = pg.mm(42);
    // Labels sit in a 42 mm column. Each row advances by the value's wrapped height, at least 4.5
    // mm, plus a 0.8 mm gap.
    for (const Field& f : fields) {
        pg.text(pg.left(), y, labelW, f.label, bold);
        y += std::max(pg.text(pg.left() + labelW, y, pg.width() - labelW, f.value, body), pg.mm(4.5)) + pg.mm(0.8);
    }
    y += pg.mm(3);
    // The verdict in a frame.
    {
        const QString verdict = verdictSentence(a, unit);
        const QString cls = workClassText(a);
        // The frame's top is kept so the rectangle can be drawn after the text, once its height is
        // known.
        const double top = y;
        y += pg.mm(2);
        y += pg.text(pg.left() + pg.mm(2), y, pg.width() - pg.mm(4), QStringLiteral("Заключение"), bold);
        // The minutes above the limit are set against the whole weighted time: a weightMs of
        // 5,400,000 prints as "90,0" minutes.
        const QString lines[] = {
            verdict + QLatin1Char(';'),
            QStringLiteral("время выше верхней допустимой величины: %1 мин из %2 мин;")
                .arg(numberText(a.all.minutesAbove, 1), numberText(double(a.all.weightMs) / kMinute, 1)),
            cls + QLatin1Char('.'),
        };
        for (const QString& line : lines) {
            // Each line gets a dash in a 4 mm column and its text indented 6 mm, wrapped to the
            // frame's inner width.
            pg.text(pg.left() + pg.mm(2), y, pg.mm(4), QStringLiteral("—"), body);
            y += pg.text(pg.left() + pg.mm(6), y, pg.width() - pg.mm(8), line, body);
        }
        y += pg.mm(2);
        p.setPen(QPen(Qt::black, pg.mm(0.3)));
        p.drawRect(QRectF(pg.left(), top, pg.width(), y - top));
        p.setPen(QPen(Qt::black, 0));
    }
    y += pg.mm(4);
    // The chart is skipped when nothing was measured, but its 68 mm plus 4 mm are still passed
    // over so the next block stays in place.
    if (!a.empty())
        drawChart(pg, QRectF(pg.left(), y, pg.width(), pg.mm(68)), d);
    y += pg.mm(72);
    // Other quantities.
    {
        y += pg.text(pg.left(), y, pg.width(),
                     QStringLiteral("Другие показатели за тот же период (среднее по времени)"), bold);
        y += pg.mm(1);
        // Column widths in mm: 70 + 3 × 35 = 175, the full text width. row() draws at y and moves
        // y down one row.
        const double w[] = {70, 35, 35, 35};
        const auto row = [&](const QStringList& cells, bool head) {
            double x = pg.left();
            p.setFont(head ? bold : body);
            for (int i = 0; i < cells.size(); ++i) {
                const QRectF cell(x, y, pg.mm(w[i]), pg.mm(kRowMm));
                p.drawRect(cell);
                p.drawText(cell.adjusted(pg.mm(1), 0, -pg.mm(1), 0),
                           (i == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, cells[i]);
                x += pg.mm(w[i]);
            }
            y += pg.mm(kRowMm);
        };
        row({QStringLiteral("Показатель"), QStringLiteral("Среднее"), QStringLiteral("Мин."), QStringLiteral("Макс.")},
            true);
        const auto spread = [&](const QString& name, const Spread& s) {
            row({name, numberText(s.mean, 1), numberText(s.min, 1), numberText(s.max, 1)}, false);
        };
        spread(QStringLiteral("Относительная влажность RH, %"), a.rh);
        spread(QStringLiteral("Температура воздуха tв, °C"), a.air);
        spread(QStringLiteral("Температура шара tш, °C"), a.globe);
        spread(QStringLiteral("Индекс WBGT, °C"), a.wbgt);
    }

    // ---- The hourly table ------------------------------------------------------
    QStringList head;
    for (const Column& c : kColumns)
        head << QString::fromUtf8(c.title);
    // The mean column names the unit, and the last column names the upper limit the minutes are
    // counted above.
    head[4] += QStringLiteral(", ") + unit;
    head[7] = QStringLiteral("Мин. выше %1").arg(numberText(a.category.upper, 1));
    std::size_t next = 0;
    for (int tp = 0; tp < tablePages; ++tp) {
        // Each table page begins with nextPage, which also closes page 1 and any earlier table
        // page with its footer.
        nextPage();
        // The title goes 8 mm above the table, right under the running header, and only on the
        // first table page.
        y = pg.mm(tableTop - 8);
        if (tp == 0)
            pg.text(pg.left(), y, pg.width(),
                    QStringLiteral("ТНС-индекс по часам (время местное; среднее по времени, %1)").arg(unit), bold);
        y = pg.mm(tableTop);
        drawRow(pg, y, head, pg.font(7.5, true), true);
        y += pg.mm(kHeadMm);
        // next runs across pages, so each page continues where the last one stopped, with at most
        // perPage rows.
        for (int i = 0; i < perPage && next < rows.size(); ++i, ++next) {
            drawRow(pg, y, rowCells(rows[next].first, rows[next].second),
                    rows[next].second ? pg.font(8, true) : pg.font(8), false);
            y += pg.mm(kRowMm);
        }
    }
    // Moved signatures start at the table's top on a page of their own; otherwise they follow 10
    // mm below the last row.
    if (signatureApart) {
        nextPage();
        y = pg.mm(tableTop);
    }
    y += pg.mm(10);
    y += pg.text(pg.left(), y, pg.width(),
                 QStringLiteral("Измерения провёл: ______________________  %1").arg(d.notes.operator_), body);
    y += pg.mm(8);
    y += pg.text(pg.left(), y, pg.width(), QStringLiteral("Протокол проверил: ______________________"), body);
    y += pg.mm(8);
    pg.text(pg.left(), y, pg.width(), QStringLiteral("Дата: «____» ______________ 20____ г."), body);
    footer();
    p.end();
    return true;
}

bool writeProtocolPdf(const QString& path, const ProtocolData& d, QString* error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // protocol leaves any earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    {
        // The writer lives only in this block, so it is gone before the file is committed.
        QPdfWriter pdf(&file);
        pdf.setResolution(300);
        pdf.setTitle(QStringLiteral("Протокол измерений ТНС-индекса, сеанс %1").arg(d.session.id));
        pdf.setCreator(d.program);
        if (!drawProtocol(pdf, d, error)) {
            // Drops the temporary output; error already holds drawProtocol's reason.
            file.cancelWriting();
            return false;
        }
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace tns::archive
