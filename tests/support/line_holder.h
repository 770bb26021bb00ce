#pragma once
// Holds a serial device the way another serial program would: opened and
// locked with flock, until the holder goes. POSIX only.

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tns::test {

class LineHolder {
public:
    explicit LineHolder(const QString& path)
    {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~LineHolder()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    LineHolder(const LineHolder&) = delete;
    LineHolder& operator=(const LineHolder&) = delete;
    // False when the device could not be opened or another program holds it.
    bool holds() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace tns::test
