/*
 * Keeps a process-wide set of (archive display name, session id) pairs for the sessions this
 * process began, guarded by one mutex. endAbandonedSessions reads this computer's open sessions,
 * asks abandoned() about each, and ends those one at a time through Database::endInterrupted.
 * abandoned() uses the set for sessions carrying this process's id, and the writer-process check
 * for every other process.
 */
#include "archive/abandoned_sessions.h"

#include "archive/database.h"
#include "archive/writer_process.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSysInfo>

#include <set>
#include <utility>

namespace tns::archive {

namespace {

QMutex g_mutex;
std::set<std::pair<QString, qint64>>& begunHere()
{
    static std::set<std::pair<QString, qint64>> sessions;
    return sessions;
}

bool wasBegunHere(const Location& location, qint64 id)
{
    QMutexLocker lock(&g_mutex);
    return begunHere().count({location.displayName(), id}) > 0;
}

bool abandoned(const Location& location, const SessionRow& row)
{
    // A session of an older version names no process: nothing can be told.
    if (row.writerPid <= 0)
        return false;
    // When a session carries this process's own id but was not begun here, it belongs to an
    // earlier process that was given the same id.
    if (row.writerPid == currentProcessId())
        return !wasBegunHere(location, row.id);
    return !mayStillWrite(row.writerPid, row.start.utcMs);
}

} // namespace

void noteSessionBegun(const Location& location, qint64 id)
{
    QMutexLocker lock(&g_mutex);
    begunHere().insert({location.displayName(), id});
}

int endAbandonedSessions(Database& db, const QString& computer)
{
    // A read-only archive is left untouched and reports nothing ended.
    if (db.readOnly())
        return 0;
    const auto open = db.openSessions(computer);
    if (!open)
        return -1;
    int ended = 0;
    for (const SessionRow& row : *open) {
        if (!abandoned(db.location(), row))
            continue;
        // Stops at the first failure with -1; sessions already ended in earlier passes of the loop
        // stay ended.
        if (!db.endInterrupted(row.id))
            return -1;
        ++ended;
    }
    return ended;
}

int endAbandonedSessions(Database& db)
{
    return endAbandonedSessions(db, QSysInfo::machineHostName());
}

} // namespace tns::archive
