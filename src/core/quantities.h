#pragma once
// Column order of the measurement tables; the export and the logger use the
// same numbering. Column 0 is the time.

#include <array>
#include <QString>

namespace tns {

enum Column : int {
    ColTime = 0,
    ColThc = 1,
    ColWbgt = 2,
    ColRh = 3,
    ColAir = 4,
    ColGlobe = 5,
    ColWetBulb = 6,
    ColDewPoint = 7,
    ColRadiant = 8,
    ColFlux = 9,
};
inline constexpr int kColumnCount = 10;
inline constexpr int kValueCount = 9; // columns 1..9

// Header texts of both tables ("THC" in Latin letters, no blank after commas).
const std::array<QString, kColumnCount>& tableHeaders();

} // namespace tns
