#pragma once
// The meter's command set and the timing of the line, in one place.

#include "core/reply_layout.h"

#include <cstdint>

namespace tns::link {

enum class Command : std::uint8_t {
    Probe = 55,       // '7': presence probe, answered by one byte of any value
    TypeQuery = 167,  // answer byte, then one data byte: 24 or 65
    ConfigQuery = 171,// asked for type 65 only: one data byte 0, 1 or 2
    Readings = 163,   // answer byte, then six data bytes: RH, tв, tш words, high byte first
    Record = 173,     // two address bytes (high first), then sixteen data bytes
    SetClock = 175,   // five parameter bytes: minute, hour, day, month, year code
};

inline constexpr int kBaudRate = 9600;
// One read attempt gives up after 40 ms: four byte times at 9600 baud plus
// the latency of a USB-serial adapter.
inline constexpr int kReadAttemptMs = 40;
// The probe waits at most 11 attempts (about 440 ms) for its answer.
inline constexpr int kProbeAttempts = 11;
// ReadByte gives up after about one second without a byte: 25 attempts.
// A meter answers within a few byte times; a second of silence means it is gone.
inline constexpr int kReadByteAttempts = 25;
// A meter may still send the byte it owed after we gave up on it: we take it
// to come within a second of the time-out (the same second that ReadByte
// allows a byte). A USB adapter keeps such a byte across a close and hands it
// over one latency-timer poll (16 ms) after the next open; a line that stays
// quiet for three of those polls holds nothing more.
inline constexpr int kLateByteMs = 1000;
inline constexpr int kQuietLineMs = 50;
// A meter left in the middle of an exchange (we gave up on a byte, or cut
// the exchange short) waits for the byte or echo it is owed and takes
// whatever we send next for it. We take it to give that exchange up and wait
// for a new command once it has heard nothing for 3 s. The meter's own figure
// is not published: this one is our choice, the time our simulator plays. A
// meter that waits longer makes the first exchange after such a time-out
// fail cleanly (its answers do not fit), never give wrong values.
inline constexpr int kMeterStartsOverMs = 3000;
// A line that is still not quiet this long after the meter's lateness is over
// is not used for the exchange.
inline constexpr int kSettleBoundMs = 2000;

using tns::kTypeMeasuring;
using tns::kTypeWithProbes;

// Reply and record sizes are the core's, which decodes them.
using tns::kReadingsBytes;
using tns::kRecordBytes;
using tns::ReadingsBytes;
using tns::RecordBytes;
inline constexpr std::uint16_t kFirstRecordAddress = 10;
inline constexpr std::uint16_t kRecordAddressStep = 10;
inline constexpr std::uint16_t kLastRecordAddress = 30000;
// A full memory: addresses 10, 20, ... 30000.
inline constexpr int kMaxRecordCount = (kLastRecordAddress - kFirstRecordAddress) / kRecordAddressStep + 1;

inline constexpr int kPortCount = 8; // COM1..COM8

} // namespace tns::link
