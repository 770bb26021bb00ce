// The main window's side of the archive: the writer handed to the runs,
// whose sessions end at exit once the link has handed over what it read;
// the "Архив" window; the writer's status as a notice in the status bar.
// Clearing the views never touches the archive.

#include "app/form_main.h"

#include "archive/writer.h"
#include "run/live_run.h"
#include "run/logger_download_run.h"
#include "ui/common/archive_notice.h"
#include "ui/common/status_bar.h"

void TFMain::setArchive(tns::archive::Writer* writer)
{
    windows_.setArchive(writer);
    liveRun_->setArchive(writer);
    loggerDownload_->setArchive(writer);
    if (!writer)
        return;
    connect(
        writer, &tns::archive::Writer::statusChanged, StatusBar,
        [this](const tns::archive::Writer::Status& status) { tns::ui::showArchiveStatus(*StatusBar, status); },
        Qt::QueuedConnection);
    tns::ui::showArchiveStatus(*StatusBar, writer->status());
}

void TFMain::endArchiveSessions(tns::archive::EndReason reason)
{
    liveRun_->endSession(reason);
    loggerDownload_->endSession(reason);
}

void TFMain::ArchiveItemClick()
{
    windows_.showArchive();
}
