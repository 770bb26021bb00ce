#pragma once
// Critical levels of one watched quantity. The compared value is the reading
// as decoded (a float, not its one-decimal display value) widened to double;
// the levels are the texts of free edit fields.

#include <optional>
#include <QString>

namespace tns {

// A level text as a number, written with '.' or ',' as the decimal separator
// (the fields start as "0.0" while the system may show a comma). Blanks
// around the number are ignored. Empty when the text is not a finite number:
// that level is then not compared at all.
std::optional<double> readLevel(const QString& text);

struct LevelWatch {
    bool enabled = false;
    QString lower;
    QString upper;
};

// Reaching a level counts: value >= upper, or else value <= lower.
// A lower level above the upper one therefore catches every reading.
bool outOfRange(float value, const LevelWatch& watch);

} // namespace tns
