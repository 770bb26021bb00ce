#pragma once
// What the status bar says about the meter that answered the type query.

#include <QString>

#include <cstdint>
#include <optional>

namespace tns {

// "ЖЕВ/24" for the type this program measures with, else empty.
QString typeText(std::uint8_t configCode);
// "нет", "гол.2" or "гол.1" for the probe configurations 0, 1, 2; else empty.
QString configText(std::optional<std::uint8_t> configSubCode);

} // namespace tns
