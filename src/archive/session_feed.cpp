/*
 * Forwards readings and records to the writer under the session's token, all under mutex_, so an
 * end() on one thread and an add() on another never interleave. Setting token_ to 0 marks the feed
 * as ended.
 */
#include "archive/session_feed.h"

#include "archive/writer.h"

#include <QMutexLocker>

namespace tns::archive {

void SessionFeed::add(const LiveSample& sample)
{
    QMutexLocker lock(&mutex_);
    if (token_)
        writer_->addMeasurement(token_, sample);
}

void SessionFeed::add(const RecordSample& record, const Moment& arrived)
{
    QMutexLocker lock(&mutex_);
    if (token_)
        writer_->addRecord(token_, record, arrived);
}

void SessionFeed::end(const Moment& at, EndReason reason)
{
    QMutexLocker lock(&mutex_);
    if (!token_)
        return;
    writer_->endSession(token_, at, reason);
    token_ = 0;
}

bool SessionFeed::ended() const
{
    QMutexLocker lock(&mutex_);
    return token_ == 0;
}

} // namespace tns::archive
