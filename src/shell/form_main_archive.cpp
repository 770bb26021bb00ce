// The main window's side of the archive: a live session from "Старт" (or
// the daily window's start) to Stop, a silent meter or exit; every
// measurement handed to the archive's writer as soon as it is decoded; the
// "Архив" window; archive failures in the status bar. Clearing the views
// never touches the archive.

#include "shell/form_main.h"

#include "archive/reader.h"
#include "archive/writer.h"
#include "archiveview/form_archive.h"
#include "link/meter_client.h"
#include "link/protocol.h"
#include "logger/logger_page.h"

#include <QFontMetrics>
#include <QLabel>

namespace {
constexpr int kArchivePanelWidth = 300; // of panel 3's width, while the archive has something to say
} // namespace

void TFMain::setArchive(tns::archive::Writer* writer)
{
    archive_ = writer;
    if (LoggerPage)
        LoggerPage->setArchive(writer, [this] { return archiveSessionInfo(tns::archive::SessionKind::Logger); });
    if (!archive_)
        return;
    connect(archive_, &tns::archive::Writer::statusChanged, this,
            [this](int, const QString& text) { showArchiveStatus(text); }, Qt::QueuedConnection);
    showArchiveStatus(archive_->statusText());
}

void TFMain::showArchiveStatus(const QString& text)
{
    if (!archivePanel_) {
        QWidget* bar = statusPanels_[3]->parentWidget();
        archivePanel_ = new QLabel(bar);
        archivePanel_->setObjectName(QStringLiteral("StatusPanelArchive"));
        archivePanel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        archivePanel_->setTextFormat(Qt::PlainText);
        archivePanel_->setStyleSheet(QStringLiteral("color: #b00000;"));
        archivePanel_->setIndent(2);
        archivePanel_->hide();
    }
    QLabel* panel3 = statusPanels_[3];
    const QRect whole = archivePanel_->isVisible()
                            ? panel3->geometry().adjusted(0, 0, archivePanel_->width() + 2, 0)
                            : panel3->geometry();
    if (text.isEmpty()) {
        archivePanel_->hide();
        panel3->setGeometry(whole);
        return;
    }
    // The sentence in full as the tip; as much as fits in the panel.
    archivePanel_->setToolTip(text);
    archivePanel_->setText(QFontMetrics(archivePanel_->font()).elidedText(text, Qt::ElideRight, kArchivePanelWidth - 8));
    panel3->setGeometry(whole.adjusted(0, 0, -(kArchivePanelWidth + 2), 0));
    archivePanel_->setGeometry(whole.right() - kArchivePanelWidth + 1, whole.y(), kArchivePanelWidth, whole.height());
    archivePanel_->show();
}

QString TFMain::archiveStatusText() const
{
    return archivePanel_ && archivePanel_->isVisible() ? archivePanel_->toolTip() : QString();
}

tns::archive::SessionInfo TFMain::archiveSessionInfo(tns::archive::SessionKind kind) const
{
    const int type = linkReady() ? static_cast<std::uint8_t>(ConfigCode) : -1;
    const int config = type == tns::link::kTypeWithProbes ? static_cast<std::uint8_t>(ConfigSubCode) : -1;
    return tns::archive::sessionStartingNow(kind, meter_ ? meter_->portCaption() : QString(), type, config);
}

void TFMain::archiveRunStarted()
{
    if (!archive_ || liveSession_)
        return;
    liveSession_ = archive_->beginSession(archiveSessionInfo(tns::archive::SessionKind::Live));
}

void TFMain::archiveMeasured(const tns::Words& words, const QDateTime& at)
{
    if (!archive_)
        return;
    // A measurement outside a started run still belongs somewhere.
    archiveRunStarted();
    archive_->addMeasurement(*liveSession_, {tns::archive::Moment::of(at), words});
}

void TFMain::archiveRunEnded()
{
    if (!archive_ || !liveSession_)
        return;
    archive_->endSession(*liveSession_, tns::archive::Moment::now());
    liveSession_.reset();
}

void TFMain::N10Click()
{
    if (!archive_)
        return;
    if (!FArchive) {
        archiveReader_ = std::make_unique<tns::archive::Reader>(archive_->location());
        FArchive = new TFArchive(*archiveReader_, archive_, this);
        FArchive->setAttribute(Qt::WA_QuitOnClose, false);
    }
    if (FArchive->isVisible())
        FArchive->raise();
    else
        FArchive->show();
}
