/*
 * Holds the open session as a shared SessionFeed made from the token the writer returns. Other
 * threads may keep a copy from feed(); end() ends the feed before dropping the recorder's share,
 * so those copies then take nothing more.
 */
#include "archive/session_recorder.h"

#include "archive/writer.h"

namespace tns::archive {

void SessionRecorder::setWriter(Writer* writer)
{
    writer_ = writer;
}

void SessionRecorder::begin(const SessionInfo& info)
{
    if (!writer_)
        return;
    feed_ = std::make_shared<SessionFeed>(writer_, writer_->beginSession(info));
}

void SessionRecorder::begin(SessionKind kind, const QString& port, int meterType, int meterConfig)
{
    if (!writer_)
        return;
    begin(sessionStartingNow(kind, port, meterType, meterConfig));
}

void SessionRecorder::add(const LiveSample& sample)
{
    if (feed_)
        feed_->add(sample);
}

void SessionRecorder::add(const RecordSample& record, const Moment& arrived)
{
    if (feed_)
        feed_->add(record, arrived);
}

void SessionRecorder::end(EndReason reason, const Moment& at)
{
    if (!feed_)
        return;
    feed_->end(at, reason);
    feed_.reset();
}

} // namespace tns::archive
