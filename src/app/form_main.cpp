#include "app/form_main.h"

#include "app/detection.h"
#include "app/secondary_windows.h"
#include "core/logger_store.h"
#include "core/status_texts.h"
#include "link/meter_client.h"
#include "run/clock_write.h"
#include "run/live_run.h"
#include "run/logger_download_run.h"
#include "ui/common/centre_on_screen.h"
#include "ui/common/fonts.h"
#include "ui/common/status_bar.h"
#include "ui/export/export_runner.h"
#include "ui/live/live_page.h"
#include "ui/logger/logger_page.h"

#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// Client area and the places of the top-level controls.
constexpr int kClientWidth = 655;
constexpr int kClientHeight = 542;
constexpr QRect kPageControlRect{0, 0, 655, 523};
constexpr int kStatusBarHeight = 19;
constexpr QRect kTabSetRect{544, 524, 112, 17};
constexpr QRect kButton2Rect{480, 6, 65, 19};

} // namespace

TFMain::TFMain(tns::link::MeterClient* meter, QWidget* parent)
    : QMainWindow(parent,
                  Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                      | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      meter_(meter),
      windows_(this),
      exporter_(std::make_unique<tns::ui::ExportRunner>())
{
    setObjectName(QStringLiteral("FMain"));
    setWindowTitle(QStringLiteral("КВЕРН ТНС Монитор в. 2.0.2"));
    setFont(tns::ui::uiFont());

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);

    PageControl = new QTabWidget(client);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setGeometry(kPageControlRect);
    auto* TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto* TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    PageControl->addTab(TabSheet1, QStringLiteral("Текущие показания"));
    PageControl->addTab(TabSheet3, QStringLiteral("Дата логгер"));
    PageControl->setCurrentIndex(0);

    buildMenu();
    StatusBar = new tns::ui::StatusBar(client);
    StatusBar->setGeometry(0, kClientHeight - kStatusBarHeight, kClientWidth, kStatusBarHeight);
    buildLivePage(TabSheet1);
    buildLoggerPage(TabSheet3);

    TabSet = new QTabBar(client);
    TabSet->setObjectName(QStringLiteral("TabSet"));
    TabSet->setShape(QTabBar::RoundedSouth);
    TabSet->setDrawBase(false);
    TabSet->setExpanding(false);
    TabSet->setUsesScrollButtons(false);
    TabSet->setElideMode(Qt::ElideNone);
    // Two tabs in a 17-pixel strip under the pages, like a classic tab set.
    TabSet->setStyleSheet(QStringLiteral(
        "QTabBar::tab { height: 15px; padding: 0px 5px; margin: 0px; border: 1px solid palette(mid);"
        " border-top: none; background: palette(button); }"
        "QTabBar::tab:selected { background: palette(base); }"
        "QTabBar::tab:!selected { margin-top: 1px; }"));
    TabSet->addTab(QStringLiteral("Графики"));
    TabSet->addTab(QStringLiteral("Данные"));
    TabSet->setCurrentIndex(0);
    // As wide as its two tabs need in the face at hand (112 pixels hold them
    // only in a narrow one), its right end kept; it grows leftwards over the
    // status bar, whose panel 3 ends where it begins.
    const int tabsWidth = std::max(kTabSetRect.width(), TabSet->sizeHint().width());
    TabSet->setGeometry(kTabSetRect.right() + 1 - tabsWidth, kTabSetRect.y(), tabsWidth, kTabSetRect.height());
    TabSet->raise();
    StatusBar->setCoveredBy(TabSet);

    // Clearing sits at the right end of the tab row, over the page control.
    Button2 = new QPushButton(QStringLiteral("Очистить"), client);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(kButton2Rect);
    Button2->raise();

    buildRuns();
    TimerDataVremy = new QTimer(this);
    TimerDataVremy->setObjectName(QStringLiteral("TimerDataVremy"));
    TimerDataVremy->setInterval(60000);
    TimerDataVremy->setTimerType(Qt::PreciseTimer); // no drift of a coarse timer
    connect(TimerDataVremy, &QTimer::timeout, this, [this] { TimerDataVremyTimer(); });
    TimerDataVremy->start();

    // Of two tabs, the one left is the other one.
    connect(TabSet, &QTabBar::currentChanged, this, [this](int index) { TabSetChange(index == 0 ? 1 : 0); });
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });
    connect(LivePage->ButtonStartStop, &QPushButton::clicked, this, [this] { ButtonStartStopClick(); });
    connect(Button2, &QPushButton::clicked, this, [this] { ButtonClearClick(); });

    // The size is final once the layout has run (menu bar and client), so
    // it runs now and the window is centred on it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    layout()->activate();
    tns::ui::centreOnScreen(this);

    FormCreate();
}

TFMain::~TFMain() = default;

void TFMain::setWindows(TFStat* stat, TFOptions* options, TFLogo* logo, TFHelp* help)
{
    windows_.set(stat, options, logo, help);
    wireOptions();
}

void TFMain::FormCreate()
{
    // The header rows come with the table models; nothing to write here.
    if (meter_)
        meter_->startSearch();
    // The faces are registered before the window is first shown, so the
    // read-outs are laid out in their own face; nothing waits in the event
    // queue that would need handling first.
    tns::ui::registerMissingFaces();
}

// ---- Layout ----------------------------------------------------------------

void TFMain::buildMenu()
{
    QMenuBar* bar = menuBar();
    auto item = [&](const char* name, const QString& caption, void (TFMain::*handler)()) {
        QAction* a = bar->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    QAction* N1 = item("N1", QStringLiteral("Передать данные в  Excel"), &TFMain::N1Click);
    // One export at a time; the window goes on working while it runs.
    connect(exporter_.get(), &tns::ui::ExportRunner::runningChanged, N1,
            [N1](bool running) { N1->setEnabled(!running); });
    item("N5", QStringLiteral("Статистика"), &TFMain::N5Click);
    item("N8", QStringLiteral("ООО \"КВЕРН\""), &TFMain::N8Click);
    item("N6", QStringLiteral("Настройки"), &TFMain::N6Click);
    item("ArchiveItem", QStringLiteral("Архив"), &TFMain::ArchiveItemClick);
    item("N7", QStringLiteral("?"), &TFMain::N7Click);
    item("N9", QStringLiteral("Выход"), &TFMain::N9Click);

    // F1 opens the help from any of the program's windows.
    auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
    f1->setObjectName(QStringLiteral("helpKey"));
    f1->setContext(Qt::ApplicationShortcut);
    connect(f1, &QShortcut::activated, this, [this] { windows_.showHelp(); });
}

void TFMain::buildLivePage(QWidget* TabSheet1)
{
    auto* lay = new QVBoxLayout(TabSheet1);
    lay->setContentsMargins(0, 0, 0, 0);
    LivePage = new tns::ui::LivePage(liveStore_, TabSheet1);
    LivePage->setNoticeSink(
        [this](const QString& text) { StatusBar->showNotice(tns::ui::StatusBar::Notice::Sound, text); });
    lay->addWidget(LivePage);
}

void TFMain::buildLoggerPage(QWidget* TabSheet3)
{
    auto* lay = new QVBoxLayout(TabSheet3);
    lay->setContentsMargins(0, 0, 0, 0);
    loggerDownload_ = new tns::run::LoggerDownloadRun(meter_, this);
    auto* clockWrite = new tns::run::ClockWrite(meter_, this);
    LoggerPage = new tns::ui::LoggerPage(loggerDownload_->store(), TabSheet3);
    LoggerPage->setRuns(loggerDownload_, clockWrite);
    LoggerPage->setStatusSink([this](const QString& text) { StatusBar->setText(3, text); });
    connect(loggerDownload_, &tns::run::LoggerDownloadRun::status, StatusBar,
            [this](const QString& text) { StatusBar->setText(3, text); });
    connect(clockWrite, &tns::run::ClockWrite::status, StatusBar,
            [this](const QString& text) { StatusBar->setText(3, text); });
    lay->addWidget(LoggerPage);
}

void TFMain::buildRuns()
{
    liveRun_ = new tns::run::LiveRun(meter_, liveStore_, this);
    liveRun_->setOptions([this] { return options(); });
    connect(liveRun_, &tns::run::LiveRun::status, StatusBar,
            [this](const QString& text) { StatusBar->setText(3, text); });
    connect(liveRun_, &tns::run::LiveRun::measured, LivePage, &tns::ui::LivePage::showMeasurement);
    connect(liveRun_, &tns::run::LiveRun::runningChanged, LivePage, &tns::ui::LivePage::showRunning);
    // Until a click's probe is answered, a further click could not be served in order.
    connect(liveRun_, &tns::run::LiveRun::probingChanged, LivePage->ButtonStartStop,
            [button = LivePage->ButtonStartStop](bool probing) { button->setEnabled(!probing); });
    detection_ = new tns::app::Detection(meter_, *LivePage, *liveRun_, *StatusBar, this);
}

// ---- Menu ------------------------------------------------------------------

void TFMain::N1Click()
{
    // The page on view decides what goes out: the live series or the logger table.
    const tns::LoggerStore* logger = &LoggerPage->store();
    tns::ui::ExportContext ctx;
    ctx.pageIndex = PageControl->currentIndex();
    ctx.live = &liveStore_;
    ctx.logger.rowCount = [logger] { return static_cast<int>(logger->rowCount()); };
    ctx.logger.cell = [logger](int column, int row) { return logger->cellText(column, row); };
    ctx.parent = this;
    ctx.refs = &exporter_->refs();
    exporter_->start(ctx);
}

void TFMain::N5Click()
{
    tns::app::OtherWindows::toggle(windows_.stat());
}
void TFMain::N6Click()
{
    tns::app::OtherWindows::toggle(windows_.options());
}
void TFMain::N7Click()
{
    tns::app::OtherWindows::toggle(windows_.help());
}
void TFMain::N8Click()
{
    tns::app::OtherWindows::toggle(windows_.logo());
}
void TFMain::N9Click() { close(); }

// ---- Views -----------------------------------------------------------------

bool TFMain::tableShownOnActivePage() const
{
    if (PageControl->currentIndex() == 0)
        return LivePage->tableVisible();
    return LoggerPage->tableVisible();
}

void TFMain::setTableShownOnActivePage(bool shown)
{
    if (PageControl->currentIndex() == 0)
        LivePage->setTableVisible(shown);
    else
        LoggerPage->setTableVisible(shown);
}

void TFMain::TabSetChange(int oldIndex)
{
    // Leaving "Данные" hides the active page's table; leaving "Графики" shows it.
    setTableShownOnActivePage(oldIndex == 0);
}

void TFMain::PageControlChange()
{
    TimerDataVremyTimer();
    TabSet->setCurrentIndex(tableShownOnActivePage() ? 1 : 0);
    if (PageControl->currentIndex() == 1)
        StatusBar->setText(3, tns::status_texts::blank());
}

// ---- Timers ------------------------------------------------------------------

void TFMain::TimerDataVremyTimer()
{
    LoggerPage->ClockPanelRefresh();
}
