/*
 * Turns local-clock milliseconds into dates and text, implements Page's font choice and text
 * measuring, derives the reading span and verification check from ProtocolData, and draws the
 * running head and footer. Page::text always measures with boundingRect but paints only when not
 * dry, so the dry pass still learns heights. The head and footer draw nothing in a dry pass and
 * never move y.
 */
#include "report/protocol_page.h"

#include <algorithm>

namespace tns::report {

QDateTime localTime(qint64 localMs)
{
    // Read as UTC, the value is shown without a time-zone shift, because it already holds the
    // local clock: 0 gives 01.01.1970 00:00:00.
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

QFont Page::font(double points, bool bold) const
{
    QFont f(QStringLiteral("DejaVu Sans"));
    // The style hint lets Qt pick another sans-serif font when DejaVu Sans is not installed.
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

double Page::text(double x, double y, double w, const QString& t, const QFont& f, int align)
{
    p_.setFont(f);
    // Wrapped height is measured within a 200 mm tall box. The text is then drawn into a box
    // exactly that high.
    const QRectF box(x, y, w, mm(200));
    const QRectF used = p_.boundingRect(box, align | Qt::TextWordWrap, t);
    if (!dry_)
        p_.drawText(QRectF(x, y, w, used.height()), align | Qt::TextWordWrap, t);
    return used.height();
}

std::optional<ReadingSpan> readingSpan(const ProtocolData& d)
{
    // The readings assessed: the chart's trace holds each one's time.
    const auto& trace = d.assessment.trace.stretches();
    if (trace.empty())
        return std::nullopt;
    // The first stretch's start and the last stretch's end; an empty trace has no span.
    return ReadingSpan{trace.front().fromMs, trace.back().toMs};
}

bool verificationExpiredFor(const ProtocolData& d)
{
    const auto span = readingSpan(d);
    // False when no instrument was given or no readings were assessed.
    return d.notes.instrument && span
        && archive::verificationExpired(*d.notes.instrument, localTime(span->lastMs).date());
}

void drawPageHead(Page& pg, const ProtocolData& d)
{
    if (!pg.drawing())
        return;
    QPainter& p = pg.painter();
    p.setFont(pg.font(8));
    // Drawn in the top margin in a 5 mm band.
    p.drawText(QRectF(pg.left(), pg.top(), pg.width(), pg.mm(5)), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Протокол № %1 %2 · сеанс № %3 · %4")
                   .arg(protocolNumberText(d), issuedText(d))
                   .arg(d.session.id)
                   .arg(d.notes.workplace.isEmpty() ? QStringLiteral("рабочее место не указано") : d.notes.workplace));
}

void drawFooter(Page& pg, const ProtocolData& d, int page, int pages)
{
    if (!pg.drawing())
        return;
    QPainter& p = pg.painter();
    p.setPen(Qt::black);
    // Sits 6 mm below the text area, inside the 18 mm bottom margin. Two texts share one box, one
    // aligned left and one right.
    const double y = pg.bottom() + pg.mm(6);
    p.setFont(pg.font(8));
    p.drawText(QRectF(pg.left(), y, pg.width(), pg.mm(5)), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Протокол № %1 %2").arg(protocolNumberText(d), issuedText(d)));
    p.drawText(QRectF(pg.left(), y, pg.width(), pg.mm(5)), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Страница %1 из %2").arg(page).arg(pages));
}

} // namespace tns::report
