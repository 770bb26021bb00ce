#pragma once
// The logger download: "Загрузить" starts it, a second click stops it at the
// next record boundary. It is asked of the meter client; each record the
// link accepts goes into the download's archive session from the link the
// moment it has been read, and into the logger store here, as the link
// decoded it. What the page shows is told by signals.

#include "archive/session_recorder.h"
#include "core/download_progress.h"
#include "core/logger_store.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace tns {
namespace link {
class MeterClient;
struct DownloadReply;
struct RecordBatch;
} // namespace link

namespace run {

class LoggerDownloadRun : public QObject {
    Q_OBJECT
public:
    // meter may be null: nothing ever answers.
    explicit LoggerDownloadRun(link::MeterClient* meter, QObject* parent = nullptr);
    // A download nobody will see ends at its next record boundary; its
    // session is ended as stopped.
    ~LoggerDownloadRun() override;

    // Each download becomes a session of the archive (the writer may be null
    // and must outlive the run).
    void setArchive(archive::Writer* writer);
    // Ends the session of a download under way (the program ends, and the
    // link has handed over every record it read).
    void endSession(archive::EndReason reason);

    // Every record downloaded in this run of the program, each once.
    const LoggerStore& store() const { return store_; }
    bool downloading() const { return downloading_; }
    // Records the running (or the last) download has stored.
    int records() const { return records_; }

    // "Загрузить" clicked: a download starts, or the one under way stops at
    // the next record boundary (what was read stays).
    void startStop();

signals:
    // A text for status panel 3.
    void status(const QString& text);
    // A download is starting; its records follow.
    void started();
    // Records have been appended to the store; records: all of this download so far.
    void recordsStored(int records);
    // The download is over and every record it brought is in the store.
    void ended(tns::DownloadEnd end, int records);

private:
    bool linkReady() const;
    void recordsAccepted(const link::RecordBatch& batch);
    void downloadEnded(const link::DownloadReply& reply);
    void sessionBegins();
    void sessionEnds(archive::EndReason reason);

    QPointer<link::MeterClient> meter_;
    LoggerStore store_;
    bool downloading_ = false;
    quint64 ticket_ = 0; // of the answers awaited; 0: none
    int download_ = 0; // the store's number of the download under way
    int records_ = 0;
    archive::SessionRecorder session_; // the running download's
};

} // namespace run
} // namespace tns
