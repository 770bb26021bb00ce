/*
 * Runs archive queries on a thread of its own and reports each result by signal. Every public
 * Reader method queues a lambda onto worker_, which lives on thread_. The lambda takes the lazily
 * made Database from db() and reopens it through ready() when it is closed. On any failure the
 * lambda closes the connection and emits an error, so the next call reopens it. loadSession turns
 * one stored session into a LoadedSession, for openSession and for any caller that holds a
 * Database.
 */
#include "archive/reader.h"

#include "core/record.h"

#include <QThread>

#include <algorithm>
#include <cmath>

namespace tns::archive {

std::shared_ptr<LoadedSession> loadSession(Database& db, qint64 id, bool* found, Load load)
{
    // found is cleared first and set only once the row is known to exist, so a caller can tell a
    // missing session from a failed query; both return null.
    if (found)
        *found = false;
    const auto row = db.session(id);
    // An empty outer optional means the query failed; an empty inner one means no session has this
    // id.
    if (!row || !*row)
        return nullptr;
    if (found)
        *found = true;
    auto s = std::make_shared<LoadedSession>();
    s->row = **row;
    if (s->row.kind == SessionKind::Live && load == Load::RowsWhenAsked)
        return s;
    s->values = std::make_shared<LiveStore>();
    if (s->row.kind == SessionKind::Live) {
        const bool ok = db.readMeasurements(id, [&](const LiveSample& sample) {
            s->values->append(measurementOf(sample));
            s->times.push_back(sample.at.local());
        });
        if (!ok)
            return nullptr;
    } else {
        s->records = std::make_shared<LoggerStore>();
        // The one download number is given to every entry of this session.
        const int download = s->records->beginDownload();
        std::vector<LoggerEntry> entries;
        const bool ok = db.readRecords(id, [&](const RecordSample& r) {
            entries.push_back(entryOf(r, download));
            // A record without a usable time still adds an invalid QDateTime, so times stays
            // index-aligned with the entries.
            s->times.push_back(recordDateTime(decodeRecord(r.bytes)).value_or(QDateTime()));
        });
        if (!ok)
            return nullptr;
        // The entries go in as one batch, only after the whole read has succeeded.
        s->records->append(entries.data(), entries.size());
        // Only the values are copied into a plain Measurement, so a logger session fills the same
        // kind of store as a live one.
        for (const LoggerEntry& e : entries) {
            Measurement m;
            m.values = e.values;
            s->values->append(m);
        }
    }
    return s;
}

Reader::Reader(Location location, QObject* parent) : QObject(parent), location_(std::move(location))
{
    // Neither object has a parent: the worker must be parentless to move threads, and the
    // destructor deletes thread_ itself.
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("archive reader"));
    worker_ = new QObject;
    worker_->moveToThread(thread_);
    // worker_ is deleted from the thread once its event loop ends, never from the owner's thread.
    connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_->start();
}

Reader::~Reader()
{
    // The connection belongs to the reader's thread and is closed there.
    QMetaObject::invokeMethod(worker_, [this] { db_.reset(); }, Qt::BlockingQueuedConnection);
    // The wait keeps thread_ from being deleted while it still runs. The blocking call above would
    // deadlock if the destructor ran on thread_.
    thread_->quit();
    thread_->wait();
    delete thread_;
}

Database& Reader::db()
{
    // Made on first use, which is always inside a worker lambda, so the connection is created on
    // the thread that uses it.
    if (!db_)
        db_ = std::make_unique<Database>(location_);
    return *db_;
}

namespace {
// The reader opens when first asked and again after any failure, so that an
// archive that comes back is found.
bool ready(Database& db)
{
    return db.isOpen() || db.open();
}
} // namespace

void Reader::listSessions(const SessionFilter& filter)
{
    QMetaObject::invokeMethod(worker_, [this, filter] {
        Database& d = db();
        std::optional<std::vector<SessionRow>> rows;
        if (ready(d))
            rows = d.sessions(filter);
        // A list whose record spans cannot be added counts as a failure and is dropped whole.
        if (rows && !d.addRecordSpans(*rows))
            rows.reset();
        if (rows) {
            emit sessionsListed(*rows);
        } else {
            // Closing here makes the next call reopen the archive through ready().
            d.close();
            emit failed(d.errorText());
        }
    });
}

void Reader::refreshSessions(const std::vector<qint64>& ids)
{
    QMetaObject::invokeMethod(worker_, [this, ids] {
        Database& d = db();
        std::vector<SessionRow> rows;
        std::vector<qint64> gone;
        // ok turns false at the first failed lookup and stops the loop; a missing session is not a
        // failure.
        bool ok = ready(d);
        for (qint64 id : ids) {
            if (!ok)
                break;
            const auto row = d.session(id);
            ok = row.has_value();
            // For ids {5, 7} where 7 was deleted: rows holds session 5, gone holds 7, and both
            // signals are emitted.
            if (ok && *row)
                rows.push_back(**row);
            else if (ok)
                gone.push_back(id);
        }
        ok = ok && d.addRecordSpans(rows);
        if (ok) {
            emit sessionsRefreshed(rows);
            // sessionsGone follows sessionsRefreshed and is emitted only when some id vanished.
            if (!gone.empty())
                emit sessionsGone(gone);
        } else {
            d.close();
            emit failed(d.errorText());
        }
    });
}

void Reader::openSession(qint64 id)
{
    QMetaObject::invokeMethod(worker_, [this, id] {
        Database& d = db();
        bool found = false;
        std::shared_ptr<LoadedSession> s;
        if (ready(d))
            s = loadSession(d, id, &found, Load::RowsWhenAsked);
        if (s) {
            emit sessionOpened(s);
        } else if (d.isOpen() && found == false && d.failure() == Failure::None) {
            emit failed(QStringLiteral("Сеанс %1 не найден в архиве").arg(id));
        } else {
            d.close();
            emit failed(d.errorText());
        }
    });
}

void Reader::readColumns(qint64 session, int column, double x0, double x1, int width, qint64 rows, int ticket)
{
    QMetaObject::invokeMethod(worker_, [=, this] {
        Database& d = db();
        const ColumnGrid grid(x0, x1, width);
        // One column beyond each side, so the line runs on past the edges.
        const qint64 from = std::clamp<qint64>(static_cast<qint64>(std::floor(x0 - grid.rowsPerColumn)), 0, rows);
        const qint64 to = std::clamp<qint64>(static_cast<qint64>(std::ceil(x1 + grid.rowsPerColumn)) + 1, 0, rows);
        std::vector<ColumnExtremes> columns;
        if (ready(d) && d.readColumns(session, column, grid, from, to, &columns)) {
            // The ticket is passed back unchanged so the caller can match this answer to its
            // request.
            emit columnsRead(session, ticket, columns);
        } else {
            d.close();
            emit failed(d.errorText());
        }
    });
}

void Reader::readRows(qint64 session, qint64 from, qint64 count)
{
    QMetaObject::invokeMethod(worker_, [=, this] {
        Database& d = db();
        std::vector<LiveSample> rows;
        // Rows are gathered first and emitted in one signal only if the whole read succeeds.
        if (ready(d) && d.readMeasurements(session, from, count, [&](const LiveSample& s) { rows.push_back(s); })) {
            emit rowsRead(session, from, rows);
        } else {
            d.close();
            emit failed(d.errorText());
        }
    });
}

void Reader::loadValues(qint64 session)
{
    QMetaObject::invokeMethod(worker_, [=, this] {
        Database& d = db();
        auto values = std::make_shared<LiveStore>();
        if (ready(d) && d.readMeasurements(session, [&](const LiveSample& s) { values->append(measurementOf(s)); })) {
            emit valuesLoaded(session, values);
        } else {
            d.close();
            emit failed(d.errorText());
        }
    });
}

void Reader::readAssessInput(const SessionRow& row, std::shared_ptr<std::atomic<bool>> stop)
{
    QMetaObject::invokeMethod(worker_, [=, this] {
        Database& d = db();
        auto input = std::make_shared<AssessInput>();
        if (ready(d) && archive::readAssessInput(d, row, input.get(), stop.get())) {
            emit assessInputRead(row.id, input, QString());
        } else if (stop && stop->load()) {
            emit assessInputRead(row.id, nullptr, QString());
        } else {
            // The error text is taken before close() is called.
            const QString error = d.errorText();
            d.close();
            emit assessInputRead(row.id, nullptr, error);
        }
    });
}

void Reader::saveNotes(qint64 session, const SessionNotes& notes)
{
    QMetaObject::invokeMethod(worker_, [=, this] {
        Database& d = db();
        if (ready(d) && d.updateNotes(session, notes)) {
            emit notesSaved(session, true, QString());
        } else {
            const QString error = d.errorText();
            d.close();
            emit notesSaved(session, false, error);
        }
    });
}

void Reader::listInstruments()
{
    QMetaObject::invokeMethod(worker_, [this] {
        Database& d = db();
        std::optional<std::vector<Instrument>> list;
        if (ready(d))
            list = d.instruments();
        if (list) {
            emit instrumentsListed(true, *list, QString());
        } else {
            const QString error = d.errorText();
            d.close();
            emit instrumentsListed(false, {}, error);
        }
    });
}

void Reader::saveInstrument(const Instrument& i)
{
    QMetaObject::invokeMethod(worker_, [=, this] {
        Database& d = db();
        std::optional<qint64> id;
        if (ready(d))
            id = i.id > 0 ? (d.updateInstrument(i) ? std::optional<qint64>(i.id) : std::nullopt) : d.addInstrument(i);
        if (id) {
            emit instrumentSaved(true, *id, QString());
        } else {
            const QString error = d.errorText();
            d.close();
            emit instrumentSaved(false, 0, error);
        }
    });
}

void Reader::numberProtocol(qint64 session, const SessionNotes& notes, bool newEdition)
{
    QMetaObject::invokeMethod(worker_, [=, this] {
        Database& d = db();
        std::optional<ProtocolNumber> number;
        // The notes are saved first, and a number is requested only if that save succeeded. The
        // number is stamped with the current moment.
        if (ready(d) && d.updateNotes(session, notes))
            number = d.protocolNumber(session, newEdition, Moment::now());
        if (number) {
            emit protocolNumbered(session, true, *number, QString());
        } else {
            const QString error = d.errorText();
            d.close();
            emit protocolNumbered(session, false, {}, error);
        }
    });
}

void Reader::removeSession(qint64 id)
{
    QMetaObject::invokeMethod(worker_, [this, id] {
        Database& d = db();
        // A failed delete closes the connection like any other failure.
        if (ready(d) && d.deleteSession(id)) {
            emit sessionRemoved(id);
        } else {
            d.close();
            emit failed(d.errorText());
        }
    });
}

} // namespace tns::archive
