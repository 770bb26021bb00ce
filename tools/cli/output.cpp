/*
 * Output sinks that keep the first write failure and refuse every later write. DescriptorOutput
 * writes to a file descriptor, retrying interrupted and partial writes. ReplacingFileOutput writes
 * through a QSaveFile, checks the target before opening it, and replaces the target only when
 * finish commits.
 */
#include "output.h"

#include "core/output_target.h"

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
    // Only the first failure is kept; later failures do not overwrite its text.
    if (!failed())
        error_ = QStringLiteral("не удалось записать %1: %2").arg(what, why);
}

void Output::failReaderGone(const QString& what, const QString& why)
{
    // readerGone is set only when nothing has failed before, so an earlier ordinary failure stays
    // the one reported.
    if (!failed())
        readerGone_ = true;
    fail(what, why);
}

bool DescriptorOutput::writeBytes(const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // A partial write advances p and loops; for example, 100 bytes accepted as 60 and then 40
        // need two calls.
        const ssize_t n = ::write(fd_, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EPIPE) {
            failReaderGone(name_, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        if (n <= 0) {
            fail(name_, n < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("ничего не записано"));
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
    const QString why = outputTargetProblem(path_);
    if (!why.isEmpty()) {
        fail(path_, why.mid(path_.size() + 2)); // the reason without the path it starts with
        return false;
    }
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
    fail(path_, file_ ? file_->errorString() : QStringLiteral("файл не открыт"));
    return false;
}

bool ReplacingFileOutput::finish(bool keep)
{
    // Without an open file there is nothing to commit; the result only tells whether a failure was
    // recorded.
    if (!file_ || !file_->isOpen())
        return !failed();
    // When the output is not kept, or a write failed, the temporary file is dropped and the target
    // stays as it was.
    if (!keep || failed()) {
        file_->cancelWriting();
        file_->commit(); // with the writing cancelled: removes the temporary file
        return !failed();
    }
    if (!file_->commit())
        fail(path_, file_->errorString());
    return !failed();
}

} // namespace tns::cli
