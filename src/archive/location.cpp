#include "archive/location.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

namespace tns::archive {

namespace {

// libpq keywords that may come from the address; anything else is refused
// rather than passed on unseen.
bool allowedOption(const QString& key)
{
    static const QStringList keys = {
        QStringLiteral("sslmode"),        QStringLiteral("sslrootcert"),   QStringLiteral("sslcert"),
        QStringLiteral("sslkey"),         QStringLiteral("connect_timeout"), QStringLiteral("application_name"),
        QStringLiteral("target_session_attrs"),
    };
    return keys.contains(key);
}

// QPSQL joins its options with blanks into one libpq connection string, so
// a value must not carry a blank, a quote, a backslash or a separator that
// would start another keyword.
bool safeOptionValue(const QString& v)
{
    for (const QChar c : v)
        if (c.isSpace() || c == QLatin1Char(';') || c == QLatin1Char('\'') || c == QLatin1Char('\\')
            || c == QLatin1Char('='))
            return false;
    return !v.isEmpty();
}

bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

bool parseServer(const QString& text, Location* loc, QString* error)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return fail(error, QStringLiteral("неверный адрес сервера архива"));
    // An '@' anywhere but before the server's name is most likely a password
    // with a '/', '?', '#' or '@' left as it is: the address then splits in
    // the wrong places and a piece of the password would pass for a port,
    // a path or a parameter, and turn up in messages. Refused, quoting
    // nothing of it.
    const qsizetype ats = text.count(QLatin1Char('@'));
    if (ats > (url.userInfo().isEmpty() ? 0 : 1))
        return fail(error,
                    QStringLiteral("в адресе сервера архива знак @ стоит не перед именем сервера; "
                                   "особые знаки пароля пишите как %40, %2F, %3F, %23"));
    loc->kind = Location::Kind::PostgreSQL;
    loc->host = url.host();
    loc->port = url.port(-1);
    loc->user = url.userName();
    loc->password = url.password();
    loc->database = url.path().mid(1); // without the leading '/'
    if (loc->database.contains(QLatin1Char('/')))
        return fail(error, QStringLiteral("в адресе сервера архива лишняя часть пути"));

    QStringList options;
    bool timeoutGiven = false;
    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("host")) {
            loc->host = value;
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            loc->port = value.toInt(&ok);
            if (!ok || loc->port <= 0 || loc->port > 65535)
                return fail(error, QStringLiteral("неверный порт сервера архива"));
        } else if (key == QLatin1String("user")) {
            loc->user = value;
        } else if (key == QLatin1String("password")) {
            loc->password = value;
        } else if (key == QLatin1String("dbname")) {
            loc->database = value;
        } else if (allowedOption(key)) {
            if (!safeOptionValue(value))
                return fail(error, QStringLiteral("недопустимое значение параметра %1 в адресе сервера архива").arg(key));
            options << key + QLatin1Char('=') + value;
            timeoutGiven = timeoutGiven || key == QLatin1String("connect_timeout");
        } else {
            return fail(error, QStringLiteral("неизвестный параметр %1 в адресе сервера архива").arg(key));
        }
    }
    // An unreachable server must not hold the writer for libpq's default
    // of forever; it retries on its own.
    if (!timeoutGiven)
        options << QStringLiteral("connect_timeout=5");
    loc->options = options.join(QLatin1Char(';'));
    return true;
}

} // namespace

QString Location::displayName() const
{
    if (kind == Kind::SQLite)
        return QDir::toNativeSeparators(path);
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    if (!user.isEmpty())
        url.setUserName(user);
    // A socket folder is no URL host: it goes in the query, as it is given.
    const bool socket = host.startsWith(QLatin1Char('/'));
    if (!socket) {
        url.setHost(host);
        if (port > 0)
            url.setPort(port);
    }
    url.setPath(QLatin1Char('/') + database);
    QString shown = url.toString();
    if (socket) {
        if (user.isEmpty()) // QUrl drops the empty authority
            shown = QStringLiteral("postgresql:///") + database;
        shown += QStringLiteral("?host=") + host;
        if (port > 0)
            shown += QStringLiteral("&port=%1").arg(port);
    }
    return shown;
}

std::optional<Location> parseLocation(const QString& text, QString* error)
{
    Location loc;
    if (text.startsWith(QLatin1String("postgresql://")) || text.startsWith(QLatin1String("postgres://"))) {
        if (!parseServer(text, &loc, error))
            return std::nullopt;
        return loc;
    }
    if (text.trimmed().isEmpty()) {
        fail(error, QStringLiteral("не задан файл архива"));
        return std::nullopt;
    }
    loc.path = QDir::cleanPath(QDir::current().absoluteFilePath(text));
    return loc;
}

QString defaultArchivePath()
{
    // The data folder follows the application's name; the window and the
    // command line show different names but must share one archive.
    const QString name = QCoreApplication::applicationName();
    const QString organization = QCoreApplication::organizationName();
    QCoreApplication::setApplicationName(QStringLiteral("tns-monitor"));
    QCoreApplication::setOrganizationName(QString());
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setOrganizationName(organization);
    return QDir(folder).filePath(QStringLiteral("archive.sqlite"));
}

std::optional<Location> chooseLocation(const QString& fromCommandLine, QString* error)
{
    if (!fromCommandLine.isEmpty())
        return parseLocation(fromCommandLine, error);
    const QString fromEnvironment = qEnvironmentVariable("TNS_ARCHIVE");
    if (!fromEnvironment.isEmpty())
        return parseLocation(fromEnvironment, error);
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("tns-monitor"),
                             QStringLiteral("tns-monitor"));
    const QString fromSettings = settings.value(QStringLiteral("archive/location")).toString().trimmed();
    if (!fromSettings.isEmpty()) {
        // A file named in the settings file is where that file says, not
        // where the program happens to be started from. (In the registry
        // there is no folder to go by.)
        const QFileInfo settingsFile(settings.fileName());
        QString text = fromSettings;
        if (!text.startsWith(QLatin1String("postgres")) && QDir::isRelativePath(text) && settingsFile.isAbsolute())
            text = settingsFile.absoluteDir().filePath(text);
        return parseLocation(text, error);
    }
    return parseLocation(defaultArchivePath(), error);
}

} // namespace tns::archive
