// Page 1, top: the title and what was measured where, when, with what, by whom.
#include "report/protocol_page.h"
#include "report/report_texts.h"

namespace tns::report {

namespace {

QString kindText(const archive::SessionRow& s)
{
    if (s.kind == archive::SessionKind::Live)
        return QStringLiteral("измерения в реальном времени (порт %1)").arg(s.port);
    return QStringLiteral("память прибора, загружена %1 (порт %2)")
        .arg(s.start.local().toString(QStringLiteral("dd.MM.yyyy HH:mm")), s.port);
}

QString orDash(const QString& t)
{
    return t.isEmpty() ? QStringLiteral("—") : t;
}

struct Field {
    QString label, value;
};

} // namespace

double drawTitle(Page& pg, double y)
{
    y += pg.text(pg.left(), y, pg.width(), QStringLiteral("ПРОТОКОЛ"), pg.font(14, true), Qt::AlignHCenter);
    y += pg.text(pg.left(), y, pg.width(),
                 QStringLiteral("измерений показателей микроклимата и оценки ТНС-индекса на рабочем месте"),
                 pg.font(9.5), Qt::AlignHCenter);
    return y + pg.mm(5);
}

double drawIdentification(Page& pg, double y, const ProtocolData& d)
{
    const Assessment& a = d.assessment;
    QString count = QString::number(a.all.count);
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
        {QStringLiteral("Тип прибора"), orDash(archive::meterTypeText(d.session.meterType, d.session.meterConfig))},
        {QStringLiteral("Компьютер"), orDash(d.session.computer)},
        {QStringLiteral("Число измерений"), count},
        {QStringLiteral("Категория работ"), categoryText(a.category)},
        {QStringLiteral("Допустимая величина"),
         QStringLiteral("%1: %2").arg(d.normsTitle, rangeText(a.category, d.normsUnit))},
        {QStringLiteral("Источник норм"), d.normsSource},
        {QStringLiteral("Примечание"), orDash(d.notes.note)},
    };
    const QFont body = pg.font(9.5), bold = pg.font(9.5, true);
    const double labelW = pg.mm(42);
    for (const Field& f : fields) {
        pg.text(pg.left(), y, labelW, f.label, bold);
        y += std::max(pg.text(pg.left() + labelW, y, pg.width() - labelW, f.value, body), pg.mm(4.5)) + pg.mm(0.8);
    }
    return y + pg.mm(3);
}

} // namespace tns::report
