#pragma once
// The texts of an assessment, shared by the window, the command line and
// the protocol: numbers with a decimal comma, the category, its range, the
// verdict sentence, how the wet bulb was had, the coverage and the gaps.

#include "archive/archive_types.h"
#include "core/assessment.h"
#include "core/norms.h"

#include <QString>

namespace tns::report {

QString numberText(double v, int decimals); // decimal comma, rounded half away from zero
QString categoryText(const WorkCategory& c); // "IIа (175–232 Вт)"
QString rangeText(const WorkCategory& c, const QString& unit); // "20,5–25,1 °C"
// The mean, the verdict (or why there is none) and the range.
QString verdictSentence(const Assessment& a, const QString& unit);
// "1013,3 гПа" or "760,0 мм рт. ст.".
QString pressureText(double hPa, bool inMmHg);
// How tвл was had, ТНС's formula, and the mean by the meter's own formula beside it.
QString methodText(const Assessment& a, bool pressureInMmHg, const QString& unit);
// "охвачено измерениями 122,0 мин из 211,0 мин"
QString coverageText(const Assessment& a);
// "пропуски: 02.03 11:01–12:30, …" or "пропусков нет".
QString gapsText(const Assessment& a);
// The readings left out, with the range they fell outside.
QString leftOutText(const Assessment& a);
// Whether the operator confirmed the conditions under which the ТНС index applies.
QString conditionsText(bool confirmed);

// "ТНС-Мониторинг-02, зав. № 1234".
QString instrumentText(const archive::Instrument& i);
// "свидетельство о поверке № С-1/2026, действительно до 01.02.2027", each part "не указано" when empty.
QString verificationText(const archive::Instrument& i);
// Said wherever the instrument is: "поверка прибора … действительна до 01.02.2026; на дату измерений
// 02.03.2026 прибор не поверен".
QString expiredText(const archive::Instrument& i, const QDate& measured);
// "тёплый", "холодный" or "не указано".
QString seasonText(archive::Season s);

} // namespace tns::report
