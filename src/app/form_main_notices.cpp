// Lasting conditions in the status bar (the archive failing, no sound
// device) in a red panel of their own at the right end of panel 3's visible
// part. Panel 3's own text always stays whole: the notice takes only the
// room that text leaves. A notice that has something new to say shows its
// condition in a few words for a while; then, or when there is no room, it
// shrinks to a small marker. The whole text, with the path or address it
// concerns, is always in the tip.

#include "app/form_main.h"

#include "archive/location.h"
#include "archive/writer.h"

#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>
#include <QStringList>
#include <QTabBar>
#include <QTimer>

#include <algorithm>

namespace {

// How long a new condition is shown in words before it becomes a marker.
constexpr int kNoticeFreshMs = 20000;
const QString kMarker = QStringLiteral("!");

} // namespace

QString TFMain::noticeWords(const QString& text) const
{
    QString words = text;
    // The place concerned goes to the tip: the archive's own name for it,
    // and anything else that reads as a path or an address.
    if (archive_) {
        const QString where = archive_->location().displayName();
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

void TFMain::showNotice(Notice which, const QString& text)
{
    const std::size_t i = static_cast<std::size_t>(which);
    const bool news = noticeWords(text) != noticeWords(notices_[i]);
    notices_[i] = text;
    if (news && !text.isEmpty()) {
        fresh_[i] = true;
        newest_ = i;
    }

    if (!noticePanel_) {
        QWidget* bar = statusPanels_[3]->parentWidget();
        noticePanel_ = new QLabel(bar);
        noticePanel_->setObjectName(QStringLiteral("StatusPanelNotice"));
        noticePanel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        noticePanel_->setTextFormat(Qt::PlainText);
        noticePanel_->setAlignment(Qt::AlignCenter);
        noticePanel_->setStyleSheet(QStringLiteral("color: #b00000;"));
        noticePanel_->hide();
        NoticeTimer = new QTimer(this);
        NoticeTimer->setObjectName(QStringLiteral("NoticeTimer"));
        NoticeTimer->setSingleShot(true);
        NoticeTimer->setInterval(kNoticeFreshMs);
        connect(NoticeTimer, &QTimer::timeout, this, [this] {
            fresh_.fill(false);
            layoutStatusBar();
        });
    }
    if (news && !text.isEmpty())
        NoticeTimer->start();
    layoutStatusBar();
}

QString TFMain::noticeText(Notice which) const
{
    return notices_[static_cast<std::size_t>(which)];
}

void TFMain::layoutStatusBar()
{
    QLabel* panel3 = statusPanels_[3];
    QWidget* bar = panel3->parentWidget();
    // Panel 3 runs to the bar's end; the page tabs lie over its right part.
    const QRect whole(panel3->x(), panel3->y(), bar->width() - panel3->x(), panel3->height());
    int right = whole.right();
    if (TabSet && TabSet->parentWidget() == bar->parentWidget() && TabSet->geometry().intersects(bar->geometry()))
        right = std::min(right, TabSet->x() - bar->x() - 2);

    QStringList said, news;
    for (std::size_t i = 0; i < notices_.size(); ++i) {
        if (notices_[i].isEmpty())
            continue;
        said << notices_[i];
        if (fresh_[i] && NoticeTimer && NoticeTimer->isActive())
            news << noticeWords(notices_[i]);
    }
    panel3->setGeometry(whole);
    if (!noticePanel_)
        return;
    if (said.isEmpty()) {
        noticePanel_->hide();
        return;
    }

    // What panel 3's text needs, frame and indent included.
    const QFontMetrics fm3(panel3->font());
    const int frame = panel3->frameWidth();
    const int needed3 = fm3.horizontalAdvance(panel3->text()) + 2 * frame + std::max(panel3->indent(), 0) + 4;
    const int room = right - whole.left() + 1 - needed3 - 2; // 2: the gap between the panels

    const QFontMetrics fm(noticePanel_->font());
    const int pad = 2 * noticePanel_->frameWidth() + 8;
    // In words: what is new, else the newest alone, else its condition
    // before a colon (when that is more than a subject such as "Архив");
    // else the marker.
    QStringList tries;
    if (!news.isEmpty()) {
        tries << news.join(QStringLiteral("; "));
        const QString newest = noticeWords(notices_[newest_]);
        tries << newest;
        const QString condition = newest.section(QLatin1Char(':'), 0, 0);
        if (condition.size() < newest.size() && condition.count(QLatin1Char(' ')) >= 1)
            tries << condition;
    }
    tries << kMarker;
    QString shown;
    int width = 0;
    for (const QString& t : tries) {
        const int w = fm.horizontalAdvance(t) + pad;
        if (w <= room) {
            shown = t;
            width = w;
            break;
        }
    }
    noticePanel_->setToolTip(said.join(QLatin1Char('\n')));
    if (shown.isEmpty()) {
        // Not even the marker fits beside this text: it waits for a shorter one.
        noticePanel_->hide();
        return;
    }
    QFont font = noticePanel_->font();
    font.setBold(shown == kMarker);
    noticePanel_->setFont(font);
    noticePanel_->setText(shown);
    noticePanel_->setGeometry(right - width + 1, whole.y(), width, whole.height());
    panel3->setGeometry(QRect(whole.topLeft(), QPoint(noticePanel_->x() - 3, whole.bottom())));
    noticePanel_->show();
}
