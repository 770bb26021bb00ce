/*
 * Lays out the measurement protocol on a paged device and saves it as a PDF through QSaveFile.
 * drawProtocol runs one layout closure twice. The first pass is dry: it only measures text and
 * counts the pages. The second pass draws, and every footer uses the page count from the first
 * pass. Each part takes the y where it starts and returns where the next part may start, and a
 * page break closes the old page with its footer before opening the next with its head.
 */
#include "report/protocol_document.h"

#include "report/protocol_page.h"

#include "core/output_target.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QSaveFile>

namespace tns::report {

bool drawProtocol(QPagedPaintDevice& device, const ProtocolData& d, QString* error)
{
    // Zero device margins make Page's millimetre coordinates count from the sheet's edge, since
    // Page keeps its own margins; the layout is set before QPainter::begin.
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter p;
    if (!p.begin(&device)) {
        if (error)
            *error = QStringLiteral("страницу нельзя нарисовать");
        return false;
    }
    Page pg(p, device.logicalDpiX());

    // The parts follow one another; a part that does not fit where the last
    // one ended starts a page. The whole runs twice: once dry, to count the
    // pages, then drawn.
    const TableLayout table = tableLayout(d.assessment, d.everyHour);
    constexpr double kChartMm = 68, kChartBlockMm = 72, kQuantitiesMm = 45;
    // After a break, content resumes where the table puts its title: 33 − 8 = 25 mm from the top.
    const double pageTop = pg.mm(table.topMm - 8);
    int pages = 0;
    const auto layout = [&] {
        int page = 1;
        double y = 0;
        const auto nextPage = [&] {
            drawFooter(pg, d, page, pages);
            if (pg.drawing())
                device.newPage();
            ++page;
            drawPageHead(pg, d);
        };
        const auto fit = [&](double height) {
            // A part that would pass the bottom (297 − 18 = 279 mm) moves to a new page.
            if (y + height > pg.bottom()) {
                nextPage();
                y = pageTop;
            }
        };
        y = drawLaboratoryHead(pg, pg.top(), d);
        y = drawTitle(pg, y, d);
        y = drawIdentification(pg, y, d);

        // Keeps the heading, chart and other quantities together: 72 + 45 + 8 = 125 mm.
        fit(pg.mm(kChartBlockMm + kQuantitiesMm) + pg.mm(8));
        y +=
            pg.text(pg.left(), y, pg.width(), QStringLiteral("4. Результаты измерений"), pg.font(9.5, true)) + pg.mm(2);
        if (!d.assessment.empty() && pg.drawing())
            drawChart(pg, QRectF(pg.left(), y, pg.width(), pg.mm(kChartMm)), d);
        // The chart's space is reserved even when there is no chart, so both passes place the
        // parts below it alike.
        y += pg.mm(kChartBlockMm);
        y = drawOtherQuantities(pg, y, d);
        // The table opens each of its own pages through nextPage, so it never shares a page with
        // what precedes it.
        y = drawHourlyTable(pg, d, table, nextPage) + pg.mm(6);

        // The conclusion and the signatures stand together.
        const bool drawing = pg.drawing();
        pg.setDry(true);
        // Measured from y = 0, the result is the closing block's height; the dry mode is then
        // restored to what it was.
        const double closing = drawSignatures(pg, drawConclusion(pg, 0, d), d);
        pg.setDry(!drawing);
        fit(closing);
        y = drawSignatures(pg, drawConclusion(pg, y, d), d);
        drawFooter(pg, d, page, pages);
        return page;
    };
    pg.setDry(true);
    // nextPage calls newPage only when drawing, so this pass adds no pages to the device; its
    // result is the total that footers show.
    pages = layout();
    pg.setDry(false);
    layout();
    p.end();
    return true;
}

bool writeProtocolPdf(const QString& path, const ProtocolData& d, QString* error)
{
    if (const QString why = outputTargetProblem(path); !why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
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
            // Drops the temporary file, so nothing replaces what is at path.
            file.cancelWriting();
            return false;
        }
    }
    // Only here does the written file take the name path.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace tns::report
