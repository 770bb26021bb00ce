/*
 * Wraps one named Qt SQL connection to an archive held either in an SQLite file or on a PostgreSQL
 * server. open() builds a fresh connection, checks that the file or tables belong to this archive,
 * and reads the schema version. It then migrates an older schema, switches SQLite to a write-ahead
 * log, and prepares the insert and update statements that writes reuse. Every failing step goes
 * through fail(), which records a Failure category, the driver's detail and a user text, and
 * returns false, so steps chain with && and `return fail(...)`. Reads stream rows to callbacks,
 * and the record spans of ended logger sessions are cached in endedSpans_.
 */
#include "archive/database.h"

#include "archive/schema.h"
#include "archive/transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <limits>

#ifdef TNS_SQLITE_DIRECT
#include <sqlite3.h>
#endif

namespace tns::archive {

namespace {

// Qt registers connections globally by name, so each Database gets its own number here. The
// counter is atomic, so objects made on different threads still get different names.
std::atomic<int> connectionCounter{0};

QVariant nullableInt(int v)
{
    // A negative value, meaning unknown or none, is stored as a typed NULL; rowFrom turns NULL
    // back into -1.
    return v < 0 ? QVariant(QMetaType::fromType<int>()) : QVariant(v);
}

// SQLite's primary result codes that tell what went wrong.
enum SqliteCode { Busy = 5, Locked = 6, ReadOnly = 8, IoErr = 10, Corrupt = 11, Full = 13, CantOpen = 14, NotADb = 26 };

} // namespace

Database::Database(Location location)
    : location_(std::move(location)),
      connectionName_(QStringLiteral("tns-archive-%1").arg(connectionCounter.fetch_add(1)))
{
}

Database::~Database()
{
    // Qt's removeDatabase expects no QSqlDatabase handle to the connection to remain, so db_ is
    // reset first.
    close();
    db_ = QSqlDatabase();
    if (QSqlDatabase::contains(connectionName_))
        QSqlDatabase::removeDatabase(connectionName_);
}

void Database::close()
{
    // The prepared statements belong to the connection, so they are released before it closes.
    insertMeasurement_.reset();
    insertRecord_.reset();
    updateSession_.reset();
    insertSession_.reset();
    upsertSummary_.reset();
    upsertSummaryRows_.reset();
    if (db_.isValid())
        db_.close();
    open_ = false;
}

Failure Database::classify(const QSqlError& e) const
{
    if (isSqlite()) {
        // On SQLite the native code is compared with the primary result codes listed above; any
        // other code counts as Other.
        switch (e.nativeErrorCode().toInt()) {
        case Full: return Failure::NoSpace;
        case ReadOnly:
        case CantOpen: return Failure::NotWritable;
        case Busy:
        case Locked: return Failure::Busy;
        case Corrupt:
        case NotADb: return Failure::Damaged;
        default: return Failure::Other;
        }
    }
    // PostgreSQL: the SQLSTATE of the error, none when the connection itself
    // failed. A refused login then shows only in the text (the server's, in
    // its own language, or the client library's).
    const QString state = e.nativeErrorCode();
    static const QRegularExpression refused(QStringLiteral("password authentication failed|no password supplied|"
                                                           "не прошёл проверку подлинности|пароль не указан"),
                                            QRegularExpression::CaseInsensitiveOption);
    // On PostgreSQL, SQLSTATE class 28 is an authorization failure. A refusal at connect time
    // carries no state, so there the text is matched in either language.
    if (state.startsWith(QLatin1String("28")) || (state.isEmpty() && refused.match(e.databaseText()).hasMatch()))
        return Failure::LoginRefused;
    // The SQLSTATEs here cover a lost connection, operator intervention, too many connections, and
    // any error without a state; all of these count as unreachable.
    if (e.type() == QSqlError::ConnectionError || state.isEmpty() || state.startsWith(QLatin1String("08"))
        || state.startsWith(QLatin1String("57P")) || state == QLatin1String("53300"))
        return Failure::Unreachable;
    if (state == QLatin1String("53100"))
        return Failure::NoSpace;
    // 25006 is a read-only transaction and 42501 is insufficient privilege; both mean the archive
    // cannot be written here.
    if (state == QLatin1String("25006") || state == QLatin1String("42501"))
        return Failure::NotWritable;
    // Serialization failure, deadlock and lock not available all mean another writer was in the
    // way.
    if (state == QLatin1String("40001") || state == QLatin1String("40P01") || state == QLatin1String("55P03"))
        return Failure::Busy;
    return Failure::Other;
}

bool Database::fail(Failure f, const QString& detail)
{
    failure_ = f;
    // The detail is trimmed so that trailing line breaks from the driver do not reach the user
    // text.
    errorDetail_ = detail.trimmed();
    errorText_ = failureText(f, location_.displayName(), errorDetail_);
    // Always false, so that any failing step can end its caller with `return fail(...)`.
    return false;
}

bool Database::failFrom(const QSqlQuery& q)
{
    const QSqlError e = q.lastError();
    // The database's own text is preferred; Qt's combined text is used only when that is empty.
    return fail(classify(e), e.databaseText().isEmpty() ? e.text() : e.databaseText());
}

bool Database::failFromDb()
{
    const QSqlError e = db_.lastError();
    return fail(classify(e), e.databaseText().isEmpty() ? e.text() : e.databaseText());
}

bool Database::exec(QSqlQuery& q)
{
    // A success short-circuits; failFrom records the error and returns false.
    return q.exec() || failFrom(q);
}

bool Database::exec(const QString& sql)
{
    QSqlQuery q(db_);
    return q.exec(sql) || failFrom(q);
}

bool Database::open()
{
    if (openSteps())
        return true;
    // A half-done open is closed, so that no prepared statement or open handle outlives the
    // failure.
    close();
    return false;
}

bool Database::openSteps()
{
    close();
    // A new connection each time: a broken one (a server gone away) is not reused.
    db_ = QSqlDatabase();
    if (QSqlDatabase::contains(connectionName_))
        QSqlDatabase::removeDatabase(connectionName_);
    // Failure and version state are reset so that nothing from an earlier open carries over.
    failure_ = Failure::None;
    readOnlyFile_ = false;
    errorText_.clear();
    errorDetail_.clear();
    schemaVersion_ = 0;

    if (isSqlite()) {
        const QFileInfo file(location_.path);
        // A folder at the archive's path is reported as foreign, not as unreadable.
        if (file.isDir())
            return fail(Failure::Foreign, QStringLiteral("это папка"));
        if (file.exists() && !file.isReadable())
            return fail(Failure::NotReadable, QString());
        const QFileInfo folder(file.absolutePath());
        // Read-only opening is used only when read-only use was asked for and an existing file or
        // its folder cannot be written. In every other case the folder is created if needed.
        readOnlyFile_ = readOnlyUse_ && file.exists() && (!file.isWritable() || !folder.isWritable());
        if (!readOnlyFile_ && !QDir().mkpath(file.absolutePath()))
            return fail(Failure::NotWritable, QStringLiteral("нельзя создать папку %1")
                                                  .arg(QDir::toNativeSeparators(file.absolutePath())));
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
        // A writer of another program holds the file for a moment at most;
        // beyond that the data waits in memory and the writer tries again.
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000");
        db_.setDatabaseName(location_.path);
        if (readOnlyFile_) {
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
            // In a folder nobody may write, the shared-memory file of the
            // write-ahead log cannot be made, and without it SQLite refuses
            // even to read; nobody can be writing there either, so the file
            // is read as it stands.
            if (!folder.isWritable() && !QFileInfo::exists(location_.path + QStringLiteral("-wal"))) {
                // immutable=1 tells SQLite the file cannot change, so it reads it without the
                // shared-memory file. This is done only when no -wal file is present.
                options += QStringLiteral(";QSQLITE_OPEN_URI");
                db_.setDatabaseName(QUrl::fromLocalFile(location_.path).toString(QUrl::FullyEncoded)
                                    + QStringLiteral("?immutable=1"));
            }
        }
        db_.setConnectOptions(options);
    } else {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName_);
        db_.setHostName(location_.host);
        if (location_.port > 0)
            db_.setPort(location_.port);
        db_.setDatabaseName(location_.database);
        db_.setUserName(location_.user);
        db_.setPassword(location_.password);
        db_.setConnectOptions(location_.options);
    }
    // The connection is invalid when the named Qt SQL driver is not available.
    if (!db_.isValid())
        return fail(Failure::Other, QStringLiteral("нет драйвера Qt SQL %1").arg(isSqlite() ? "QSQLITE" : "QPSQL"));
    if (!db_.open())
        return failFromDb();
    // The server's notices ("relation ... already exists, skipping") are
    // for its log, not for the user's terminal.
    if (!isSqlite())
        QSqlQuery(db_).exec(QStringLiteral("SET client_min_messages TO warning"));

    bool exists = false;
    if (isSqlite()) {
        bool empty = false;
        if (!checkSqliteFile(&empty))
            return false;
        // An empty or new file has nothing to read in read-only use, so it is reported as foreign.
        if (empty && readOnlyUse_)
            return fail(Failure::Foreign, QString());
        exists = !empty;
    } else {
        // On PostgreSQL the archive exists when its tns_archive table does.
        exists = db_.tables().contains(QStringLiteral("tns_archive"));
    }
    if (!readVersion(exists))
        return false;

    if (readOnlyFile_) {
        // An older schema would have to be migrated, which takes writing, so such a file cannot be
        // used read-only.
        if (schemaVersion_ < kSchemaVersion)
            return fail(Failure::NotWritable,
                        QStringLiteral("архив прежней версии можно прочитать, только обновив его"));
        // The writes are prepared all the same, so that one tried here fails
        // as not writable; the summary's tables may be missing in such a file.
        if (!prepareStatements())
            return false;
        // The summary statements' failure is forgiven here. upsertSummaryRows_ is left as an
        // unprepared query rather than null.
        if (!prepareSummaryStatements()) {
            failure_ = Failure::None;
            errorText_.clear();
            errorDetail_.clear();
            if (!upsertSummaryRows_)
                upsertSummaryRows_ = std::make_unique<QSqlQuery>(db_);
        }
        open_ = true;
        return true;
    }
    if (isSqlite()) {
        // Write-ahead log: a commit appends to the log, readers never block
        // the writer, and a program killed at any moment leaves a file that
        // the next open recovers by itself. synchronous=FULL syncs the log
        // at every commit, so a committed batch survives a power cut too; the
        // writer commits once per batch of what waited and gathers a stream
        // of items (kCommitGapMs in writer.cpp), which keeps that to a few
        // dozen syncs a second at most.
        QSqlQuery q(db_);
        if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
            return failFrom(q);
        if (!q.next() || q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            return fail(Failure::NotWritable, QStringLiteral("журнал упреждающей записи недоступен"));
        if (!exec(QStringLiteral("PRAGMA synchronous=FULL")))
            return false;
    }
    // Migration runs only when the stored version is older than this program's.
    if (schemaVersion_ < kSchemaVersion && !migrate(schemaVersion_))
        return false;
    // The summary is derived from the rows: made where it is missing,
    // whatever the schema's version.
    if (!createSummaryTables() || !prepareStatements() || !prepareSummaryStatements() || !repairSummaries())
        return false;
    open_ = true;
    return true;
}

bool Database::checkSqliteFile(bool* empty)
{
    // Reads only: nothing is written before the file is known to be ours.
    QSqlQuery q(db_);
    // The file is read here before anything else is trusted, so a file that is not a database
    // fails at this step with SQLite's error.
    if (!q.exec(QStringLiteral("PRAGMA schema_version")))
        return failFrom(q);
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master")))
        return failFrom(q);
    // A file holding tns_archive counts as ours whatever else it holds. One holding only other
    // tables is foreign, and one with no tables at all is empty.
    bool ours = false, other = false;
    while (q.next()) {
        const QString name = q.value(0).toString();
        if (name == QLatin1String("tns_archive"))
            ours = true;
        else
            other = true;
    }
    if (!ours && other)
        return fail(Failure::Foreign, QString());
    *empty = !ours;
    return true;
}

bool Database::readVersion(bool exists)
{
    // A new archive starts at version 0, so migrate() builds it from the first step.
    if (!exists) {
        schemaVersion_ = 0;
        return true;
    }
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("SELECT key, value FROM tns_archive")))
        return failFrom(q);
    QString application;
    int version = -1;
    while (q.next()) {
        const QString key = q.value(0).toString();
        if (key == QLatin1String("application"))
            application = q.value(1).toString();
        else if (key == QLatin1String("schema"))
            version = q.value(1).toString().toInt();
    }
    // A wrong tag, or a missing or non-numeric schema value (read as -1 or 0), marks the archive
    // as foreign.
    if (application != QLatin1String(kApplicationTag) || version < 1)
        return fail(Failure::Foreign, QString());
    // The version is kept before the newer-than-known check, so the failure can still report it.
    schemaVersion_ = version;
    if (version > kSchemaVersion)
        return fail(Failure::Newer, QStringLiteral("версия схемы %1, эта программа знает до %2")
                                        .arg(version)
                                        .arg(kSchemaVersion));
    return true;
}

bool Database::migrate(int from)
{
    // All migration steps run in one transaction; any failure returns before the commit.
    Transaction t(*this);
    if (!t.begun())
        return false;
    if (from == 0) {
        if (!exec(QStringLiteral("CREATE TABLE tns_archive (key TEXT PRIMARY KEY, value TEXT NOT NULL)")))
            return false;
        QSqlQuery q(db_);
        // A new archive is tagged with schema '0' first; the version is raised to kSchemaVersion
        // only after every step has run.
        q.prepare(QStringLiteral("INSERT INTO tns_archive (key, value) VALUES ('application', ?), ('schema', '0')"));
        q.addBindValue(QString::fromLatin1(kApplicationTag));
        if (!exec(q))
            return false;
    }
    // Step v leads from version v to v + 1. For example, going from 2 to a kSchemaVersion of 4
    // runs steps 2 and 3.
    for (int v = from; v < kSchemaVersion; ++v)
        for (const QString& sql : migrationStep(v, isSqlite()))
            if (!exec(sql))
                return false;
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("UPDATE tns_archive SET value = ? WHERE key = 'schema'"));
    q.addBindValue(QString::number(kSchemaVersion));
    if (!exec(q))
        return false;
    if (!t.commit())
        return false;
    schemaVersion_ = kSchemaVersion;
    return true;
}

bool Database::prepareStatements()
{
    // make() prepares one reused statement; the && chain stops at the first that fails, and that
    // failure stays recorded.
    auto make = [this](std::unique_ptr<QSqlQuery>& q, const QString& sql) {
        q = std::make_unique<QSqlQuery>(db_);
        return q->prepare(sql) || failFrom(*q);
    };
    return make(insertSession_,
                QStringLiteral("INSERT INTO sessions (kind, start_utc, start_offset, port, meter_type, "
                               "meter_config, computer, writer_pid) VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"))
        && make(insertMeasurement_,
                QStringLiteral("INSERT INTO measurements (session, seq, utc, utc_offset, rh, air, globe) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?)"))
        && make(insertRecord_,
                QStringLiteral("INSERT INTO records (session, seq, address, bytes, time_text) "
                               "VALUES (?, ?, ?, ?, ?)"))
        && make(updateSession_,
                QStringLiteral("UPDATE sessions SET item_count = ?, end_utc = ?, "
                               "end_offset = ?, ended = ?, end_reason = ? WHERE id = ?"));
}

// ---- Writing ----------------------------------------------------------------------

// Transactions as statements, not through the driver's calls, which drop
// the database's error code (and with it the difference between a full disk
// and a locked file).
bool Database::begin(bool immediate)
{
    // BEGIN IMMEDIATE takes SQLite's write lock at the start instead of at the first write;
    // PostgreSQL uses a plain BEGIN.
    return exec(immediate && isSqlite() ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
}

bool Database::commit()
{
    QSqlQuery q(db_);
    if (q.exec(QStringLiteral("COMMIT")))
        return true;
    // The commit's failure is recorded before the rollback, so the reported error is the commit's.
    failFrom(q);
    rollback();
    return false;
}

void Database::rollback()
{
    // The rollback's result is ignored; it runs only while the connection is open.
    if (db_.isOpen())
        QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
}

std::optional<qint64> Database::insertSession(const SessionInfo& info)
{
    QSqlQuery& q = *insertSession_;
    q.bindValue(0, kindName(info.kind));
    q.bindValue(1, info.start.utcMs);
    q.bindValue(2, info.start.offsetS);
    q.bindValue(3, info.port);
    q.bindValue(4, nullableInt(info.meterType));
    q.bindValue(5, nullableInt(info.meterConfig));
    q.bindValue(6, info.computer);
    // The writer's process id is kept with the session so that abandoned sessions can later be
    // told apart from running ones.
    q.bindValue(7, QCoreApplication::applicationPid());
    if (!exec(q))
        return std::nullopt;
    // RETURNING id yields exactly one row for a successful insert.
    if (!q.next()) {
        fail(Failure::Other, QStringLiteral("нет номера нового сеанса"));
        return std::nullopt;
    }
    const qint64 id = q.value(0).toLongLong();
    // finish() releases the result so the same prepared statement can be bound and run again.
    q.finish();
    return id;
}

bool Database::insertMeasurement(qint64 session, qint64 seq, const LiveSample& s)
{
    QSqlQuery& q = *insertMeasurement_;
    q.bindValue(0, session);
    q.bindValue(1, seq);
    q.bindValue(2, s.at.utcMs);
    q.bindValue(3, s.at.offsetS);
    q.bindValue(4, int(s.words.rh));
    q.bindValue(5, int(s.words.air));
    q.bindValue(6, int(s.words.globe));
    return exec(q);
}

bool Database::insertRecord(qint64 session, qint64 seq, const RecordSample& r)
{
    QSqlQuery& q = *insertRecord_;
    q.bindValue(0, session);
    q.bindValue(1, seq);
    q.bindValue(2, int(r.address));
    // Exactly kRecordBytes bytes are stored as the blob.
    q.bindValue(3, QByteArray(reinterpret_cast<const char*>(r.bytes.data()), kRecordBytes));
    // A sample without time text gets one made from its bytes, so every stored record has its time
    // text.
    q.bindValue(4, r.timeText.isEmpty() ? recordTimeText(decodeRecord(r.bytes)) : r.timeText);
    return exec(q);
}

bool Database::updateSession(qint64 session, qint64 count, const std::optional<Moment>& end, bool ended,
                             const std::optional<EndReason>& reason)
{
    QSqlQuery& q = *updateSession_;
    q.bindValue(0, count);
    // With no end moment, both columns get typed NULLs rather than zeros.
    q.bindValue(1, end ? QVariant(end->utcMs) : QVariant(QMetaType::fromType<qlonglong>()));
    q.bindValue(2, end ? QVariant(end->offsetS) : QVariant(QMetaType::fromType<int>()));
    q.bindValue(3, ended ? 1 : 0);
    q.bindValue(4, reason ? QVariant(endReasonName(*reason)) : QVariant(QMetaType::fromType<QString>()));
    q.bindValue(5, session);
    return exec(q);
}

bool Database::dropEmptySession(qint64 session, bool* dropped)
{
    QSqlQuery q(db_);
    // Only a session with no items and no protocol number is deleted; *dropped says whether a row
    // went.
    q.prepare(QStringLiteral("DELETE FROM sessions WHERE id = ? AND item_count = 0 AND protocol_number IS NULL"));
    q.addBindValue(session);
    if (!exec(q))
        return false;
    *dropped = q.numRowsAffected() > 0;
    return true;
}

bool Database::deleteSession(qint64 session)
{
    Transaction t(*this);
    if (!t.begun())
        return false;
    // The measurements, records and summary rows go first and the session row last, all in one
    // transaction.
    for (const char* sql : {"DELETE FROM measurements WHERE session = ?", "DELETE FROM records WHERE session = ?",
                            "DELETE FROM summary WHERE session = ?", "DELETE FROM summary_sessions WHERE session = ?",
                            "DELETE FROM sessions WHERE id = ?"}) {
        QSqlQuery q(db_);
        q.prepare(QString::fromLatin1(sql));
        q.addBindValue(session);
        if (!exec(q))
            return false;
    }
    // The cached span is dropped before the commit, so a deleted session's id never returns a
    // stale span.
    endedSpans_.erase(session);
    return t.commit();
}

bool Database::endInterrupted(qint64 session)
{
    // An empty one goes, rows and all (there are none; the summary tables
    // are emptied with it all the same).
    QSqlQuery count(db_);
    count.prepare(QStringLiteral("SELECT item_count, protocol_number FROM sessions WHERE id = ? AND ended = 0"));
    count.addBindValue(session);
    if (!exec(count))
        return false;
    // No row means the session was ended meanwhile or is gone; this counts as success.
    if (!count.next())
        return true; // ended meanwhile, or gone
    // Empty means no items and no protocol number, the same rule dropEmptySession applies.
    const bool empty = count.value(0).toLongLong() == 0 && count.value(1).isNull();
    count.finish();
    if (empty)
        return deleteSession(session);
    QSqlQuery q(db_);
    // The `ended = 0` guard keeps the reason of a session that another program ended between the
    // read and this update.
    q.prepare(QStringLiteral("UPDATE sessions SET ended = 1, end_reason = ? WHERE id = ? AND ended = 0"));
    q.addBindValue(endReasonName(EndReason::Interrupted));
    q.addBindValue(session);
    return exec(q);
}

namespace {

QVariant nullableReal(const std::optional<double>& v)
{
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<double>());
}

QString dateText(const QDate& d)
{
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

// A text column is never NULL: a null QString would bind as one.
QString text(const QString& t)
{
    // The empty literal keeps the column's NOT-NULL-style value even for a default-constructed
    // QString.
    return t.isNull() ? QStringLiteral("") : t;
}

} // namespace

bool Database::updateNotes(qint64 session, const SessionNotes& n)
{
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("UPDATE sessions SET place = ?, workplace = ?, operator_name = ?, note = ?, category = ?, "
                             "operator_position = ?, checked_by = ?, checked_position = ?, customer = ?, "
                             "height_m = ?, season = ?, outside_air = ?, pressure_hpa = ?, pressure_unit = ?, "
                             "conditions_confirmed = ?, wet_bulb = ?, instrument = ?, instrument_name = ?, "
                             "instrument_serial = ?, instrument_certificate = ?, instrument_valid_until = ?, "
                             "instrument_error = ? WHERE id = ?"));
    for (const QString& t : {n.place, n.workplace, n.operator_, n.note, n.category, n.operatorPosition, n.checkedBy,
                             n.checkedPosition, n.customer})
        q.addBindValue(text(t));
    q.addBindValue(nullableReal(n.heightM));
    q.addBindValue(text(seasonName(n.season)));
    q.addBindValue(nullableReal(n.outsideAirC));
    q.addBindValue(n.pressureHpa);
    q.addBindValue(pressureUnitName(n.pressureUnit));
    q.addBindValue(n.conditionsConfirmed ? 1 : 0);
    q.addBindValue(wetBulbName(n.wetBulb));
    const Instrument none;
    // With no instrument chosen, a default Instrument supplies empty texts, and the id below
    // becomes NULL.
    const Instrument& i = n.instrument ? *n.instrument : none;
    // The registry id is stored only when an instrument was chosen and has a registry row (id >
    // 0); otherwise it is NULL.
    q.addBindValue(n.instrument && i.id > 0 ? QVariant(i.id) : QVariant(QMetaType::fromType<qlonglong>()));
    for (const QString& t : {i.name, i.serial, i.certificate, dateText(i.validUntil), i.error})
        q.addBindValue(text(t));
    q.addBindValue(session);
    return exec(q);
}

std::optional<ProtocolNumber> Database::protocolNumber(qint64 session, bool newEdition, const Moment& now)
{
    // The first number is the largest given so far plus one, unique by an
    // index: of two processes that take the same one at once, the second
    // fails and takes the next. SQLite holds its write lock from the start
    // of the transaction, so there the second simply waits.
    constexpr int kAttempts = 50;
    // Up to kAttempts tries, each in its own immediate transaction, so that two processes taking
    // numbers at once end up with different ones.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        Transaction t(*this, Transaction::Lock::Immediate);
        if (!t.begun())
            return std::nullopt;
        QSqlQuery q(db_);
        q.prepare(QStringLiteral("SELECT protocol_number FROM sessions WHERE id = ?"));
        q.addBindValue(session);
        if (!exec(q))
            return std::nullopt;
        if (!q.next()) {
            fail(Failure::Other, QStringLiteral("нет сеанса %1").arg(session));
            return std::nullopt;
        }
        const bool numbered = !q.value(0).isNull();
        q.finish();
        QSqlQuery give(db_);
        if (!numbered) {
            // The new number is one above the largest in the archive, so the first protocol ever
            // gets 1. `protocol_number IS NULL` keeps a session that has just been numbered from
            // being numbered twice.
            give.prepare(QStringLiteral("UPDATE sessions SET protocol_number = "
                                        "(SELECT COALESCE(MAX(protocol_number), 0) + 1 FROM sessions), "
                                        "protocol_edition = 0, protocol_utc = ?, protocol_offset = ? "
                                        "WHERE id = ? AND protocol_number IS NULL"));
        } else if (newEdition) {
            give.prepare(QStringLiteral("UPDATE sessions SET protocol_edition = protocol_edition + 1, "
                                        "protocol_utc = ?, protocol_offset = ? WHERE id = ?"));
        }
        // A session that is already numbered and needs no new edition skips the update and only
        // reads its number back.
        if (!numbered || newEdition) {
            give.addBindValue(now.utcMs);
            give.addBindValue(now.offsetS);
            give.addBindValue(session);
            if (!give.exec()) {
                const QSqlError e = give.lastError();
                t.rollback();
                // 23505 is PostgreSQL's unique violation; the transaction is rolled back and the
                // loop tries again with the next largest number.
                if (!isSqlite() && e.nativeErrorCode() == QLatin1String("23505"))
                    continue; // the same number went to another session a moment ago
                fail(classify(e), e.databaseText().isEmpty() ? e.text() : e.databaseText());
                return std::nullopt;
            }
        }
        QSqlQuery read(db_);
        read.prepare(QStringLiteral("SELECT protocol_number, protocol_edition, protocol_utc, protocol_offset "
                                    "FROM sessions WHERE id = ?"));
        read.addBindValue(session);
        if (!exec(read) || !read.next())
            return std::nullopt;
        ProtocolNumber n{read.value(0).toLongLong(), read.value(1).toInt(),
                         Moment{read.value(2).toLongLong(), read.value(3).toInt()}};
        read.finish();
        if (!t.commit())
            return std::nullopt;
        return n;
    }
    // Reached only after every attempt met a number taken by another session.
    fail(Failure::Busy, QStringLiteral("номер протокола не получен"));
    return std::nullopt;
}

// ---- The registry of instruments ---------------------------------------------------

namespace {

// Reads six consecutive columns starting at `first`, in the order id, name, serial, certificate,
// valid_until, error.
Instrument instrumentFrom(const QSqlQuery& q, int first)
{
    Instrument i;
    i.id = q.value(first).toLongLong();
    i.name = q.value(first + 1).toString();
    i.serial = q.value(first + 2).toString();
    i.certificate = q.value(first + 3).toString();
    // An empty or malformed date gives an invalid QDate, which the rest of the code treats as not
    // entered.
    i.validUntil = QDate::fromString(q.value(first + 4).toString(), Qt::ISODate);
    i.error = q.value(first + 5).toString();
    return i;
}

} // namespace

std::optional<std::vector<Instrument>> Database::instruments()
{
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT id, name, serial, certificate, valid_until, error FROM instruments "
                               "ORDER BY name, serial, id"))) {
        failFrom(q);
        return std::nullopt;
    }
    std::vector<Instrument> all;
    while (q.next())
        all.push_back(instrumentFrom(q, 0));
    return all;
}

std::optional<qint64> Database::addInstrument(const Instrument& i)
{
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("INSERT INTO instruments (name, serial, certificate, valid_until, error) "
                             "VALUES (?, ?, ?, ?, ?) RETURNING id"));
    for (const QString& t : {i.name, i.serial, i.certificate, dateText(i.validUntil), i.error})
        q.addBindValue(text(t));
    if (!exec(q))
        return std::nullopt;
    if (!q.next()) {
        fail(Failure::Other, QStringLiteral("нет номера нового прибора"));
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

bool Database::updateInstrument(const Instrument& i)
{
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("UPDATE instruments SET name = ?, serial = ?, certificate = ?, valid_until = ?, "
                             "error = ? WHERE id = ?"));
    for (const QString& t : {i.name, i.serial, i.certificate, dateText(i.validUntil), i.error})
        q.addBindValue(text(t));
    q.addBindValue(i.id);
    if (!exec(q))
        return false;
    // An update that matched no row is reported as a failure, not as a silent success.
    if (q.numRowsAffected() == 0)
        return fail(Failure::Other, QStringLiteral("нет прибора %1 в реестре").arg(i.id));
    return true;
}

// ---- Reading ----------------------------------------------------------------------

namespace {

SessionRow rowFrom(const QSqlQuery& q)
{
    SessionRow r;
    r.id = q.value(0).toLongLong();
    // An unknown kind text is read as Live.
    r.kind = kindFromName(q.value(1).toString()).value_or(SessionKind::Live);
    r.start = {q.value(2).toLongLong(), q.value(3).toInt()};
    if (!q.value(4).isNull())
        r.end = Moment{q.value(4).toLongLong(), q.value(5).toInt()};
    r.count = q.value(6).toLongLong();
    r.port = q.value(7).toString();
    r.meterType = q.value(8).isNull() ? -1 : q.value(8).toInt();
    r.meterConfig = q.value(9).isNull() ? -1 : q.value(9).toInt();
    r.computer = q.value(10).toString();
    r.ended = q.value(11).toInt() != 0;
    SessionNotes& n = r.notes;
    n.place = q.value(12).toString();
    n.workplace = q.value(13).toString();
    n.operator_ = q.value(14).toString();
    n.note = q.value(15).toString();
    n.category = q.value(16).toString();
    n.operatorPosition = q.value(17).toString();
    n.checkedBy = q.value(18).toString();
    n.checkedPosition = q.value(19).toString();
    n.customer = q.value(20).toString();
    const auto real = [&q](int i) { return q.value(i).isNull() ? std::nullopt : std::optional(q.value(i).toDouble()); };
    n.heightM = real(21);
    n.season = seasonFromName(q.value(22).toString());
    n.outsideAirC = real(23);
    n.pressureHpa = q.value(24).toDouble();
    n.pressureUnit = pressureUnitFromName(q.value(25).toString());
    n.conditionsConfirmed = q.value(26).toInt() != 0;
    n.wetBulb = wetBulbFromName(q.value(27).toString());
    // An instrument is kept when one was chosen or anything of it written.
    Instrument i = instrumentFrom(q, 28);
    // A NULL registry id becomes 0, so details typed without a registry entry are still kept.
    if (q.value(28).isNull())
        i.id = 0;
    // Only when every field is empty and the id is 0 does the session get no instrument.
    if (i != Instrument{})
        n.instrument = i;
    if (!q.value(34).isNull())
        r.protocol = ProtocolNumber{q.value(34).toLongLong(), q.value(35).toInt(),
                                    Moment{q.value(36).toLongLong(), q.value(37).toInt()}};
    // An unknown reason text gives no reason, as endReasonFromName returns nullopt for it.
    if (!q.value(38).isNull())
        r.endReason = endReasonFromName(q.value(38).toString());
    r.writerPid = q.value(39).toLongLong();
    return r;
}

// The column order here fixes the indices rowFrom reads, 0 to 39; a column added or moved must
// change both.
const char* kSessionColumns =
    "SELECT id, kind, start_utc, start_offset, end_utc, end_offset, item_count, port, meter_type, meter_config, "
    "computer, ended, place, workplace, operator_name, note, category, operator_position, checked_by, "
    "checked_position, customer, height_m, season, outside_air, pressure_hpa, pressure_unit, conditions_confirmed, "
    "wet_bulb, instrument, instrument_name, instrument_serial, instrument_certificate, instrument_valid_until, "
    "instrument_error, protocol_number, protocol_edition, protocol_utc, protocol_offset, end_reason, writer_pid "
    "FROM sessions";

} // namespace

std::optional<std::vector<SessionRow>> Database::sessions(const SessionFilter& filter)
{
    QString sql = QString::fromLatin1(kSessionColumns);
    QStringList where;
    // Both bounds are optional; from is inclusive and to is exclusive. The values are bound below
    // in the same order as their clauses.
    if (filter.fromUtcMs)
        where << QStringLiteral("start_utc >= ?");
    if (filter.toUtcMs)
        where << QStringLiteral("start_utc < ?");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // Newest first; id breaks ties between sessions that started in the same millisecond.
    sql += QStringLiteral(" ORDER BY start_utc DESC, id DESC");
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    q.prepare(sql);
    if (filter.fromUtcMs)
        q.addBindValue(*filter.fromUtcMs);
    if (filter.toUtcMs)
        q.addBindValue(*filter.toUtcMs);
    if (!exec(q))
        return std::nullopt;
    std::vector<SessionRow> rows;
    while (q.next())
        rows.push_back(rowFrom(q));
    return rows;
}

bool Database::addRecordSpans(std::vector<SessionRow>& rows)
{
    for (SessionRow& row : rows) {
        if (row.kind != SessionKind::Logger)
            continue;
        // An ended session's span cannot change, so it is taken from the cache; an open one is
        // read again each time.
        if (const auto kept = endedSpans_.find(row.id); kept != endedSpans_.end()) {
            row.records = kept->second;
            continue;
        }
        std::optional<RecordSpan> span;
        if (!readRecords(row.id, [&span](const RecordSample& r) { widenSpan(span, r.bytes); }))
            return false;
        row.records = span;
        // Only ended sessions are cached, including those whose records have no real time and so
        // have no span.
        if (row.ended)
            endedSpans_[row.id] = span;
    }
    return true;
}

std::optional<std::vector<SessionRow>> Database::openSessions(const QString& computer)
{
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    // Only sessions not ended and recorded by this computer, oldest id first.
    q.prepare(QString::fromLatin1(kSessionColumns) + QStringLiteral(" WHERE ended = 0 AND computer = ? ORDER BY id"));
    q.addBindValue(computer);
    if (!exec(q))
        return std::nullopt;
    std::vector<SessionRow> rows;
    while (q.next())
        rows.push_back(rowFrom(q));
    return rows;
}

std::optional<std::optional<SessionRow>> Database::session(qint64 id)
{
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    q.prepare(QString::fromLatin1(kSessionColumns) + QStringLiteral(" WHERE id = ?"));
    q.addBindValue(id);
    if (!exec(q))
        return std::nullopt;
    // The outer optional is empty on failure; the inner one is empty when no session has that id.
    if (!q.next())
        return std::optional<SessionRow>();
    return std::optional<SessionRow>(rowFrom(q));
}

bool Database::readMeasurements(qint64 session, const std::function<void(const LiveSample&)>& each)
{
    // Reads every row from seq 0 up to the largest 32-bit seq.
    return readMeasurements(session, 0, std::numeric_limits<qint32>::max(), each);
}

bool Database::readMeasurements(qint64 session, qint64 from, qint64 count,
                                const std::function<void(const LiveSample&)>& each)
{
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT utc, utc_offset, rh, air, globe FROM measurements "
                             "WHERE session = ? AND seq >= ? AND seq < ? ORDER BY seq"));
    q.addBindValue(session);
    // seq is a 32-bit column; PostgreSQL refuses a bound beyond it.
    constexpr qint64 kLastSeq = std::numeric_limits<qint32>::max();
    q.addBindValue(std::clamp<qint64>(from, 0, kLastSeq));
    // The range is [from, from + count), clamped to the column's range. For example, from 10 with
    // count 5 reads seq 10 to 14.
    q.addBindValue(std::clamp<qint64>(from + count, 0, kLastSeq));
    return readMeasurementRows(q, each);
}

#ifdef TNS_SQLITE_DIRECT
// A year's rows through SQLite's own interface: Qt's driver makes a variant
// of every value, which costs more than the assessment of it. The handle is
// the driver's, built on the same library.
std::optional<bool> Database::readLocalMeasurementsDirect(qint64 session, bool byLocalTime,
                                                          const std::function<void(qint64, Words)>& each)
{
    const QVariant handle = db_.driver()->handle();
    // This returns nullopt, so the Qt path is used instead, unless the driver's handle really is
    // an sqlite3 pointer.
    if (!isSqlite() || !handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return std::nullopt;
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    if (!connection)
        return std::nullopt;
    // Two values a row: each one read costs more than the arithmetic.
    const QByteArray sql = QByteArrayLiteral("SELECT utc + utc_offset * 1000, (rh * 65536 + air) * 65536 + globe "
                                             "FROM measurements WHERE session = ?1 ORDER BY ")
        + (byLocalTime ? QByteArrayLiteral("utc + utc_offset * 1000, seq") : QByteArrayLiteral("seq"));
    sqlite3_stmt* raw = nullptr;
    const auto failed = [&](int rc) {
        // The raw result code is passed as the native code, so classify() maps it the same way as
        // an error coming through Qt.
        return fail(classify(QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(connection)),
                                       QSqlError::StatementError, QString::number(rc))),
                    QString::fromUtf8(sqlite3_errmsg(connection)));
    };
    if (const int rc = sqlite3_prepare_v2(connection, sql.constData(), int(sql.size()), &raw, nullptr); rc != SQLITE_OK)
        return failed(rc);
    // Finalized however the reading ends, a throw from `each` included.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    sqlite3_bind_int64(raw, 1, session);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        const quint64 words = quint64(sqlite3_column_int64(raw, 1));
        each(sqlite3_column_int64(raw, 0),
             {std::uint16_t(words >> 32), std::uint16_t(words >> 16), std::uint16_t(words)});
    }
    // Only SQLITE_DONE means every row was read; any other code is recorded as a failure.
    return rc == SQLITE_DONE || failed(rc);
}
#endif

bool Database::readLocalMeasurements(qint64 session, bool byLocalTime,
                                     const std::function<void(qint64 localMs, Words words)>& each)
{
#ifdef TNS_SQLITE_DIRECT
    if (const auto done = readLocalMeasurementsDirect(session, byLocalTime, each))
        return *done;
#endif
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    // Each value read costs more than the arithmetic: the words come packed.
    q.prepare(QStringLiteral("SELECT utc + utc_offset * 1000, (CAST(rh AS BIGINT) * 65536 + air) * 65536 + globe "
                             "FROM measurements WHERE session = ? ORDER BY ")
              + (byLocalTime ? QStringLiteral("utc + utc_offset * 1000, seq") : QStringLiteral("seq")));
    q.addBindValue(session);
    if (!exec(q))
        return false;
    while (q.next()) {
        const quint64 words = q.value(1).toULongLong();
        each(q.value(0).toLongLong(), {std::uint16_t(words >> 32), std::uint16_t(words >> 16), std::uint16_t(words)});
    }
    // An error met while stepping through rows shows only in lastError after the loop.
    return q.lastError().type() == QSqlError::NoError || failFrom(q);
}

bool Database::readMeasurementRows(QSqlQuery& q, const std::function<void(const LiveSample&)>& each)
{
    if (!exec(q))
        return false;
    LiveSample s;
    while (q.next()) {
        s.at = {q.value(0).toLongLong(), q.value(1).toInt()};
        s.words = {static_cast<std::uint16_t>(q.value(2).toUInt()), static_cast<std::uint16_t>(q.value(3).toUInt()),
                   static_cast<std::uint16_t>(q.value(4).toUInt())};
        each(s);
    }
    return q.lastError().type() == QSqlError::NoError || failFrom(q);
}

bool Database::readRecords(qint64 session, const std::function<void(const RecordSample&)>& each)
{
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT address, bytes FROM records WHERE session = ? ORDER BY seq"));
    q.addBindValue(session);
    if (!exec(q))
        return false;
    RecordSample r;
    while (q.next()) {
        r.address = static_cast<std::uint16_t>(q.value(0).toUInt());
        const QByteArray bytes = q.value(1).toByteArray();
        // The buffer is zeroed before at most kRecordBytes are copied, so a short blob leaves
        // zeros rather than bytes from the previous row.
        r.bytes.fill(0);
        std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), kRecordBytes),
                    reinterpret_cast<char*>(r.bytes.data()));
        each(r);
    }
    return q.lastError().type() == QSqlError::NoError || failFrom(q);
}

} // namespace tns::archive
