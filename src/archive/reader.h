#pragma once
// Reads the archive for the windows: the session list, one session's data,
// deleting a session. A thread of its own with its own connection, so that
// a month-long session loads while the windows stay live; each answer comes
// back as a signal on the caller's thread.

#include "archive/archive_types.h"
#include "archive/assessment_input.h"
#include "archive/database.h"
#include "archive/location.h"
#include "core/live_store.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class QThread;

namespace tns::archive {

// One session as its window shows it. The live store holds the nine values
// of every measurement, for a logger session too (its rows as the logger
// table shows them), so the chart and the statistics read one kind of store.
// A live session is opened without its rows (values stays null): its
// window reads the summary and the rows in sight, and the whole session
// only when the statistics or an export need it.
struct LoadedSession {
    SessionRow row;
    std::shared_ptr<LiveStore> values;
    std::shared_ptr<LoggerStore> records; // logger sessions only
    // When each row was taken, with its date (a logger record's by the
    // meter's clock; invalid where the record holds no real time).
    std::vector<QDateTime> times;
};

enum class Load { Whole, RowsWhenAsked };

// Builds a session from what the database holds; nothing on failure.
std::shared_ptr<LoadedSession> loadSession(Database& db, qint64 id, bool* found = nullptr, Load load = Load::Whole);

class Reader : public QObject {
    Q_OBJECT
public:
    explicit Reader(Location location, QObject* parent = nullptr);
    ~Reader() override;

    const Location& location() const { return location_; }

    // Each call answers with the signal of the same name, or with failed().
    void listSessions(const SessionFilter& filter);
    // The rows of a few sessions alone (those still being written).
    void refreshSessions(const std::vector<qint64>& ids);
    void openSession(qint64 id);
    void removeSession(qint64 id);
    // A live session's window: the extremes of a quantity per pixel column
    // of a chart `width` columns wide showing rows [x0, x1) of `rows`; rows
    // [from, from + count); every row in memory.
    void readColumns(qint64 session, int column, double x0, double x1, int width, qint64 rows, int ticket);
    void readRows(qint64 session, qint64 from, qint64 count);
    void loadValues(qint64 session);
    // The session's measurements as the assessment takes them; `stop` set
    // meanwhile ends the reading early (a window that closes). These two
    // answer with their own signal, which carries the failure's text.
    void readAssessInput(const SessionRow& row, std::shared_ptr<std::atomic<bool>> stop = nullptr);
    void saveNotes(qint64 session, const SessionNotes& notes);
    // The registry of instruments; saving adds one (id 0) or changes the row i.id.
    void listInstruments();
    void saveInstrument(const Instrument& i);
    // Keeps the notes with the session, then gives its protocol the number it
    // has (a new one when it has none; with newEdition the next edition).
    void numberProtocol(qint64 session, const SessionNotes& notes, bool newEdition);

signals:
    void sessionsListed(const std::vector<tns::archive::SessionRow>& rows);
    void sessionsRefreshed(const std::vector<tns::archive::SessionRow>& rows);
    // Sessions asked for again that are no longer there (one that ended
    // holding nothing is taken out by its writer).
    void sessionsGone(const std::vector<qint64>& ids);
    void sessionOpened(std::shared_ptr<tns::archive::LoadedSession> session);
    void sessionRemoved(qint64 id);
    void columnsRead(qint64 session, int ticket, const std::vector<tns::archive::ColumnExtremes>& columns);
    void rowsRead(qint64 session, qint64 from, const std::vector<tns::archive::LiveSample>& rows);
    void valuesLoaded(qint64 session, std::shared_ptr<tns::LiveStore> values);
    // input is null on failure (error says why) or when stopped (error empty).
    void assessInputRead(qint64 session, std::shared_ptr<const tns::archive::AssessInput> input, const QString& error);
    void notesSaved(qint64 session, bool ok, const QString& error);
    void instrumentsListed(bool ok, const std::vector<tns::archive::Instrument>& list, const QString& error);
    void instrumentSaved(bool ok, qint64 id, const QString& error);
    void protocolNumbered(qint64 session, bool ok, const tns::archive::ProtocolNumber& number, const QString& error);
    void failed(const QString& text);

private:
    Database& db(); // on the reader's thread only

    const Location location_;
    QObject* worker_ = nullptr; // lives on thread_
    QThread* thread_ = nullptr;
    std::unique_ptr<Database> db_;
};

} // namespace tns::archive
