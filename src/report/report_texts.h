#pragma once
// The texts of an assessment, shared by the window, the command line and
// the protocol: numbers with a decimal comma, the category, its range, the
// verdict sentence.

#include "core/assessment.h"
#include "core/norms.h"

#include <QString>

namespace tns::report {

QString numberText(double v, int decimals); // decimal comma, rounded half away from zero
QString categoryText(const WorkCategory& c); // "IIа (175–232 Вт)"
QString rangeText(const WorkCategory& c, const QString& unit); // "20,5–25,1 °C"
QString verdictSentence(const Assessment& a, const QString& unit); // the mean, the verdict and the range

} // namespace tns::report
