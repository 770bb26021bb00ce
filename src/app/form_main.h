#pragma once
// The main window: the live page and the logger page, the status bar, the
// view tabs, the menu and the clock panel's timer. The detection of the
// meter is the detection's (detection.h); the measuring runs (cycle, start
// and stop, the daily window) are the live run's (run/live_run.h), and the
// live page shows what they measure; the logger's runs are in run/ too. The
// other windows, the about panel's timer and the archive window are
// other_windows.h's; the status bar and its notices ui/common/status_bar.h's.

#include "app/other_windows.h"
#include "archive/archive_types.h"
#include "core/live_store.h"

#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <optional>

class QPushButton;
class QTabWidget;
class QTabBar;
class QTimer;
class QWidget;

namespace tns {
struct OptionValues;
namespace run {
class LiveRun;
class LoggerDownloadRun;
} // namespace run
namespace link {
class MeterClient;
} // namespace link
} // namespace tns

namespace tns::ui {
class ExportRunner;
class LoggerPage;
class LivePage;
class StatusBar;
} // namespace tns::ui

namespace tns::app {
class Detection;
} // namespace tns::app

class TFMain : public QMainWindow {
    Q_OBJECT
public:
    // meter may be null (no meter search at all, e.g. a window test).
    explicit TFMain(tns::link::MeterClient* meter, QWidget* parent = nullptr);
    ~TFMain() override;

    // The secondary windows are created after this one; the toggles reach
    // them through these pointers (any of them may stay null).
    void setWindows(TFStat* stat, TFOptions* options, TFLogo* logo, TFHelp* help);
    tns::app::OtherWindows& windows() { return windows_; }

    // The status bar: its panels and notices.
    tns::ui::StatusBar* statusPanels() const { return StatusBar; }

    // ---- Program-wide live values -------------------------------------
    tns::LiveStore& liveStore() { return liveStore_; }
    const tns::LiveStore& liveStore() const { return liveStore_; }

    // ---- Parts, for the program's wiring and for tests ----------------------
    tns::ui::LivePage* livePage() const { return LivePage; }
    tns::ui::LoggerPage* loggerPage() const { return LoggerPage; }
    QTabWidget* pageControl() const { return PageControl; } // the pages
    QTabBar* tabSet() const { return TabSet; } // the views: "Графики", "Данные"
    QPushButton* clearButton() const { return Button2; }
    QTimer* clockTimer() const { return TimerDataVremy; }

    // ---- Archive (form_main_archive.cpp) -----------------------------------
    // The writer may be null (no archive, e.g. a window test); it must
    // outlive the window and the link thread.
    void setArchive(tns::archive::Writer* writer);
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
    void TimerDataVremyTimer();

    // Live monitoring (form_main_live.cpp): the live run's handlers.
    void TimerIntervalTimer();
    void MeasureCycle();
    void ButtonStartStopClick();
    void TimerPeriodTimer();
    void ButtonClearClick();
    // A watch switch or a level changed in the options window.
    void levelsChanged();
    // The measuring runs: their timers, and the clock of the daily window.
    tns::run::LiveRun& liveRun() const { return *liveRun_; }
    // The detection of the meter: TimerDetekt and its handler, and whether the link is ready.
    tns::app::Detection& detection() const { return *detection_; }

private:
    void FormCreate();
    void buildMenu();
    void buildLivePage(QWidget* sheet);
    void buildLoggerPage(QWidget* sheet);
    void buildRuns();
    void wireOptions();
    bool tableShownOnActivePage() const;
    void setTableShownOnActivePage(bool shown);
    // The options as they stand now; none without an options window.
    std::optional<tns::OptionValues> options() const;

    tns::LiveStore liveStore_;
    QPointer<tns::link::MeterClient> meter_;
    tns::app::OtherWindows windows_;
    // Runs an export a piece at a time and keeps the spreadsheet program
    // and the sheet of the last export for the run.
    std::unique_ptr<tns::ui::ExportRunner> exporter_;

    // ---- Controls (the menu items are found by their names) ----------------
    QTabWidget* PageControl = nullptr; // TabSheet1 and TabSheet3
    QTabBar* TabSet = nullptr;
    QPushButton* Button2 = nullptr; // "Очистить"
    tns::ui::LivePage* LivePage = nullptr; // fills TabSheet1, over liveStore_
    tns::ui::LoggerPage* LoggerPage = nullptr; // fills TabSheet3
    tns::ui::StatusBar* StatusBar = nullptr;
    QTimer* TimerDataVremy = nullptr;

    // The runs (the clock write is the logger page's alone) and the detection.
    tns::run::LiveRun* liveRun_ = nullptr;
    tns::run::LoggerDownloadRun* loggerDownload_ = nullptr;
    tns::app::Detection* detection_ = nullptr;
};
