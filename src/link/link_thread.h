#pragma once
// The one thread that owns the link for the whole run. First it searches
// COM1..COM8 for the meter, over and over; once the detection has taken the
// link over it serves exchange requests, one at a time, in the order asked,
// until it is sent back to searching (a meter that went silent may be back
// on another port: USB adapters get new names).
// No other thread touches the port, and the GUI thread never waits on it.

#include "link/link.h"

#include <QMutex>
#include <QQueue>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace tns::link {

// A step of the search over the ports, for the status bar to tell.
enum class SearchStep {
    PortPassed, // a port without the meter: the search goes on
    Found, // the meter answered on the port just probed
};

class LinkThread : public QThread {
    Q_OBJECT
public:
    explicit LinkThread(std::unique_ptr<Link> link, QObject* parent = nullptr);
    ~LinkThread() override; // asks the thread to end and waits for it

    // Published by the search; InstrumentFound is set last, after the port is closed.
    bool InstrumentFound() const { return found_.load(); }
    int PortNumber() const { return portNumber_.load(); }
    QString PortCaption() const; // "COM*" until the first find, then "COM" + digit

    // The detection takes the link over: the search stops for good (until
    // resumeSearch) and queued jobs start to run.
    void takeOver();
    bool searching() const { return !takenOver_.load(); }
    // Back to searching over every port (the meter did not answer on its
    // port). Jobs still waiting are not run: each one's `dropped` runs
    // instead, on the calling thread; the job under way runs to its end.
    void resumeSearch();
    // The search that resumeSearch sent back to work has found the meter on
    // the port it had before, at the first probe there: it never went away
    // (an answer came late once, say). False while not found.
    bool foundWhereItWas() const;

    // Runs once on the link thread before the search starts (set it before
    // start()): work on the link that must not hold up the caller's thread.
    void setBeforeSearch(std::function<void(Link&)> step) { beforeSearch_ = std::move(step); }

    // Runs job on the link thread after the jobs posted before it. The job
    // reports its result itself, e.g. with a queued call to a GUI object;
    // `dropped` reports instead when the search resumes before the job ran.
    // Jobs posted while searching wait until takeOver().
    void post(std::function<void(Link&)> job, std::function<void()> dropped = {});
    // True from post() until that job has returned.
    bool busy() const { return pending_.load() > 0; }

    // Ends the running exchange at its next byte (a download the user stops).
    void cancelCurrent();
    // Runs no further job and gives the one under way up to `ms` to end by
    // itself (a download asked to stop ends at a record boundary), so that
    // the meter is not left in the middle of an exchange; the destructor
    // then cuts whatever still runs.
    void endJobsWithin(int ms);

signals:
    // Each port the search passes over, and the find.
    void searchStep(tns::link::SearchStep step);
    void instrumentFoundChanged(bool found);
    // A port the search cannot use for a reason worth telling (held by
    // another program, no permission, not a serial line, failing to open),
    // named once: again only after the reason has changed or gone.
    void portProblem(int portNumber, tns::link::OpenResult why);
    // After resumeSearch, the port of the meter that was lost did not
    // answer the search's probe (after the line there was settled).
    void lostPortSilent();

protected:
    void run() override;

private:
    void searchPass();
    void waitWhileFound();
    void serveOneJob();
    void handOverToGui(); // waits until the GUI thread has handled what is pending
    void notePortProblem(int portNumber); // after OpenPort, on the link thread

    std::unique_ptr<Link> link_;
    std::atomic<bool> found_{false};
    std::atomic<int> portNumber_{1};
    std::atomic<bool> takenOver_{false};
    std::atomic<bool> quit_{false};
    std::atomic<int> pending_{0};
    std::atomic<int> captionDigit_{0}; // 0: not found yet
    std::atomic<int> lostPort_{0}; // the port of the find before resumeSearch
    std::atomic<bool> lostPortMissed_{false}; // a probe there went unanswered since
    bool jobRunning_ = false; // guarded by mutex_
    mutable QMutex mutex_;
    QWaitCondition wake_;
    QWaitCondition jobEnded_;
    struct Job {
        std::function<void(Link&)> run;
        std::function<void()> dropped;
    };
    QQueue<Job> jobs_;
    std::function<void(Link&)> beforeSearch_;
    std::array<OpenResult, kPortCount> noted_; // link thread only
};

} // namespace tns::link
