/*
 * Decodes each record that downloadRecords reads and passes it to onAccepted until a record's hour
 * breaks the sequence, which ends the download without passing that record on.
 */
#include "link/logger_download.h"

namespace tns::link {

LoggerReadEnd downloadLogger(Link& link, const AcceptedSink& onAccepted, const std::atomic<bool>* stop)
{
    RecordSequence sequence;
    // Reused for every record, so onAccepted must copy whatever it keeps past its call.
    AcceptedRecord accepted;
    return downloadRecords(
        link,
        [&](std::uint16_t address, const RecordBytes& bytes) {
            accepted.record = decodeRecord(bytes);
            if (!sequence.accept(accepted.record.hour))
                return false;
            accepted.address = address;
            accepted.bytes = bytes;
            return onAccepted(accepted);
        },
        stop);
}

} // namespace tns::link
