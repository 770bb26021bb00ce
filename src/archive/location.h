#pragma once
// Where the archive lives: an SQLite file (the default, in the user's data
// folder) or a PostgreSQL database shared by a lab's computers.
//
//   --archive PATH | TNS_ARCHIVE=PATH           another SQLite file
//   TNS_ARCHIVE=postgresql://user@host:port/db  a server; also
//     postgresql:///db?host=/run/postgresql     a server on a unix socket
//
// A password may be given in the address, but ~/.pgpass or PGPASSWORD are
// the better place: the address is visible to other users in the process
// list. Whatever the source, the password is never shown or logged.

#include <QString>

#include <optional>

namespace tns::archive {

struct Location {
    enum class Kind { SQLite, PostgreSQL };
    Kind kind = Kind::SQLite;

    QString path; // SQLite file

    // PostgreSQL
    QString host;     // a name, an address or a socket folder; empty: libpq's default
    int port = -1;    // -1: libpq's default
    QString database;
    QString user;
    QString password; // never shown
    QString options;  // libpq keywords for QPSQL, "key=value;key=value"

    // The file, or the server address without the password.
    QString displayName() const;
};

// A "postgresql://" or "postgres://" address, or else a file path.
// Returns nothing (and the reason) for an address it cannot use.
std::optional<Location> parseLocation(const QString& text, QString* error = nullptr);

// archive.sqlite in the application data folder of "tns-monitor", the same
// for the window and the command line whatever name either shows.
QString defaultArchivePath();

// The command line's choice, else TNS_ARCHIVE, else "location" in the
// [archive] group of the user's settings (tns-monitor.conf, the file that
// keeps the window's options), else the default file.
std::optional<Location> chooseLocation(const QString& fromCommandLine, QString* error = nullptr);

} // namespace tns::archive
