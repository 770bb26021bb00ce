#include "link/meter_client.h"

#include "link/link_thread.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QtDebug>

#include <exception>
#include <functional>

namespace tns::link {

// A job can outlive the client (the program closes during a download): the
// client clears the pointer under the lock on its way out, and whatever the
// job reports later is dropped. What was posted before reaches the client
// only while it lives: a queued call to an object that is deleted is deleted
// with it.
struct MeterClient::Inbox {
    QMutex mutex;
    MeterClient* client = nullptr;

    void post(std::function<void(MeterClient&)> f)
    {
        QMutexLocker lock(&mutex);
        if (!client)
            return;
        MeterClient* c = client;
        QMetaObject::invokeMethod(c, [c, f = std::move(f)] { f(*c); }, Qt::QueuedConnection);
    }

    void detach()
    {
        QMutexLocker lock(&mutex);
        client = nullptr;
    }
};

namespace {

// Accepted records travel to the window in batches: at most this long apart
// or this many at once, so the window takes them in a few times a second
// however fast the meter answers, and its work never competes with the
// link's for the processor byte by byte.
constexpr qint64 kBatchMs = 250;
constexpr std::size_t kBatchRecords = 200;
// How long a client that goes lets the exchange under way end by itself: a
// record at 9600 baud takes about 40 ms, a meter that answers takes no longer.
constexpr int kEndJobWithinMs = 500;

Outcome outcomeOf(LoggerReadEnd end)
{
    switch (end) {
    case LoggerReadEnd::Finished: return Outcome::Done;
    case LoggerReadEnd::Cancelled: return Outcome::Stopped;
    case LoggerReadEnd::NoAnswer: break;
    }
    return Outcome::NoAnswer;
}

} // namespace

MeterClient::MeterClient(std::unique_ptr<LinkThread> thread, QObject* parent)
    : QObject(parent), thread_(std::move(thread)), inbox_(std::make_shared<Inbox>())
{
    inbox_->client = this;
    if (thread_) {
        connect(thread_.get(), &LinkThread::searchStep, this, &MeterClient::searchStep);
        connect(thread_.get(), &LinkThread::instrumentFoundChanged, this, &MeterClient::instrumentFoundChanged);
        connect(thread_.get(), &LinkThread::portProblem, this, &MeterClient::portProblem);
        connect(thread_.get(), &LinkThread::lostPortSilent, this, &MeterClient::dropHeld);
    }
}

MeterClient::~MeterClient()
{
    held_.clear();
    inbox_->detach();
    for (auto& [ticket, stop] : downloadStops_)
        stop->store(true);
    // A download ends at its next record boundary and any other exchange in
    // a few byte times: the meter is left waiting for a command, not for an
    // echo. A meter gone silent is cut short by the thread's own end.
    if (thread_)
        thread_->endJobsWithin(kEndJobWithinMs);
    thread_.reset();
}

// ---- The search ----------------------------------------------------------------

void MeterClient::startSearch()
{
    if (thread_ && !thread_->isRunning())
        thread_->start();
}

bool MeterClient::instrumentFound() const
{
    return thread_ && thread_->InstrumentFound();
}

int MeterClient::portNumber() const
{
    return thread_ ? thread_->PortNumber() : 0;
}

QString MeterClient::portCaption() const
{
    return thread_ ? thread_->PortCaption() : QStringLiteral("COM*");
}

void MeterClient::takeOver()
{
    if (thread_)
        thread_->takeOver();
}

void MeterClient::resumeSearch()
{
    // A meter that was ready may be back in a moment: clicks wait for it.
    holding_ = holding_ || meterType_.has_value();
    ready_ = false;
    ++linkRound_;
    if (thread_)
        thread_->resumeSearch();
}

bool MeterClient::foundWhereItWas() const
{
    return thread_ && thread_->foundWhereItWas();
}

bool MeterClient::busy() const
{
    return thread_ && thread_->busy();
}

void MeterClient::cancelCurrent()
{
    if (thread_)
        thread_->cancelCurrent();
}

// ---- Requests ----------------------------------------------------------------------

template <class Reply, class Exchange>
Ticket MeterClient::request(bool needsReady, Exchange exchange, void (MeterClient::*signal)(const Reply&))
{
    Reply reply;
    reply.ticket = ++lastTicket_;
    reply.meterType = meterType_ ? std::optional<std::uint8_t>(meterType_->configCode) : std::nullopt;
    const std::shared_ptr<Inbox> inbox = inbox_;
    const quint64 round = linkRound_;
    // Nothing is sent; the answer still comes as every answer does.
    const auto unsent = [inbox, reply, signal, round] {
        Reply r = reply;
        r.at = QDateTime::currentDateTime();
        inbox->post([r, signal, round](MeterClient& c) { c.deliver(r, signal, round); });
    };
    const bool usable = thread_ && (needsReady ? ready_ : !thread_->searching());
    const bool hold = thread_ && needsReady && !ready_ && holding_;
    if (!usable && !hold) {
        unsent();
        return reply.ticket;
    }
    auto job = [inbox, reply, exchange = std::move(exchange), signal, round](Link& link) mutable {
        reply.port = link.PortNumber;
        try {
            reply.outcome = exchange(link, reply, *inbox);
        } catch (const std::exception& e) {
            reply.outcome = Outcome::Failed;
            reply.error = QString::fromLocal8Bit(e.what());
        } catch (...) {
            reply.outcome = Outcome::Failed;
            reply.error = QStringLiteral("unknown error");
        }
        if (!reply.at.isValid()) // an exchange that handed its result on has set it
            reply.at = QDateTime::currentDateTime();
        inbox->post([reply, signal, round](MeterClient& c) { c.deliver(reply, signal, round); });
    };
    if (hold)
        held_.push_back({std::move(job), unsent});
    else
        thread_->post(std::move(job), unsent);
    return reply.ticket;
}

void MeterClient::postHeld()
{
    holding_ = false;
    std::vector<Held> held;
    held.swap(held_);
    for (Held& h : held)
        thread_->post(std::move(h.run), std::move(h.unsent));
}

void MeterClient::dropHeld()
{
    std::vector<Held> held;
    held.swap(held_);
    for (const Held& h : held)
        h.unsent();
}

template <class Reply>
void MeterClient::deliver(const Reply& reply, void (MeterClient::*signal)(const Reply&), quint64 linkRound)
{
    if (reply.outcome == Outcome::Failed)
        qWarning("tns: an exchange with the meter broke off: %s", qUtf8Printable(reply.error));
    // Silence on the port of a meter that was ready: it may have been
    // unplugged and be back on another port, so every port is searched
    // again. An exchange that broke off with an error is ours, not the
    // meter's, and leaves the link as it is.
    if (reply.outcome == Outcome::NoAnswer && reply.port != 0 && ready_ && linkRound == linkRound_) {
        resumeSearch();
        emit meterLost();
    }
    noted(reply);
    emit(this->*signal)(reply);
}

void MeterClient::noted(const TypeReply& reply)
{
    if (!reply.ok())
        return;
    ready_ = true;
    meterType_ = reply.answer;
    if (thread_)
        postHeld();
}

void MeterClient::noted(const DownloadReply& reply)
{
    downloadStops_.erase(reply.ticket);
}

Ticket MeterClient::checkPresence()
{
    return request<PresenceReply>(
        true,
        [](Link& link, PresenceReply&, Inbox&) { return presenceCheck(link) ? Outcome::Done : Outcome::NoAnswer; },
        &MeterClient::presenceChecked);
}

Ticket MeterClient::queryType()
{
    return request<TypeReply>(
        false,
        [](Link& link, TypeReply& reply, Inbox&) {
            const std::optional<TypeAnswer> answer = typeQuery(link);
            if (!answer)
                return Outcome::NoAnswer;
            reply.answer = *answer;
            reply.meterType = answer->configCode;
            return Outcome::Done;
        },
        &MeterClient::typeAnswered);
}

Ticket MeterClient::readCurrent(IfBusy ifBusy, ReadingsSink onRead)
{
    if (ifBusy == IfBusy::Skip && busy())
        return 0;
    return request<ReadingsReply>(
        true,
        [onRead = std::move(onRead)](Link& link, ReadingsReply& reply, Inbox&) {
            const std::optional<ReadingsBytes> bytes = link::readCurrent(link);
            if (!bytes)
                return Outcome::NoAnswer;
            reply.bytes = *bytes;
            reply.words = decodeReadings(*bytes);
            reply.at = QDateTime::currentDateTime();
            if (onRead)
                onRead(reply.words, reply.at);
            return Outcome::Done;
        },
        &MeterClient::readingsAnswered);
}

Ticket MeterClient::download(ReadRecordSink onRead)
{
    auto stop = std::make_shared<std::atomic<bool>>(false);
    const Ticket ticket = request<DownloadReply>(
        true,
        [stop, onRead = std::move(onRead)](Link& link, DownloadReply& reply, Inbox& inbox) {
            RecordBatch batch;
            batch.ticket = reply.ticket;
            batch.port = reply.port;
            batch.meterType = reply.meterType;
            QElapsedTimer sinceFlush;
            sinceFlush.start();
            auto flush = [&] {
                if (batch.records.empty())
                    return;
                inbox.post([b = batch](MeterClient& c) { emit c.recordsAccepted(b); });
                batch.records.clear();
                sinceFlush.restart();
            };
            LoggerReadEnd end = LoggerReadEnd::NoAnswer;
            try {
                end = downloadLogger(
                    link,
                    [&](const AcceptedRecord& record) {
                        if (onRead)
                            onRead(record);
                        batch.records.push_back(record);
                        ++reply.records;
                        if (batch.records.size() >= kBatchRecords || sinceFlush.elapsed() >= kBatchMs)
                            flush();
                        return true;
                    },
                    stop.get());
            } catch (...) {
                flush(); // what was read stays, whatever ended the download
                throw;
            }
            flush();
            return outcomeOf(end);
        },
        &MeterClient::downloadEnded);
    downloadStops_[ticket] = std::move(stop);
    return ticket;
}

void MeterClient::stopDownload(Ticket ticket)
{
    const auto it = downloadStops_.find(ticket);
    if (it != downloadStops_.end())
        it->second->store(true);
}

Ticket MeterClient::setClock(const ClockSetting& setting)
{
    return request<ClockReply>(
        true,
        [setting](Link& link, ClockReply& reply, Inbox& inbox) {
            reply.setting = setting;
            const Ticket ticket = reply.ticket;
            const bool ok = link::setClock(link, setting, [&inbox, ticket] {
                inbox.post([ticket](MeterClient& c) { emit c.clockProbeAnswered(ticket); });
            });
            return ok ? Outcome::Done : Outcome::NoAnswer;
        },
        &MeterClient::clockSet);
}

} // namespace tns::link
