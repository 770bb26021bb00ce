// Page 1, below the identification: the verdict in a frame and the other
// quantities over the same period.
#include "report/protocol_page.h"
#include "report/report_texts.h"

namespace tns::report {

namespace {
constexpr double kRowMm = 5.2;
} // namespace

double drawVerdict(Page& pg, double y, const ProtocolData& d)
{
    QPainter& p = pg.painter();
    const Assessment& a = d.assessment;
    const QFont body = pg.font(9.5), bold = pg.font(9.5, true);
    const double top = y;
    y += pg.mm(2);
    y += pg.text(pg.left() + pg.mm(2), y, pg.width() - pg.mm(4), QStringLiteral("Заключение"), bold);
    const QString lines[] = {
        verdictSentence(a, d.normsUnit) + QLatin1Char(';'),
        QStringLiteral("время выше верхней допустимой величины: %1 мин из %2 мин;")
            .arg(numberText(a.all.minutesAbove, 1), numberText(double(a.all.weightMs) / kMinute, 1)),
        QStringLiteral("%1; %2;").arg(coverageText(a), gapsText(a)),
        leftOutText(a) + QLatin1Char(';'),
        methodText(a, d.pressureInMmHg, d.normsUnit) + QLatin1Char(';'),
        conditionsText(d.conditionsConfirmed) + QLatin1Char(';'),
        workClassText(a) + QLatin1Char('.'),
    };
    for (const QString& line : lines) {
        pg.text(pg.left() + pg.mm(2), y, pg.mm(4), QStringLiteral("—"), body);
        y += pg.text(pg.left() + pg.mm(6), y, pg.width() - pg.mm(8), line, body);
    }
    y += pg.mm(2);
    if (pg.drawing()) {
        p.setPen(QPen(Qt::black, pg.mm(0.3)));
        p.drawRect(QRectF(pg.left(), top, pg.width(), y - top));
        p.setPen(QPen(Qt::black, 0));
    }
    return y + pg.mm(4);
}

double drawOtherQuantities(Page& pg, double y, const ProtocolData& d)
{
    QPainter& p = pg.painter();
    const Assessment& a = d.assessment;
    const QFont body = pg.font(9.5), bold = pg.font(9.5, true);
    y += pg.text(pg.left(), y, pg.width(), QStringLiteral("Другие показатели за тот же период (среднее по времени)"),
                 bold);
    y += pg.mm(1);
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
    spread(QStringLiteral("Смоченный термометр tвл, °C"), a.wetBulb);
    spread(QStringLiteral("Индекс WBGT, °C"), a.wbgt);
    return y;
}

} // namespace tns::report
