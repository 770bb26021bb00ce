/*
 * Builds the fixed inputs of the archive tests and the means to wait on them. liveSample,
 * recordSample and sessionInfo derive every field from an index or a kind, so a test can call them
 * again to rebuild the rows it expects. waitUntil polls a condition while running the event loop,
 * so queued signals and timers keep working while a test waits. run reduces a command to its exit
 * code, and SmallDisk uses it to mount, remount and unmount a tmpfs over its own temporary folder.
 */
#pragma once
// Helpers of the archive tests: sample data, a wait that polls, and a small
// file system of our own (tmpfs) to fill up or make read-only.

#include "archive/archive_types.h"
#include "archive/database.h"
#include "archive/writer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <unistd.h>

namespace tns::testing {

// Checks ready before the clock, so a condition met on the last poll still counts; between polls
// it runs pending events and sleeps 5 ms.
inline bool waitUntil(const std::function<bool()>& ready, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!ready()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return true;
}

inline archive::LiveSample liveSample(int i, archive::Moment start = {1'765'000'000'000, 3 * 3600})
{
    archive::LiveSample s;
    // Samples are 3 s apart: i = 4 lands at start + 12000 ms, with the same offset.
    s.at = {start.utcMs + 3000LL * i, start.offsetS};
    // For i = 2 the words are 414, 206 and 260; the modulo terms keep each word within a bounded
    // range.
    s.words = {static_cast<std::uint16_t>(400 + (i * 7) % 300), static_cast<std::uint16_t>(200 + (i * 3) % 150),
               static_cast<std::uint16_t>(250 + (i * 5) % 170)};
    return s;
}

// A logger record: hour steps every six records, bytes 0-1/8/14-15 odd on purpose.
inline archive::RecordSample recordSample(int i)
{
    archive::RecordSample r;
    r.address = static_cast<std::uint16_t>(10 + 10 * i);
    const int words[3] = {500 + i, 250 + i % 40, 300 - i % 90};
    r.bytes[0] = 0xAB;
    r.bytes[1] = static_cast<std::uint8_t>(i);
    for (int k = 0; k < 3; ++k) {
        // Each word goes high byte first: for i = 1 the first word 501 is 0x01F5, so bytes 2 and 3
        // are 0x01 and 0xF5.
        r.bytes[static_cast<std::size_t>(2 + 2 * k)] = static_cast<std::uint8_t>(words[k] >> 8);
        r.bytes[static_cast<std::size_t>(3 + 2 * k)] = static_cast<std::uint8_t>(words[k] & 0xFF);
    }
    r.bytes[8] = 0x5A;
    // Byte 9 runs 0, 10, ..., 50 and wraps every six records, which is when byte 10 steps; byte 13
    // steps every 144 records.
    r.bytes[9] = static_cast<std::uint8_t>((i * 10) % 60);
    r.bytes[10] = static_cast<std::uint8_t>((i / 6) % 24);
    r.bytes[11] = 10;
    r.bytes[12] = 4;
    r.bytes[13] = static_cast<std::uint8_t>(7 + i / 144);
    r.bytes[14] = 0xFF;
    r.bytes[15] = 0x01;
    return r;
}

inline archive::SessionInfo sessionInfo(archive::SessionKind kind, archive::Moment start = {1'765'000'000'000, 3 * 3600})
{
    archive::SessionInfo info;
    info.kind = kind;
    info.start = start;
    info.port = QStringLiteral("COM3");
    info.meterType = kind == archive::SessionKind::Live ? 24 : 65;
    info.meterConfig = kind == archive::SessionKind::Live ? -1 : 1;
    info.computer = QStringLiteral("lab-pc-2");
    return info;
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline int run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000))
        return -1;
    // -1 when the command does not finish within 20 s or ends by a crash, else its own exit code.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A tmpfs of its own, so that a test can fill a disk or make a folder
// read-only for real, even as root (who may write into any folder).
class SmallDisk {
public:
    explicit SmallDisk(const QString& options)
    {
        if (!dir_.isValid()) {
            why_ = "no temporary folder";
            return;
        }
        if (geteuid() != 0) {
            why_ = "mounting a small file system needs root";
            return;
        }
        // The checks run in order, and each failure leaves a reason in why_ that a test can print
        // when it has to skip.
        mounted_ = run("mount", {"-t", "tmpfs", "-o", options, "tns-archive-test", dir_.path()}) == 0;
        if (!mounted_)
            why_ = "mount -t tmpfs refused (no CAP_SYS_ADMIN here)";
    }
    ~SmallDisk()
    {
        if (mounted_)
            run("umount", {"-l", dir_.path()});
    }
    bool ok() const { return mounted_; }
    const char* why() const { return why_; }
    QString path() const { return dir_.path(); }
    // Changes the options of the live mount without unmounting, so files written so far stay in
    // place.
    bool remount(const QString& options) { return run("mount", {"-o", "remount," + options, dir_.path()}) == 0; }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    const char* why_ = "";
};

} // namespace tns::testing
