#pragma once
// The measuring runs of the live page: the measurement cycle on the interval
// timer, start and stop with the presence probe before them, and the daily
// window on the period timer. Every exchange is asked of the meter client;
// its answer comes back as a signal, and the steps after it run then, in
// their fixed order. Each measurement goes into the live store, and into
// the run's archive session from the link the moment it has been read; what
// the views show is told by signals.

#include "archive/session_recorder.h"
#include "core/measurement.h"
#include "core/reply_layout.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTime>
#include <functional>
#include <optional>

class QTimer;

namespace tns {
class LiveStore;
struct OptionValues;
namespace link {
class MeterClient;
struct PresenceReply;
struct ReadingsReply;
} // namespace link

namespace run {

class LiveRun : public QObject {
    Q_OBJECT
public:
    // meter may be null: nothing ever answers. Each measurement is appended
    // to store.
    LiveRun(link::MeterClient* meter, LiveStore& store, QObject* parent = nullptr);
    // A session still open is ended (as stopped).
    ~LiveRun() override;

    // The options as they stand now; none without an options window (then
    // nothing is watched and there is no daily window).
    void setOptions(std::function<std::optional<OptionValues>()> options);
    // Each run becomes a session of the archive (the writer may be null and
    // must outlive the run).
    void setArchive(archive::Writer* writer);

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
    // Ends the archive session (the program ends, after the link has handed
    // over what it read): Stopped when the user closed it, Signal when the
    // system asked it to end.
    void endSession(archive::EndReason reason);

    // The interval timer runs: a run measures.
    bool measuring() const;
    // The period timer runs: a daily run waits for or runs in its window.
    bool inDailyRun() const;
    bool on() const { return measuring() || inDailyRun(); }
    // A click's presence probe has not been answered yet.
    bool probing() const { return presenceTicket_ != 0; }

    // The time of day the daily window compares; tests put their own clock here.
    std::function<QTime()> timeOfDay = [] { return QTime::currentTime(); };

signals:
    // A text for status panel 3.
    void status(const QString& text);
    // A cycle measured these values (already in the store), to be shown
    // against the options as they stand.
    void measured(const tns::ReadValues& read, const tns::OptionValues& options);
    // A run is on ("Стоп") or over ("Старт").
    void runningChanged(bool running);
    // A click's probe is under way: the button waits for its answer.
    void probingChanged(bool probing);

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
    void sessionBegins();
    void sessionEnds(archive::EndReason reason);

    QPointer<link::MeterClient> meter_;
    LiveStore& store_;
    std::function<std::optional<OptionValues>()> options_;
    QTimer* TimerInterval = nullptr;
    QTimer* TimerPeriod = nullptr;
    // Tickets of the answers awaited (0: none). An answer with another
    // ticket belongs to a run or a click that is over.
    quint64 measureTicket_ = 0;
    quint64 presenceTicket_ = 0;
    std::function<void(bool answered)> presenceThen_;
    archive::SessionRecorder session_; // from the start of a run to its end
};

} // namespace run
} // namespace tns
