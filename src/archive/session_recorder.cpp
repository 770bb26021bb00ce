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
    sessionWriter_ = writer_;
    session_ = writer_->beginSession(info);
}

void SessionRecorder::begin(SessionKind kind, const QString& port, int meterType, int meterConfig)
{
    if (!writer_)
        return;
    begin(sessionStartingNow(kind, port, meterType, meterConfig));
}

void SessionRecorder::add(const LiveSample& sample)
{
    if (session_)
        sessionWriter_->addMeasurement(session_, sample);
}

void SessionRecorder::add(const RecordSample& record, const Moment& arrived)
{
    if (session_)
        sessionWriter_->addRecord(session_, record, arrived);
}

void SessionRecorder::end(const Moment& at)
{
    if (!session_)
        return;
    sessionWriter_->endSession(session_, at);
    session_ = 0;
    sessionWriter_ = nullptr;
}

} // namespace tns::archive
