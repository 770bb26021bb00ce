#pragma once
// The throwaway PostgreSQL server that scripts/test.sh starts and names in
// TNS_TEST_POSTGRES, for the archive tests that run against a server. The
// tests that reset its database take turns (ctest RESOURCE_LOCK tns_postgres).

#include "archive/location.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <optional>

namespace tns::test {

// The server's location, or none when no server was started.
inline std::optional<archive::Location> postgresServer()
{
    const QString url = qEnvironmentVariable("TNS_TEST_POSTGRES");
    if (url.isEmpty())
        return std::nullopt;
    return archive::parseLocation(url);
}

// Runs the statements in order on a bare connection to `database` (the
// location's own when empty), past the archive's code; empty on success,
// else the statement that failed and the server's error.
inline QString runOnServer(const archive::Location& location, const QStringList& statements,
                           const QString& database = {})
{
    const QString name = QStringLiteral("tns-test-bare");
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(location.host);
        if (location.port > 0)
            db.setPort(location.port);
        db.setDatabaseName(database.isEmpty() ? location.database : database);
        db.setUserName(location.user);
        db.setConnectOptions(location.options);
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            for (const QString& sql : statements) {
                if (!q.exec(sql)) {
                    error = sql + QStringLiteral(": ") + q.lastError().text();
                    break;
                }
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

// Empties the server's database: the server outlives one run (the test
// script runs the suite twice), so counts must start from nothing.
inline QString resetPostgresDatabase(const archive::Location& location)
{
    return runOnServer(location,
                       {QStringLiteral("DROP SCHEMA public CASCADE"), QStringLiteral("CREATE SCHEMA public")});
}

} // namespace tns::test
