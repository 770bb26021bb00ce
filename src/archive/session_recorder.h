#pragma once
// One archive session at a time, as the window, the logger page and tns-cli
// record them: begun when a run or a download starts, fed what is measured
// or downloaded as it arrives, ended on stop, a silent meter, the end of a
// download or exit. Without a writer every call does nothing. The writer
// must outlive the recorder; a session still open when the recorder goes is
// left as it is (its owner ends it where the run ends).

#include "archive/archive_types.h"
#include "archive/session_feed.h"

#include <QString>

#include <memory>

namespace tns::archive {

class Writer;

class SessionRecorder {
public:
    explicit SessionRecorder(Writer* writer = nullptr) : writer_(writer) {}

    // Takes effect from the next begin(); a session under way keeps its writer.
    void setWriter(Writer* writer);
    Writer* writer() const { return writer_; }
    // A writer is there: sessions are recorded.
    bool on() const { return writer_ != nullptr; }
    // A session has begun and not ended.
    bool recording() const { return feed_ != nullptr; }
    // The running session's way in from other threads; null outside a session.
    std::shared_ptr<SessionFeed> feed() const { return feed_; }

    // Begins a session (ending none: call end() first); does nothing without a writer.
    void begin(const SessionInfo& info);
    // The same, starting now, with the meter's port, type and configuration.
    void begin(SessionKind kind, const QString& port, int meterType, int meterConfig);
    // Outside a session these do nothing.
    void add(const LiveSample& sample);
    void add(const RecordSample& record, const Moment& arrived);
    void add(const RecordSample& record) { add(record, Moment::now()); }
    // How the session ended; one that holds nothing leaves no session.
    void end(EndReason reason, const Moment& at);
    void end(EndReason reason) { end(reason, Moment::now()); }

private:
    Writer* writer_ = nullptr;
    std::shared_ptr<SessionFeed> feed_; // null outside a session
};

} // namespace tns::archive
