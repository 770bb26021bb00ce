#include "app/detection.h"

#include "core/detection_texts.h"
#include "core/status_texts.h"
#include "link/meter_client.h"
#include "run/live_run.h"
#include "ui/common/search_texts.h"
#include "ui/common/status_bar.h"
#include "ui/live/live_page.h"

#include <QPushButton>
#include <QTimer>

#include <utility>

namespace tns::app {

namespace {

// Long enough to read a port's problem before the search texts return.
constexpr int kHeldOverSearchMs = 10000;

} // namespace

Detection::Detection(link::MeterClient* meter, ui::LivePage& page, const run::LiveRun& run, ui::StatusBar& bar,
                     QObject* parent)
    : QObject(parent),
      meter_(meter),
      page_(page),
      run_(run),
      bar_(bar)
{
    setObjectName(QStringLiteral("detection"));
    TimerDetekt = new QTimer(this);
    TimerDetekt->setObjectName(QStringLiteral("TimerDetekt"));
    TimerDetekt->setInterval(3000);
    TimerDetekt->setTimerType(Qt::PreciseTimer);
    connect(TimerDetekt, &QTimer::timeout, this, [this] { TimerDetektTimer(); });
    TimerDetekt->start();
    connect(&bar_, &ui::StatusBar::written, this, [this](int panel, const QString& text) {
        if (panel == 3)
            messageShown(text);
    });
    if (meter_) {
        using link::MeterClient;
        connect(meter_, &MeterClient::searchStep, this,
                [this](link::SearchStep step) { searchStatus(ui::searchText(step)); });
        connect(meter_, &MeterClient::portProblem, this,
                [this](int portNumber, link::OpenResult why) { portProblem(ui::portProblemText(portNumber, why)); });
        connect(meter_, &MeterClient::meterLost, this, &Detection::meterLost);
        // A meter that was detected and then lost is taken over again as
        // soon as the search hears it: clicks are waiting for it.
        connect(meter_, &MeterClient::instrumentFoundChanged, this, [this](bool found) {
            if (found && promptDetection_ && typeTicket_ == 0)
                TimerDetektTimer();
        });
        connect(meter_, &MeterClient::typeAnswered, this, &Detection::typeReplied);
    }
}

bool Detection::linkReady() const
{
    return meter_ && meter_->ready();
}

void Detection::messageShown(const QString& text)
{
    if (!linkReady() && (text == status_texts::noAnswer() || text == status_texts::noAnswerDaily()))
        clickAnswerShown_ = true;
}

void Detection::searchStatus(const QString& text)
{
    if (!meterLost_ && !clickAnswerShown_ && searchTextsHeld_.hasExpired())
        bar_.setText(3, text);
}

void Detection::portProblem(const QString& text)
{
    if (meterLost_)
        return; // the failure text stays
    bar_.setText(3, text);
    searchTextsHeld_.setRemainingTime(kHeldOverSearchMs);
}

void Detection::TimerDetektTimer()
{
    if (!meter_ || !meter_->instrumentFound()) {
        // A click's answer has been readable since the last turn; the search's texts follow again.
        clickAnswerShown_ = false;
        searchStatus(status_texts::notFound());
        return;
    }
    promptDetection_ = false;
    meter_->takeOver();
    quietDetection_ = meterLost_ && meter_->foundWhereItWas();
    if (!quietDetection_) {
        bar_.setText(3, status_texts::detecting());
        bar_.setText(0, meter_->portCaption());
    }
    TimerDetekt->stop();
    typeTicket_ = meter_->queryType();
}

void Detection::typeReplied(const link::TypeReply& reply)
{
    if (reply.ticket != typeTicket_)
        return;
    typeTicket_ = 0;
    // The meter client keeps the type the answer brought; ConfigCode and
    // ConfigSubCode are this window's view of it.
    const std::optional<link::TypeAnswer> type = reply.ok() && meter_ ? meter_->meterType() : std::nullopt;
    const bool answered = type.has_value();
    const int code = answered ? type->configCode : 0;
    const int sub = answered && type->configSubCode ? *type->configSubCode : -1;
    typeAnswered(answered, code, sub);
}

void Detection::typeAnswered(bool answered, int configCode, int configSubCode)
{
    if (!answered) {
        // The meter fell silent between the search and the query: look for it again.
        quietDetection_ = false;
        bar_.setText(3, status_texts::noAnswer());
        promptDetection_ = detectedOnce_;
        if (meter_)
            meter_->resumeSearch();
        TimerDetekt->start();
        return;
    }
    const bool wasQuiet = std::exchange(quietDetection_, false);
    const bool quiet =
        wasQuiet && configCode == ConfigCode && (configCode != link::kTypeWithProbes || configSubCode == ConfigSubCode);
    meterLost_ = false;
    if (quiet) {
        // The same meter on the same port: the status bar is right as it
        // stands, and the reason the run ended stays readable.
        // A click held while the meter was away is being carried out: its button stays busy.
        if (configCode == link::kTypeMeasuring && !run_.probing())
            page_.ButtonStartStop->setEnabled(true);
        return;
    }
    if (wasQuiet) // the port was not shown at the take-over
        bar_.setText(0, meter_->portCaption());
    const bool again = detectedOnce_;
    detectedOnce_ = true;
    if (again) {
        // The meter found again may be another one: nothing of the last
        // one's answers stays.
        for (int panel : {1, 2})
            if (!bar_.text(panel).isEmpty())
                bar_.setText(panel, QString());
    }
    ConfigCode = static_cast<std::int8_t>(configCode);
    if (configCode == link::kTypeWithProbes) {
        ConfigSubCode = static_cast<std::int8_t>(configSubCode);
        // An unknown configuration writes nothing into the panel.
        const QString config = configText(static_cast<std::uint8_t>(configSubCode));
        if (configSubCode >= 0 && !config.isEmpty())
            bar_.setText(2, config);
    }
    if (configCode == link::kTypeMeasuring) {
        bar_.setText(1, typeText(static_cast<std::uint8_t>(configCode)));
        page_.ButtonStartStop->setEnabled(!run_.probing());
    } else if (again && !run_.on() && !run_.probing()) {
        page_.ButtonStartStop->setEnabled(false);
    }
    // A run still on when the meter is back goes on with it, on its new
    // port: the next tick measures there.
    if (run_.measuring())
        bar_.setText(3, status_texts::connected());
    else if (run_.inDailyRun())
        bar_.setText(3, status_texts::waitingForStart());
    else
        bar_.setText(3, status_texts::pressStart());
    // No meter reports another type: its answer came off a line out of
    // step. The station does not stay stuck with it: the search goes on
    // and the next detection asks again.
    if (configCode != link::kTypeMeasuring && configCode != link::kTypeWithProbes && meter_) {
        meter_->resumeSearch();
        TimerDetekt->start();
    }
}

void Detection::meterLost()
{
    // The meter went silent on its port; unplugged perhaps, and plugged in
    // again on another port. The search looks over every port and the
    // detection takes the link over once it answers. Nothing starts to
    // measure by itself: the silent exchange has ended a run as always, and
    // a run it did not end (a download or the clock found the silence) goes
    // on with the meter found again. The search is silent: the exchange's
    // own message stays until the meter answers again.
    meterLost_ = true;
    promptDetection_ = true;
    TimerDetekt->start();
}

} // namespace tns::app
