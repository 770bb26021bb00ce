#pragma once
// The logger download as one rule, for the window, tns-cli and the
// benchmark alike: the walk over the record addresses, the record decoding
// and the continuity rule that finds the end of the stored data.

#include "link/exchanges.h"
#include "core/record.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace tns::link {

struct AcceptedRecord {
    std::uint16_t address = 0;
    RecordBytes bytes{};  // as the meter sent them
    LoggerRecord record;  // what they mean
};
// Returns whether to go on (false: nowhere to put the rest; the download
// ends as at the end of the stored data).
using AcceptedSink = std::function<bool(const AcceptedRecord&)>;

// Asks for the records from address 10 on. The first record is always
// taken; a later one that does not continue the hours of the one before is
// past the end of the stored data: it is dropped and the download ends.
// Each accepted record reaches onAccepted as soon as it has been read.
// *stop ends it at the next record boundary (see downloadRecords).
LoggerReadEnd downloadLogger(Link& link, const AcceptedSink& onAccepted, const std::atomic<bool>* stop = nullptr);

} // namespace tns::link
