#pragma once
// What the logger page says about a download while it runs and once it has
// ended: records read out of the most the meter can hold, the time left at
// the pace measured so far, and how the download ended. Pure logic: the
// page feeds in counts and clock readings and shows the texts.

#include <QString>
#include <QtGlobal>

#include <deque>
#include <optional>

namespace tns {

// The pace of a running download, from the records read so far and when.
// The meter does not say how many records it holds, so the time left is
// the time to the most a download can read; a download ends sooner when
// the stored data end sooner.
class DownloadPace {
public:
    // Forgets the previous download.
    void begin();
    // records: all records read so far in this download, at msec (any
    // steady clock, the same one for every call).
    void recordsRead(int records, qint64 msec);
    // Seconds until `total` records are read at the pace of the last few
    // seconds; empty while there is no pace to go by: too little measured
    // yet, or nothing has come for a while (the meter pauses or has gone).
    std::optional<qint64> secondsLeft(int total, qint64 nowMsec) const;

private:
    struct Sample {
        qint64 msec;
        int records;
    };
    std::deque<Sample> samples_;
};

// How a download ended, as the page tells it.
enum class DownloadEnd { Finished, Stopped, Interrupted };

namespace download_texts {
// "Прочитано 120 из 3000"
QString readSoFar(int records, int most);
// "Осталось: до 4 мин 05 с"; a dash while there is no pace.
QString timeLeft(std::optional<qint64> seconds);
// "Загрузка завершена, записей: 120" and the like.
QString ended(DownloadEnd end, int records);
} // namespace download_texts

} // namespace tns
