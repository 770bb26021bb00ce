#pragma once
// One connection to the archive, used on the thread that made it (Qt SQL
// wants it so). The same code serves an SQLite file and a PostgreSQL server;
// only the table definitions differ a little (schema.cpp).
//
// Opening checks what is at the location before anything is written: a
// damaged file, a database of some other program or an archive of a newer
// program is refused and left exactly as it is.

#include "archive/archive_types.h"
#include "archive/failure.h"
#include "archive/location.h"
#include "archive/summary.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tns::archive {

struct SessionFilter {
    std::optional<qint64> fromUtcMs; // sessions that start at or after
    std::optional<qint64> toUtcMs;   // ... and before
};

class Database {
public:
    explicit Database(Location location);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens, checks and brings the schema up to date. False on failure
    // (failure() and errorText() say why).
    bool open();
    bool isOpen() const { return open_; }
    void close();
    // For a reader: an SQLite file with no archive in it yet (an empty file,
    // say) is refused as not an archive rather than made into one, and a
    // file this user may not write (or in a folder he may not write) is
    // opened read-only and left exactly as it is.
    void setReadOnlyUse(bool on) { readOnlyUse_ = on; }

    Failure failure() const { return failure_; }
    // A plain sentence naming the archive and what is wrong; never a password.
    QString errorText() const { return errorText_; }
    // The system's own wording of the last failure (empty if it had none).
    QString errorDetail() const { return errorDetail_; }
    const Location& location() const { return location_; }
    int schemaVersion() const { return schemaVersion_; }
    // Opened read-only (see setReadOnlyUse): nothing may be written.
    bool readOnly() const { return readOnlyFile_; }

    // ---- Writing: inside begin() .. commit() -----------------------------
    // A Transaction (transaction.h) begins, commits and rolls back for a
    // scope. immediate: SQLite takes its write lock at the start.
    bool begin(bool immediate = false);
    bool commit();
    void rollback();
    std::optional<qint64> insertSession(const SessionInfo& info);
    bool insertMeasurement(qint64 session, qint64 seq, const LiveSample& s);
    bool insertRecord(qint64 session, qint64 seq, const RecordSample& r);
    bool updateSession(qint64 session, qint64 count, const std::optional<Moment>& end, bool ended,
                       const std::optional<EndReason>& reason);
    // Takes out a session that holds nothing and has no protocol (*dropped:
    // it did and is gone).
    bool dropEmptySession(qint64 session, bool* dropped);
    bool deleteSession(qint64 session); // its own transaction
    // Sessions of that computer that have not ended (its own statement).
    std::optional<std::vector<SessionRow>> openSessions(const QString& computer);
    // Ends a session that has not ended as interrupted, at its last item (the
    // end kept as items are written); one that holds nothing is taken out.
    // One that has ended meanwhile is left as it is. Its own statements.
    bool endInterrupted(qint64 session);
    bool updateNotes(qint64 session, const SessionNotes& notes); // its own statement
    // The session's protocol number: given now when it has none (the
    // largest in the archive plus one), kept when it has one; with
    // newEdition the next edition of the same number. Its own transaction;
    // unique under concurrent writers. Empty on failure.
    std::optional<ProtocolNumber> protocolNumber(qint64 session, bool newEdition, const Moment& now);

    // ---- The registry of instruments (its own statements) ------------------
    std::optional<std::vector<Instrument>> instruments(); // by name and serial
    std::optional<qint64> addInstrument(const Instrument& i); // the new row's id
    bool updateInstrument(const Instrument& i); // the row i.id

    // ---- Reading ------------------------------------------------------------
    std::optional<std::vector<SessionRow>> sessions(const SessionFilter& filter = {}); // newest first
    // Empty optional on failure; an optional holding nullopt: no such session.
    std::optional<std::optional<SessionRow>> session(qint64 id);
    // For a list that shows them: the span of each logger session's records,
    // read from its records and kept once the session has ended (nothing is
    // added to it after that). False on failure.
    bool addRecordSpans(std::vector<SessionRow>& rows);
    // In the order they were written. False on failure.
    bool readMeasurements(qint64 session, const std::function<void(const LiveSample&)>& each);
    bool readRecords(qint64 session, const std::function<void(const RecordSample&)>& each);
    // A live session's rows as the assessment takes them: the local time
    // (UTC plus the offset then) and the words, two columns a row; in the
    // order written, or by local time (the order written among equal times)
    // for a session whose clock was set back meanwhile.
    bool readLocalMeasurements(qint64 session, bool byLocalTime,
                               const std::function<void(qint64 localMs, Words words)>& each);
    // Rows [from, from + count) of a live session, in order. False on failure.
    bool readMeasurements(qint64 session, qint64 from, qint64 count,
                          const std::function<void(const LiveSample&)>& each);

    // ---- The min/max summary of live sessions (summary.h) ------------------
    // Writes blocks over what is kept (inside begin() .. commit(), with the
    // rows they cover); rows: how many rows of the session it covers now.
    bool writeSummary(qint64 session, const std::vector<SummaryBlock>& blocks, qint64 rows);
    // Makes a session's summary again from its rows (its own transaction).
    bool rebuildSummary(qint64 session);
    // The extremes of quantity `column` (1..9) per pixel column of the grid
    // over rows [fromRow, toRow), in column order; a column where the value
    // never had a number is left out. False on failure.
    bool readColumns(qint64 session, int column, const ColumnGrid& grid, qint64 fromRow, qint64 toRow,
                     std::vector<ColumnExtremes>* out);

private:
    bool openSteps();
    bool fail(Failure f, const QString& detail);
    bool failFrom(const QSqlQuery& q);
    bool failFromDb();
    Failure classify(const class QSqlError& e) const;
    bool readMeasurementRows(QSqlQuery& q, const std::function<void(const LiveSample&)>& each);
    // Nothing where SQLite's own interface cannot be used.
    std::optional<bool> readLocalMeasurementsDirect(qint64 session, bool byLocalTime,
                                                    const std::function<void(qint64, Words)>& each);
    bool exec(QSqlQuery& q);
    bool exec(const QString& sql);
    bool checkSqliteFile(bool* empty);
    bool readVersion(bool exists);
    bool migrate(int from);
    bool prepareStatements();
    bool createSummaryTables();
    bool prepareSummaryStatements();
    bool repairSummaries();
    bool isSqlite() const { return location_.kind == Location::Kind::SQLite; }

    Location location_;
    QString connectionName_;
    QSqlDatabase db_;
    bool open_ = false;
    bool readOnlyUse_ = false;
    bool readOnlyFile_ = false; // opened read-only: nothing is made or repaired
    int schemaVersion_ = 0;
    Failure failure_ = Failure::None;
    QString errorText_;
    QString errorDetail_;
    std::map<qint64, std::optional<RecordSpan>> endedSpans_;
    std::unique_ptr<QSqlQuery> insertMeasurement_, insertRecord_, updateSession_, insertSession_, upsertSummary_,
        upsertSummaryRows_;
};

} // namespace tns::archive
