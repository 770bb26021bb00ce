#pragma once
// The detection of the meter: the search's status texts while the link looks
// over the ports, the take-over of the meter it found on TimerDetekt's tick,
// the type query and what its answer shows, and the search anew when a meter
// that was ready falls silent. The status panels are reached through the
// bar; the start button is the live page's.

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>

class QTimer;

namespace tns::run {
class LiveRun;
} // namespace tns::run

namespace tns::link {
class MeterClient;
struct TypeReply;
} // namespace tns::link

namespace tns::ui {
class LivePage;
class StatusBar;
} // namespace tns::ui

namespace tns::app {

class Detection : public QObject {
    Q_OBJECT
public:
    // meter may be null: no meter is ever found. The detection's timer runs
    // from here on.
    Detection(link::MeterClient* meter, ui::LivePage& page, const run::LiveRun& run, ui::StatusBar& bar,
              QObject* parent = nullptr);

    QTimer* timer() const { return TimerDetekt; }
    // TimerDetekt's handler: take a meter the search found over and ask its type.
    void TimerDetektTimer();

    // The detection has taken the link over and heard the meter's type.
    bool linkReady() const;
    // The type of the meter last detected, and its configuration (of a meter with probes).
    std::int8_t configCode() const { return ConfigCode; }
    std::int8_t configSubCode() const { return ConfigSubCode; }

private:
    // Panel 3 has been written: a click that found no meter while the search
    // goes on keeps its answer until the next tick of TimerDetekt.
    void messageShown(const QString& text);

    // A search text: shown unless a failure or a held text stands.
    void searchStatus(const QString& text);
    void portProblem(const QString& text);
    void typeReplied(const link::TypeReply& reply);
    void typeAnswered(bool answered, int configCode, int configSubCode);
    void meterLost();

    QPointer<link::MeterClient> meter_;
    ui::LivePage& page_;
    const run::LiveRun& run_;
    ui::StatusBar& bar_;
    QTimer* TimerDetekt = nullptr;
    quint64 typeTicket_ = 0; // the type answer awaited (0: none)
    // A port the search cannot use is named in panel 3 and stays readable
    // for a while before the search's own texts come back.
    QDeadlineTimer searchTextsHeld_;
    // A click that found no meter: its answer stands until the next tick.
    bool clickAnswerShown_ = false;
    // A meter that was ready has fallen silent: the search looks for it
    // again without a word, so the failure text stays until it answers.
    bool meterLost_ = false;
    // This detection follows a silence of a meter that never left its port:
    // the status bar already says what it would say.
    bool quietDetection_ = false;
    bool detectedOnce_ = false; // a later detection finds a meter that was lost
    // A meter that was detected went silent: the next find is taken over at
    // once, not at the timer's next tick.
    bool promptDetection_ = false;
    std::int8_t ConfigCode = 0;
    std::int8_t ConfigSubCode = 0;
};

} // namespace tns::app
