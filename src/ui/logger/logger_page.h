#pragma once
// The logger page: the clock panel, the quantity selector, the logger chart,
// the download button and the logger table. It shows the logger store and
// what the download and the clock write tell, and forwards the clicks on
// its buttons to them; the page repaints and reacts all the while.

#include "core/download_progress.h"
#include "core/logger_store.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <functional>

class QComboBox;
class QCustomPlot;
class QCPGraph;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableView;
class QTimer;

namespace tns::run {
class ClockWrite;
class LoggerDownloadRun;
} // namespace tns::run

namespace tns::ui {

class LoggerTableModel;

class LoggerPage : public QWidget {
    Q_OBJECT
public:
    // Shows store, which must outlive the page (the download's store).
    explicit LoggerPage(const LoggerStore& store, QWidget* parent = nullptr);
    ~LoggerPage() override;

    // What the buttons start, either of them may be null (then a click says
    // no answer came). The download's store is the one the page shows; both
    // must outlive the page or go before it.
    void setRuns(run::LoggerDownloadRun* download, run::ClockWrite* clock);
    // Receives the page's own texts for status panel 3; the runs' come by
    // their status signals.
    void setStatusSink(std::function<void(const QString&)> sink);

    // Bounds of the chart's value axis; only the options window moves them.
    void setValueAxisMax(int value);
    void setValueAxisMin(int value);

    bool tableVisible() const;
    void setTableVisible(bool visible);

    // Copies the PC's date and time into the five clock spin boxes.
    void ClockPanelRefresh();

    const LoggerStore& store() const { return store_; }
    // Shows a download under way.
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

    // What the runs tell.
    void showDownloadStarted();
    void showRecords(int records);
    void showDownloadEnded(DownloadEnd end, int records);

    void rescaleKeysIfAutomatic();
    void scheduleReplot();
    void restartReplotTimer();
    void showTimeLeft();

    const LoggerStore& store_;
    QPointer<run::LoggerDownloadRun> download_;
    QPointer<run::ClockWrite> clock_;
    bool downloading_ = false;
    // The store's records the series show, and the highest address among them.
    qsizetype shown_ = 0;
    int highestShown_ = -1;
    bool keysAutomatic_ = true; // false while the user has zoomed or scrolled
    QTimer* replotTimer_ = nullptr;
    bool replotPending_ = false;
    int downloadRecordsThisRun_ = 0; // records of the running download so far
    DownloadPace pace_;
    QElapsedTimer downloadClock_;
    QTimer* timeLeftTimer_ = nullptr; // the time left counts down between records
    std::function<void(const QString&)> statusSink_;
    LoggerTableModel* tableModel_ = nullptr;
};

} // namespace tns::ui
