// The archive's condition as a notice of the status bar: its whole text in
// the tip, its condition in a few words on the bar.

#include "app/form_main.h"

#include "archive/location.h"
#include "archive/writer.h"
#include "ui/common/status_bar.h"

#include <QRegularExpression>

namespace {

// The condition of a notice in a few words: no path, no address, no detail.
QString noticeWords(const QString& text, const tns::archive::Writer* archive)
{
    QString words = text;
    // The place concerned goes to the tip: the archive's own name for it,
    // and anything else that reads as a path or an address.
    if (archive) {
        const QString where = archive->location().displayName();
        if (!where.isEmpty())
            words.remove(where);
    }
    // (A colon or a stop right after it belongs to the sentence.)
    static const QRegularExpression place(QStringLiteral("\\S*[/\\\\]\\S*?(?=[:;,.]?(?:\\s|$))"));
    words.remove(place);
    // The first statement only, without the system's own wording in brackets.
    static const QRegularExpression detail(QStringLiteral("\\s*\\([^)]*\\)"));
    words.remove(detail);
    const qsizetype stop = words.indexOf(QStringLiteral(". "));
    if (stop >= 0)
        words.truncate(stop);
    static const QRegularExpression beforeColon(QStringLiteral("\\s+:"));
    words.replace(beforeColon, QStringLiteral(":"));
    words = words.simplified();
    static const QRegularExpression leadingDash(QStringLiteral("^[—–-]\\s*"));
    words.remove(leadingDash);
    if (!words.isEmpty())
        words[0] = words[0].toUpper();
    return words;
}

} // namespace

void TFMain::showArchiveStatus(const QString& text)
{
    StatusBar->showNotice(tns::StatusBar::Notice::Archive, text, noticeWords(text, archive_));
}

QString TFMain::archiveStatusText() const
{
    return StatusBar->noticeText(tns::StatusBar::Notice::Archive);
}
