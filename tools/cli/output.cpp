#include "output.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace tns::cli {

bool Output::write(const QString& text)
{
    return !failed() && writeBytes(text.toUtf8());
}

void Output::fail(const QString& what, const QString& why)
{
    if (!failed())
        error_ = QStringLiteral("cannot write %1: %2").arg(what, why);
}

bool DescriptorOutput::writeBytes(const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(name_, QString::fromLocal8Bit(n < 0 ? std::strerror(errno) : "nothing written"));
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

ReplacingFileOutput::ReplacingFileOutput(const QString& path) : path_(path) {}

bool ReplacingFileOutput::open()
{
    const QFileInfo target(path_);
    if (target.exists() && !target.isFile() && !target.isDir())
        file_ = std::make_unique<QFile>(path_);
    else
        file_ = std::make_unique<QSaveFile>(path_);
    if (file_->open(QIODevice::WriteOnly))
        return true;
    fail(path_, file_->errorString());
    return false;
}

bool ReplacingFileOutput::writeBytes(const QByteArray& bytes)
{
    // flush() hands each row to the system at once, so a full disk shows
    // at the row it hits, not at the end.
    if (file_ && file_->write(bytes) == bytes.size() && file_->flush())
        return true;
    fail(path_, file_ ? file_->errorString() : QStringLiteral("not open"));
    return false;
}

bool ReplacingFileOutput::finish(bool keep)
{
    if (!file_ || !file_->isOpen())
        return !failed();
    auto* save = qobject_cast<QSaveFile*>(file_.get());
    if (!save) {
        file_->close();
        return !failed();
    }
    if (!keep || failed()) {
        save->cancelWriting();
        save->commit(); // with the writing cancelled: removes the temporary file
        return !failed();
    }
    if (!save->commit())
        fail(path_, save->errorString());
    return !failed();
}

} // namespace tns::cli
