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
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter p;
    if (!p.begin(&device)) {
        if (error)
            *error = QStringLiteral("страницу нельзя нарисовать");
        return false;
    }
    Page pg(p, device.logicalDpiX());

    // Pages: the first holds the session, the verdict, the chart and the
    // other quantities (on a page of their own when the verdict leaves no
    // room); the hourly table follows, then the signatures.
    const TableLayout table = tableLayout(d.assessment);
    constexpr double kChartMm = 68, kChartBlockMm = 72, kQuantitiesMm = 38;
    pg.setDry(true);
    const double verdictEnd = drawVerdict(pg, drawIdentification(pg, drawTitle(pg, pg.top()), d), d);
    pg.setDry(false);
    const bool chartApart = verdictEnd + pg.mm(kChartBlockMm + kQuantitiesMm) > pg.bottom();
    const int pages = 1 + (chartApart ? 1 : 0) + table.pages + (table.signatureApart ? 1 : 0);
    int page = 1;
    const auto nextPage = [&] {
        drawFooter(pg, d, page, pages);
        device.newPage();
        ++page;
        drawPageHead(pg, d);
    };

    double y = drawTitle(pg, pg.top());
    y = drawIdentification(pg, y, d);
    y = drawVerdict(pg, y, d);
    if (chartApart) {
        nextPage();
        y = pg.mm(table.topMm - 8);
    }
    if (!d.assessment.empty())
        drawChart(pg, QRectF(pg.left(), y, pg.width(), pg.mm(kChartMm)), d);
    y += pg.mm(kChartBlockMm);
    drawOtherQuantities(pg, y, d);

    y = drawHourlyTable(pg, d, table, nextPage);
    if (table.signatureApart) {
        nextPage();
        y = pg.mm(table.topMm);
    }
    drawSignatures(pg, y, d);
    drawFooter(pg, d, page, pages);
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
        QPdfWriter pdf(&file);
        pdf.setResolution(300);
        pdf.setTitle(QStringLiteral("Протокол измерений ТНС-индекса, сеанс %1").arg(d.session.id));
        pdf.setCreator(d.program);
        if (!drawProtocol(pdf, d, error)) {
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

} // namespace tns::report
