// Byte operations and exchanges over the in-memory port: what goes on the
// wire, in what order, how long the link waits (in attempts), and that the
// port is closed on every way out.

#include "fake_serial_port.h"
#include "link/exchanges.h"
#include "link/line_marks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <sstream>

namespace tns::link::test {
namespace {

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

void expectClosedAfterOneSession(const FakeSerialPort& port, const Link& link)
{
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(port.opens, 1);
    EXPECT_EQ(port.closes, 1);
}

// ---- probe ----------------------------------------------------------------

struct ProbeCase {
    const char* name;
    std::vector<FakeSerialPort::Arrival> script;
    bool answered;
    int attempts;
};

TEST(Probe, AnswerWindowIsElevenAttemptsAndAnyByteCounts)
{
    const ProbeCase cases[] = {
        {"byte 0 at once", {{0, 0}}, true, 1},
        {"byte 255 at once", {{255, 0}}, true, 1},
        {"answer on the eleventh attempt", {{7, 10}}, true, 11},
        {"answer due on the twelfth attempt", {{7, 11}}, false, 11},
        {"silent", {}, false, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLink f;
        f.port->inbox.assign(c.script.begin(), c.script.end());
        f.link->OpenPort(1);
        EXPECT_EQ(f.link->ProbeInstrument(), c.answered);
        EXPECT_EQ(f.port->readAttempts(), c.attempts);
        EXPECT_EQ(f.port->written, std::vector<std::uint8_t>{55});
        EXPECT_EQ(f.link->BytesRead, c.answered ? 1u : 0u);
        for (int t : f.port->attemptTimeouts)
            EXPECT_EQ(t, kReadAttemptMs);
        // A late answer stays on the line unread.
        EXPECT_EQ(f.port->inbox.size(), c.answered ? 0u : c.script.size());
    }
}

TEST(Probe, CountsAfreshForEachPort)
{
    FakeLink f;
    f.link->OpenPort(1);
    EXPECT_FALSE(f.link->ProbeInstrument());
    f.link->ClosePort();
    f.port->inbox.push_back({3, 10});
    f.link->OpenPort(1);
    EXPECT_TRUE(f.link->ProbeInstrument());
    // Eleven attempts for each probe; the port left out of step adds one look
    // for a byte after the answer, with its own (here zero) wait.
    EXPECT_EQ(std::count(f.port->attemptTimeouts.begin(), f.port->attemptTimeouts.end(), kReadAttemptMs), 22);
    EXPECT_EQ(f.port->readAttempts(), 23);
}

// ---- a port that is not there -----------------------------------------------

TEST(MissingDevice, EveryReadFailsAtOnceAndEveryExchangeReportsSilence)
{
    // COM2 resolves to a path that does not open; COM3 to nothing at all.
    for (int digit : {2, 3}) {
        SCOPED_TRACE(digit);
        auto p = std::make_unique<FakeSerialPort>();
        FakeSerialPort& port = *p;
        port.peer = FakeMeter{}; // would answer everything, if reached
        Link link(std::move(p), [](int n) { return n == 2 ? QStringLiteral("nowhere") : QString(); });
        link.PortNumber = static_cast<std::int8_t>(digit);

        link.OpenPort(digit);
        EXPECT_FALSE(link.isOpen());
        EXPECT_FALSE(link.ProbeInstrument());
        EXPECT_THROW(link.ReadByte(), LinkSilent);
        EXPECT_THROW(link.SendCommand(Command::TypeQuery), LinkSilent);
        link.ClosePort();
        link.ClosePort(); // closing twice is harmless

        EXPECT_FALSE(presenceCheck(link));
        EXPECT_FALSE(typeQuery(link));
        EXPECT_FALSE(readCurrent(link));
        EXPECT_EQ(downloadRecords(link, [](auto, const auto&) { return true; }), LoggerReadEnd::NoAnswer);
        bool called = false;
        EXPECT_FALSE(setClock(link, ClockSetting{}, [&] { called = true; }));
        EXPECT_FALSE(called);

        // Not one attempt was waited for, and nothing went anywhere.
        EXPECT_EQ(port.readAttempts(), 0);
        EXPECT_TRUE(port.written.empty());
        EXPECT_EQ(link.BytesWritten, 0u);
    }
}

TEST(MissingDevice, IsForgottenAtTheNextOpen)
{
    FakeLink f(1);
    f.port->queue({0});
    f.link->OpenPort(2);
    EXPECT_FALSE(f.link->ProbeInstrument());
    f.link->OpenPort(1);
    EXPECT_TRUE(f.link->ProbeInstrument());
}

// ---- ReadByte ---------------------------------------------------------------

TEST(ReadByte, GivesUpAfterItsBoundAndZeroIsAByte)
{
    FakeLink f;
    f.port->inbox.push_back({0, kReadByteAttempts - 1});
    f.link->OpenPort(1);
    EXPECT_EQ(f.link->ReadByte(), 0);
    EXPECT_EQ(f.port->readAttempts(), kReadByteAttempts);

    f.port->inbox.push_back({9, kReadByteAttempts});
    EXPECT_THROW(f.link->ReadByte(), LinkSilent);
    EXPECT_EQ(f.port->readAttempts(), 2 * kReadByteAttempts);
    EXPECT_EQ(f.link->BytesRead, 0u);
}

TEST(ReadByte, CancelEndsItBeforeAnyWaitUntilReset)
{
    FakeLink f;
    f.port->queue({42});
    f.link->OpenPort(1);
    f.link->cancel();
    EXPECT_THROW(f.link->ReadByte(), LinkSilent);
    EXPECT_EQ(f.port->readAttempts(), 0);
    f.link->resetCancel();
    EXPECT_EQ(f.link->ReadByte(), 42);
}

// ---- measurement --------------------------------------------------------------

TEST(ReadCurrent, EchoesEachByteBeforeReadingTheNext)
{
    FakeLink f;
    f.port->queue({0, 7, 0, 255, 1, 2, 0, 3});
    const auto bytes = readCurrent(*f.link);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, (std::array<std::uint8_t, 6>{0, 255, 1, 2, 0, 3}));
    EXPECT_EQ(f.port->transcript, words("W55 R0 W163 R7 R0 W0 R255 W255 R1 W1 R2 W2 R0 W0 R3 W3"));
    expectClosedAfterOneSession(*f.port, *f.link);
}

TEST(ReadCurrent, SilenceAtAnyByteEndsWithinTheBoundWithThePortClosed)
{
    // k bytes come (probe answer, command answer, data...), then nothing.
    const std::vector<std::uint8_t> all{0, 7, 10, 20, 30, 40, 50, 60};
    for (std::size_t k = 0; k < all.size(); ++k) {
        SCOPED_TRACE(k);
        FakeLink f;
        for (std::size_t i = 0; i < k; ++i)
            f.port->inbox.push_back({all[i], 0});
        EXPECT_FALSE(readCurrent(*f.link));
        const int bound = k == 0 ? kProbeAttempts : kReadByteAttempts;
        EXPECT_EQ(f.port->readAttempts(), static_cast<int>(k) + bound);
        expectClosedAfterOneSession(*f.port, *f.link);
    }
}

// ---- a line out of step ------------------------------------------------------

// A meter that sends one byte for each byte it is sent, as the real one does
// (the readings exchange only), and one byte too many after the program's
// n-th byte when asked to.
struct LockstepMeter {
    ReadingsBytes readings{3, 232, 0, 200, 1, 44};
    int dataSent = -1; // -1: between exchanges
    int received = 0;
    int extraAfter = 0; // 0: never
    void operator()(FakeSerialPort& p, std::uint8_t b)
    {
        ++received;
        if (dataSent < 0 && b == 55) {
            p.inbox.push_back({0x37, 0});
        } else if (dataSent < 0 && b == 163) {
            p.inbox.push_back({163, 0});
            p.inbox.push_back({readings[0], 0});
            dataSent = 1;
        } else if (dataSent > 0 && dataSent < kReadingsBytes) {
            p.inbox.push_back({readings[static_cast<std::size_t>(dataSent++)], 0});
        } else if (dataSent == kReadingsBytes) {
            dataSent = -1;
        }
        if (received == extraAfter)
            p.inbox.push_back({0xAA, 0});
    }
};

TEST(OutOfStep, AByteWhereNoneIsDueFailsTheExchangeBeforeAnythingIsDecoded)
{
    struct Case {
        const char* name;
        bool waitingAtOpen;
        int extraAfter;
        const char* transcript;
    };
    const Case cases[] = {
        {"a byte before the probe", true, 0, ""},
        {"two answers to the probe", false, 1, "W55 R55"},
        {"two bytes after the echo of the first data byte", false, 3, "W55 R55 W163 R163 R3 W3 R232"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLink f;
        f.port->strictWaiting = true;
        LockstepMeter meter;
        meter.extraAfter = c.extraAfter;
        f.port->peer = meter;
        if (c.waitingAtOpen)
            f.port->queue({0xAA});
        EXPECT_FALSE(readCurrent(*f.link));
        std::string transcript;
        for (const auto& t : f.port->transcript)
            transcript += (transcript.empty() ? "" : " ") + t;
        EXPECT_EQ(transcript, c.transcript);
        EXPECT_TRUE(f.link->outOfStep(1));
        expectClosedAfterOneSession(*f.port, *f.link);
    }
    // In step, the same meter gives its values, with no read beyond the bytes due.
    FakeLink f;
    f.port->strictWaiting = true;
    f.port->peer = LockstepMeter{};
    EXPECT_EQ(readCurrent(*f.link), (ReadingsBytes{3, 232, 0, 200, 1, 44}));
    EXPECT_EQ(f.port->readAttempts(), 8);
    EXPECT_FALSE(f.link->outOfStep(1));
}

TEST(OutOfStep, TheNextOpenAfterATimeOutThrowsAwayWhatComesUntilTheLineIsQuiet)
{
    FakeLink f;
    f.port->realWaits = true;
    f.port->strictWaiting = true;
    f.link->setSettleTimes({200, 30, 1000, 0});
    EXPECT_FALSE(presenceCheck(*f.link)); // no answer: the meter may still send one
    EXPECT_TRUE(f.link->outOfStep(1));
    EXPECT_FALSE(f.link->outOfStep(2));

    // The late answer, and a second byte of the meter's that comes later still.
    f.port->inbox.push_back({0x37, 0});
    f.port->inbox.push_back({0x11, 3});
    f.port->transcript.clear();
    f.port->quietMsBeforeWrites.clear();
    f.port->peer = LockstepMeter{};
    EXPECT_EQ(readCurrent(*f.link), (ReadingsBytes{3, 232, 0, 200, 1, 44}));
    // The probe goes out only after the line was quiet for the set time.
    ASSERT_FALSE(f.port->quietMsBeforeWrites.empty());
    EXPECT_GE(f.port->quietMsBeforeWrites[0], 30);
    ASSERT_GE(f.port->transcript.size(), 3u);
    EXPECT_EQ(f.port->transcript[0], "R55"); // thrown away
    EXPECT_EQ(f.port->transcript[1], "R17"); // thrown away
    EXPECT_EQ(f.port->transcript[2], "W55"); // then the probe
    EXPECT_FALSE(f.link->outOfStep(1));

    // A line that never goes quiet is not used: the exchange hears nothing.
    FakeLink chatty;
    chatty.port->strictWaiting = true;
    chatty.link->setSettleTimes({0, 30, 20, 0});
    chatty.link->assumeOutOfStep();
    for (int i = 0; i < 1000000; ++i)
        chatty.port->inbox.push_back({0x55, 0});
    chatty.port->peer = LockstepMeter{};
    EXPECT_FALSE(readCurrent(*chatty.link));
    EXPECT_TRUE(chatty.port->written.empty());
    EXPECT_TRUE(chatty.link->outOfStep(1));
}

// After a line out of step, a byte that follows the probe's answer (a byte
// an adapter kept until we spoke, or a meter still in an earlier exchange)
// breaks the one-byte rule: the probe settles and asks once more, and only
// a line that breaks it again fails the exchange. It fails even when the
// extra byte is still on its way as the probe is answered (the fake's
// default: nothing counts as waiting).
TEST(OutOfStep, AProbeThatMeetsAHeldByteSettlesAndAsksOnceMore)
{
    struct Case {
        const char* name;
        std::vector<int> extraAfter; // bytes received by the meter after which one more comes
        bool measured;
    };
    const Case cases[] = {
        {"a held byte with the first answer", {1}, true},
        {"every probe answered twice", {1, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLink f;
        f.link->assumeOutOfStep();
        f.port->peer = [meter = LockstepMeter{}, extra = c.extraAfter](FakeSerialPort& p, std::uint8_t b) mutable {
            meter(p, b);
            if (std::find(extra.begin(), extra.end(), meter.received) != extra.end())
                p.inbox.push_back({0xAA, 0});
        };
        const auto bytes = readCurrent(*f.link);
        EXPECT_EQ(bytes.has_value(), c.measured);
        ASSERT_GE(f.port->written.size(), 2u);
        EXPECT_EQ(f.port->written[0], 55);
        EXPECT_EQ(f.port->written[1], 55) << "asked once more";
        if (bytes) {
            EXPECT_EQ(*bytes, (ReadingsBytes{3, 232, 0, 200, 1, 44}));
        } else {
            EXPECT_EQ(f.port->written.size(), 2u) << "nothing after the second probe";
        }
        EXPECT_EQ(f.link->outOfStep(1), !c.measured);
    }

    // Quiet after the probe: the line is in step again.
    FakeLink f;
    f.link->assumeOutOfStep();
    f.port->peer = LockstepMeter{};
    EXPECT_EQ(readCurrent(*f.link), (ReadingsBytes{3, 232, 0, 200, 1, 44}));
    EXPECT_EQ(f.port->written[1], 163);
    EXPECT_FALSE(f.link->outOfStep(1));
}

// The type query has no probe in front (on a line out of step only one to
// settle it): after a settle, a meter that goes on sending after the type's
// echo was still in an earlier exchange, and the byte it passed off as the
// type is not taken.
TEST(OutOfStep, AfterASettleTheTypeQueryMustEndQuiet)
{
    for (const bool goesOn : {true, false}) {
        SCOPED_TRACE(goesOn ? "the meter goes on" : "the meter is quiet");
        FakeLink f;
        f.link->setSettleTimes({0, 30, 1000, 0});
        f.link->assumeOutOfStep();
        f.port->peer = [goesOn](FakeSerialPort& p, std::uint8_t b) {
            if (b == 55)
                p.queue({0x37}); // a line out of step is probed first
            else if (b == 167)
                p.queue({167, 24});
            else if (b == 24 && goesOn)
                p.queue({0xFF}); // the next data byte of a record it was sending
        };
        const auto answer = typeQuery(*f.link);
        EXPECT_EQ(answer.has_value(), !goesOn);
        EXPECT_EQ(f.link->outOfStep(1), goesOn);
        if (answer) {
            EXPECT_EQ(answer->configCode, 24);
        }
    }
}

// A meter left in the middle of an exchange waits for what it is owed and
// would take the next byte sent for it. The next open lets it give that
// exchange up, counted from the last byte it could have sent; a late probe
// answer ends the meter's exchange by itself and costs only the quiet time.
TEST(OutOfStep, AMeterLeftInTheMiddleOfAnExchangeIsGivenTimeToStartOver)
{
    constexpr int kStartsOverMs = 400;
    const auto answersOnlyTheCommand = [](FakeSerialPort& p, std::uint8_t b) {
        if (b == 55 || b == 163)
            p.queue({b}); // and never the data bytes: the readings time out
    };
    struct Case {
        const char* name;
        std::function<void(FakeLink&)> leave;
        bool byteHeard;
        bool waitsForTheMeter;
    };
    const Case cases[] = {
        {"a readings byte never came, then came late",
         [&](FakeLink& f) {
             f.port->peer = answersOnlyTheCommand;
             EXPECT_FALSE(readCurrent(*f.link));
         },
         true, true},
        {"a readings byte never came",
         [&](FakeLink& f) {
             f.port->peer = answersOnlyTheCommand;
             EXPECT_FALSE(readCurrent(*f.link));
         },
         false, true},
        {"a probe was answered late", [](FakeLink& f) { EXPECT_FALSE(presenceCheck(*f.link)); }, true, false},
        {"an earlier process, a byte heard", [](FakeLink& f) { f.link->assumeOutOfStep(); }, true, true},
        {"an earlier process, nothing heard", [](FakeLink& f) { f.link->assumeOutOfStep(); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLink f;
        f.port->strictWaiting = true;
        f.link->setSettleTimes({60, 20, 1000, kStartsOverMs});
        c.leave(f);
        ASSERT_TRUE(f.link->outOfStep(1));
        if (c.byteHeard)
            f.port->inbox.push_back({0x2C, 0});
        f.port->quietMsBeforeWrites.clear();
        f.port->peer = LockstepMeter{};
        EXPECT_EQ(readCurrent(*f.link), (ReadingsBytes{3, 232, 0, 200, 1, 44}));
        ASSERT_FALSE(f.port->quietMsBeforeWrites.empty());
        if (c.waitsForTheMeter) {
            EXPECT_GE(f.port->quietMsBeforeWrites[0], kStartsOverMs);
        } else {
            EXPECT_LT(f.port->quietMsBeforeWrites[0], kStartsOverMs);
        }
        EXPECT_FALSE(f.link->outOfStep(1));
    }
}

// A process that leaves the meter in the middle of an exchange marks the
// line; the next process takes the mark over and waits as the first would
// have. A settled line, or a mark from long ago, costs nothing.
TEST(OutOfStep, ALineLeftInTheMiddleOfAnExchangeIsMarkedForTheNextProcess)
{
    constexpr int kStartsOverMs = 400;
    QTemporaryDir marks;
    ASSERT_TRUE(marks.isValid());
    const auto process = [&] {
        auto f = std::make_unique<FakeLink>();
        f->link->setSettleTimes({0, 20, 1000, kStartsOverMs});
        f->link->useLineMarks(LineMarks(marks.path()));
        return f;
    };
    {
        auto first = process();
        EXPECT_FALSE(first->link->outOfStep(1));
        first->port->peer = [](FakeSerialPort& p, std::uint8_t b) {
            if (b == 55 || b == 163)
                p.queue({b});
        };
        EXPECT_FALSE(readCurrent(*first->link));
    }
    EXPECT_TRUE(LineMarks(marks.path()).leftAt(QStringLiteral("dev")));

    auto second = process();
    EXPECT_TRUE(second->link->outOfStep(1));
    EXPECT_FALSE(second->link->outOfStep(2));
    second->port->peer = LockstepMeter{};
    EXPECT_EQ(readCurrent(*second->link), (ReadingsBytes{3, 232, 0, 200, 1, 44}));
    ASSERT_FALSE(second->port->quietMsBeforeWrites.empty());
    EXPECT_GE(second->port->quietMsBeforeWrites[0], kStartsOverMs / 2);
    EXPECT_FALSE(LineMarks(marks.path()).leftAt(QStringLiteral("dev"))) << "a settled line keeps its mark";
    EXPECT_FALSE(process()->link->outOfStep(1));

    // A mark from long ago: an adapter may still keep a byte, so the line is
    // settled, but the meter has long given the exchange up.
    LineMarks(marks.path())
        .leftMidExchange(QStringLiteral("dev"), LineMarks::WallClock::now() - std::chrono::seconds(10));
    auto later = process();
    EXPECT_TRUE(later->link->outOfStep(1));
    later->port->peer = LockstepMeter{};
    EXPECT_EQ(readCurrent(*later->link), (ReadingsBytes{3, 232, 0, 200, 1, 44}));
    ASSERT_FALSE(later->port->quietMsBeforeWrites.empty());
    EXPECT_LT(later->port->quietMsBeforeWrites[0], kStartsOverMs / 2);
    EXPECT_FALSE(LineMarks(marks.path()).leftAt(QStringLiteral("dev"))) << "a settled line keeps its mark";
}

// A line is marked while an exchange runs on it: a clean exchange leaves no
// mark and the next process settles nothing; one that died in the middle
// (SIGKILL: nothing ran after the open) leaves its mark, and the next
// process lets the meter give that exchange up first.
TEST(OutOfStep, OnlyALineLeftWithoutACleanEndIsSettledByTheNextProcess)
{
    constexpr int kStartsOverMs = 300;
    QTemporaryDir marks;
    ASSERT_TRUE(marks.isValid());
    const auto process = [&] {
        auto f = std::make_unique<FakeLink>();
        f->link->setSettleTimes({0, 20, 1000, kStartsOverMs});
        f->link->useLineMarks(LineMarks(marks.path()));
        f->port->peer = LockstepMeter{};
        return f;
    };
    {
        auto clean = process();
        clean->link->OpenPort(1);
        EXPECT_EQ(LineMarks(marks.path()).read(QStringLiteral("dev"))->kind, LineMarks::Kind::Begun);
        clean->link->ClosePort();
        EXPECT_TRUE(readCurrent(*clean->link));
    }
    EXPECT_FALSE(LineMarks(marks.path()).read(QStringLiteral("dev"))) << "a clean end leaves a mark";
    auto next = process();
    EXPECT_FALSE(next->link->outOfStep(1));
    EXPECT_TRUE(readCurrent(*next->link));
    ASSERT_FALSE(next->port->quietMsBeforeWrites.empty());
    EXPECT_EQ(next->port->quietMsBeforeWrites[0], 0) << "a clean line was settled";

    // Killed in the middle: the port is opened and the process goes without
    // closing it (the link's own close never runs).
    auto killed = process();
    killed->link->OpenPort(1);
    killed.reset();
    auto after = process();
    EXPECT_TRUE(after->link->outOfStep(1));
    EXPECT_TRUE(readCurrent(*after->link));
    ASSERT_FALSE(after->port->quietMsBeforeWrites.empty());
    // Counted from when the mark was read, some of it before the open.
    EXPECT_GE(after->port->quietMsBeforeWrites[0], kStartsOverMs / 2);
    EXPECT_FALSE(LineMarks(marks.path()).read(QStringLiteral("dev")));
}

// Something other than a plain file where a mark belongs is neither followed
// nor waited on, and stays as it was.
TEST(LineMarksFile, ALinkOrAFifoInPlaceOfAMarkIsLeftAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("lines"));
    ASSERT_TRUE(QDir().mkpath(folder));
    LineMarks marks(folder);
    marks.write(QStringLiteral("dev"), {LineMarks::WallClock::now(), LineMarks::Kind::Begun});
    QString markPath;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        markPath = QDir(folder).filePath(name);
    ASSERT_FALSE(markPath.isEmpty());
    marks.clear(QStringLiteral("dev"));
    ASSERT_FALSE(QFileInfo::exists(markPath));

    const QString target = dir.filePath(QStringLiteral("precious"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    struct Case {
        const char* name;
        std::function<bool()> plant;
    };
    const Case cases[] = {
        {"a link to a plain file", [&] { return QFile::link(target, markPath); }},
        {"a FIFO", [&] { return ::mkfifo(QFile::encodeName(markPath).constData(), 0600) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.plant());
        // Each of these would hang on a FIFO or write through a link.
        EXPECT_FALSE(marks.read(QStringLiteral("dev")));
        marks.write(QStringLiteral("dev"), {LineMarks::WallClock::now(), LineMarks::Kind::MidExchange});
        marks.clear(QStringLiteral("dev"));
        FakeLink f;
        f.link->useLineMarks(marks);
        f.port->peer = LockstepMeter{};
        EXPECT_TRUE(readCurrent(*f.link));
        EXPECT_TRUE(QFileInfo(markPath).isSymLink() || QFileInfo(markPath).exists()) << "removed";
        QFile::remove(markPath);
    }
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep me"));
}

// ---- type query -------------------------------------------------------------

TEST(TypeQuery, AsksForTheConfigurationOnlyForType65)
{
    struct Case {
        std::initializer_list<std::uint8_t> replies;
        std::uint8_t code;
        std::optional<std::uint8_t> sub;
        const char* wire;
    };
    const Case cases[] = {
        {{1, 24}, 24, std::nullopt, "W167 R1 R24 W24"},
        {{1, 65, 2, 1}, 65, 1, "W167 R1 R65 W65 W171 R2 R1 W1"},
        {{1, 65, 2, 0}, 65, 0, "W167 R1 R65 W65 W171 R2 R0 W0"},
        {{1, 7}, 7, std::nullopt, "W167 R1 R7 W7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wire);
        FakeLink f;
        f.port->queue(c.replies);
        const auto answer = typeQuery(*f.link);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->configCode, c.code);
        EXPECT_EQ(answer->configSubCode, c.sub);
        EXPECT_EQ(f.port->transcript, words(c.wire)); // no probe in front
        expectClosedAfterOneSession(*f.port, *f.link);
    }
}

TEST(TypeQuery, SilentMeterGivesNothing)
{
    for (auto replies : {std::initializer_list<std::uint8_t>{}, {1}, {1, 65}, {1, 65, 2}}) {
        FakeLink f;
        f.port->queue(replies);
        EXPECT_FALSE(typeQuery(*f.link));
        expectClosedAfterOneSession(*f.port, *f.link);
    }
}

// ---- download ---------------------------------------------------------------

struct Download {
    FakeLink f;
    std::vector<std::uint16_t> addresses;
    std::vector<std::array<std::uint8_t, kRecordBytes>> records;

    LoggerReadEnd run(const std::function<bool(std::uint16_t)>& goOn = {})
    {
        return downloadRecords(*f.link, [&](std::uint16_t a, const std::array<std::uint8_t, kRecordBytes>& b) {
            addresses.push_back(a);
            records.push_back(b);
            return goOn ? goOn(a) : true;
        });
    }
};

TEST(Download, RequestsEachAddressHighByteFirstAndEchoesTheRecord)
{
    Download d;
    d.f.port->peer = FakeMeter{};
    EXPECT_EQ(d.run([](std::uint16_t a) { return a < 300; }), LoggerReadEnd::Finished);
    ASSERT_EQ(d.addresses.size(), 30u);

    std::vector<std::uint8_t> expected{55};
    for (std::uint16_t a = 10; a <= 300; a += 10) {
        const std::uint8_t hi = a >> 8, lo = a & 0xFF;
        expected.insert(expected.end(), {173, hi, lo});
        for (int i = 0; i < 8; ++i)
            expected.insert(expected.end(), {hi, lo});
    }
    EXPECT_EQ(d.f.port->written, expected);
    EXPECT_EQ(d.addresses[25], 260); // 0x0104: high byte 1, low byte 4
    EXPECT_EQ(d.records[25][0], 1);
    EXPECT_EQ(d.records[25][1], 4);
    expectClosedAfterOneSession(*d.f.port, *d.f.link);
}

TEST(Download, AFullMemoryEndsAtAddress30000)
{
    Download d;
    d.f.port->peer = FakeMeter{};
    EXPECT_EQ(d.run(), LoggerReadEnd::Finished);
    ASSERT_EQ(d.addresses.size(), 3000u);
    EXPECT_EQ(d.addresses.front(), 10);
    EXPECT_EQ(d.addresses.back(), 30000);
    EXPECT_EQ(std::count(d.f.port->written.begin(), d.f.port->written.end(), 173), 3000);
    expectClosedAfterOneSession(*d.f.port, *d.f.link);
}

TEST(Download, SilenceInARecordEndsWithNoAnswer)
{
    Download d;
    FakeMeter meter;
    meter.recordsToGive = 2;
    d.f.port->peer = meter;
    EXPECT_EQ(d.run(), LoggerReadEnd::NoAnswer);
    EXPECT_EQ(d.addresses, (std::vector<std::uint16_t>{10, 20}));
    expectClosedAfterOneSession(*d.f.port, *d.f.link);
}

TEST(Download, UnansweredProbeSendsNothingElse)
{
    Download d;
    EXPECT_EQ(d.run(), LoggerReadEnd::NoAnswer);
    EXPECT_TRUE(d.addresses.empty());
    EXPECT_EQ(d.f.port->written, std::vector<std::uint8_t>{55});
    expectClosedAfterOneSession(*d.f.port, *d.f.link);
}

TEST(Download, CancelEndsItAtTheNextByte)
{
    Download d;
    d.f.port->peer = FakeMeter{};
    EXPECT_EQ(d.run([&](std::uint16_t a) {
        if (a == 20)
            d.f.link->cancel();
        return true;
    }),
              LoggerReadEnd::Cancelled);
    EXPECT_EQ(d.addresses, (std::vector<std::uint16_t>{10, 20}));
    EXPECT_EQ(d.f.port->written.back(), 173); // the next request went out, its answer was not awaited
    expectClosedAfterOneSession(*d.f.port, *d.f.link);
}

TEST(Download, AStopEndsItAtTheNextRecordBoundary)
{
    Download d;
    d.f.port->peer = FakeMeter{};
    std::atomic<bool> stop{false};
    const LoggerReadEnd end = downloadRecords(
        *d.f.link,
        [&](std::uint16_t a, const RecordBytes&) {
            d.addresses.push_back(a);
            if (a == 20)
                stop = true;
            return true;
        },
        &stop);
    EXPECT_EQ(end, LoggerReadEnd::Cancelled);
    EXPECT_EQ(d.addresses, (std::vector<std::uint16_t>{10, 20}));
    // The probe and two whole records; no request after the stop.
    EXPECT_EQ(d.f.port->written.size(), 1u + 2u * (3u + kRecordBytes));
    expectClosedAfterOneSession(*d.f.port, *d.f.link);

    // Stopped before it began: the port is not even opened.
    Download early;
    EXPECT_EQ(downloadRecords(
                  *early.f.link, [](std::uint16_t, const RecordBytes&) { return true; }, &stop),
              LoggerReadEnd::Cancelled);
    EXPECT_EQ(early.f.port->opens, 0);
}

// ---- clock ------------------------------------------------------------------

TEST(Clock, BytesAsSent)
{
    struct Case {
        ClockSetting setting;
        std::array<std::uint8_t, 5> bytes;
    };
    const Case cases[] = {
        {{5, 9, 14, 4, 2010}, {5, 9, 14, 4, 10}},
        {{0, 0, 1, 1, 2100}, {0, 0, 1, 1, 100}},
        {{59, 23, 31, 12, 2009}, {59, 23, 31, 12, 9}},
        {{10, 16, 31, 2, 2255}, {10, 16, 31, 2, 255}}, // day 31 of February goes out unchanged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.year);
        EXPECT_EQ(clockBytes(c.setting), c.bytes);
    }
}

TEST(Clock, OnlyADateThatExistsIsValid)
{
    struct Case {
        int day, month, year;
        bool valid;
    };
    const Case cases[] = {
        {30, 2, 2010, false}, {29, 2, 2010, false}, {29, 2, 2012, true},  {28, 2, 2010, true},
        {29, 2, 2100, false}, {28, 2, 2100, true},  {31, 4, 2010, false}, {30, 4, 2010, true},
        {31, 6, 2011, false}, {31, 9, 2011, false}, {31, 11, 2011, false}, {31, 1, 2011, true},
        {31, 3, 2011, true},  {31, 5, 2011, true},  {31, 7, 2011, true},  {31, 8, 2011, true},
        {31, 10, 2011, true}, {31, 12, 2100, true}, {1, 1, 2009, true},   {31, 12, 2008, false},
        {1, 1, 2101, false},  {0, 1, 2010, false},  {1, 0, 2010, false},  {1, 13, 2010, false},
        {32, 1, 2010, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.day << "." << c.month << "." << c.year);
        EXPECT_EQ(clockSettingValid({30, 12, c.day, c.month, c.year}), c.valid);
    }
    // The time of day is checked too.
    EXPECT_TRUE(clockSettingValid({59, 23, 1, 1, 2010}));
    EXPECT_FALSE(clockSettingValid({60, 12, 1, 1, 2010}));
    EXPECT_FALSE(clockSettingValid({0, 24, 1, 1, 2010}));
    EXPECT_FALSE(clockSettingValid({-1, 12, 1, 1, 2010}));
}

TEST(Clock, SetClockSendsEachByteAndWaitsForItsAnswer)
{
    FakeLink f;
    f.port->peer = FakeMeter{};
    std::vector<std::uint8_t> writtenAtCallback;
    EXPECT_TRUE(setClock(*f.link, {5, 9, 14, 4, 2010}, [&] { writtenAtCallback = f.port->written; }));
    EXPECT_EQ(writtenAtCallback, std::vector<std::uint8_t>{55});
    EXPECT_EQ(f.port->transcript, words("W55 R0 W175 R0 W5 R0 W9 R0 W14 R0 W4 R0 W10 R0"));
    expectClosedAfterOneSession(*f.port, *f.link);
}

TEST(Clock, NoAnswerOrSilenceHalfWayFails)
{
    for (int answers : {0, 1, 4, 6}) {
        SCOPED_TRACE(answers);
        FakeLink f;
        for (int i = 0; i < answers; ++i)
            f.port->inbox.push_back({0, 0});
        int calls = 0;
        EXPECT_FALSE(setClock(*f.link, {5, 9, 14, 4, 2010}, [&] { ++calls; }));
        EXPECT_EQ(calls, answers > 0 ? 1 : 0);
        expectClosedAfterOneSession(*f.port, *f.link);
    }
}

// ---- port scan --------------------------------------------------------------

TEST(ScanPorts, ReportsEachPortAndProbesOnlyThoseThatOpen)
{
    FakeLink f(5);
    f.port->present.insert(QStringLiteral("COM3"));
    f.port->peer = [](FakeSerialPort& p, std::uint8_t b) {
        if (b == 55 && p.openedPath == QStringLiteral("dev"))
            p.inbox.push_back({0, 2});
    };
    std::vector<std::pair<int, PortState>> seen;
    const PortStates states = scanPorts(*f.link, [&](int n, PortState s) {
        EXPECT_FALSE(f.link->isOpen());
        seen.emplace_back(n, s);
    });
    using S = PortState;
    EXPECT_EQ(states, (PortStates{S::Absent, S::Absent, S::Silent, S::Absent, S::Answers, S::Absent, S::Absent, S::Absent}));
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen[4], std::make_pair(5, S::Answers));
    EXPECT_EQ(f.port->readAttempts(), kProbeAttempts + 3);
    EXPECT_EQ(f.port->opens, f.port->closes);
}

} // namespace
} // namespace tns::link::test
