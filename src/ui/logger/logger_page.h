#pragma once
// The logger page: the clock panel, the quantity selector, the logger chart,
// the download button and the logger table. Downloads and clock writes are
// asked of the meter client; their answers come back here as signals, so the
// page repaints and reacts all the while.

#include "archive/archive_types.h"
#include "archive/session_recorder.h"
#include "core/download_progress.h"
#include "core/logger_store.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QCustomPlot;
class QCPGraph;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableView;
class QTimer;

namespace tns {
namespace link {
class MeterClient;
struct ClockReply;
struct DownloadReply;
struct RecordBatch;
} // namespace link
namespace archive {
class Writer;
} // namespace archive

class LoggerTableModel;

class LoggerPage : public QWidget {
    Q_OBJECT
public:
    explicit LoggerPage(QWidget* parent = nullptr);
    ~LoggerPage() override;

    // The meter may be null (nothing to talk to). Until the detection has
    // taken the link over the search owns the port and the page sends nothing.
    void setMeter(link::MeterClient* meter);
    // Each download becomes a session of the archive (may be null), its
    // records written as they are accepted; info describes the session at
    // its start. The writer must outlive the page.
    void setArchive(archive::Writer* writer, std::function<archive::SessionInfo()> info);
    // Ends the archive session of a download under way (the program ends,
    // and the link has handed over every record it read).
    void endArchiveSession(archive::EndReason reason);
    // Receives the texts for status panel 3.
    void setStatusSink(std::function<void(const QString&)> sink);

    // Bounds of the chart's value axis; only the options window moves them.
    void setValueAxisMax(int value);
    void setValueAxisMin(int value);

    bool tableVisible() const;
    void setTableVisible(bool visible);

    // Copies the PC's date and time into the five clock spin boxes.
    void ClockPanelRefresh();

    const LoggerStore& store() const { return store_; }
    bool downloading() const { return downloading_; }

    // ---- Handlers ----------------------------------------------------------
    void ButtonZagruzitClick();
    void ButtonSaveClick();
    void ComboBoxZChange();

    // ---- Controls ----------------------------------------------------------
    QWidget* PanelDataTime = nullptr;
    QSpinBox* CSpinEditChas = nullptr;
    QSpinBox* CSpinEditMin = nullptr;
    QSpinBox* CSpinEditDen = nullptr;
    QSpinBox* CSpinEditMes = nullptr;
    QSpinBox* CSpinEditGod = nullptr;
    QPushButton* ButtonSave = nullptr;
    QComboBox* ComboBoxZ = nullptr;
    QCustomPlot* ChartValue = nullptr;
    QCPGraph* Series1 = nullptr; // ТНС
    QCPGraph* Series2 = nullptr; // RH
    QCPGraph* Series3 = nullptr; // tв
    QCPGraph* Series4 = nullptr; // tш
    QPushButton* ButtonZagruzit = nullptr;
    QTableView* StringGridL = nullptr;
    // Records read so far while a download runs (the caption stays as it is).
    QProgressBar* DownloadProgress = nullptr;
    // On the button, either side of its caption: records read out of the
    // most a download reads and the time left while it runs; how it ended
    // and the records it kept once it is over.
    QLabel* DownloadRead = nullptr;
    QLabel* DownloadLeft = nullptr;

signals:
    // A download is starting (the button has changed its caption).
    void downloadStarted();
    // A download has ended and every record it brought is in the store.
    void downloadFinished();
    // A clock write has ended (true: every byte was answered).
    void clockWritten(bool ok);

private:
    void buildClockPanel();
    void buildChart();
    void buildTable();
    void status(const QString& text);

    // Answers of the meter client.
    void recordsAccepted(const link::RecordBatch& batch);
    void recordsArrived(const std::vector<LoggerEntry>& batch);
    void downloadEnded(const link::DownloadReply& reply);
    void clockProbeAnswered(quint64 ticket);
    void clockSet(const link::ClockReply& reply);
    bool ready() const;

    void rescaleKeysIfAutomatic();
    void scheduleReplot();
    void restartReplotTimer();
    void showTimeLeft();

    LoggerStore store_;
    QPointer<link::MeterClient> meter_;
    bool downloading_ = false;
    bool writingClock_ = false;
    // Tickets of the answers awaited (0: none).
    quint64 downloadTicket_ = 0;
    quint64 clockTicket_ = 0;
    bool keysAutomatic_ = true; // false while the user has zoomed or scrolled
    QTimer* replotTimer_ = nullptr;
    bool replotPending_ = false;
    int download_ = 0;
    int downloadRecordsThisRun_ = 0; // records of the running download so far
    DownloadPace pace_;
    QElapsedTimer downloadClock_;
    QTimer* timeLeftTimer_ = nullptr; // the time left counts down between records
    std::function<void(const QString&)> statusSink_;
    LoggerTableModel* tableModel_ = nullptr;
    archive::SessionRecorder archive_; // the archive session of the running download
    std::function<archive::SessionInfo()> archiveInfo_;
};

} // namespace tns
