#pragma once
// The windows' one way to the meter. Each exchange the windows need is one
// method: it queues the exchange on the link thread and returns a ticket
// at once; the answer comes back as a signal of this object, on the thread
// it lives on (the GUI thread), carrying the ticket, the outcome and what
// the meter sent. A window connects with itself as the context, keeps the
// ticket of the request it waits for and drops any answer with another
// ticket, so an answer that comes after the window stopped waiting (or
// after the window has gone) reaches nothing.
//
// Anything else may listen too (an archive): every answer carries the port,
// the meter type the detection heard and the raw bytes.
//
// The hop between the threads, the one-at-a-time rule, the failure of an
// exchange that throws, the stop of a download at a record boundary, the
// link not yet taken over and a meter gone silent on its port (back to the
// search) are handled here, once.

#include "core/measurement.h"
#include "link/exchanges.h"
#include "link/link_thread.h"
#include "link/logger_download.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tns::link {

class LinkThread;

// Names one request; 0 names none.
using Ticket = quint64;

enum class Outcome {
    Done,     // the exchange ran to its end
    NoAnswer, // no answer to the probe, the meter fell silent, or the link is not ours yet
    Failed,   // the exchange broke off with an error (MeterReply::error says which)
    Stopped,  // a download ended on request, at a record boundary
};

// What every answer carries.
struct MeterReply {
    Ticket ticket = 0;
    Outcome outcome = Outcome::NoAnswer;
    int port = 0;                          // n of COMn, 0 when nothing was sent
    std::optional<std::uint8_t> meterType; // as the detection heard it; empty before
    QDateTime at;                          // when the exchange ended
    QString error;                         // for Failed
    bool ok() const { return outcome == Outcome::Done; }
};

struct PresenceReply : MeterReply {};
struct TypeReply : MeterReply {
    TypeAnswer answer; // valid when ok()
};
struct ReadingsReply : MeterReply {
    ReadingsBytes bytes{}; // the six data bytes as sent, when ok()
    Words words{}; // the same, decoded on the link thread
};
struct ClockReply : MeterReply {
    ClockSetting setting;
};
// Accepted records of a running download, a few dozen times a second at most.
struct RecordBatch {
    Ticket ticket = 0;
    int port = 0;
    std::optional<std::uint8_t> meterType;
    std::vector<AcceptedRecord> records;
};
struct DownloadReply : MeterReply {
    int records = 0; // accepted, all of them delivered before this reply
};

// Called on the link thread the moment a reading or an accepted record has
// been read, before the window hears of it (an archive writes it from there).
using ReadingsSink = std::function<void(const Words& words, const QDateTime& at)>;
using ReadRecordSink = std::function<void(const AcceptedRecord& record)>;

class MeterClient : public QObject {
    Q_OBJECT
public:
    // thread may be null: nothing to talk to, every request answers NoAnswer.
    explicit MeterClient(std::unique_ptr<LinkThread> thread, QObject* parent = nullptr);
    // Ends the exchange under way at its next byte and the link thread with it.
    ~MeterClient() override;

    // ---- The search (the link thread's own) --------------------------------
    void startSearch();
    bool instrumentFound() const;
    int portNumber() const;
    QString portCaption() const; // "COM*" until the first find
    // The detection takes the link over; exchanges run from then on.
    void takeOver();
    // Back to searching over every port; not ready until the next type
    // answer. Requests still waiting for the link answer NoAnswer.
    void resumeSearch();
    // After a meter was lost: the search found it again on its old port at
    // the first probe there (see LinkThread::foundWhereItWas).
    bool foundWhereItWas() const;
    // Taken over and the type query answered: the windows may ask.
    bool ready() const { return ready_; }
    // Ready, or a meter that was ready is being looked for again after a
    // fault: a click is then held and carried out once the meter is back
    // (its own probe deciding), or answered NoAnswer when the search's next
    // probe on the meter's port goes unanswered. Never refused while the
    // meter answers.
    bool takesRequests() const { return ready_ || holding_; }
    // The meter's type (and configuration, for type 65) as the last type
    // query heard it; empty before the first answer. The one place it is kept.
    const std::optional<TypeAnswer>& meterType() const { return meterType_; }
    // An exchange is queued or running.
    bool busy() const;

    // ---- Exchanges ----------------------------------------------------------
    Ticket checkPresence();
    // Asked by the detection once it has taken the link over.
    Ticket queryType();
    enum class IfBusy { Queue, Skip };
    // With Skip, nothing is asked while another exchange is under way (0 returned).
    // onRead, when given, has the readings at the moment the reply carries.
    Ticket readCurrent(IfBusy ifBusy = IfBusy::Queue, ReadingsSink onRead = {});
    Ticket download(ReadRecordSink onRead = {});
    // The download ends at the next record boundary: the record under way is
    // read to its end and kept when it is accepted.
    void stopDownload(Ticket ticket);
    Ticket setClock(const ClockSetting& setting);

    // Ends the exchange under way at its next byte (the program is closing).
    void cancelCurrent();

signals:
    // The search's steps (see LinkThread::searchStep), and its finds.
    void searchStep(tns::link::SearchStep step);
    void instrumentFoundChanged(bool found);
    // A port the search cannot use, named once (see LinkThread::portProblem).
    void portProblem(int portNumber, tns::link::OpenResult why);
    // The meter, ready until now, did not answer on its port: the search is
    // back at work over every port (it may come back on another one) and
    // the detection has to take the link over again. Sent before the answer
    // that found the silence.
    void meterLost();

    void presenceChecked(const tns::link::PresenceReply& reply);
    void typeAnswered(const tns::link::TypeReply& reply);
    void readingsAnswered(const tns::link::ReadingsReply& reply);
    void recordsAccepted(const tns::link::RecordBatch& batch);
    void downloadEnded(const tns::link::DownloadReply& reply);
    // The clock write's probe was answered; the clock bytes go out now.
    void clockProbeAnswered(tns::link::Ticket ticket);
    void clockSet(const tns::link::ClockReply& reply);

private:
    struct Inbox; // carries answers from the link thread
    template <class Reply, class Exchange>
    Ticket request(bool needsReady, Exchange exchange, void (MeterClient::*signal)(const Reply&));
    template <class Reply>
    void deliver(const Reply& reply, void (MeterClient::*signal)(const Reply&), quint64 linkRound);
    void noted(const MeterReply&) {}
    void noted(const TypeReply& reply);
    void noted(const DownloadReply& reply);

    void postHeld(); // the meter is ready again
    void dropHeld(); // its port stayed silent

    std::unique_ptr<LinkThread> thread_;
    std::shared_ptr<Inbox> inbox_;
    // Requests made while the meter that was ready is looked for again.
    bool holding_ = false;
    struct Held {
        std::function<void(Link&)> run;
        std::function<void()> unsent;
    };
    std::vector<Held> held_;
    Ticket lastTicket_ = 0;
    bool ready_ = false;
    // Counts the take-overs of the link: an answer to a request made before
    // the latest search says nothing about the meter found since.
    quint64 linkRound_ = 0;
    std::optional<TypeAnswer> meterType_;
    std::map<Ticket, std::shared_ptr<std::atomic<bool>>> downloadStops_;
};

} // namespace tns::link
