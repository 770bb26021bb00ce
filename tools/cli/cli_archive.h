#pragma once
// tns-cli and the measurement archive: `measure` and `download` hand what
// they read to the archive's writer, as the window does; `archive list` and
// `archive export` read it back.

#include "cli_commands.h"

#include "archive/archive_types.h"
#include "archive/session_recorder.h"
#include "link/exchanges.h"

#include <memory>
#include <optional>

namespace tns::archive {
class Database;
class Writer;
}

namespace tns::cli {

// The archive session of one `measure` or `download`: the archive's session
// recorder over a writer of the command's own, with what happens to the
// archive said on standard error. The writer works on a thread of its own, so a slow or failing archive never holds up the meter;
// what goes wrong is said on standard error, once per change, and the
// command goes on measuring. Without an archive (--no-archive, or a location
// that cannot be used) every call does nothing.
class ArchiveFeed {
public:
    explicit ArchiveFeed(Context& c);
    ~ArchiveFeed();
    ArchiveFeed(const ArchiveFeed&) = delete;
    ArchiveFeed& operator=(const ArchiveFeed&) = delete;

    bool on() const { return writer_ != nullptr; }
    // Begins the session with the meter's port and what its type query
    // answered (none when it was not asked).
    void begin(archive::SessionKind kind, const std::optional<link::TypeAnswer>& type);
    void add(const archive::LiveSample& s);
    void add(const archive::RecordSample& r);
    // Says what went wrong since the last call, if anything.
    void report();
    // Ends the session as reason says and waits for the writer; says what
    // could not be written. Only the first call counts.
    void finish(archive::EndReason reason);

private:
    Context& c_;
    std::unique_ptr<archive::Writer> writer_;
    archive::SessionRecorder session_;
    int shownState_ = -1;
    bool finished_ = false;
};

// The session an archive command names (its id or the latest), with the
// archive open; nothing after a message on standard error, and *status then
// says how to exit.
struct ArchiveSession {
    std::unique_ptr<archive::Database> db;
    archive::SessionRow row;
};
std::optional<ArchiveSession> openArchiveSession(Context& c, int* status);

} // namespace tns::cli
