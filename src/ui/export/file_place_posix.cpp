/*
 * Does the POSIX file steps. Folders are made by stat and mkdir on each prefix of the path, and
 * data is flushed by fsync through a read-only descriptor. A file is placed under a name only
 * while that name is free: by renameat2 with RENAME_NOREPLACE where the build has it, otherwise by
 * a hard link. Each reason is the text of errno.
 */
#include "ui/export/file_place.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tns::ui::standin {

namespace {

QString systemText(int error) { return qt_error_string(error); }

} // namespace

QString makeFolder(const QString& path, QString* failedAt)
{
    // The path is made absolute and encoded into the file system's bytes before it is walked.
    const QByteArray full = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    // Every folder on the way down, so that the one that fails is named.
    for (qsizetype i = 1; i <= full.size(); ++i) {
        // Only prefixes ending just before a slash, and the whole path, are checked: for "/a/b"
        // these are "/a", then "/a/b".
        if (i < full.size() && full[i] != '/')
            continue;
        const QByteArray part = full.left(i);
        struct stat st{};
        // stat comes first, then mkdir; an EEXIST from mkdir counts as made, since the folder may
        // appear in between.
        if (::stat(part.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                continue;
            // An existing entry that is not a folder is reported as ENOTDIR, so the reason names
            // the problem.
            errno = ENOTDIR;
        } else if (::mkdir(part.constData(), 0777) == 0 || errno == EEXIST) {
            continue;
        }
        if (failedAt)
            *failedAt = QFile::decodeName(part);
        return systemText(errno);
    }
    return {};
}

QString syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return systemText(errno);
    const int rc = ::fsync(fd);
    // errno is saved before close, which may change it.
    const int error = errno;
    ::close(fd);
    return rc == 0 ? QString() : systemText(error);
}

Placed placeAs(const QString& from, const QString& to, QString* reason)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
#ifdef RENAME_NOREPLACE
    // This rename refuses an existing name in the same step that it renames, so no other file can
    // slip in between.
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return Placed::Done;
    if (errno == EEXIST)
        return Placed::Taken;
    // Some file systems know no such rename; a hard link is just as exclusive.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        if (reason)
            *reason = systemText(errno);
        return Placed::Failed;
    }
#endif
    // link fails with EEXIST when the name exists, so this fallback is just as exclusive; the old
    // name is then unlinked, leaving the file under `to`.
    if (::link(src.constData(), dst.constData()) == 0) {
        ::unlink(src.constData());
        return Placed::Done;
    }
    if (errno == EEXIST)
        return Placed::Taken;
    if (reason)
        *reason = systemText(errno);
    return Placed::Failed;
}

} // namespace tns::ui::standin
