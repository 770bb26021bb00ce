/*
 * Pure decisions for the daily window: the tick flags and the branch that a Start/Stop press
 * takes.
 */
#include "core/daily_window.h"

namespace tns {

QString clockText(QTime t)
{
    return t.toString(QStringLiteral("HH:mm"));
}

PeriodTick periodTick(const QString& now, const QString& startText, const QString& endText)
{
    PeriodTick tick;
    // The two flags are set independently, so equal start and end texts set both at once.
    tick.intervalOn = startText == now;
    tick.runOver = endText == now;
    return tick;
}

StartStopBranch chooseStartStopBranch(bool dailySwitchOn, bool periodRunning, bool intervalRunning)
{
    if (dailySwitchOn)
        return periodRunning ? StartStopBranch::StopDailyRun : StartStopBranch::StartDailyRun;
    return intervalRunning ? StartStopBranch::StopContinuousRun : StartStopBranch::StartContinuousRun;
}

} // namespace tns
