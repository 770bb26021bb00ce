#pragma once
// The archive's writer: a thread of its own that owns the connection, takes
// what the program measured or downloaded as it arrives, and writes it in
// the order it came. The caller never waits on the disk or the server.
//
// When the archive cannot be written (disk full, folder not writable,
// database locked, server unreachable) what waits stays in memory, the
// writer reports it through statusChanged and tries again every few seconds;
// once the archive is back everything is written, in order. A location that
// holds something other than a usable archive (a damaged or foreign file, an
// archive of a newer program) is refused for the run and left untouched;
// that too is reported through statusChanged, and nothing is kept for it.
// The writer reports a state, the place and what failed, never a sentence:
// writer_status.h says it in words.
//
// Once the archive is open, sessions that a process on this computer left
// open when it died are ended at their last item (endAbandonedSessions).

#include "archive/archive_types.h"
#include "archive/failure.h"
#include "archive/location.h"
#include "archive/summary.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <variant>

class QThread;

namespace tns::archive {

class Database;

class Writer : public QObject {
    Q_OBJECT
public:
    enum State {
        Starting, // the first open has not finished yet
        Ready,    // everything handed in so far is written or on its way
        Waiting,  // the archive failed; data waits in memory, retried
        Off,      // the location was refused; nothing is archived this run
    };

    // What the writer is doing, and what failed while it is not Ready.
    struct Status {
        State state = Starting;
        Failure failure = Failure::None;
        QString place; // the location's display name
        QString detail; // the system's own wording of the failure
        qsizetype waiting = 0; // Waiting: items kept in memory for the next attempt
        qsizetype dropped = 0; // Off: items handed in that will not be written
        bool operator==(const Status&) const = default;
    };

    explicit Writer(Location location, QObject* parent = nullptr);
    // Stops the thread after the write in progress; what still waits then is
    // lost, so call flush() first.
    ~Writer() override;

    using Token = int;
    Token beginSession(const SessionInfo& info);
    void addMeasurement(Token session, const LiveSample& sample);
    void addRecord(Token session, const RecordSample& record, const Moment& arrived);
    // A session that holds nothing when it ends is taken out of the archive:
    // a run that archived nothing leaves no session.
    void endSession(Token session, const Moment& at, EndReason reason);

    // Waits at most timeoutMs until nothing waits; true when so.
    bool flush(int timeoutMs);
    qsizetype waiting() const;
    State state() const;
    Status status() const;
    const Location& location() const { return location_; }

    // The archive's number of a session, once its start has been written.
    std::optional<qint64> sessionId(Token session) const;
    // Sessions of this run that have not ended: still being written.
    bool writesSession(qint64 id) const;
    // Sessions of this run, ended or not.
    bool wroteSession(qint64 id) const;

    // How long a failed archive rests before the next attempt (2 s).
    void setRetryInterval(int msec);

signals:
    // From the writer's thread.
    void statusChanged(const tns::archive::Writer::Status& status);

private:
    struct BeginOp {
        Token token;
        SessionInfo info;
    };
    struct LiveOp {
        Token token;
        LiveSample sample;
    };
    struct RecordOp {
        Token token;
        RecordSample record;
        Moment arrived;
    };
    struct EndOp {
        Token token;
        Moment at;
        EndReason reason;
    };
    using Op = std::variant<BeginOp, LiveOp, RecordOp, EndOp>;

    struct SessionState {
        qint64 id = 0;
        qint64 count = 0;
        std::optional<Moment> last;
        bool ended = false;
        std::optional<EndReason> reason;
        SummaryBuilder summary; // live sessions
    };

    void enqueue(Op op);
    void run();
    bool writeBatch(Database& db, const std::vector<Op>& batch);
    void setStatus(const Status& s); // with mutex_ held

    const Location location_;
    mutable QMutex mutex_;
    QWaitCondition work_;  // something to write, or quit
    QWaitCondition rested_; // quit during a rest
    QWaitCondition done_;  // the queue shrank, or the state changed
    static qsizetype itemsIn(const std::deque<Op>& ops); // measurements and records
    std::deque<Op> queue_;
    std::map<Token, SessionState> sessions_; // written so far; writer thread, published under mutex_
    Token nextToken_ = 1;
    Status status_;
    int retryMs_ = 2000;
    bool quit_ = false;
    QThread* thread_ = nullptr;
};

} // namespace tns::archive
