// The min/max summary of live sessions: its tables, writing, making it again
// from the rows, and reading it per pixel column.

#include "archive/database.h"
#include "archive/transaction.h"

#include <QSqlError>
#include <QVariant>

#include <cmath>

namespace tns::archive {

namespace {

// Builds the comma-separated column list for one prefix, one name per value: "lo" gives "lo1, lo2,
// …" up to kValueCount. The table, the upsert and the bindings in writeSummary rely on this same
// order.
QString summaryColumns(const char* prefix)
{
    QStringList names;
    for (int k = 1; k <= kValueCount; ++k)
        names << QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(k);
    return names.join(QStringLiteral(", "));
}

// Rows read at a time when a summary is made again: each range is its own
// query, finished before its blocks are written.
constexpr qint64 kRebuildStep = 100000;

} // namespace

bool Database::createSummaryTables()
{
    // Blocks of another size (an archive last opened by a program that cut
    // them otherwise) are dropped and made again.
    const QString shape = QStringLiteral("%1x%2x%3").arg(kSummaryBaseRows).arg(kSummaryFanOut).arg(kSummaryLevels);
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("SELECT value FROM tns_archive WHERE key = 'summary'")))
        return failFrom(q);
    // The shape is stored under the key 'summary' in tns_archive as base rows x fan-out x levels.
    // An archive with no entry yet also counts as different, so its shape gets recorded and the
    // DROP IF EXISTS statements find nothing.
    const bool same = q.next() && q.value(0).toString() == shape;
    // Releases the read before the drops and the upsert run on the same connection.
    q.finish();
    if (!same) {
        QSqlQuery set(db_);
        set.prepare(QStringLiteral("INSERT INTO tns_archive (key, value) VALUES ('summary', ?) "
                                   "ON CONFLICT (key) DO UPDATE SET value = excluded.value"));
        set.addBindValue(shape);
        // Dropping before the CREATE below makes the tables afresh in the new shape. Every live
        // session with rows is then left uncovered, which is what repairSummaries looks for.
        if (!exec(QStringLiteral("DROP TABLE IF EXISTS summary"))
            || !exec(QStringLiteral("DROP TABLE IF EXISTS summary_sessions")) || !exec(set))
            return false;
    }
    // Values in tenths; NULL where the value never had a number in the block.
    QStringList values;
    for (int k = 1; k <= kValueCount; ++k)
        values << QStringLiteral("lo%1 INTEGER").arg(k) << QStringLiteral("hi%1 INTEGER").arg(k);
    // On SQLite the table is stored by its primary key, so a session's blocks of one level lie
    // together in block order, as readColumns reads them.
    const QString clustered = isSqlite() ? QStringLiteral(" WITHOUT ROWID") : QString();
    return exec(QStringLiteral("CREATE TABLE IF NOT EXISTS summary ("
                               "session BIGINT NOT NULL, level INTEGER NOT NULL, block BIGINT NOT NULL, "
                               "rows INTEGER NOT NULL, utc BIGINT NOT NULL, utc_offset INTEGER NOT NULL, %1, "
                               "PRIMARY KEY (session, level, block))%2")
                    .arg(values.join(QStringLiteral(", ")), clustered))
        // How many rows of each session the summary covers.
        && exec(QStringLiteral("CREATE TABLE IF NOT EXISTS summary_sessions ("
                               "session BIGINT NOT NULL PRIMARY KEY, rows BIGINT NOT NULL)"));
}

bool Database::prepareSummaryStatements()
{
    QStringList params, updates;
    // One placeholder per inserted column: six fixed ones, then a lo and a hi per value. The count
    // must match the binding order in writeSummary.
    for (int i = 0; i < 6 + 2 * kValueCount; ++i)
        params << QStringLiteral("?");
    // Joining both lists and splitting them again yields every lo and hi name once, each turned
    // into "name = excluded.name" for the conflict branch.
    for (const QString& c :
         (summaryColumns("lo") + QStringLiteral(", ") + summaryColumns("hi")).split(QStringLiteral(", ")))
        updates << QStringLiteral("%1 = excluded.%1").arg(c);
    upsertSummary_ = std::make_unique<QSqlQuery>(db_);
    // An upsert, so writing a block that already exists replaces it and writeSummary may send the
    // same block again as it grows.
    if (!upsertSummary_->prepare(
            QStringLiteral("INSERT INTO summary (session, level, block, rows, utc, utc_offset, %1, %2) VALUES (%3) "
                           "ON CONFLICT (session, level, block) DO UPDATE SET rows = excluded.rows, "
                           "utc = excluded.utc, utc_offset = excluded.utc_offset, %4")
                .arg(summaryColumns("lo"), summaryColumns("hi"), params.join(QStringLiteral(", ")),
                     updates.join(QStringLiteral(", ")))))
        return failFrom(*upsertSummary_);
    upsertSummaryRows_ = std::make_unique<QSqlQuery>(db_);
    if (!upsertSummaryRows_->prepare(QStringLiteral("INSERT INTO summary_sessions (session, rows) VALUES (?, ?) "
                                                    "ON CONFLICT (session) DO UPDATE SET rows = excluded.rows")))
        return failFrom(*upsertSummaryRows_);
    return true;
}

bool Database::writeSummary(qint64 session, const std::vector<SummaryBlock>& blocks, qint64 rows)
{
    // Uses the statement made by prepareSummaryStatements, which must have run for this connection
    // first.
    QSqlQuery& q = *upsertSummary_;
    for (const SummaryBlock& b : blocks) {
        int i = 0;
        q.bindValue(i++, session);
        q.bindValue(i++, b.level);
        q.bindValue(i++, b.block);
        q.bindValue(i++, b.e.rows);
        q.bindValue(i++, b.e.first.utcMs);
        q.bindValue(i++, b.e.first.offsetS);
        // All lo values are bound, then all hi values, matching the column list. A value without a
        // number gets a typed NULL in both, which readColumns takes as "no number".
        for (int k = 1; k <= kValueCount; ++k)
            q.bindValue(i++,
                        b.e.has(k) ? QVariant(b.e.lo[static_cast<std::size_t>(k - 1)])
                                   : QVariant(QMetaType::fromType<int>()));
        for (int k = 1; k <= kValueCount; ++k)
            q.bindValue(i++,
                        b.e.has(k) ? QVariant(b.e.hi[static_cast<std::size_t>(k - 1)])
                                   : QVariant(QMetaType::fromType<int>()));
        if (!exec(q))
            return false;
    }
    // The covered row count is written even when blocks is empty; repairSummaries compares this
    // count with the rows.
    QSqlQuery& r = *upsertSummaryRows_;
    r.bindValue(0, session);
    r.bindValue(1, rows);
    return exec(r);
}

bool Database::rebuildSummary(qint64 session)
{
    // Any early return below leaves the transaction uncommitted.
    Transaction t(*this);
    if (!t.begun())
        return false;
    // The old blocks and count are removed first, so that blocks the rows no longer produce do not
    // remain.
    for (const char* sql :
         {"DELETE FROM summary WHERE session = ?", "DELETE FROM summary_sessions WHERE session = ?"}) {
        QSqlQuery q(db_);
        q.prepare(QString::fromLatin1(sql));
        q.addBindValue(session);
        if (!exec(q))
            return false;
    }
    SummaryBuilder builder;
    for (;;) {
        // Each pass reads the next kRebuildStep rows, starting at the count builder.rows() reports
        // so far, and writes only the blocks takeChanged() hands back.
        const qint64 before = builder.rows();
        if (!readMeasurements(session, before, kRebuildStep,
                              [&](const LiveSample& s) { builder.add(s.at, roundedValues(s.words)); }))
            return false;
        if (!writeSummary(session, builder.takeChanged(), builder.rows()))
            return false;
        // A short range ends the loop: 250,000 rows are read as 100,000, 100,000 and 50,000. With
        // exactly 200,000 rows, a third pass reads nothing and stops.
        if (builder.rows() - before < kRebuildStep)
            break;
    }
    return t.commit();
}

bool Database::repairSummaries()
{
    // A live session whose summary does not cover exactly its rows: written
    // by a program that kept none, or its summary was lost.
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    // The expected count is the highest seq plus one, or 0 with no rows. A session with seq up to
    // 499 is listed when its summary_sessions row says anything but 500, or when it has no row.
    if (!q.exec(QStringLiteral("SELECT s.id FROM sessions s LEFT JOIN summary_sessions m ON m.session = s.id "
                               "WHERE s.kind = 'live' AND COALESCE(m.rows, 0) <> "
                               "COALESCE((SELECT MAX(seq) + 1 FROM measurements WHERE session = s.id), 0)")))
        return failFrom(q);
    // All ids are read and the query finished before the first rebuild begins its transaction and
    // writes; the first failed rebuild stops the repair.
    std::vector<qint64> stale;
    while (q.next())
        stale.push_back(q.value(0).toLongLong());
    q.finish();
    for (qint64 id : stale)
        if (!rebuildSummary(id))
            return false;
    return true;
}

bool Database::readColumns(qint64 session, int column, const ColumnGrid& grid, qint64 fromRow, qint64 toRow,
                           std::vector<ColumnExtremes>* out)
{
    out->clear();
    // An out-of-range column, or an empty or reversed row range, is not an error: it returns true
    // with an empty result.
    if (column < 1 || column > kValueCount || toRow <= fromRow)
        return true;
    ColumnCollector collect(grid, out);
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    // A negative level reads the rows themselves. The row counter starts at fromRow and advances
    // once per row, so each value lands at its row number, and NaN values are skipped.
    if (grid.level < 0) {
        const auto k = static_cast<std::size_t>(column - 1);
        return readMeasurements(session, fromRow, toRow - fromRow, [&, row = fromRow](const LiveSample& s) mutable {
            const double v = roundedValues(s.words)[k];
            if (!std::isnan(v))
                collect.add(row, v, v, s.at);
            ++row;
        });
    }
    // Blocks that overlap the range are read whole. With a block size of 1,000, rows 1,500..4,199
    // select blocks 1 to 4, which cover rows 1,000..4,999.
    const qint64 size = summaryBlockRows(grid.level);
    // The column names come from the number, never from outside text.
    q.prepare(QStringLiteral("SELECT block, lo%1, hi%1, utc, utc_offset FROM summary WHERE session = ? AND level = ? "
                             "AND block >= ? AND block < ? ORDER BY block")
                  .arg(column));
    q.addBindValue(session);
    q.addBindValue(grid.level);
    q.addBindValue(fromRow / size);
    q.addBindValue((toRow + size - 1) / size);
    if (!exec(q))
        return false;
    while (q.next()) {
        // lo and hi are written NULL together, so a NULL lo marks a block where the value never
        // had a number.
        if (q.value(1).isNull())
            continue;
        // Each block is placed at its first row, block × size, with its first moment; the stored
        // tenths are turned back by fromTenths.
        collect.add(q.value(0).toLongLong() * size, fromTenths(q.value(1).toInt()), fromTenths(q.value(2).toInt()),
                    {q.value(3).toLongLong(), q.value(4).toInt()});
    }
    // next() also returns false on an error, so only a query with no error counts as done;
    // otherwise the result is whatever failFrom gives.
    return q.lastError().type() == QSqlError::NoError || failFrom(q);
}

} // namespace tns::archive
