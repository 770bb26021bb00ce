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

void TFMain::setMeasureInterval(int msec)
{
    liveRun_->setInterval(msec);
}

void TFMain::wireOptions()
{
    if (!FOptions)
        return;
    connect(FOptions, &TFOptions::windowPointsChanged, LivePage, &tns::LivePage::setWindowPoints,
            Qt::UniqueConnection);
    connect(FOptions, &TFOptions::intervalChanged, this, &TFMain::setMeasureInterval, Qt::UniqueConnection);
    connect(FOptions, &TFOptions::levelsChanged, this, &TFMain::levelsChanged, Qt::UniqueConnection);
    if (LoggerPage) {
        connect(FOptions, &TFOptions::loggerYMaxChanged, LoggerPage, &tns::LoggerPage::setValueAxisMax,
                Qt::UniqueConnection);
        connect(FOptions, &TFOptions::loggerYMinChanged, LoggerPage, &tns::LoggerPage::setValueAxisMin,
                Qt::UniqueConnection);
    }
}

void TFMain::levelsChanged()
{
    LivePage->showLevels(options().value_or(tns::OptionValues{}));
}

std::optional<tns::OptionValues> TFMain::options() const
{
    if (!FOptions)
        return std::nullopt;
    return FOptions->values();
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
