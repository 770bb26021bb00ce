/*
 * Lays out a status bar by hand: three fixed-width panels, a fourth that takes the rest, and a
 * notice panel made on the first showNotice at the right end of that fourth. Every change of text,
 * size, covering widget or notice leads to layoutMessages, which sets all geometry again. Notices
 * are kept per kind. A new one is fresh for kNoticeFreshMs and shown in words while there is room;
 * after that, or when room is short, it shrinks to the "!" marker. The tooltip always holds every
 * sentence.
 */
#include "ui/common/status_bar.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace tns::ui {

namespace {

// The first three panels plus their gaps take 55+2+70+2+50+2 = 181 pixels before panel 3 begins.
constexpr int kFixedWidths[3] = {55, 70, 50}; // panel 3 takes the rest
constexpr int kGap = 2;
// How long a new condition is shown in words before it becomes a marker.
constexpr int kNoticeFreshMs = 20000;
const QString kMarker = QStringLiteral("!");

} // namespace

StatusBar::StatusBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StatusBar"));
    for (int i = 0; i < kPanels; ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setAlignment(i < 3 ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
        panel->setTextFormat(Qt::PlainText);
        if (i == 3)
            panel->setIndent(2);
        panels_[static_cast<std::size_t>(i)] = panel;
    }
}

void StatusBar::setText(int panel, const QString& text)
{
    if (panel < 0 || panel >= kPanels)
        return;
    panels_[static_cast<std::size_t>(panel)]->setText(text);
    // Only panel 3's text changes how much room the notice has.
    if (panel == 3)
        layoutMessages();
    emit written(panel, text);
}

QString StatusBar::text(int panel) const
{
    return panel >= 0 && panel < kPanels ? panels_[static_cast<std::size_t>(panel)]->text() : QString();
}

void StatusBar::setCoveredBy(QWidget* sibling)
{
    coveredBy_ = sibling;
    layoutMessages();
}

void StatusBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutMessages();
}

void StatusBar::showNotice(Notice which, const QString& text, const QString& words)
{
    const std::size_t i = static_cast<std::size_t>(which);
    // The words shown are `words` if given, else the sentence; an empty sentence clears both. Only
    // a change in those words counts as news.
    const QString said = text.isEmpty() ? QString() : (words.isEmpty() ? text : words);
    const bool news = said != notices_[i].words;
    notices_[i].text = text;
    notices_[i].words = said;
    // Only non-empty news marks the notice fresh and becomes the newest; clearing a notice leaves
    // the others' freshness alone.
    if (news && !text.isEmpty()) {
        notices_[i].fresh = true;
        newest_ = i;
    }

    if (!noticePanel_) {
        noticePanel_ = new QLabel(this);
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
        // When the timer ends, every notice loses its freshness at once.
        connect(NoticeTimer, &QTimer::timeout, this, [this] {
            for (Shown& n : notices_)
                n.fresh = false;
            layoutMessages();
        });
    }
    if (news && !text.isEmpty())
        NoticeTimer->start();
    layoutMessages();
}

QString StatusBar::noticeText(Notice which) const
{
    return notices_[static_cast<std::size_t>(which)].text;
}

void StatusBar::layoutMessages()
{
    int x = 0;
    for (int i = 0; i < 3; ++i) {
        panels_[static_cast<std::size_t>(i)]->setGeometry(x, 1, kFixedWidths[i], height() - 1);
        x += kFixedWidths[i] + kGap;
    }
    QLabel* panel3 = panels_[3];
    // Panel 3 runs to the bar's end; the widget over the bar lies over its right part.
    const QRect whole(x, 1, width() - x, height() - 1);
    int right = whole.right();
    // A covering widget counts only when it is a sibling that overlaps the bar; subtracting x()
    // turns its position into bar coordinates, and 2 pixels are kept clear.
    if (coveredBy_ && coveredBy_->parentWidget() == parentWidget() && coveredBy_->geometry().intersects(geometry()))
        right = std::min(right, coveredBy_->x() - this->x() - 2);

    QStringList said, news;
    for (const Shown& n : notices_) {
        if (n.text.isEmpty())
            continue;
        said << n.text;
        // Fresh words count only while the timer runs.
        if (n.fresh && NoticeTimer && NoticeTimer->isActive())
            news << n.words;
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
    // For a 600-pixel bar with no cover, right is 599, so room is 599 − 181 + 1 − needed3 − 2 =
    // 417 − needed3.
    const int room = right - whole.left() + 1 - needed3 - kGap;

    const QFontMetrics fm(noticePanel_->font());
    const int pad = 2 * noticePanel_->frameWidth() + 8;
    // In words: what is new, else the newest alone, else its condition
    // before a colon (when that is more than a subject such as "Архив");
    // else the marker.
    QStringList tries;
    if (!news.isEmpty()) {
        tries << news.join(QStringLiteral("; "));
        const QString newest = notices_[newest_].words;
        tries << newest;
        const QString condition = newest.section(QLatin1Char(':'), 0, 0);
        // The part before the first colon is tried only when a colon cut something and the part
        // holds a space, so a one-word subject such as "Архив" is skipped.
        if (condition.size() < newest.size() && condition.count(QLatin1Char(' ')) >= 1)
            tries << condition;
    }
    tries << kMarker;
    QString shown;
    int width = 0;
    // The first try whose width with padding fits is taken; the marker, always last, is the final
    // fallback.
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
    // Bold for the marker only, so it stands out; word texts stay regular.
    font.setBold(shown == kMarker);
    noticePanel_->setFont(font);
    noticePanel_->setText(shown);
    noticePanel_->setGeometry(right - width + 1, whole.y(), width, whole.height());
    // Panel 3 ends three pixels to the left of the notice, which leaves a 2-pixel gap between
    // them.
    panel3->setGeometry(QRect(whole.topLeft(), QPoint(noticePanel_->x() - 3, whole.bottom())));
    noticePanel_->show();
}

} // namespace tns::ui
