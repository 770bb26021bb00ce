#pragma once
// What one process leaves the next about a line: the moment it left the
// meter in the middle of an exchange. That meter still waits for a byte it
// is owed and would take the next process's first byte for it; the next
// process lets it give the exchange up before it speaks. A mark is a small
// file per device in the user's cache folder; it is written only when an
// exchange is left that way, and removed once the line has been settled.

#include <QString>

#include <chrono>
#include <optional>

namespace tns::link {

class LineMarks {
public:
    using WallClock = std::chrono::system_clock;

    explicit LineMarks(QString folder) : folder_(std::move(folder)) {}
    // <generic cache>/tns-monitor/lines: shared by the window and tns-cli.
    static QString defaultFolder();

    void leftMidExchange(const QString& device, WallClock::time_point at) const;
    std::optional<WallClock::time_point> leftAt(const QString& device) const;
    void clear(const QString& device) const;

private:
    QString fileFor(const QString& device) const;
    QString folder_;
};

} // namespace tns::link
