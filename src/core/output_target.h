#pragma once
// Where a file the user named may be written. Only a regular file, or
// nothing, is ever replaced: a device, a FIFO, a folder or a link to one of
// them is left untouched, and so is a link that leads nowhere (writing
// there would make a file at a place nobody named).

#include <QString>

namespace tns {

// Empty when the path may be written as a file; else why not, as a
// sentence for the user ("/dev/null: это устройство, а не файл").
QString outputTargetProblem(const QString& path);

} // namespace tns
