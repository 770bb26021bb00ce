// The results: the quantities over the assessed period, and the conclusion
// in a frame with the rule it was reached by.
#include "report/protocol_page.h"
#include "report/report_texts.h"

namespace tns::report {

namespace {
// Row height of the quantities table; both passes advance y by it, so page breaks match.
constexpr double kRowMm = 5.2;
} // namespace

double drawConclusion(Page& pg, double y, const ProtocolData& d)
{
    // The painter is taken here but used only when drawing.
    QPainter& p = pg.painter();
    const Assessment& a = d.assessment;
    const QFont body = pg.font(9.5), bold = pg.font(9.5, true);
    y += pg.text(pg.left(), y, pg.width(), QStringLiteral("5. Заключение"), bold) + pg.mm(1);
    // The frame's top edge lies just below the heading. Its height is known only after the lines
    // are laid out.
    const double top = y;
    y += pg.mm(2);
    QString rule = QStringLiteral("правило принятия решения: средняя по времени величина ТНС-индекса, округлённая до "
                                  "0,1 %1 (точность норм), сравнивается с допустимой величиной")
                       .arg(d.normsUnit);
    // The instrument's stated error is quoted only when it is not blank.
    if (d.notes.instrument && !d.notes.instrument->error.trimmed().isEmpty())
        rule += QStringLiteral("; заявленная погрешность прибора %1 указана для сведения и в сравнение не вводится")
                    .arg(d.notes.instrument->error.trimmed());
    QStringList lines = {
        verdictSentence(a, d.normsUnit) + QLatin1Char(';'),
        QStringLiteral("время выше верхней допустимой величины: %1 мин из %2 мин;")
            .arg(numberText(a.all.minutesAbove, 1), numberText(double(a.all.weightMs) / kMinute, 1)),
        QStringLiteral("%1; %2;").arg(coverageText(a), gapsText(a)),
        leftOutText(a) + QLatin1Char(';'),
        rule + QLatin1Char(';'),
    };
    // verificationExpiredFor holds only with an instrument and a span, so both dereferences below
    // have a value.
    if (verificationExpiredFor(d))
        lines << QStringLiteral("%1;").arg(expiredText(*d.notes.instrument, localTime(readingSpan(d)->lastMs).date()));
    lines << workClassText(a) + QLatin1Char('.');
    // Each line gets a dash in a 4 mm column at 2 mm from the left, and its text wraps from 6 mm
    // to 2 mm short of the right edge.
    for (const QString& line : lines) {
        pg.text(pg.left() + pg.mm(2), y, pg.mm(4), QStringLiteral("—"), body);
        y += pg.text(pg.left() + pg.mm(6), y, pg.width() - pg.mm(8), line, body);
    }
    y += pg.mm(2);
    // The frame is drawn last, from top to 2 mm below the final line.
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
    y += pg.text(pg.left(), y, pg.width(),
                 QStringLiteral("Показатели микроклимата за тот же период (среднее по времени, наименьшее и "
                                "наибольшее измеренное)"),
                 bold);
    y += pg.mm(1);
    // Column widths in mm add up to 175, the full text width (210 − 25 − 10).
    const double w[] = {85, 30, 30, 30};
    const auto row = [&](const QStringList& cells, bool head) {
        double x = pg.left();
        // A dry row only advances y, so the table is 6 × 5.2 = 31.2 mm tall in both passes.
        if (!pg.drawing()) {
            y += pg.mm(kRowMm);
            return;
        }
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
    row({QStringLiteral("Показатель"), QStringLiteral("Среднее"), QStringLiteral("Минимум"),
         QStringLiteral("Максимум")},
        true);
    // Mean, minimum and maximum, each with one decimal.
    const auto spread = [&](const QString& name, const Spread& s) {
        row({name, numberText(s.mean, 1), numberText(s.min, 1), numberText(s.max, 1)}, false);
    };
    spread(QStringLiteral("Относительная влажность RH, %"), a.rh);
    spread(QStringLiteral("Температура воздуха tв, °C"), a.air);
    spread(QStringLiteral("Температура шара tш, °C"), a.globe);
    spread(QStringLiteral("Смоченный термометр tвл, °C"), a.wetBulb);
    spread(QStringLiteral("WBGT = 0,7·tвл + 0,2·tш + 0,1·tв, °C"), a.wbgt);
    return y;
}

} // namespace tns::report
