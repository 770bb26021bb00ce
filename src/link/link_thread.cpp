#include "link/link_thread.h"

#include "link/port_names.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QSemaphore>

namespace tns::link {

namespace {
// A pass over eight ports that are all absent takes no time at all; without
// a pause a PC with no serial ports would keep a core busy searching.
constexpr unsigned long kPassPauseMs = 250;
// The hand-over to the GUI thread is waited for in slices so that a thread
// being shut down (from the GUI thread itself) is never stuck in it.
constexpr int kHandOverSliceMs = 50;
} // namespace

LinkThread::LinkThread(std::unique_ptr<Link> link, QObject* parent)
    : QThread(parent), link_(std::move(link))
{
    noted_.fill(OpenResult::Absent);
}

LinkThread::~LinkThread()
{
    {
        QMutexLocker lock(&mutex_);
        quit_.store(true);
        link_->cancel();
        wake_.wakeAll();
    }
    wait();
}

QString LinkThread::PortCaption() const
{
    const int digit = captionDigit_.load();
    return digit == 0 ? QStringLiteral("COM*") : portName(digit);
}

void LinkThread::takeOver()
{
    QMutexLocker lock(&mutex_);
    takenOver_.store(true);
    wake_.wakeAll();
}

void LinkThread::resumeSearch()
{
    QQueue<Job> waiting;
    {
        QMutexLocker lock(&mutex_);
        takenOver_.store(false);
        found_.store(false);
        lostPort_.store(captionDigit_.load());
        lostPortMissed_.store(false);
        // Jobs asked of the meter that was lost would otherwise wait for the
        // next take-over, which may never come, and keep the link busy.
        waiting.swap(jobs_);
        pending_ -= static_cast<int>(waiting.size());
        wake_.wakeAll();
    }
    for (const Job& job : waiting)
        if (job.dropped)
            job.dropped();
    emit instrumentFoundChanged(false);
}

bool LinkThread::foundWhereItWas() const
{
    const int port = lostPort_.load();
    return found_.load() && port != 0 && captionDigit_.load() == port && !lostPortMissed_.load();
}

void LinkThread::post(std::function<void(Link&)> job, std::function<void()> dropped)
{
    QMutexLocker lock(&mutex_);
    ++pending_;
    jobs_.enqueue({std::move(job), std::move(dropped)});
    wake_.wakeAll();
}

void LinkThread::cancelCurrent()
{
    // Only the running job: a cancel that arrives between jobs must not
    // kill the next measurement.
    QMutexLocker lock(&mutex_);
    if (jobRunning_)
        link_->cancel();
}

void LinkThread::run()
{
    if (beforeSearch_)
        beforeSearch_(*link_);
    while (!quit_.load()) {
        if (takenOver_.load())
            serveOneJob();
        else if (found_.load())
            waitWhileFound();
        else
            searchPass();
    }
    link_->ClosePort();
}

void LinkThread::waitWhileFound()
{
    // Found and idle: the port stays closed until the detection takes over
    // (or sends the search back to work).
    QMutexLocker lock(&mutex_);
    while (!quit_.load() && found_.load() && !takenOver_.load())
        wake_.wait(&mutex_);
}

void LinkThread::serveOneJob()
{
    Job job;
    {
        QMutexLocker lock(&mutex_);
        while (!quit_.load() && takenOver_.load() && jobs_.isEmpty())
            wake_.wait(&mutex_);
        if (quit_.load() || !takenOver_.load())
            return;
        job = jobs_.dequeue();
        link_->resetCancel();
        jobRunning_ = true;
    }
    try {
        job.run(*link_);
    } catch (...) {
        // A job that throws must not take the link thread down with it; the
        // port is closed by the exchange's own session.
    }
    link_->ClosePort();
    QMutexLocker lock(&mutex_);
    jobRunning_ = false;
    --pending_;
    jobEnded_.wakeAll();
}

void LinkThread::endJobsWithin(int ms)
{
    QMutexLocker lock(&mutex_);
    quit_.store(true);
    wake_.wakeAll();
    QDeadlineTimer deadline(ms);
    while (jobRunning_)
        if (!jobEnded_.wait(&mutex_, deadline))
            break;
}

void LinkThread::searchPass()
{
    for (int n = 1; n <= kPortCount; ++n) {
        if (quit_.load() || takenOver_.load())
            return;
        portNumber_.store(n);
        link_->PortNumber = static_cast<std::int8_t>(n);
        link_->OpenPort(n);
        notePortProblem(n);
        if (link_->ProbeInstrument()) {
            emit searchStep(SearchStep::Found);
            captionDigit_.store(n);
            link_->ClosePort();
            {
                // Last: whoever sees the find may use the port at once.
                QMutexLocker lock(&mutex_);
                found_.store(true);
            }
            emit instrumentFoundChanged(true);
            return;
        }
        link_->ClosePort();
        if (n == lostPort_.load()) {
            lostPortMissed_.store(true);
            emit lostPortSilent();
        }
        emit searchStep(SearchStep::PortPassed);
        handOverToGui();
    }
    QMutexLocker lock(&mutex_);
    if (!quit_.load() && !takenOver_.load())
        wake_.wait(&mutex_, kPassPauseMs);
}

void LinkThread::notePortProblem(int portNumber)
{
    const OpenResult r = link_->lastOpen();
    OpenResult& noted = noted_[static_cast<std::size_t>(portNumber - 1)];
    if (r == noted)
        return;
    noted = r;
    // A port that opened or does not exist the search passes over without a word.
    if (r != OpenResult::Opened && r != OpenResult::Absent)
        emit portProblem(portNumber, r);
}

void LinkThread::handOverToGui()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // The release is queued behind every event pending now (the status
    // text among them), so when it runs the GUI thread has caught up.
    auto handled = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(app, [handled] { handled->release(); }, Qt::QueuedConnection);
    while (!quit_.load() && !handled->tryAcquire(1, kHandOverSliceMs)) {
    }
}

} // namespace tns::link
