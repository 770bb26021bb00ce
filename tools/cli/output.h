#pragma once
// Where tns-cli's results go, with every write checked. A full disk, a
// closed pipe or /dev/full must not pass for success: the first failure is
// kept, later writes are dropped, and the command ends with ExitOutput.

#include <QSaveFile>
#include <QString>

#include <memory>

namespace tns::cli {

class Output {
public:
    virtual ~Output() = default;
    // UTF-8; false once anything written here has failed.
    bool write(const QString& text);
    bool failed() const { return !error_.isEmpty(); }
    // "не удалось записать стандартный вывод: No space left on device"
    QString error() const { return error_; }
    // The reader went away (a closed pipe): not an error to report, the end
    // of the command as for any tool in a pipeline.
    bool readerGone() const { return readerGone_; }

protected:
    virtual bool writeBytes(const QByteArray& bytes) = 0; // calls fail() when it fails
    void fail(const QString& what, const QString& why);
    void failReaderGone(const QString& what, const QString& why);

private:
    QString error_;
    bool readerGone_ = false;
};

// A file descriptor of the process (standard output, standard error),
// written without a buffer so that each row is out, or failed, at once.
class DescriptorOutput final : public Output {
public:
    DescriptorOutput(int fd, QString name) : fd_(fd), name_(std::move(name)) {}

protected:
    bool writeBytes(const QByteArray& bytes) override;

private:
    int fd_;
    QString name_;
};

// A named file that is replaced only at the end: the rows go to a temporary
// file beside it, which finish(true) renames into its place; finish(false),
// or no finish at all, leaves the file as it was. Only a regular file, or
// nothing, is replaced (outputTargetProblem).
class ReplacingFileOutput final : public Output {
public:
    explicit ReplacingFileOutput(const QString& path);
    // False (with error()) when the temporary file cannot be made.
    bool open();
    // Keeps what was written (true) or drops it; false when keeping failed.
    bool finish(bool keep);

protected:
    bool writeBytes(const QByteArray& bytes) override;

private:
    QString path_;
    std::unique_ptr<QSaveFile> file_;
};

} // namespace tns::cli
