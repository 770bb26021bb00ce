#pragma once
// What can be wrong with an archive, and how it is said: the sentence names
// the archive (its place) and the condition, with the system's own wording
// in brackets; the words say the condition alone.

#include <QString>

namespace tns::archive {

enum class Failure {
    None,
    NoSpace, // disk full
    NotWritable, // folder or file not writable, or the folder cannot be made
    NotReadable, // the file may not be read by this user
    Busy, // another program holds the database
    Unreachable, // the server does not answer
    LoginRefused, // the server refuses the user name or password
    Damaged, // not a readable database (refused)
    Foreign, // a database, but not an archive of this program (refused)
    Newer, // an archive of a newer program (refused)
    Other,
};

// A failure that waiting will not mend: the archive is left alone for the run.
inline bool isPermanent(Failure f)
{
    return f == Failure::Damaged || f == Failure::Foreign || f == Failure::Newer;
}

// "Архив /home/…/archive.sqlite: нет места на диске (database or disk is full)";
// the detail is left out when empty. Never a password: the place is a
// location's display name.
QString failureText(Failure f, const QString& place, const QString& detail);
// The condition without the place or the detail: "Архив: нет места на диске".
QString failureWords(Failure f);

} // namespace tns::archive
