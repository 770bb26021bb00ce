#pragma once
// The measuring runs of the live page: the measurement cycle on the interval
// timer, start and stop with the presence probe before them, and the daily
// window on the period timer. Every exchange is asked of the meter client;
// its answer comes back as a signal, and the steps after it run then, in
// their fixed order. The page shows what is measured; the status panel and
// the archive's live session are reached through the hooks.

#include "core/measurement.h"
#include "core/reply_layout.h"
#include "link/meter_client.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTime>
#include <functional>
#include <optional>

class QTimer;

namespace tns {
class LivePage;
class LiveStore;
struct OptionValues;
namespace link {
class MeterClient;
struct PresenceReply;
struct ReadingsReply;
} // namespace link

class LiveRun : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Writes status panel 3.
        std::function<void(const QString&)> status;
        // The options as they stand now; none without an options window
        // (then nothing is watched and there is no daily window).
        std::function<std::optional<OptionValues>()> options;
        // The archive's live session: a run begins, where a cycle's readings
        // go the moment they have been read (on the link thread), the run ends.
        std::function<void()> runStarted;
        std::function<link::ReadingsSink()> readingsSink;
        std::function<void()> runEnded;
    };

    // meter may be null: nothing ever answers. Each measurement is appended
    // to store, which the page shows.
    LiveRun(link::MeterClient* meter, LiveStore& store, LivePage& page, Hooks hooks, QObject* parent = nullptr);

    QTimer* intervalTimer() const { return TimerInterval; }
    QTimer* periodTimer() const { return TimerPeriod; }

    // One tick of the interval timer: ask the meter for its readings.
    void measureCycle();
    // "Старт"/"Стоп" clicked.
    void startStop();
    // One tick of the period timer: the daily window opens or closes.
    void checkDailyWindow();
    // A running interval timer starts its count anew.
    void setInterval(int msec);

    // The interval timer runs: a run measures.
    bool measuring() const;
    // The period timer runs: a daily run waits for or runs in its window.
    bool inDailyRun() const;
    bool on() const { return measuring() || inDailyRun(); }
    // A click's presence probe has not been answered yet.
    bool probing() const { return presenceTicket_ != 0; }

    // The time of day the daily window compares; tests put their own clock here.
    std::function<QTime()> timeOfDay = [] { return QTime::currentTime(); };

private:
    bool linkReady() const;
    OptionValues options() const;
    void readingsAnswered(const link::ReadingsReply& reply);
    // The words read, or none when the meter did not answer.
    void measureAnswered(const std::optional<Words>& words, const QDateTime& at);
    // Stops the interval timer; an answer still under way is dropped.
    void stopMeasuring();
    void probe(std::function<void(bool answered)> then);
    void presenceChecked(const link::PresenceReply& reply);

    QPointer<link::MeterClient> meter_;
    LiveStore& store_;
    LivePage& page_;
    Hooks hooks_;
    QTimer* TimerInterval = nullptr;
    QTimer* TimerPeriod = nullptr;
    // Tickets of the answers awaited (0: none). An answer with another
    // ticket belongs to a run or a click that is over.
    quint64 measureTicket_ = 0;
    quint64 presenceTicket_ = 0;
    std::function<void(bool answered)> presenceThen_;
};

} // namespace tns
