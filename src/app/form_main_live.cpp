// Live monitoring handlers of the main window: the options pushed into the
// live page and the live run, and the handlers of the measurement cycle,
// start and stop, the daily window and clearing. The runs themselves are the
// live run's (live_run.cpp).

#include "app/form_main.h"

#include "core/option_values.h"
#include "run/live_run.h"
#include "ui/live/live_page.h"
#include "ui/logger/logger_page.h"
#include "ui/options/form_options.h"

// ---- Options pushed in ---------------------------------------------------------

void TFMain::wireOptions()
{
    TFOptions* FOptions = windows_.options();
    if (!FOptions)
        return;
    connect(FOptions, &TFOptions::windowPointsChanged, LivePage, &tns::ui::LivePage::setWindowPoints,
            Qt::UniqueConnection);
    // A running interval timer starts its count anew.
    connect(FOptions, &TFOptions::intervalChanged, liveRun_, &tns::run::LiveRun::setInterval, Qt::UniqueConnection);
    connect(FOptions, &TFOptions::levelsChanged, this, &TFMain::levelsChanged, Qt::UniqueConnection);
    if (LoggerPage) {
        connect(FOptions, &TFOptions::loggerYMaxChanged, LoggerPage, &tns::ui::LoggerPage::setValueAxisMax,
                Qt::UniqueConnection);
        connect(FOptions, &TFOptions::loggerYMinChanged, LoggerPage, &tns::ui::LoggerPage::setValueAxisMin,
                Qt::UniqueConnection);
    }
}

void TFMain::levelsChanged()
{
    LivePage->showLevels(options().value_or(tns::OptionValues{}));
}

std::optional<tns::OptionValues> TFMain::options() const
{
    if (!windows_.options())
        return std::nullopt;
    return windows_.options()->values();
}

// ---- The run's handlers ------------------------------------------------------------

void TFMain::TimerIntervalTimer()
{
    MeasureCycle();
}
void TFMain::MeasureCycle()
{
    liveRun_->measureCycle();
}
void TFMain::ButtonStartStopClick()
{
    liveRun_->startStop();
}
void TFMain::TimerPeriodTimer()
{
    liveRun_->checkDailyWindow();
}

// ---- Clearing ------------------------------------------------------------------------

void TFMain::ButtonClearClick()
{
    LivePage->clear();
}
