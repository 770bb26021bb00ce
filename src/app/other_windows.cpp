/*
 * Keeps the main window's other windows: it toggles them from the menu, brings help to the front,
 * shows the about panel at start on TimerLogo, and makes the archive window the first time it is
 * asked for. The logo timer first fires after one second, shows the panel and lengthens itself to
 * ten seconds; the next tick stops the timer and closes the panel. The archive window reads
 * through its own reader over the writer's location, and both are made together.
 */
#include "app/other_windows.h"

#include "app/secondary_windows.h"
#include "archive/reader.h"
#include "archive/writer.h"
#include "ui/archive/form_archive.h"
#include "ui/common/centre_on_screen.h"
#include "ui/common/close_on_escape.h"

#include <QTimer>

namespace tns::app {

OtherWindows::OtherWindows(QWidget* main) : main_(main)
{
    // Parented to the main window, so the timer goes when that window goes.
    TimerLogo = new QTimer(main);
    TimerLogo->setObjectName(QStringLiteral("TimerLogo"));
    TimerLogo->setInterval(1000);
    TimerLogo->setTimerType(Qt::PreciseTimer); // no drift of a coarse timer
    QObject::connect(TimerLogo, &QTimer::timeout, main, [this] { TimerLogoTimer(); });
    TimerLogo->start();
}

OtherWindows::~OtherWindows()
{
    // Deleted here in the body, so the window is gone before archiveReader_, which it reads
    // through, is destroyed with the members.
    delete FArchive;
}

void OtherWindows::set(TFStat* stat, TFOptions* options, TFLogo* logo, TFHelp* help)
{
    FStat = stat;
    FOptions = options;
    FLogo = logo;
    FHelp = help;
    for (QWidget* w : {static_cast<QWidget*>(FStat), static_cast<QWidget*>(FOptions), static_cast<QWidget*>(FLogo),
                       static_cast<QWidget*>(FHelp)})
        ui::closeOnEscape(w);
}

void OtherWindows::toggle(QWidget* w)
{
    if (!w)
        return;
    if (w->isVisible()) {
        w->close();
    } else {
        w->show();
        w->raise();
        w->activateWindow();
    }
}

void OtherWindows::showHelp()
{
    if (!FHelp)
        return;
    // Toggled only when hidden, so F1 on an open help window brings it forward instead of closing
    // it.
    if (!FHelp->isVisible())
        toggle(FHelp);
    FHelp->raise();
    FHelp->activateWindow();
}

void OtherWindows::TimerLogoTimer()
{
    if (FLogo) {
        FLogo->show();
        FLogo->raise();
    }
    // The first tick finds 1000, sets 10000 and returns with the panel open; the tick ten seconds
    // later finds 10000 and ends the showing.
    if (TimerLogo->interval() != 10000) {
        TimerLogo->setInterval(10000);
        return;
    }
    TimerLogo->stop();
    if (FLogo)
        FLogo->close();
}

void OtherWindows::showArchive()
{
    if (!archive_)
        return;
    // Reader and window are made once, on the first call with a writer; later calls only show or
    // raise the same window.
    if (!FArchive) {
        archiveReader_ = std::make_unique<archive::Reader>(archive_->location());
        FArchive = new ui::FormArchive(*archiveReader_, archive_, main_);
        FArchive->setStatisticsWindowMaker([](const LiveStore& values) { return new TFStat(values); });
        FArchive->setAttribute(Qt::WA_QuitOnClose, false);
        ui::closeOnEscape(FArchive);
        centreOnScreen(FArchive); // its size is set when it is made
    }
    if (FArchive->isVisible())
        FArchive->raise();
    else
        FArchive->show();
}

} // namespace tns::app
