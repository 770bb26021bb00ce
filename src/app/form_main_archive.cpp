// The main window's side of the archive: the writer handed to the runs,
// whose sessions end at exit once the link has handed over what it read;
// the "Архив" window; the writer's status as a notice in the status bar.
// Clearing the views never touches the archive.

#include "app/form_main.h"

#include "app/detection.h"
#include "archive/reader.h"
#include "archive/writer.h"
#include "link/meter_client.h"
#include "run/live_run.h"
#include "run/logger_download_run.h"
#include "ui/archive/form_archive.h"
#include "ui/common/archive_notice.h"
#include "ui/common/centre_on_screen.h"
#include "ui/common/close_on_escape.h"
#include "ui/common/status_bar.h"
#include "ui/stats/form_stat.h"

void TFMain::setArchive(tns::archive::Writer* writer)
{
    archive_ = writer;
    liveRun_->setArchive(writer);
    loggerDownload_->setArchive(writer);
    if (!archive_)
        return;
    connect(
        archive_, &tns::archive::Writer::statusChanged, StatusBar,
        [this](const tns::archive::Writer::Status& status) { tns::showArchiveStatus(*StatusBar, status); },
        Qt::QueuedConnection);
    tns::showArchiveStatus(*StatusBar, archive_->status());
}

void TFMain::endArchiveSessions(tns::archive::EndReason reason)
{
    liveRun_->endSession(reason);
    loggerDownload_->endSession(reason);
}

void TFMain::ArchiveItemClick()
{
    if (!archive_)
        return;
    if (!FArchive) {
        archiveReader_ = std::make_unique<tns::archive::Reader>(archive_->location());
        FArchive = new TFArchive(*archiveReader_, archive_, this);
        FArchive->setStatisticsWindowMaker([](const tns::LiveStore& values) { return new TFStat(values); });
        FArchive->setAttribute(Qt::WA_QuitOnClose, false);
        tns::closeOnEscape(FArchive);
        tns::centreOnScreen(FArchive); // its size is set when it is made
    }
    if (FArchive->isVisible())
        FArchive->raise();
    else
        FArchive->show();
}
