// Live monitoring handlers of the main window: measurement cycle, start and
// stop, the daily window and clearing. Every exchange is asked of the meter
// client; its answer comes back here as a signal, and the steps after it run
// then, in their fixed order. The live page shows what is measured.

#include "app/form_main.h"

#include "link/meter_client.h"
#include "core/status_texts.h"
#include "ui/logger/logger_page.h"
#include "core/daily_window.h"
#include "ui/live/live_page.h"
#include "core/number_text.h"
#include "ui/options/form_options.h"

#include <QPushButton>
#include <QTimer>

namespace {

namespace texts = tns::status_texts;

} // namespace

// ---- Options pushed in ---------------------------------------------------------

void TFMain::setMeasureInterval(int msec)
{
    // QTimer restarts an active timer's count when its interval changes.
    TimerInterval->setInterval(msec);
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
    LivePage->showLevels(options());
}

tns::OptionValues TFMain::options() const
{
    return FOptions ? FOptions->values() : tns::OptionValues{};
}

// ---- Measurement cycle -----------------------------------------------------------

void TFMain::TimerIntervalTimer()
{
    MeasureCycle();
}

void TFMain::MeasureCycle()
{
    if (!linkReady()) {
        // No meter has been taken over: nothing can answer.
        measureAnswered(std::nullopt, QDateTime::currentDateTime());
        return;
    }
    // A tick that comes while an exchange is still running is dropped.
    if (const quint64 ticket = meter_->readCurrent(tns::link::MeterClient::IfBusy::Skip))
        measureTicket_ = ticket;
}

void TFMain::readingsAnswered(const tns::link::ReadingsReply& reply)
{
    // Only the answer the running cycle waits for: one that comes after the
    // run ended shows nothing.
    if (reply.ticket != measureTicket_)
        return;
    measureTicket_ = 0;
    measureAnswered(reply.ok() ? std::optional<tns::ReadingsBytes>(reply.bytes) : std::nullopt, reply.at);
}

void TFMain::stopMeasuring()
{
    TimerInterval->stop();
    measureTicket_ = 0;
}

void TFMain::measureAnswered(const std::optional<tns::ReadingsBytes>& reply, const QDateTime& at)
{
    if (!reply) {
        // A silent meter ends the run; nothing of this cycle is written.
        archiveRunEnded();
        setStatus(3, texts::noAnswer());
        TimerPeriod->stop();
        LivePage->showRunning(false);
        stopMeasuring();
        return;
    }
    setStatus(3, texts::readingData());
    // The archive keeps the words and this same moment, from which it makes
    // the texts the page shows again.
    const tns::Words words = tns::decodeReadings(*reply);
    archiveMeasured(words, at);
    LivePage->showMeasurement(words, at.time(), options());
}

// ---- Start and stop ----------------------------------------------------------------

void TFMain::probeForStartStop(std::function<void(bool answered)> then)
{
    if (!linkReady()) {
        then(false);
        return;
    }
    // Until the answer is in, a further click could not be served in order.
    LivePage->ButtonStartStop->setEnabled(false);
    presenceThen_ = std::move(then);
    presenceTicket_ = meter_->checkPresence();
}

void TFMain::presenceChecked(const tns::link::PresenceReply& reply)
{
    if (reply.ticket != presenceTicket_)
        return;
    presenceTicket_ = 0;
    LivePage->ButtonStartStop->setEnabled(true);
    // A failed exchange counts as no answer.
    const std::function<void(bool)> then = std::move(presenceThen_);
    presenceThen_ = nullptr;
    then(reply.ok());
}

void TFMain::ButtonStartStopClick()
{
    const bool daily = options().dailyWindow;
    switch (tns::chooseStartStopBranch(daily, TimerPeriod->isActive(), TimerInterval->isActive())) {
    case tns::StartStopBranch::StopDailyRun:
        archiveRunEnded();
        TimerPeriod->stop();
        LivePage->showRunning(false);
        stopMeasuring();
        probeForStartStop([](bool) {});
        break;
    case tns::StartStopBranch::StartDailyRun:
        probeForStartStop([this](bool answered) {
            if (answered) {
                setStatus(3, texts::waitingForStart());
                TimerPeriod->start();
                LivePage->showRunning(true);
            } else {
                setStatus(3, texts::noAnswerDaily());
            }
        });
        break;
    case tns::StartStopBranch::StopContinuousRun:
        archiveRunEnded();
        stopMeasuring();
        LivePage->showRunning(false);
        setStatus(3, texts::blank());
        probeForStartStop([](bool) {});
        break;
    case tns::StartStopBranch::StartContinuousRun:
        probeForStartStop([this](bool answered) {
            if (answered) {
                archiveRunStarted();
                setStatus(3, texts::connected());
                TimerInterval->start();
                LivePage->showRunning(true);
                setStatus(3, texts::readingChannels());
            } else {
                stopMeasuring();
                LivePage->showRunning(false);
                setStatus(3, texts::noAnswer());
            }
        });
        break;
    }
}

void TFMain::TimerPeriodTimer()
{
    if (!FOptions)
        return;
    const tns::OptionValues o = options();
    const tns::PeriodTick tick = tns::periodTick(tns::clockText(timeOfDay()), o.dailyStart, o.dailyEnd);
    if (tick.intervalOn && !TimerInterval->isActive()) {
        archiveRunStarted(); // the daily window opens
        TimerInterval->start();
    }
    if (tick.runOver) {
        archiveRunEnded();
        stopMeasuring();
        TimerPeriod->stop();
        LivePage->showRunning(false);
    }
}

// ---- Clearing ------------------------------------------------------------------------

void TFMain::ButtonClearClick()
{
    LivePage->clear();
}
