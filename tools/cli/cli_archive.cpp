#include "cli_archive.h"

#include "cli_assess.h"
#include "cli_instruments.h"

#include "archive/abandoned_sessions.h"
#include "archive/database.h"
#include "archive/location.h"
#include "archive/writer.h"
#include "archive/writer_status.h"
#include "core/csv.h"
#include "link/link.h"
#include "link/port_names.h"
#include "run/session_info.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include <optional>

#include <csignal>
#include <pthread.h>

namespace tns::cli {

namespace {

// How long the end of a command waits for the archive: everything handed in
// is normally written within a second; a failing archive gets one more try.
constexpr int kFlushMs = 10000;
constexpr int kFlushFailingMs = 3000;

} // namespace

ArchiveFeed::ArchiveFeed(Context& c) : c_(c)
{
    if (c.o.noArchive)
        return;
    QString why;
    const auto location = archive::chooseLocation(c.o.archive, &why);
    if (!location) {
        c.err.write(message(QStringLiteral("предупреждение: архив не ведётся: ") + why));
        return;
    }
    // The writer opens the archive at once, while the meter is being found.
    // Ctrl-C, SIGTERM and SIGHUP stay with this thread, which stops the meter at a
    // record's end; the writer's thread is made with them blocked, so that
    // they never land there (nor cut one of its disk writes short).
    sigset_t stops, before;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    writer_ = std::make_unique<archive::Writer>(*location);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    session_.setWriter(writer_.get());
}

ArchiveFeed::~ArchiveFeed()
{
    // Every way a command ends says how; a session still open here was
    // left by no ordinary way out (an exception).
    finish(archive::EndReason::Interrupted);
}

void ArchiveFeed::begin(archive::SessionKind kind, const std::optional<link::TypeAnswer>& type)
{
    if (!writer_)
        return;
    const QString port = c_.o.device.isEmpty() ? link::portName(c_.link.PortNumber) : c_.o.device;
    session_.begin(run::sessionInfo(kind, port, type));
    report();
}

void ArchiveFeed::add(const archive::LiveSample& s)
{
    if (!session_.recording())
        return;
    session_.add(s);
    report();
}

void ArchiveFeed::add(const archive::RecordSample& r)
{
    if (!session_.recording())
        return;
    session_.add(r);
    report();
}

void ArchiveFeed::report()
{
    if (!writer_)
        return;
    const archive::Writer::State state = writer_->state();
    if (state == shownState_ || state == archive::Writer::Starting)
        return;
    // Ready after a failure: the archive is back; Ready at first: nothing to say.
    if (state == archive::Writer::Ready) {
        if (shownState_ == archive::Writer::Waiting)
            c_.err.write(message(QStringLiteral("архив снова записывается")));
    } else {
        c_.err.write(message(QStringLiteral("предупреждение: ") + archive::statusText(writer_->status())));
    }
    shownState_ = state;
}

void ArchiveFeed::finish(archive::EndReason reason)
{
    if (!writer_ || finished_)
        return;
    finished_ = true;
    session_.end(reason);
    const QDeadlineTimer all(kFlushMs);
    std::optional<QDeadlineTimer> failing;
    bool written = false;
    while (!(written = writer_->flush(100)) && !all.hasExpired()) {
        if (writer_->state() != archive::Writer::Waiting)
            failing.reset();
        else if (!failing)
            failing = QDeadlineTimer(kFlushFailingMs);
        else if (failing->hasExpired())
            break;
    }
    report();
    if (!written && writer_->waiting() > 0)
        c_.err.write(
            message(QStringLiteral("не записано в архив измерений этого запуска: %1").arg(writer_->waiting())));
}

std::optional<ArchiveSession> openArchiveSession(Context& c, int* status)
{
    QString why;
    const auto location = archive::chooseLocation(c.o.archive, &why);
    if (!location) {
        c.err.write(message(why));
        *status = ExitUsage;
        return std::nullopt;
    }
    const QString which = c.o.sessionId > 0 ? QString::number(c.o.sessionId) : QStringLiteral("latest");
    // Reading makes no archive. The default archive that does not exist yet
    // simply holds no session; an archive that was named must be there.
    if (location->kind == archive::Location::Kind::SQLite && !QFileInfo::exists(location->path)) {
        if (location->path != QDir::cleanPath(archive::defaultArchivePath())) {
            c.err.write(message(QStringLiteral("архива %1 нет").arg(location->displayName())));
            *status = ExitArchive;
            return std::nullopt;
        }
        c.err.write(message(QStringLiteral("нет сеанса %1: архива %2 нет").arg(which, location->displayName())));
        *status = ExitUsage;
        return std::nullopt;
    }
    ArchiveSession s;
    s.db = std::make_unique<archive::Database>(*location);
    archive::Database& db = *s.db;
    db.setReadOnlyUse(true);
    *status = ExitArchive;
    if (!db.open()) {
        c.err.write(message(db.errorText()));
        return std::nullopt;
    }
    archive::endAbandonedSessions(db);
    qint64 id = c.o.sessionId;
    if (id == 0) {
        const auto rows = db.sessions();
        if (!rows) {
            c.err.write(message(db.errorText()));
            return std::nullopt;
        }
        if (rows->empty()) {
            c.err.write(message(QStringLiteral("нет сеанса: в архиве %1 нет ни одного").arg(location->displayName())));
            *status = ExitUsage;
            return std::nullopt;
        }
        id = rows->front().id;
    }
    const auto row = db.session(id);
    if (!row) {
        c.err.write(message(db.errorText()));
        return std::nullopt;
    }
    if (!*row) {
        c.err.write(message(QStringLiteral("нет сеанса %1 в архиве %2").arg(id).arg(location->displayName())));
        *status = ExitUsage;
        return std::nullopt;
    }
    s.row = **row;
    *status = ExitDone;
    return s;
}

namespace {

int exportSession(Context& c, archive::Database& db, const archive::SessionRow& row)
{
    const qint64 id = row.id;
    bool headed = false;
    // Written in pieces as the rows are read: a month-long session needs no
    // memory of its size.
    // The header comes with the first row: a session without one prints nothing.
    QString piece;
    const auto put = [&](const QString& line) {
        if (piece.isEmpty() && !c.out.failed() && !headed) {
            piece = csvHeaderRow();
            headed = true;
        }
        piece += line;
        if (piece.size() >= 32768) {
            c.out.write(piece);
            piece.clear();
        }
    };
    const bool read = row.kind == archive::SessionKind::Live
        ? db.readMeasurements(
            id, [&](const archive::LiveSample& s) { put(csvMeasureRow(s.at.local(), archive::measurementOf(s))); })
        : db.readRecords(id, [&](const archive::RecordSample& r) { put(csvRecordRow(decodeRecord(r.bytes))); });
    c.out.write(piece);
    if (c.out.failed())
        return ExitOutput;
    if (!read) {
        c.err.write(message(db.errorText()));
        return ExitArchive;
    }
    return ExitDone;
}

} // namespace

int runArchive(Context& c)
{
    if (c.o.archiveAction == Options::ArchiveAction::Instruments)
        return runInstruments(c);
    if (c.o.archiveAction != Options::ArchiveAction::List) {
        int status = ExitDone;
        auto s = openArchiveSession(c, &status);
        if (!s)
            return status;
        return c.o.archiveAction == Options::ArchiveAction::Export ? exportSession(c, *s->db, s->row)
                                                                   : runAssessment(c, *s->db, s->row);
    }
    QString why;
    const auto location = archive::chooseLocation(c.o.archive, &why);
    if (!location) {
        c.err.write(message(why));
        return ExitUsage;
    }
    const QString head =
        QStringLiteral("id,kind,start,end,count,port,type,computer,records_first,records_last,end_reason\r\n");
    // Reading makes no archive (see openArchiveSession).
    if (location->kind == archive::Location::Kind::SQLite && !QFileInfo::exists(location->path)) {
        if (location->path != QDir::cleanPath(archive::defaultArchivePath())) {
            c.err.write(message(QStringLiteral("архива %1 нет").arg(location->displayName())));
            return ExitArchive;
        }
        return c.out.write(head) ? ExitDone : ExitOutput;
    }
    archive::Database db(*location);
    db.setReadOnlyUse(true);
    if (!db.open()) {
        c.err.write(message(db.errorText()));
        return ExitArchive;
    }
    // What a killed process left open is told as interrupted, not as open.
    archive::endAbandonedSessions(db);
    auto rows = db.sessions();
    if (!rows || !db.addRecordSpans(*rows)) {
        c.err.write(message(db.errorText()));
        return ExitArchive;
    }
    QString text = head;
    for (const archive::SessionRow& r : *rows)
        text += csvRow({QString::number(r.id), archive::kindName(r.kind), isoTime(r.start.local()),
                        r.end ? isoTime(r.end->local()) : QString(), QString::number(r.count), r.port,
                        archive::meterTypeText(r.meterType, r.meterConfig), r.computer,
                        r.records ? isoTime(r.records->first) : QString(),
                        r.records ? isoTime(r.records->last) : QString(), archive::endWords(r)});
    return c.out.write(text) ? ExitDone : ExitOutput;
}

} // namespace tns::cli
