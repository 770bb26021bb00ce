/*
 * Turns an assessment, a work category, a pressure, an instrument and a season into the Russian
 * phrases a report shows. The functions hold no state and do not depend on one another's order.
 * Most numbers go through numberText, which rounds half away from zero and always writes a decimal
 * comma. The longer sentences are built from the shorter ones: verdictSentence uses rangeText,
 * methodText uses pressureText, and expiredText uses instrumentText.
 */
#include "report/report_texts.h"

#include "core/psychrometry.h"

#include <QDateTime>
#include <QStringList>

#include <cmath>
#include <cstdlib>

namespace tns::report {

QString numberText(double v, int decimals)
{
    // Rounded as the assessment compares (half away from zero), comma as
    // the decimal separator whatever the locale.
    qint64 scale = 1;
    // scale becomes 10^decimals, so decimals 0 leaves it at 1 and no fraction is written.
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // llround rounds halves away from zero. For example, 20.25 with one decimal gives 202.5, which
    // rounds to 203 and prints as "20,3". The sign comes from the rounded value, so −0.04 with one
    // decimal rounds to 0 and shows as "0,0" without a minus.
    const qint64 n = std::llround(v * double(scale));
    // The whole and fractional parts are split from the absolute value, so the fraction is never
    // negative and the sign is written only once.
    const qint64 whole = std::llabs(n) / scale, part = std::llabs(n) % scale;
    // The minus is the typographic minus sign, not a hyphen.
    QString text = (n < 0 ? QStringLiteral("−") : QString()) + QString::number(whole);
    if (decimals > 0)
        text += QLatin1Char(',') + QStringLiteral("%1").arg(part, decimals, 10, QLatin1Char('0'));
    return text;
}

QString categoryText(const WorkCategory& c)
{
    return QStringLiteral("%1 (%2)").arg(c.code, c.energy);
}

QString rangeText(const WorkCategory& c, const QString& unit)
{
    return QStringLiteral("%1–%2 %3").arg(numberText(c.lower, 1), numberText(c.upper, 1), unit);
}

QString verdictSentence(const Assessment& a, const QString& unit)
{
    // An empty assessment returns here, before any mean is read.
    if (a.empty())
        return QStringLiteral("нет измерений за выбранный период");
    const QString mean =
        QStringLiteral("средняя по времени величина ТНС-индекса %1 %2").arg(numberText(a.all.thcMean, 1), unit);
    // An insufficient verdict has no permitted range to quote, so the reason from
    // insufficiencyText follows the verdict instead.
    if (a.verdict == Verdict::Insufficient)
        return QStringLiteral("%1; %2: %3").arg(mean, verdictText(a.verdict), insufficiencyText(a));
    return QStringLiteral("%1 %2 (допустимо %3 для категории работ %4)")
        .arg(mean, verdictText(a.verdict), rangeText(a.category, unit), a.category.code);
}

QString pressureText(double hPa, bool inMmHg)
{
    return inMmHg ? QStringLiteral("%1 мм рт. ст.").arg(numberText(hPa / kHpaPerMmHg, 1))
                  : QStringLiteral("%1 гПа").arg(numberText(hPa, 1));
}

QString methodText(const Assessment& a, bool pressureInMmHg, const QString& unit)
{
    // The meter-formula mean is built up front but is used only in the psychrometric sentence.
    const QString meter = QStringLiteral("средняя величина ТНС-индекса по формуле прибора (для сведения): %1 %2")
                              .arg(numberText(a.meterThcMean, 1), unit);
    // When the meter's own formula was chosen, the sentence gives neither a pressure nor the
    // separate meter mean.
    if (a.method.wetBulb == WetBulbMethod::Meter)
        return QStringLiteral("tвл — по формуле прибора (выбрано лабораторией); ТНС = 0,7·tвл + 0,3·tш");
    return QStringLiteral("tвл рассчитана по психрометрической формуле аспирационного психрометра (ВМО № 8, "
                          "прил. 4.B) из tв и RH при атмосферном давлении %1; ТНС = 0,7·tвл + 0,3·tш; %2")
        .arg(pressureText(a.method.pressureHpa, pressureInMmHg), meter);
}

QString coverageText(const Assessment& a)
{
    // Both durations are converted from milliseconds to minutes: 7 320 000 ms is shown as "122,0".
    return QStringLiteral("охвачено измерениями %1 мин из %2 мин")
        .arg(numberText(double(a.all.weightMs) / 60000.0, 1), numberText(double(a.periodMs) / 60000.0, 1));
}

QString gapsText(const Assessment& a)
{
    if (a.gaps.empty())
        return QStringLiteral("пропусков нет");
    // The stored milliseconds are rendered as UTC, so no local time-zone offset is applied to
    // them.
    const auto at = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); };
    QStringList list;
    for (const Gap& g : a.gaps) {
        // A gap that ends on the day it began writes its end as a time only, e.g. "02.03
        // 11:01:00–12:30:00". Otherwise both ends carry dd.MM.
        const bool sameDay = at(g.fromMs).date() == at(g.toMs).date();
        list << QStringLiteral("%1–%2").arg(
            at(g.fromMs).toString(QStringLiteral("dd.MM HH:mm:ss")),
            at(g.toMs).toString(sameDay ? QStringLiteral("HH:mm:ss") : QStringLiteral("dd.MM HH:mm:ss")));
    }
    return QStringLiteral("пропуски: %1").arg(list.join(QStringLiteral(", ")));
}

QString leftOutText(const Assessment& a)
{
    // The first arg call fills %1 and %2. The chained .arg(a.leftOut) then replaces the lowest
    // remaining marker, %3.
    return QStringLiteral("измерений вне возможного диапазона (RH ≤ 0 или выше 100 %; tв, tш вне %1…%2 °C) "
                          "не учтено: %3")
        .arg(numberText(a.method.plausible.lower, 0), numberText(a.method.plausible.upper, 0))
        .arg(a.leftOut);
}

QString conditionsText(bool confirmed)
{
    return QStringLiteral("условия применения ТНС-индекса (скорость движения воздуха не более 0,6 м/с, "
                          "интенсивность теплового облучения не более 1200 Вт/м²; СанПиН 2.2.4.3359-16, прил. 2) %1")
        .arg(confirmed ? QStringLiteral("подтверждены оператором") : QStringLiteral("не подтверждены"));
}

QString instrumentText(const archive::Instrument& i)
{
    const QString notGiven = QStringLiteral("не указано");
    // The name and the serial are each replaced by "не указано" on their own when empty.
    return QStringLiteral("%1, зав. № %2")
        .arg(i.name.isEmpty() ? notGiven : i.name, i.serial.isEmpty() ? notGiven : i.serial);
}

QString verificationText(const archive::Instrument& i)
{
    const QString notGiven = QStringLiteral("не указано");
    return QStringLiteral("свидетельство о поверке № %1, действительно до %2")
        .arg(i.certificate.isEmpty() ? notGiven : i.certificate,
             i.validUntil.isValid() ? i.validUntil.toString(QStringLiteral("dd.MM.yyyy")) : notGiven);
}

QString expiredText(const archive::Instrument& i, const QDate& measured)
{
    return QStringLiteral("поверка прибора %1 действительна до %2; на дату измерений %3 прибор не поверен")
        .arg(instrumentText(i), i.validUntil.toString(QStringLiteral("dd.MM.yyyy")),
             measured.toString(QStringLiteral("dd.MM.yyyy")));
}

QString seasonText(archive::Season s)
{
    // Unknown breaks out of the switch and shares the final fallback text with any value not
    // listed.
    switch (s) {
    case archive::Season::Warm: return QStringLiteral("тёплый");
    case archive::Season::Cold: return QStringLiteral("холодный");
    case archive::Season::Unknown: break;
    }
    return QStringLiteral("не указано");
}

} // namespace tns::report
