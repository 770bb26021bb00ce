#pragma once
// Sessions left open by a process that is gone (killed, crashed, the
// computer switched off): found when a program of this computer opens the
// archive to write, and ended at their last item as interrupted. Only this
// computer's are looked at: an archive shared by several computers holds
// sessions of processes this one cannot see, and those are left alone. A
// session that a running program may still be writing is left alone too.

#include <QString>
#include <QtGlobal>

namespace tns::archive {

class Database;
struct Location;

// This process began session id in the archive at location: while the
// process lives its sessions are never taken for abandoned ones, and one
// with this process's id that it did not begin is of a process gone before
// (the id was given again).
void noteSessionBegun(const Location& location, qint64 id);

// The number of sessions ended (or taken out, holding nothing); -1 when
// the archive could not be read or written.
int endAbandonedSessions(Database& db, const QString& computer);
// On this computer (its host name, as sessions record it).
int endAbandonedSessions(Database& db);

} // namespace tns::archive
