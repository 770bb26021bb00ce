// The hourly table, on pages of its own.
#include "report/protocol_page.h"
#include "report/report_texts.h"

namespace tns::report {

namespace {

// A column of the table: its heading and its width in millimetres.
struct Column {
    const char* title;
    double widthMm;
};

// Hour, from, to, count, mean, min, max, minutes above: every word whole,
// so that no abbreviation stands for two things.
const Column kColumns[] = {{"Час", 25},         {"С", 17},           {"По", 17},           {"Измерений", 20},
                           {"ТНС среднее", 22}, {"ТНС минимум", 22}, {"ТНС максимум", 22}, {"Минут выше", 30}};
// Widths above add up to 175 mm, the text width. kPageHeadMm and the 8 mm title band fix the
// table's top at 15 + 10 + 8 = 33 mm. kSignatureMm is the room the closing block is counted to
// need.
constexpr double kRowMm = 5.2, kHeadMm = 9, kSignatureMm = 42, kPageHeadMm = 10;

QStringList rowCells(const AssessRow& r, bool whole, bool byDay)
{
    const QString hour = whole
        ? QStringLiteral("Весь период")
        : localTime(r.hourMs).toString(byDay ? QStringLiteral("dd.MM.yyyy") : QStringLiteral("dd.MM HH:00"));
    // A day's rows: the day that ends at midnight ends at 24:00; over days
    // (by days or by hours), the whole period from and to its dates.
    const bool overDays = localTime(r.fromMs).date() != localTime(std::max(r.fromMs, r.toMs - 1)).date();
    const auto end = [&](qint64 ms) {
        // A whole-period row over days shows dates, not times.
        if (whole && (byDay || overDays))
            return localTime(ms).toString(QStringLiteral("dd.MM.yy"));
        // A day row ending at the next midnight reads "24:00:00" instead of "00:00:00".
        if (byDay && ms == r.hourMs + kDay)
            return QStringLiteral("24:00:00");
        return timeText(ms);
    };
    return {hour,
            end(r.fromMs),
            end(r.toMs),
            QString::number(r.count),
            numberText(r.thcMean, 1),
            numberText(r.thcMin, 1),
            numberText(r.thcMax, 1),
            numberText(r.minutesAbove, 1)};
}

void drawRow(Page& pg, double y, const QStringList& cells, const QFont& f, bool head)
{
    // A dry pass draws no rows; drawHourlyTable still advances y itself.
    if (!pg.drawing())
        return;
    QPainter& p = pg.painter();
    double x = pg.left();
    const double h = pg.mm(head ? kHeadMm : kRowMm);
    p.setFont(f);
    for (int i = 0; i < cells.size(); ++i) {
        const double w = pg.mm(kColumns[i].widthMm);
        const QRectF cell(x, y, w, h);
        p.drawRect(cell);
        const int align = (i == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
        // Head cells are centred and may wrap inside their 9 mm height; body cells put the first
        // column left and numbers right.
        p.drawText(cell.adjusted(pg.mm(1), 0, -pg.mm(1), 0), head ? Qt::AlignCenter | Qt::TextWordWrap : align,
                   cells[i]);
        x += w;
    }
}

} // namespace

TableLayout tableLayout(const Assessment& a, bool everyHour)
{
    TableLayout t;
    // More than 48 hours turns into day rows, unless every hour is asked for.
    t.byDay = !everyHour && a.hours.size() > kHoursInTable;
    for (const AssessRow& r : t.byDay ? a.days : a.hours)
        t.rows.emplace_back(r, false);
    // The whole-period row comes last, and only for a non-empty assessment.
    if (!a.empty())
        t.rows.emplace_back(a.all, true);
    t.topMm = Page::kTop + kPageHeadMm + 8;
    // (297 − 18 − 33 − 9) / 5.2 = 45.57, so 45 rows per page.
    t.perPage = int((Page::kHeight - Page::kBottom - t.topMm - kHeadMm) / kRowMm);
    const std::size_t per = std::size_t(t.perPage);
    // Rows are spread over at least one page. 49 rows (48 hours plus the whole period) need 2
    // pages.
    t.pages = std::max<int>(1, int((t.rows.size() + per - 1) / per));
    // In that case 4 rows fall on the last page. With no rows at all, one page holds 0.
    const std::size_t onLast = t.rows.size() - std::size_t(t.pages - 1) * per;
    // 33 + 9 + 4 × 5.2 + 42 = 104.8 mm, which fits under 279 mm, so the signatures stay with the
    // table.
    t.signatureApart = t.topMm + kHeadMm + double(onLast) * kRowMm + kSignatureMm > Page::kHeight - Page::kBottom;
    return t;
}

double drawHourlyTable(Page& pg, const ProtocolData& d, const TableLayout& t, const std::function<void()>& nextPage)
{
    const Assessment& a = d.assessment;
    QStringList head;
    for (const Column& c : kColumns)
        head << QString::fromUtf8(c.title);
    if (t.byDay)
        head[0] = QStringLiteral("Сутки");
    head[4] += QStringLiteral(", ") + d.normsUnit;
    // The last column names the category's upper limit it counts minutes above.
    head[7] = QStringLiteral("Минут выше %1").arg(numberText(a.category.upper, 1));
    std::size_t next = 0;
    double y = 0;
    for (int tp = 0; tp < t.pages; ++tp) {
        // Every table page begins with nextPage, which closes the previous page with its footer
        // and puts a head on the new one.
        nextPage();
        // The title is drawn only on the first table page, 8 mm above the table.
        if (tp == 0)
            pg.text(pg.left(), pg.mm(t.topMm - 8), pg.width(),
                    QStringLiteral("ТНС-индекс по %1 (время местное; среднее по времени, %2)")
                        .arg(t.byDay ? QStringLiteral("суткам") : QStringLiteral("часам"), d.normsUnit),
                    pg.font(9.5, true));
        y = pg.mm(t.topMm);
        drawRow(pg, y, head, pg.font(7.5, true), true);
        y += pg.mm(kHeadMm);
        for (int i = 0; i < t.perPage && next < t.rows.size(); ++i, ++next) {
            const auto& [row, whole] = t.rows[next];
            // The whole-period row is set in bold.
            drawRow(pg, y, rowCells(row, whole, t.byDay), pg.font(8, whole), false);
            y += pg.mm(kRowMm);
        }
    }
    // The y below the last row drawn; the caller adds 6 mm before the conclusion.
    return y;
}

} // namespace tns::report
