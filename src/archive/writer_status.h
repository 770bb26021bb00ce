#pragma once
// The writer's status said in words, for the window's notice, tns-cli's
// warnings and the last word at exit: empty while all is well.
//   "Архив …/archive.sqlite: нет места на диске (database or disk is full).
//    Ждут записи в памяти: 3; будут записаны позже"

#include "archive/writer.h"

#include <QString>

namespace tns::archive {

QString statusText(const Writer::Status& status);

} // namespace tns::archive
