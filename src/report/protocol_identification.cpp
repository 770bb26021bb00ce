// Page 1: the laboratory, the protocol's number, and what was measured
// where, when, with what and by which method.
#include "report/protocol_page.h"
#include "report/report_texts.h"

namespace tns::report {

namespace {

// One row of a section: a label on the left, its value on the right.
struct Field {
    QString label, value;
    bool bold = false; // a fact the reader must not miss
};

QString dateText(qint64 localMs)
{
    return localTime(localMs).toString(QStringLiteral("dd.MM.yyyy"));
}

// Two columns: labels in the first 62 mm (less a 2 mm gap), values in the rest. A row is as tall
// as its taller cell, but at least 4.5 mm, plus 0.6 mm. A label wrapping to about 8 mm beside a
// one-line value gives 8.6 mm.
double drawSection(Page& pg, double y, const QString& title, const std::vector<Field>& fields)
{
    const QFont body = pg.font(9.5), bold = pg.font(9.5, true);
    y += pg.text(pg.left(), y, pg.width(), title, bold) + pg.mm(1);
    const double labelW = pg.mm(62);
    for (const Field& f : fields) {
        const double used =
            std::max(pg.text(pg.left(), y, labelW - pg.mm(2), f.label, body),
                     pg.text(pg.left() + labelW, y, pg.width() - labelW, f.value, f.bold ? bold : body));
        y += std::max(used, pg.mm(4.5)) + pg.mm(0.6);
    }
    return y + pg.mm(2.5);
}

} // namespace

// Blank or whitespace-only text becomes "не указано", so no field is left empty on the page.
QString orNotGiven(const QString& t)
{
    return t.trimmed().isEmpty() ? QStringLiteral("не указано") : t;
}

// Number 12 at edition 1 gives "12 (изм. 1)"; at edition 0, just "12".
QString protocolNumberText(const ProtocolData& d)
{
    if (!d.number)
        return QStringLiteral("без номера");
    QString n = QString::number(d.number->number);
    if (d.number->edition > 0)
        n += QStringLiteral(" (изм. %1)").arg(d.number->edition);
    return n;
}

// A numbered protocol shows the local date the number was issued; a draft shows the date it was
// made.
QString issuedText(const ProtocolData& d)
{
    const QDate on = d.number ? d.number->issued.local().date() : d.made.date();
    return QStringLiteral("от %1").arg(on.toString(QStringLiteral("dd.MM.yyyy")));
}

double drawLaboratoryHead(Page& pg, double y, const ProtocolData& d)
{
    const Laboratory& lab = d.laboratory;
    y += pg.text(pg.left(), y, pg.width(), orNotGiven(lab.name), pg.font(10.5, true), Qt::AlignHCenter);
    y += pg.text(pg.left(), y, pg.width(), QStringLiteral("Адрес: %1").arg(orNotGiven(lab.address)), pg.font(9),
                 Qt::AlignHCenter);
    const QString accreditation = lab.accredited
        ? QStringLiteral("Аттестат аккредитации № %1").arg(orNotGiven(lab.accreditation))
        : QStringLiteral("Лаборатория не аккредитована");
    y += pg.text(pg.left(), y, pg.width(), accreditation, pg.font(9), Qt::AlignHCenter);
    y += pg.mm(1.5);
    // The rule spans the full text width at 0.3 mm. The pen then goes back to width 0 so later
    // lines are not drawn thick.
    if (pg.drawing()) {
        QPainter& p = pg.painter();
        p.setPen(QPen(Qt::black, pg.mm(0.3)));
        p.drawLine(QPointF(pg.left(), y), QPointF(pg.right(), y));
        p.setPen(QPen(Qt::black, 0));
    }
    return y + pg.mm(4);
}

double drawTitle(Page& pg, double y, const ProtocolData& d)
{
    y += pg.text(pg.left(), y, pg.width(), QStringLiteral("ПРОТОКОЛ № %1").arg(protocolNumberText(d)),
                 pg.font(14, true), Qt::AlignHCenter);
    y += pg.text(pg.left(), y, pg.width(),
                 QStringLiteral("измерений показателей микроклимата и оценки ТНС-индекса на рабочем месте"),
                 pg.font(9.5), Qt::AlignHCenter);
    y += pg.text(pg.left(), y, pg.width(), issuedText(d), pg.font(9.5), Qt::AlignHCenter);
    return y + pg.mm(5);
}

double drawIdentification(Page& pg, double y, const ProtocolData& d)
{
    const Assessment& a = d.assessment;
    const archive::SessionNotes& n = d.notes;
    const auto span = readingSpan(d);

    // Without a reading span, the dates, both readings and the period all say "не указано".
    QString dates = QStringLiteral("не указано"), first = dates, last = dates, period = dates;
    if (span) {
        dates = dateText(span->firstMs);
        // A span over two days shows both dates, e.g. "02.03.2026 — 03.03.2026"; a one-day span
        // shows one.
        if (dateText(span->lastMs) != dates)
            dates += QStringLiteral(" — ") + dateText(span->lastMs);
        first = dateTimeText(span->firstMs);
        last = dateTimeText(span->lastMs);
        // The period ends where the last reading stops counting, which is
        // after it; the reader is told why.
        period = QStringLiteral("%1 — %2; каждое измерение действует до следующего, последнее — %3 мин%4")
                     .arg(dateTimeText(a.all.fromMs), dateTimeText(a.all.toMs),
                          numberText(double(a.all.toMs - span->lastMs) / kMinute, 1),
                          d.periodChosen ? QStringLiteral(" (выбрана часть сеанса)") : QString());
    }
    // Records left out for having no real date are counted next to the number of measurements.
    QString count = QString::number(a.all.count);
    if (d.undated > 0)
        count += QStringLiteral(" (записей с несуществующей датой не учтено: %1)").arg(d.undated);
    std::vector<Field> general = {
        {QStringLiteral("Заказчик"), orNotGiven(n.customer)},
        {QStringLiteral("Место измерений (адрес)"), orNotGiven(n.place)},
        {QStringLiteral("Рабочее место"), orNotGiven(n.workplace)},
        {QStringLiteral("Дата измерений"), dates},
        {QStringLiteral("Первое измерение"), first},
        {QStringLiteral("Последнее измерение"), last},
        {QStringLiteral("Оцениваемый период"), period},
        {QStringLiteral("Число измерений"), count},
    };
    // A session cut short says so where its period is given.
    if (const QString cut = archive::cutShortText(d.session); !cut.isEmpty())
        general.push_back({QStringLiteral("Окончание измерений"), cut.left(1).toUpper() + cut.mid(1), true});
    // mid(3) removes the three characters "от ", leaving only the date.
    general.push_back({QStringLiteral("Дата протокола"), issuedText(d).mid(3)});
    general.push_back({QStringLiteral("Примечание"), orNotGiven(n.note)});
    y = drawSection(pg, y, QStringLiteral("1. Общие сведения"), general);

    std::vector<Field> instrument;
    if (n.instrument) {
        const archive::Instrument& i = *n.instrument;
        instrument = {
            {QStringLiteral("Прибор"), instrumentText(i)},
            {QStringLiteral("Поверка"), verificationText(i)},
            {QStringLiteral("Погрешность (заявленная)"), orNotGiven(i.error)},
        };
        // verificationExpiredFor holds only when a span exists, so span is not empty here.
        if (verificationExpiredFor(d))
            instrument.push_back({QStringLiteral("Внимание"),
                                  QStringLiteral("ПОВЕРКА ИСТЕКЛА: ") + expiredText(i, localTime(span->lastMs).date()),
                                  true});
    } else {
        // Without an instrument the section keeps its three rows, each saying "не указано".
        instrument = {
            {QStringLiteral("Прибор"), QStringLiteral("не указано")},
            {QStringLiteral("Поверка"), QStringLiteral("не указано")},
            {QStringLiteral("Погрешность (заявленная)"), QStringLiteral("не указано")},
        };
    }
    y = drawSection(pg, y, QStringLiteral("2. Средство измерений"), instrument);

    const QString height =
        n.heightM ? QStringLiteral("%1 м").arg(numberText(*n.heightM, 1)) : QStringLiteral("не указано");
    const QString outside =
        n.outsideAirC ? QStringLiteral("%1 °C").arg(numberText(*n.outsideAirC, 1)) : QStringLiteral("не указано");
    return drawSection(pg, y, QStringLiteral("3. Метод и условия измерений"),
                       {
                           {QStringLiteral("Метод измерений"), orNotGiven(d.laboratory.method)},
                           {QStringLiteral("Нормы (источник)"), orNotGiven(d.normsSource)},
                           {QStringLiteral("Категория работ"),
                            a.category.code.isEmpty() ? QStringLiteral("не указано") : categoryText(a.category)},
                           {QStringLiteral("Допустимая величина"),
                            a.category.code.isEmpty()
                                ? QStringLiteral("не указано")
                                : QStringLiteral("%1: %2").arg(d.normsTitle, rangeText(a.category, d.normsUnit))},
                           {QStringLiteral("Получение tвл"), methodText(a, d.pressureInMmHg, d.normsUnit)},
                           {QStringLiteral("Высота точки измерений"), height},
                           {QStringLiteral("Период года"), seasonText(n.season)},
                           {QStringLiteral("Температура наружного воздуха"), outside},
                           {QStringLiteral("Условия применения индекса"), conditionsText(d.conditionsConfirmed)},
                       });
}

} // namespace tns::report
