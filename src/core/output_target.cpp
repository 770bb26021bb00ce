/*
 * Decides whether a path the user named may be written as a file. On Unix it checks the entry
 * itself with lstat and, for a link, the link's target with stat; elsewhere QFileInfo answers. Any
 * kind other than a regular file becomes a sentence naming the path and what it is.
 */
#include "core/output_target.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace tns {

namespace {

enum class Kind { None, Regular, Directory, Device, Fifo, Other };

#ifdef Q_OS_UNIX
Kind kindOf(const struct stat& s)
{
    if (S_ISREG(s.st_mode))
        return Kind::Regular;
    if (S_ISDIR(s.st_mode))
        return Kind::Directory;
    if (S_ISCHR(s.st_mode) || S_ISBLK(s.st_mode))
        return Kind::Device;
    if (S_ISFIFO(s.st_mode))
        return Kind::Fifo;
    return Kind::Other;
}
#endif

// "это папка, а не файл", "это ссылка на устройство, а не на файл"
QString whatItIs(Kind k, bool link)
{
    QString what;
    switch (k) {
    // A link takes the accusative form: "это ссылка на папку, а не на файл" beside "это папка, а
    // не файл".
    case Kind::Directory: what = QStringLiteral("папк%1").arg(link ? QStringLiteral("у") : QStringLiteral("а")); break;
    case Kind::Device: what = QStringLiteral("устройство"); break;
    case Kind::Fifo: what = QStringLiteral("именованный канал (FIFO)"); break;
    case Kind::Other:
    case Kind::None:
    case Kind::Regular:
        // Kinds without a name of their own get a generic sentence.
        return link ? QStringLiteral("это ссылка не на обычный файл") : QStringLiteral("это не обычный файл");
    }
    return link ? QStringLiteral("это ссылка на %1, а не на файл").arg(what)
                : QStringLiteral("это %1, а не файл").arg(what);
}

} // namespace

QString outputTargetProblem(const QString& path)
{
    const QString nowhere = QStringLiteral("%1: это ссылка, которая никуда не ведёт; туда ничего не записано");
    Kind kind = Kind::None;
    bool link = false;
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    struct stat own {};
    // lstat does not follow links; when it fails, an empty string is returned and the later open
    // reports the real error.
    if (::lstat(name.constData(), &own) != 0)
        return {}; // nothing there, or a folder on the way is missing: opening it tells
    link = S_ISLNK(own.st_mode);
    struct stat target {};
    // For a link the target's kind counts; a link whose stat fails leads nowhere.
    if (!link)
        kind = kindOf(own);
    else if (::stat(name.constData(), &target) == 0)
        kind = kindOf(target);
    else
        return nowhere.arg(path);
#else
    const QFileInfo info(path);
    link = info.isSymLink();
    // exists() follows the link, so a dangling link reads as missing and is caught here.
    if (!info.exists())
        return link ? nowhere.arg(path) : QString();
    kind = info.isFile() ? Kind::Regular : info.isDir() ? Kind::Directory : Kind::Other;
#endif
    if (kind == Kind::Regular || kind == Kind::None)
        return {};
    return path + QStringLiteral(": ") + whatItIs(kind, link) + QStringLiteral("; туда ничего не записано");
}

} // namespace tns
