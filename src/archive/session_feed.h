#pragma once
// The way into one archive session from any thread: the link thread hands
// over a reading or a record the moment it has been read, so that nothing
// read waits in a window's queue when the program ends. Once the session has
// ended the feed takes nothing more, so nothing lands behind the session's end.

#include "archive/archive_types.h"

#include <QMutex>

namespace tns::archive {

class Writer;

class SessionFeed {
public:
    SessionFeed(Writer* writer, int token) : writer_(writer), token_(token) {}
    SessionFeed(const SessionFeed&) = delete;
    SessionFeed& operator=(const SessionFeed&) = delete;

    // Any thread; after end() these do nothing.
    void add(const LiveSample& sample);
    void add(const RecordSample& record, const Moment& arrived);
    void end(const Moment& at, EndReason reason);
    bool ended() const;

private:
    mutable QMutex mutex_;
    Writer* writer_;
    int token_; // 0 once ended
};

} // namespace tns::archive
