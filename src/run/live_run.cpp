#include "run/live_run.h"

#include "core/daily_window.h"
#include "core/live_store.h"
#include "core/number_text.h"
#include "core/option_values.h"
#include "core/status_texts.h"
#include "link/meter_client.h"
#include "run/session_info.h"

#include <QTimer>

namespace tns::run {

namespace texts = status_texts;

LiveRun::LiveRun(link::MeterClient* meter, LiveStore& store, QObject* parent)
    : QObject(parent),
      meter_(meter),
      store_(store)
{
    setObjectName(QStringLiteral("liveRun"));
    auto timer = [this](const char* name, int ms, void (LiveRun::*handler)()) {
        auto* t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setInterval(ms);
        // A coarse timer may fire up to 5 % early or late: 150 ms on 3 s, 30 s on 600 s.
        t->setTimerType(Qt::PreciseTimer);
        connect(t, &QTimer::timeout, this, [this, handler] { (this->*handler)(); });
        return t;
    };
    TimerInterval = timer("TimerInterval", 3000, &LiveRun::measureCycle);
    TimerPeriod = timer("TimerPeriod", 20000, &LiveRun::checkDailyWindow);
    if (meter_) {
        connect(meter_, &link::MeterClient::presenceChecked, this, &LiveRun::presenceChecked);
        connect(meter_, &link::MeterClient::readingsAnswered, this, &LiveRun::readingsAnswered);
    }
}

LiveRun::~LiveRun()
{
    session_.end(archive::EndReason::Stopped);
}

void LiveRun::setOptions(std::function<std::optional<OptionValues>()> options)
{
    options_ = std::move(options);
}

void LiveRun::setArchive(archive::Writer* writer)
{
    session_.setWriter(writer);
}

bool LiveRun::linkReady() const
{
    return meter_ && meter_->ready();
}

OptionValues LiveRun::options() const
{
    return options_ ? options_().value_or(OptionValues{}) : OptionValues{};
}

void LiveRun::setInterval(int msec)
{
    // QTimer restarts an active timer's count when its interval changes.
    TimerInterval->setInterval(msec);
}

bool LiveRun::measuring() const
{
    return TimerInterval->isActive();
}

bool LiveRun::inDailyRun() const
{
    return TimerPeriod->isActive();
}

// ---- Archive session -----------------------------------------------------------------

void LiveRun::sessionBegins()
{
    if (!session_.on() || session_.recording())
        return;
    const std::optional<link::TypeAnswer> type = linkReady() ? meter_->meterType() : std::nullopt;
    session_.begin(run::sessionInfo(archive::SessionKind::Live, meter_ ? meter_->portCaption() : QString(), type));
}

void LiveRun::sessionEnds(archive::EndReason reason)
{
    session_.end(reason);
}

void LiveRun::endSession(archive::EndReason reason)
{
    sessionEnds(reason);
}

// ---- Measurement cycle -----------------------------------------------------------

void LiveRun::measureCycle()
{
    if (!linkReady()) {
        // No meter has been taken over: nothing can answer.
        measureAnswered(std::nullopt, QDateTime::currentDateTime());
        return;
    }
    // A tick that comes while an exchange is still running is dropped.
    if (meter_->busy())
        return;
    // The readings go to the archive from the link, the moment they have
    // been read; a cycle outside a started run begins a session of its own.
    sessionBegins();
    link::ReadingsSink toArchive;
    if (std::shared_ptr<archive::SessionFeed> feed = session_.feed())
        toArchive = [feed](const Words& words, const QDateTime& at) {
            feed->add(archive::LiveSample{archive::Moment::of(at), words});
        };
    if (const quint64 ticket = meter_->readCurrent(link::MeterClient::IfBusy::Skip, std::move(toArchive)))
        measureTicket_ = ticket;
}

void LiveRun::readingsAnswered(const link::ReadingsReply& reply)
{
    // Only the answer the running cycle waits for: one that comes after the
    // run ended shows nothing.
    if (reply.ticket != measureTicket_)
        return;
    measureTicket_ = 0;
    measureAnswered(reply.ok() ? std::optional<Words>(reply.words) : std::nullopt, reply.at);
}

void LiveRun::stopMeasuring()
{
    TimerInterval->stop();
    measureTicket_ = 0;
}

void LiveRun::measureAnswered(const std::optional<Words>& words, const QDateTime& at)
{
    if (!words) {
        // A silent meter ends the run; nothing of this cycle is written.
        sessionEnds(archive::EndReason::MeterLost);
        emit status(texts::noAnswer());
        TimerPeriod->stop();
        emit runningChanged(false);
        stopMeasuring();
        return;
    }
    emit status(texts::readingData());
    // The archive has had the words and this same moment from the link
    // already, and makes the texts the page shows from them again.
    const ReadValues read = readValues(*words);
    store_.append(measurementOf(read, at.time()));
    emit measured(read, options());
}

// ---- Start and stop ----------------------------------------------------------------

void LiveRun::probe(std::function<void(bool answered)> then)
{
    // A meter being looked for again after a fault takes the click when it is back.
    if (!meter_ || !meter_->takesRequests()) {
        then(false);
        return;
    }
    // Until the answer is in, a further click could not be served in order.
    presenceThen_ = std::move(then);
    presenceTicket_ = meter_->checkPresence();
    emit probingChanged(true);
}

void LiveRun::presenceChecked(const link::PresenceReply& reply)
{
    if (reply.ticket != presenceTicket_)
        return;
    presenceTicket_ = 0;
    emit probingChanged(false);
    // A failed exchange counts as no answer.
    const std::function<void(bool)> then = std::move(presenceThen_);
    presenceThen_ = nullptr;
    then(reply.ok());
}

void LiveRun::startStop()
{
    const bool daily = options().dailyWindow;
    switch (chooseStartStopBranch(daily, TimerPeriod->isActive(), TimerInterval->isActive())) {
    case StartStopBranch::StopDailyRun:
        sessionEnds(archive::EndReason::Stopped);
        TimerPeriod->stop();
        emit runningChanged(false);
        stopMeasuring();
        probe([](bool) {});
        break;
    case StartStopBranch::StartDailyRun:
        probe([this](bool answered) {
            if (answered) {
                emit status(texts::waitingForStart());
                TimerPeriod->start();
                emit runningChanged(true);
            } else {
                emit status(texts::noAnswerDaily());
            }
        });
        break;
    case StartStopBranch::StopContinuousRun:
        sessionEnds(archive::EndReason::Stopped);
        stopMeasuring();
        emit runningChanged(false);
        emit status(texts::blank());
        probe([](bool) {});
        break;
    case StartStopBranch::StartContinuousRun:
        probe([this](bool answered) {
            if (answered) {
                sessionBegins();
                emit status(texts::connected());
                TimerInterval->start();
                emit runningChanged(true);
                emit status(texts::readingChannels());
            } else {
                stopMeasuring();
                emit runningChanged(false);
                emit status(texts::noAnswer());
            }
        });
        break;
    }
}

// ---- Daily window ------------------------------------------------------------------

void LiveRun::checkDailyWindow()
{
    if (!options_)
        return;
    const std::optional<OptionValues> o = options_();
    if (!o)
        return;
    const PeriodTick tick = tns::periodTick(clockText(timeOfDay()), o->dailyStart, o->dailyEnd);
    if (tick.intervalOn && !TimerInterval->isActive()) {
        sessionBegins(); // the daily window opens
        TimerInterval->start();
    }
    if (tick.runOver) {
        // The daily window closed: the run came to its end.
        sessionEnds(archive::EndReason::Completed);
        stopMeasuring();
        TimerPeriod->stop();
        emit runningChanged(false);
    }
}

} // namespace tns::run
