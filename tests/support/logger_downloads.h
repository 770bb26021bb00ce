#pragma once
// A download of made-up records into a logger store, for the tests of the
// store and of the views over it.

#include "core/logger_store.h"

#include <cstdint>
#include <vector>

namespace tns::testing {

// Records at addresses 10, 20, ... with hour 14, minutes minute0, minute0 + 10, ...
inline std::vector<LoggerEntry> download(LoggerStore& store, int count, int minute0, std::uint16_t rh0 = 500)
{
    const int number = store.beginDownload();
    std::vector<LoggerEntry> out;
    for (int i = 0; i < count; ++i) {
        LoggerRecord r;
        r.rhWord = static_cast<std::uint16_t>(rh0 + i);
        r.airWord = 250;
        r.globeWord = 300;
        r.hour = 14;
        r.minute = static_cast<std::uint8_t>(minute0 + 10 * i);
        r.dateFirst = 7;
        r.dateMiddle = 4;
        r.dateLast = 10;
        out.push_back(makeLoggerEntry(static_cast<std::uint16_t>(10 + 10 * i), r, number));
    }
    return out;
}

} // namespace tns::testing
