#pragma once
// One-decimal rounding and the texts of values and times, as every read-out,
// table cell, chart label and export cell shows them.

#include <QLocale>
#include <QString>
#include <QTime>

namespace tns {

// v / 0.1 rounded to the nearest integer (ties to even), times 0.1.
double roundToTenth(double v);

// Shown where a value does not exist (the dew point at RH 0).
inline constexpr char16_t kNoValueText[] = u"\u2014";

// General format: up to 15 significant digits, no trailing zeros, no
// separator for a whole number, the locale's decimal separator, no grouping.
// A NaN (no value) gives kNoValueText.
QString valueText(double rounded, const QLocale& locale = QLocale());

// Same as valueText, but always with a decimal point and an empty text for
// a missing value (machine-readable files).
QString valueTextC(double rounded);

// The locale's long time format without date and time zone, e.g. 14:05:09.
QString timeOfDayText(QTime t, const QLocale& locale = QLocale());

} // namespace tns
