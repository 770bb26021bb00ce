#pragma once
// What one process leaves the next about a line. A line is marked when an
// exchange begins and the mark is removed when the exchange ends cleanly, so
// a process that dies in the middle of one (even by SIGKILL) leaves its mark;
// one that gives up on the meter rewrites the mark with when and how. The
// next process settles only a marked line: a clean line costs nothing.
// A mark is a small file per device in the user's cache folder.

#include <QString>

#include <chrono>
#include <optional>

namespace tns::link {

class LineMarks {
public:
    using WallClock = std::chrono::system_clock;

    // How the line was left.
    enum class Kind {
        Begun, // an exchange began and never ended: the process died in it
        ProbeUnanswered, // only the probe's late answer may still come
        MidExchange, // the meter may wait for a byte it is owed
        Doubtful, // an answer made no sense: the bytes may be shifted
    };
    struct Mark {
        WallClock::time_point at;
        Kind kind = Kind::MidExchange;
    };

    explicit LineMarks(QString folder) : folder_(std::move(folder)) {}
    // <generic cache>/tns-monitor/lines: shared by the window and tns-cli.
    static QString defaultFolder();

    void write(const QString& device, const Mark& mark) const;
    // Kept for the callers that know only that the meter was left mid-exchange.
    void leftMidExchange(const QString& device, WallClock::time_point at) const
    {
        write(device, {at, Kind::MidExchange});
    }
    std::optional<Mark> read(const QString& device) const;
    std::optional<WallClock::time_point> leftAt(const QString& device) const;
    void clear(const QString& device) const;

private:
    QString fileFor(const QString& device) const;
    QString folder_;
};

} // namespace tns::link
