#pragma once
// What the meter sends back, as bytes: the readings reply and one stored
// record. The link reads them, the core decodes them; both take the sizes
// from here.

#include <array>
#include <cstdint>

namespace tns {

// After the answer to command 163: three words, RH, tв, tш, high byte first.
inline constexpr int kReadingsBytes = 6;
// After the answers to command 173 and its two address bytes (layout in logger/record.h).
inline constexpr int kRecordBytes = 16;

using ReadingsBytes = std::array<std::uint8_t, kReadingsBytes>;
using RecordBytes = std::array<std::uint8_t, kRecordBytes>;

// The type code the meter answers to the type query: the type this program
// measures with, and the type with probes.
inline constexpr std::uint8_t kTypeMeasuring = 24;
inline constexpr std::uint8_t kTypeWithProbes = 65;

} // namespace tns
