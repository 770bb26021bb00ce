#pragma once
// The daily measuring window and the choice of what a press of Start/Stop
// does. The clock is compared as text, exactly as the time fields show it,
// so an empty field ("  :  ") or an hour typed without its leading zero
// never matches.

#include <QString>
#include <QTime>

namespace tns {

// The time of day as five characters, "HH:mm" (08:30, 17:05).
QString clockText(QTime t);

struct PeriodTick {
    bool intervalOn = false; // the start time is now: measuring starts (or goes on)
    bool runOver = false;    // the end time is now: both timers off, caption "Старт"
};
// Both tests run on every tick, the start test first; when start and end are
// the same minute the run is over before any cycle.
PeriodTick periodTick(const QString& now, const QString& startText, const QString& endText);

enum class StartStopBranch {
    StopDailyRun,       // switch on, period timer running
    StartDailyRun,      // switch on, period timer idle
    StopContinuousRun,  // switch off, interval timer running
    StartContinuousRun, // switch off, interval timer idle
};
// The switch is read at each press, so a run of one kind can be followed by
// a press that acts as the other kind.
StartStopBranch chooseStartStopBranch(bool dailySwitchOn, bool periodRunning, bool intervalRunning);

} // namespace tns
