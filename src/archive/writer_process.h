#pragma once
// Whether the process that wrote a session on this computer may still be
// writing it. One file per platform.

#include <QtGlobal>

namespace tns::archive {

// This process's id, as the archive keeps it.
qint64 currentProcessId();

// False only when the process pid cannot be the one that began a session at
// sessionStartUtcMs: there is no such process, or the one that has the id
// now started after that moment (the id was given again). Whatever cannot
// be told counts as still writing.
bool mayStillWrite(qint64 pid, qint64 sessionStartUtcMs);

} // namespace tns::archive
