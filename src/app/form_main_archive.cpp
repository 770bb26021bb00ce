// The main window's side of the archive: a live session from "Старт" (or
// the daily window's start) to Stop, a silent meter or exit; every
// measurement handed to the archive's writer as soon as it is decoded; the
// "Архив" window; archive failures as a notice in the status bar. Clearing the views
// never touches the archive.

#include "app/form_main.h"

#include "app/detection.h"
#include "archive/reader.h"
#include "archive/writer.h"
#include "link/meter_client.h"
#include "link/protocol.h"
#include "ui/archive/form_archive.h"
#include "ui/common/centre_on_screen.h"
#include "ui/common/close_on_escape.h"
#include "ui/logger/logger_page.h"

void TFMain::setArchive(tns::archive::Writer* writer)
{
    archive_ = writer;
    liveSession_.setWriter(writer);
    if (LoggerPage)
        LoggerPage->setArchive(writer, [this] { return archiveSessionInfo(tns::archive::SessionKind::Logger); });
    if (!archive_)
        return;
    connect(archive_, &tns::archive::Writer::statusChanged, this,
            [this](int, const QString& text) { showArchiveStatus(text); }, Qt::QueuedConnection);
    showArchiveStatus(archive_->statusText());
}

tns::archive::SessionInfo TFMain::archiveSessionInfo(tns::archive::SessionKind kind) const
{
    // The type as the meter client holds it; a configuration not heard is kept as 255.
    const std::optional<tns::link::TypeAnswer> meterType = linkReady() ? meter_->meterType() : std::nullopt;
    const int type = meterType ? meterType->configCode : -1;
    const int config = type == tns::link::kTypeWithProbes ? meterType->configSubCode.value_or(0xFF) : -1;
    return tns::archive::sessionStartingNow(kind, meter_ ? meter_->portCaption() : QString(), type, config);
}

void TFMain::archiveRunStarted()
{
    if (!archive_ || liveSession_.recording())
        return;
    liveSession_.begin(archiveSessionInfo(tns::archive::SessionKind::Live));
}

std::function<void(const tns::Words&, const QDateTime&)> TFMain::archiveReadingsSink()
{
    if (!archive_)
        return {};
    // A measurement outside a started run still belongs somewhere.
    archiveRunStarted();
    std::shared_ptr<tns::archive::SessionFeed> feed = liveSession_.feed();
    if (!feed)
        return {};
    return [feed](const tns::Words& words, const QDateTime& at) {
        feed->add(tns::archive::LiveSample{tns::archive::Moment::of(at), words});
    };
}

void TFMain::archiveRunEnded()
{
    liveSession_.end();
}

void TFMain::endArchiveSessions()
{
    archiveRunEnded();
    if (LoggerPage)
        LoggerPage->endArchiveSession();
}

void TFMain::ArchiveItemClick()
{
    if (!archive_)
        return;
    if (!FArchive) {
        archiveReader_ = std::make_unique<tns::archive::Reader>(archive_->location());
        FArchive = new TFArchive(*archiveReader_, archive_, this);
        FArchive->setAttribute(Qt::WA_QuitOnClose, false);
        tns::closeOnEscape(FArchive);
        tns::centreOnScreen(FArchive); // its size is set when it is made
    }
    if (FArchive->isVisible())
        FArchive->raise();
    else
        FArchive->show();
}
