#include "run/logger_download_run.h"

#include "core/record.h"
#include "core/status_texts.h"
#include "link/meter_client.h"
#include "run/session_info.h"

#include <memory>
#include <vector>

namespace tns::run {

LoggerDownloadRun::LoggerDownloadRun(link::MeterClient* meter, QObject* parent) : QObject(parent), meter_(meter)
{
    setObjectName(QStringLiteral("loggerDownload"));
    if (meter_) {
        connect(meter_, &link::MeterClient::recordsAccepted, this, &LoggerDownloadRun::recordsAccepted);
        connect(meter_, &link::MeterClient::downloadEnded, this, &LoggerDownloadRun::downloadEnded);
    }
}

LoggerDownloadRun::~LoggerDownloadRun()
{
    if (meter_ && downloading())
        meter_->stopDownload(ticket_);
    sessionEnds(archive::EndReason::Stopped);
}

void LoggerDownloadRun::setArchive(archive::Writer* writer)
{
    session_.setWriter(writer);
}

void LoggerDownloadRun::endSession(archive::EndReason reason)
{
    sessionEnds(reason);
}

bool LoggerDownloadRun::linkReady() const
{
    // A meter being looked for again after a fault takes the click when it is back.
    return meter_ && meter_->takesRequests();
}

// ---- Archive session -----------------------------------------------------------------

void LoggerDownloadRun::sessionBegins()
{
    if (!session_.on())
        return;
    const std::optional<link::TypeAnswer> type = meter_ && meter_->ready() ? meter_->meterType() : std::nullopt;
    session_.begin(run::sessionInfo(archive::SessionKind::Logger, meter_ ? meter_->portCaption() : QString(), type));
}

// Every way out of a download ends its session here: its end, and the
// program's end while it runs.
void LoggerDownloadRun::sessionEnds(archive::EndReason reason)
{
    session_.end(reason);
}

// ---- Download ---------------------------------------------------------------------

void LoggerDownloadRun::startStop()
{
    if (downloading()) {
        // What was read stays.
        if (meter_)
            meter_->stopDownload(ticket_);
        return;
    }
    // Before the detection has taken the link over the search owns the
    // port; nothing is sent then.
    if (!linkReady()) {
        emit status(status_texts::noAnswer());
        return;
    }

    downloading_ = true;
    download_ = store_.beginDownload();
    records_ = 0;
    emit started();
    // Each accepted record goes to the writer from the link the moment it
    // has been read, so a download cut short, or a program ended meanwhile,
    // keeps every record read; its time text is made from the link's decode.
    sessionBegins();
    link::ReadRecordSink toArchive;
    if (std::shared_ptr<archive::SessionFeed> feed = session_.feed())
        toArchive = [feed](const link::AcceptedRecord& r) {
            feed->add(archive::RecordSample{r.address, r.bytes, recordTimeText(r.record)}, archive::Moment::now());
        };
    ticket_ = meter_->download(std::move(toArchive));
}

void LoggerDownloadRun::recordsAccepted(const link::RecordBatch& batch)
{
    if (batch.ticket != ticket_ || batch.records.empty())
        return;
    // The link decoded each record once; the store keeps what it decoded.
    std::vector<LoggerEntry> entries;
    entries.reserve(batch.records.size());
    for (const link::AcceptedRecord& r : batch.records)
        entries.push_back(makeLoggerEntry(r.address, r.record, download_));
    store_.append(entries.data(), entries.size());
    records_ += static_cast<int>(entries.size());
    emit recordsStored(records_);
}

void LoggerDownloadRun::downloadEnded(const link::DownloadReply& reply)
{
    if (reply.ticket != ticket_)
        return;
    ticket_ = 0;
    downloading_ = false;
    // A stop asked for is no failure; a failed exchange says what a silent meter says.
    const bool silent = reply.outcome == link::Outcome::NoAnswer || reply.outcome == link::Outcome::Failed;
    sessionEnds(silent                                        ? archive::EndReason::MeterLost
                    : reply.outcome == link::Outcome::Stopped ? archive::EndReason::Stopped
                                                              : archive::EndReason::Completed);
    if (silent)
        emit status(status_texts::noAnswer());
    const DownloadEnd end = silent                ? DownloadEnd::Interrupted
        : reply.outcome == link::Outcome::Stopped ? DownloadEnd::Stopped
                                                  : DownloadEnd::Finished;
    emit ended(end, records_);
}

} // namespace tns::run
