#pragma once
// The main window: the live page and the logger page, the status bar, the
// view tabs, the menu and the timers. The detection of the meter is the
// detection's (detection.h); the measuring runs (cycle, start and stop, the
// daily window) are the live run's (run/live_run.h), and the live page shows
// what they measure.

#include "archive/archive_types.h"
#include "core/live_store.h"
#include "core/reply_layout.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTime>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class QTabWidget;
class QTabBar;
class QTimer;
class QStatusBar;
class QAction;
class QWidget;

class TFStat;
class TFOptions;
class TFLogo;
class TFHelp;
class TFArchive;

namespace tns {
struct ExcelRefs;
class ExportRunner;
namespace archive {
class Writer;
class Reader;
} // namespace archive
class LoggerPage;
class LivePage;
class LiveRun;
class StatusBar;
class LoggerDownloadRun;
class ClockWrite;
class Detection;
struct OptionValues;
namespace link {
class MeterClient;
} // namespace link
} // namespace tns

class TFMain : public QMainWindow {
    Q_OBJECT
public:
    // meter may be null (no meter search at all, e.g. a window test).
    explicit TFMain(tns::link::MeterClient* meter, QWidget* parent = nullptr);
    ~TFMain() override;

    // The secondary windows are created after this one; the toggles reach
    // them through these pointers (any of them may stay null).
    void setWindows(TFStat* stat, TFOptions* options, TFLogo* logo, TFHelp* help);

    // The status bar: its panels and notices.
    tns::StatusBar* statusPanels() const { return StatusBar; }

    // ---- Program-wide live values -------------------------------------
    tns::LiveStore& liveStore() { return liveStore_; }
    const tns::LiveStore& liveStore() const { return liveStore_; }

    // The detection has taken the link over and heard the meter's type.
    bool linkReady() const;

    // ---- Parts, for the program's wiring and for tests ----------------------
    tns::LivePage* livePage() const { return LivePage; }
    tns::LoggerPage* loggerPage() const { return LoggerPage; }
    QTabWidget* pageControl() const { return PageControl; } // the pages
    QTabBar* tabSet() const { return TabSet; } // the views: "Графики", "Данные"
    QPushButton* clearButton() const { return Button2; }
    QTimer* logoTimer() const { return TimerLogo; }
    QTimer* clockTimer() const { return TimerDataVremy; }
    TFArchive* archiveWindow() const { return FArchive; } // null until first asked for

    // ---- Archive (form_main_archive.cpp) -----------------------------------
    // The writer may be null (no archive, e.g. a window test); it must
    // outlive the window and the link thread.
    void setArchive(tns::archive::Writer* writer);
    tns::archive::Writer* archive() const { return archive_; }
    // The program ends: the live session and a download's session, once the
    // link has handed over everything it read.
    void endArchiveSessions(tns::archive::EndReason reason);
    void ArchiveItemClick();

    // ---- Handlers --------------------------------------------------------
    void N1Click();
    void N5Click();
    void N6Click();
    void N7Click();
    void N8Click();
    void N9Click();
    void TabSetChange(int oldIndex);
    void PageControlChange();
    void TimerLogoTimer();
    void TimerDetektTimer();
    void TimerDataVremyTimer();

    // Live monitoring (form_main_live.cpp): forwards to the live run.
    void TimerIntervalTimer();
    void MeasureCycle();
    void ButtonStartStopClick();
    void TimerPeriodTimer();
    void ButtonClearClick();
    // What the options window's interval slider pushes in (wired by wireOptions).
    void setMeasureInterval(int msec); // a running interval timer starts its count anew
    // A watch switch or a level changed in the options window.
    void levelsChanged();
    void wireOptions();
    // The measuring runs: their timers, and the clock of the daily window.
    tns::LiveRun& liveRun() const { return *liveRun_; }
    // The detection of the meter: its timer.
    tns::Detection& detection() const { return *detection_; }

private:
    tns::LiveStore liveStore_;
    QPointer<tns::link::MeterClient> meter_;

    // ---- Other windows ---------------------------------------------------
    TFStat* FStat = nullptr;
    TFOptions* FOptions = nullptr;
    TFLogo* FLogo = nullptr;
    TFHelp* FHelp = nullptr;
    TFArchive* FArchive = nullptr; // made on first use

    // ---- Controls --------------------------------------------------------
    QTabWidget* PageControl = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet3 = nullptr;
    QTabBar* TabSet = nullptr;
    QPushButton* Button2 = nullptr; // "Очистить"
    tns::LivePage* LivePage = nullptr; // fills TabSheet1, over liveStore_
    tns::LoggerPage* LoggerPage = nullptr; // fills TabSheet3

    QAction* N1 = nullptr;
    QAction* N5 = nullptr;
    QAction* N8 = nullptr;
    QAction* N6 = nullptr;
    QAction* N7 = nullptr;
    QAction* N9 = nullptr;
    QAction* ArchiveItem = nullptr; // "Архив"

    // Timers (the live run and the detection have their own).
    QTimer* TimerLogo = nullptr;
    QTimer* TimerDataVremy = nullptr;

    // The options as they stand now; none without an options window.
    std::optional<tns::OptionValues> options() const;
    tns::LiveRun* liveRun_ = nullptr;
    tns::LoggerDownloadRun* loggerDownload_ = nullptr;
    tns::ClockWrite* clockWrite_ = nullptr;
    tns::Detection* detection_ = nullptr;

private:
    void FormCreate();
    void buildMenu();
    void buildLivePage();
    void buildLoggerPage();
    void buildTimers();
    bool tableShownOnActivePage() const;
    void setTableShownOnActivePage(bool shown);

    tns::StatusBar* StatusBar = nullptr;
    int tabSetIndex_ = 0; // the tab being left when TabSet changes
    // The spreadsheet program and the sheet of the last export, kept for the run.
    std::unique_ptr<tns::ExcelRefs> excelRefs_;
    // Runs an export a piece at a time; gone before the references are.
    std::unique_ptr<tns::ExportRunner> exporter_;

    tns::archive::Writer* archive_ = nullptr;
    std::unique_ptr<tns::archive::Reader> archiveReader_;
};
