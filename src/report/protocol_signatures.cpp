// Below the conclusion: who measured, checked and approved, each with a
// line to sign on, and the program's technical details in small print.
#include "report/protocol_page.h"
#include "report/report_texts.h"

namespace tns::report {

namespace {

QString kindText(const archive::SessionRow& s)
{
    // Any other kind is taken as the instrument's memory, dated by the session's start in local
    // time.
    if (s.kind == archive::SessionKind::Live)
        return QStringLiteral("измерения в реальном времени");
    return QStringLiteral("память прибора, загружена %1")
        .arg(s.start.local().toString(QStringLiteral("dd.MM.yyyy HH:mm")));
}

} // namespace

double drawSignatures(Page& pg, double y, const ProtocolData& d)
{
    const QFont body = pg.font(9.5), small = pg.font(7.5);
    const struct {
        QString role, position, name;
    } people[] = {
        {QStringLiteral("Измерения провёл"), d.notes.operatorPosition, d.notes.operator_},
        {QStringLiteral("Протокол проверил"), d.notes.checkedPosition, d.notes.checkedBy},
        {QStringLiteral("Протокол утвердил"), d.laboratory.approverPosition, d.laboratory.approver},
    };
    y += pg.mm(4);
    const double roleW = pg.mm(38), lineW = pg.mm(40), gap = pg.mm(3);
    // Of the 175 mm width: 38 mm for the role, 40 mm for the signature line, 40 mm for the name
    // and three 3 mm gaps, leaving 48 mm for the position.
    const double positionW = pg.width() - roleW - lineW - pg.mm(40) - 3 * gap;
    for (const auto& person : people) {
        const double x = pg.left();
        double h = pg.text(x, y, roleW, person.role + QLatin1Char(':'), body);
        h = std::max(h, pg.text(x + roleW + gap, y, positionW, orNotGiven(person.position), body));
        const double lineX = x + roleW + positionW + 2 * gap;
        // The name's width, right − lineX − lineW − gap, comes to the reserved 40 mm.
        h = std::max(h,
                     pg.text(lineX + lineW + gap, y, pg.right() - lineX - lineW - gap, orNotGiven(person.name), body));
        if (pg.drawing()) {
            QPainter& p = pg.painter();
            p.setPen(QPen(Qt::black, 0));
            // The line to sign on sits under the tallest of the three cells.
            p.drawLine(QPointF(lineX, y + h), QPointF(lineX + lineW, y + h));
        }
        // The "(подпись)" caption goes under the line, then 5 mm before the next person.
        y += h + pg.text(lineX, y + h, lineW, QStringLiteral("(подпись)"), small, Qt::AlignHCenter) + pg.mm(5);
    }
    const archive::SessionRow& s = d.session;
    const QString technical =
        QStringLiteral("Технические сведения: сеанс архива № %1 (%2); тип прибора %3; порт %4; компьютер %5; %6.")
            .arg(s.id)
            .arg(kindText(s), orNotGiven(archive::meterTypeText(s.meterType, s.meterConfig)), orNotGiven(s.port),
                 orNotGiven(s.computer), d.program);
    y += pg.mm(2);
    // Returns the y below the technical details, in small print.
    return y + pg.text(pg.left(), y, pg.width(), technical, small);
}

} // namespace tns::report
