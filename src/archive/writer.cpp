#include "archive/writer.h"

#include "archive/abandoned_sessions.h"
#include "archive/database.h"
#include "archive/transaction.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

namespace tns::archive {

namespace {

// One transaction holds at most this many items, so that a long backlog is
// written in steps that each commit soon.
constexpr std::size_t kBatchLimit = 5000;

// Each commit syncs the log to the disk (see Database::open). What comes to
// a writer that has been idle a moment (a live measurement every few
// seconds, a record over a 9600 baud line) is committed the moment it comes.
// Items that stream in faster, within kStreamMs of the last commit's end,
// are gathered until kCommitGapMs after it, so that the disk sees a few
// dozen syncs a second at most, not one per record.
constexpr int kStreamMs = 5;
constexpr int kCommitGapMs = 50;

template <class... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

Writer::Writer(Location location, QObject* parent) : QObject(parent), location_(std::move(location))
{
    thread_ = QThread::create([this] { run(); });
    thread_->setObjectName(QStringLiteral("archive writer"));
    thread_->start();
}

Writer::~Writer()
{
    {
        QMutexLocker lock(&mutex_);
        quit_ = true;
        work_.wakeAll();
        rested_.wakeAll();
    }
    thread_->wait();
    delete thread_;
}

void Writer::setRetryInterval(int msec)
{
    QMutexLocker lock(&mutex_);
    retryMs_ = msec;
}

Writer::Token Writer::beginSession(const SessionInfo& info)
{
    Token token;
    {
        QMutexLocker lock(&mutex_);
        token = nextToken_++;
    }
    enqueue(BeginOp{token, info});
    return token;
}

void Writer::addMeasurement(Token session, const LiveSample& sample)
{
    enqueue(LiveOp{session, sample});
}

void Writer::addRecord(Token session, const RecordSample& record, const Moment& arrived)
{
    enqueue(RecordOp{session, record, arrived});
}

void Writer::endSession(Token session, const Moment& at, EndReason reason)
{
    enqueue(EndOp{session, at, reason});
}

void Writer::enqueue(Op op)
{
    QMutexLocker lock(&mutex_);
    if (status_.state == Off)
        return; // refused for the run; the status says so
    queue_.push_back(std::move(op));
    work_.wakeOne();
}

bool Writer::flush(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&mutex_);
    while (!queue_.empty() && status_.state != Off) {
        if (!done_.wait(&mutex_, deadline))
            break;
    }
    return queue_.empty();
}

qsizetype Writer::waiting() const
{
    QMutexLocker lock(&mutex_);
    return itemsIn(queue_);
}

qsizetype Writer::itemsIn(const std::deque<Op>& ops)
{
    // A session's start and end are no items of its own.
    return std::count_if(ops.begin(), ops.end(), [](const Op& op) {
        return std::holds_alternative<LiveOp>(op) || std::holds_alternative<RecordOp>(op);
    });
}

Writer::State Writer::state() const
{
    QMutexLocker lock(&mutex_);
    return status_.state;
}

Writer::Status Writer::status() const
{
    QMutexLocker lock(&mutex_);
    return status_;
}

std::optional<qint64> Writer::sessionId(Token session) const
{
    QMutexLocker lock(&mutex_);
    const auto it = sessions_.find(session);
    if (it == sessions_.end())
        return std::nullopt;
    return it->second.id;
}

bool Writer::writesSession(qint64 id) const
{
    QMutexLocker lock(&mutex_);
    for (const auto& [token, s] : sessions_)
        if (s.id == id && !s.ended)
            return true;
    return false;
}

bool Writer::wroteSession(qint64 id) const
{
    QMutexLocker lock(&mutex_);
    for (const auto& [token, s] : sessions_)
        if (s.id == id)
            return true;
    return false;
}

void Writer::setStatus(const Status& s)
{
    const bool changed = s != status_;
    status_ = s;
    done_.wakeAll();
    if (changed)
        emit statusChanged(s);
}

void Writer::run()
{
    Database db(location_);
    QMutexLocker lock(&mutex_);
    QElapsedTimer sinceCommit; // invalid until the first commit
    bool swept = false; // abandoned sessions looked for
    for (;;) {
        // Open at once, so that a refused location is reported at start and
        // not at the first measurement.
        if (status_.state != Starting)
            while (queue_.empty() && !quit_)
                work_.wait(&mutex_);
        if (quit_ && (queue_.empty() || status_.state != Ready))
            break;
        if (status_.state == Ready && !quit_ && sinceCommit.isValid() && sinceCommit.elapsed() < kStreamMs) {
            const QDeadlineTimer gathered(kCommitGapMs - sinceCommit.elapsed());
            while (!quit_ && !gathered.hasExpired())
                rested_.wait(&mutex_, gathered);
        }

        const std::size_t n = std::min(queue_.size(), kBatchLimit);
        const std::vector<Op> batch(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
        lock.unlock();
        bool ok = db.isOpen() || db.open();
        if (ok && !swept) {
            // Before this run's first session is written; a failure here
            // keeps nothing from being archived.
            endAbandonedSessions(db);
            swept = true;
        }
        if (ok && !batch.empty())
            ok = writeBatch(db, batch);
        lock.relock();

        if (ok) {
            queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
            setStatus(Status{Ready, Failure::None, QString(), QString(), 0, 0});
            if (n > 0)
                sinceCommit.start();
            continue;
        }
        db.close();
        if (isPermanent(db.failure())) {
            const qsizetype dropped = itemsIn(queue_);
            queue_.clear();
            setStatus(Status{Off, db.failure(), location_.displayName(), db.errorDetail(), 0, dropped});
            continue;
        }
        setStatus(Status{Waiting, db.failure(), location_.displayName(), db.errorDetail(), itemsIn(queue_), 0});
        // Rest before the next attempt; new data does not cut the rest short.
        const QDeadlineTimer rest(retryMs_);
        while (!quit_ && !rest.hasExpired())
            rested_.wait(&mutex_, rest);
    }
}

bool Writer::writeBatch(Database& db, const std::vector<Op>& batch)
{
    // Sessions touched by this batch, starting from what is committed; they
    // replace the committed state only when the batch is.
    std::map<Token, SessionState> touched;
    auto stateOf = [&](Token t) -> SessionState* {
        if (auto it = touched.find(t); it != touched.end())
            return &it->second;
        QMutexLocker lock(&mutex_);
        const auto it = sessions_.find(t);
        if (it == sessions_.end())
            return nullptr;
        return &(touched[t] = it->second);
    };

    Transaction t(db);
    if (!t.begun())
        return false;
    bool ok = true;
    for (const Op& op : batch) {
        ok = std::visit(
            Overloaded{
                [&](const BeginOp& b) {
                    const auto id = db.insertSession(b.info);
                    if (!id)
                        return false;
                    noteSessionBegun(location_, *id);
                    touched[b.token] = SessionState{*id, 0, std::nullopt, false, std::nullopt, {}};
                    return true;
                },
                [&](const LiveOp& l) {
                    SessionState* s = stateOf(l.token);
                    if (!s)
                        return true; // a session that was never begun: nothing to attach to
                    if (!db.insertMeasurement(s->id, s->count, l.sample))
                        return false;
                    ++s->count;
                    s->last = l.sample.at;
                    s->summary.add(l.sample.at, roundedValues(l.sample.words));
                    return true;
                },
                [&](const RecordOp& r) {
                    SessionState* s = stateOf(r.token);
                    if (!s)
                        return true;
                    if (!db.insertRecord(s->id, s->count, r.record))
                        return false;
                    ++s->count;
                    s->last = r.arrived;
                    return true;
                },
                [&](const EndOp& e) {
                    SessionState* s = stateOf(e.token);
                    if (!s)
                        return true;
                    s->ended = true;
                    s->reason = e.reason;
                    s->last = e.at;
                    return true;
                },
            },
            op);
        if (!ok)
            break;
    }
    for (auto it = touched.begin(); ok && it != touched.end(); ++it) {
        SessionState& s = it->second;
        if (s.ended && s.count == 0) {
            bool dropped = false;
            ok = db.dropEmptySession(s.id, &dropped);
            if (!ok || dropped)
                continue;
            // Kept for its protocol: ended as any other.
        }
        ok = db.updateSession(s.id, s.count, s.last, s.ended, s.reason);
        // The summary's blocks go with the rows they cover, in the same
        // transaction: a writer stopped at any moment leaves both or neither.
        if (ok && s.summary.rows() > 0) {
            const std::vector<SummaryBlock> blocks = s.summary.takeChanged();
            if (!blocks.empty())
                ok = db.writeSummary(s.id, blocks, s.summary.rows());
        }
    }
    if (!ok || !t.commit())
        return false;
    QMutexLocker lock(&mutex_);
    for (auto& [token, s] : touched)
        sessions_[token] = s;
    return true;
}

} // namespace tns::archive
