// Live monitoring handlers of the main window: measurement cycle, start and
// stop, the daily window and clearing. Every exchange is asked of the meter
// client; its answer comes back here as a signal, and the steps after it run
// then, in their fixed order.

#include "shell/form_main.h"

#include "link/meter_client.h"
#include "link/status_texts.h"
#include "logger/logger_page.h"
#include "monitor/critical_level.h"
#include "monitor/daily_window.h"
#include "monitor/derived.h"
#include "monitor/live_charts.h"
#include "monitor/live_table_model.h"
#include "monitor/long_table_view.h"
#include "monitor/number_text.h"
#include "monitor/quantities.h"
#include "monitor/tone.h"
#include "settings/form_options.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

namespace {

namespace texts = tns::status_texts;

const QString kStart = QStringLiteral("Старт");
const QString kStop = QStringLiteral("Стоп");
const QString kZero = QStringLiteral("0.0");

// Scrolls a table to its end each time it is shown.
class FollowEndOnShow : public QObject {
public:
    explicit FollowEndOnShow(QTableView* view) : QObject(view), view_(view) { view->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // After the show has been laid out, when the scroll range is known.
        if (watched == view_ && event->type() == QEvent::Show)
            QMetaObject::invokeMethod(view_, &QTableView::scrollToBottom, Qt::QueuedConnection);
        return false;
    }

private:
    QTableView* view_;
};

void followEndWhenShown(QTableView* view)
{
    static const char* const kFollows = "tnsFollowsEndOnShow";
    if (view->property(kFollows).toBool())
        return;
    view->setProperty(kFollows, true);
    new FollowEndOnShow(view);
}

} // namespace

// ---- Options pushed in ---------------------------------------------------------

void TFMain::setWindowPoints(int points)
{
    WindowPoints = points;
}

void TFMain::setMeasureInterval(int msec)
{
    // QTimer restarts an active timer's count when its interval changes.
    TimerInterval->setInterval(msec);
}

void TFMain::wireOptions()
{
    if (!FOptions)
        return;
    connect(FOptions, &TFOptions::windowPointsChanged, this, &TFMain::setWindowPoints, Qt::UniqueConnection);
    connect(FOptions, &TFOptions::intervalChanged, this, &TFMain::setMeasureInterval, Qt::UniqueConnection);
    if (LoggerPage) {
        connect(FOptions, &TFOptions::loggerYMaxChanged, LoggerPage, &tns::LoggerPage::setValueAxisMax,
                Qt::UniqueConnection);
        connect(FOptions, &TFOptions::loggerYMinChanged, LoggerPage, &tns::LoggerPage::setValueAxisMin,
                Qt::UniqueConnection);
    }
}

tns::Tone& TFMain::tone()
{
    if (!tone_)
        tone_ = new tns::Tone(this);
    return *tone_;
}

tns::LiveCharts& TFMain::liveCharts()
{
    if (!liveCharts_) {
        using tns::LiveChart;
        // In the order the ranges are set: Chart1 .. Chart6.
        liveCharts_ = std::make_shared<tns::LiveCharts>(
            liveStore_, std::vector<LiveChart>{
                            {Chart1, {{LineSeries1, tns::ColRadiant}}},
                            {Chart2, {{Series12, tns::ColWetBulb}, {Series14, tns::ColDewPoint}}},
                            {Chart3, {{LineSeries2, tns::ColFlux}}},
                            {Chart4, {{LineSeries3, tns::ColThc}, {Series11, tns::ColWbgt}}},
                            {Chart5, {{LineSeries4, tns::ColRh}}},
                            {Chart6, {{Series13, tns::ColAir}, {LineSeries5, tns::ColGlobe}}},
                        });
    }
    return *liveCharts_;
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

void TFMain::alarmIfOut(float value, QCheckBox* enabled, QLineEdit* lower, QLineEdit* upper)
{
    // The options are read now, as they stand; a change applies from this cycle on.
    if (!FOptions)
        return;
    const tns::LevelWatch watch{enabled->isChecked(), lower->text(), upper->text()};
    if (tns::outOfRange(value, watch) && FOptions->CheckBoxBeep->isChecked())
        tone().queue();
}

void TFMain::measureAnswered(const std::optional<tns::ReadingsBytes>& reply, const QDateTime& at)
{
    if (!reply) {
        // A silent meter ends the run; nothing of this cycle is written.
        archiveRunEnded();
        setStatus(3, texts::noAnswer());
        TimerPeriod->stop();
        ButtonStartStop->setText(kStart);
        stopMeasuring();
        return;
    }
    setStatus(3, texts::readingData());

    const tns::Words words = tns::decodeReadings(*reply);
    // The levels are compared with the readings as decoded, not as shown.
    const float rh = tns::decodeTenths(words.rh);
    const float air = tns::decodeTenths(words.air);
    const float globe = tns::decodeTenths(words.globe);

    // One row holds the whole measurement; the read-outs show its texts. The
    // archive keeps the words and this same moment, from which it makes the
    // same texts again.
    archiveMeasured(words, at);
    const tns::Measurement m = tns::makeMeasurement(words, at.time());
    int row = -1;
    if (LiveTable)
        row = LiveTable->append(m);
    else
        liveStore_.append(m);
    auto text = [this, row, &m](int column) {
        return LiveTable ? LiveTable->cellText(row, column) : tns::valueText(m.value(column));
    };

    Label21->setText(text(tns::ColAir));
    if (FOptions)
        alarmIfOut(air, FOptions->CheckBoxT, FOptions->EditTmin, FOptions->EditTmax);
    Label23->setText(text(tns::ColRh));
    if (FOptions)
        alarmIfOut(rh, FOptions->CheckBoxRH, FOptions->EditRHmin, FOptions->EditRHmax);
    Label27->setText(text(tns::ColWetBulb));
    Label28->setText(text(tns::ColDewPoint));
    Label22->setText(text(tns::ColGlobe));
    if (FOptions)
        alarmIfOut(globe, FOptions->CheckBoxV, FOptions->EditVmin, FOptions->EditVmax);
    Label25->setText(text(tns::ColThc));
    Label26->setText(text(tns::ColWbgt));
    Label29->setText(text(tns::ColRadiant));
    Label30->setText(text(tns::ColFlux));

    // The table follows its end: the new empty row comes into view. A hidden
    // table is brought to its end when it is shown; scrolling it now would
    // cost a pass over every row's position in each cycle.
    if (LiveTable) {
        followEndWhenShown(StringGridD);
        if (StringGridD->isVisible())
            StringGridD->scrollToBottom();
    }

    liveCharts().show(WindowPoints);
}

// ---- Start and stop ----------------------------------------------------------------

void TFMain::probeForStartStop(std::function<void(bool answered)> then)
{
    if (!linkReady()) {
        then(false);
        return;
    }
    // Until the answer is in, a further click could not be served in order.
    ButtonStartStop->setEnabled(false);
    presenceThen_ = std::move(then);
    presenceTicket_ = meter_->checkPresence();
}

void TFMain::presenceChecked(const tns::link::PresenceReply& reply)
{
    if (reply.ticket != presenceTicket_)
        return;
    presenceTicket_ = 0;
    ButtonStartStop->setEnabled(true);
    // A failed exchange counts as no answer.
    const std::function<void(bool)> then = std::move(presenceThen_);
    presenceThen_ = nullptr;
    then(reply.ok());
}

void TFMain::ButtonStartStopClick()
{
    const bool daily = FOptions && FOptions->CheckBoxTimer->isChecked();
    switch (tns::chooseStartStopBranch(daily, TimerPeriod->isActive(), TimerInterval->isActive())) {
    case tns::StartStopBranch::StopDailyRun:
        archiveRunEnded();
        TimerPeriod->stop();
        ButtonStartStop->setText(kStart);
        stopMeasuring();
        probeForStartStop([](bool) {});
        break;
    case tns::StartStopBranch::StartDailyRun:
        probeForStartStop([this](bool answered) {
            if (answered) {
                setStatus(3, texts::waitingForStart());
                TimerPeriod->start();
                ButtonStartStop->setText(kStop);
            } else {
                setStatus(3, texts::noAnswerDaily());
            }
        });
        break;
    case tns::StartStopBranch::StopContinuousRun:
        archiveRunEnded();
        stopMeasuring();
        ButtonStartStop->setText(kStart);
        setStatus(3, texts::blank());
        probeForStartStop([](bool) {});
        break;
    case tns::StartStopBranch::StartContinuousRun:
        probeForStartStop([this](bool answered) {
            if (answered) {
                archiveRunStarted();
                setStatus(3, texts::connected());
                TimerInterval->start();
                ButtonStartStop->setText(kStop);
                setStatus(3, texts::readingChannels());
            } else {
                stopMeasuring();
                ButtonStartStop->setText(kStart);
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
    const tns::PeriodTick tick = tns::periodTick(tns::clockText(timeOfDay()), FOptions->MaskEditTimeN->text(),
                                                 FOptions->MaskEditTimeK->text());
    if (tick.intervalOn && !TimerInterval->isActive()) {
        archiveRunStarted(); // the daily window opens
        TimerInterval->start();
    }
    if (tick.runOver) {
        archiveRunEnded();
        stopMeasuring();
        TimerPeriod->stop();
        ButtonStartStop->setText(kStart);
    }
}

// ---- Clearing ------------------------------------------------------------------------

void TFMain::ButtonClearClick()
{
    // The series start afresh at X = 0; the table keeps every row.
    liveStore_.clearSeries();
    liveCharts().clear();
    for (QLabel* l : {Label21, Label23, Label27, Label28, Label22, Label25, Label26, Label29, Label30})
        l->setText(kZero);
}
