#pragma once
// The protocol's page and the parts drawn on it, each a function of its
// own; y is where a part starts, in device pixels, and each returns where
// the next one may start.

#include "report/protocol_document.h"

#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QStringList>

namespace tns::report {

constexpr qint64 kMinute = 60'000, kHour = 60 * kMinute, kDay = 24 * kHour;

// The local clock's reading (kept as if UTC) as a date and time.
QDateTime localTime(qint64 localMs);
QString dateTimeText(qint64 localMs); // "02.03.2026 10:00:00"
QString timeText(qint64 localMs); // "10:00:00"

// The page in device pixels, measured in millimetres.
class Page {
public:
    Page(QPainter& p, double dpi) : p_(p), dpi_(dpi) {}
    double mm(double v) const { return v * dpi_ / 25.4; }
    QPainter& painter() { return p_; }

    static constexpr double kLeft = 25, kRight = 10, kTop = 15, kBottom = 18, kWidth = 210, kHeight = 297;
    double left() const { return mm(kLeft); }
    double right() const { return mm(kWidth - kRight); }
    double width() const { return right() - left(); }
    double top() const { return mm(kTop); }
    double bottom() const { return mm(kHeight - kBottom); }

    QFont font(double points, bool bold = false) const;
    // Text wrapped into [x, x + w) from y; returns its height.
    double text(double x, double y, double w, const QString& t, const QFont& f, int align = Qt::AlignLeft);

    // A dry page measures and draws nothing: the parts run once dry to
    // learn where page 1 ends before the pages are counted. A part that
    // draws other than through text() asks drawing() first.
    void setDry(bool dry) { dry_ = dry; }
    bool drawing() const { return !dry_; }

private:
    QPainter& p_;
    double dpi_;
    bool dry_ = false;
};

// The table by hours (by days for a long period): rows per page, and
// whether the signatures need a page of their own.
struct TableLayout {
    bool byDay = false;
    std::vector<std::pair<AssessRow, bool>> rows; // the hours or days, then the whole period (true)
    int perPage = 0;
    int pages = 0;
    bool signatureApart = false;
    double topMm = 0; // where the table starts on its pages
};
TableLayout tableLayout(const Assessment& a, bool everyHour);

// "12", "12 (изм. 1)" or "без номера"; "от 02.03.2026" (the date the edition was first written).
QString protocolNumberText(const ProtocolData& d);
QString issuedText(const ProtocolData& d);
// An empty field says so.
QString orNotGiven(const QString& t);

// The parts in the order they stand.
double drawLaboratoryHead(Page& pg, double y, const ProtocolData& d);
double drawTitle(Page& pg, double y, const ProtocolData& d);
// General details, the instrument, the method and conditions.
double drawIdentification(Page& pg, double y, const ProtocolData& d);
void drawChart(Page& pg, QRectF box, const ProtocolData& d);
double drawOtherQuantities(Page& pg, double y, const ProtocolData& d);
// The table's pages; `nextPage` starts each.
double drawHourlyTable(Page& pg, const ProtocolData& d, const TableLayout& t, const std::function<void()>& nextPage);
// The conclusion with its decision rule, then the people who sign it and
// the technical details; kept on one page.
double drawConclusion(Page& pg, double y, const ProtocolData& d);
double drawSignatures(Page& pg, double y, const ProtocolData& d);
// Every page but the first.
void drawPageHead(Page& pg, const ProtocolData& d);
// Every page.
void drawFooter(Page& pg, const ProtocolData& d, int page, int pages);

} // namespace tns::report
