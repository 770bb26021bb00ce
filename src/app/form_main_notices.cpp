// Lasting conditions in the status bar: a red panel carved from the right of
// panel 3's visible part while there is something to say, its whole text as
// the tip. What does not fit is cut at its colon (the condition stays, the
// reason goes to the tip), else elided.

#include "app/form_main.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <QTabBar>

#include <algorithm>

namespace {
QString fitted(const QString& text, const QFontMetrics& fm, int width)
{
    if (fm.horizontalAdvance(text) <= width)
        return text;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon > 0 && fm.horizontalAdvance(text.left(colon)) <= width)
        return text.left(colon);
    return fm.elidedText(text, Qt::ElideRight, width);
}
} // namespace

void TFMain::showNotice(Notice which, const QString& text)
{
    notices_[static_cast<std::size_t>(which)] = text;
    QStringList said;
    for (const QString& n : notices_)
        if (!n.isEmpty())
            said << n;

    if (!noticePanel_) {
        QWidget* bar = statusPanels_[3]->parentWidget();
        noticePanel_ = new QLabel(bar);
        noticePanel_->setObjectName(QStringLiteral("StatusPanelNotice"));
        noticePanel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        noticePanel_->setTextFormat(Qt::PlainText);
        noticePanel_->setStyleSheet(QStringLiteral("color: #b00000;"));
        noticePanel_->setIndent(2);
        noticePanel_->hide();
    }
    QLabel* panel3 = statusPanels_[3];
    QWidget* bar = panel3->parentWidget();
    const QRect whole = noticePanel_->isVisible()
                            ? panel3->geometry().adjusted(0, 0, noticePanel_->width() + 2, 0)
                            : panel3->geometry();
    if (said.isEmpty()) {
        noticePanel_->hide();
        panel3->setGeometry(whole);
        return;
    }
    // The page tabs lie over the bar's right end; the notice ends before them.
    int right = whole.right();
    if (TabSet && TabSet->parentWidget() == bar->parentWidget() && TabSet->geometry().intersects(bar->geometry()))
        right = std::min(right, TabSet->x() - bar->x() - 2);
    // At most half of what is visible, so panel 3 keeps its say.
    const QFontMetrics fm(noticePanel_->font());
    const QString shown = fitted(said.join(QStringLiteral("; ")), fm, (right - whole.left()) / 2 - 8);
    const int width = fm.horizontalAdvance(shown) + 10;
    noticePanel_->setToolTip(said.join(QLatin1Char('\n')));
    noticePanel_->setText(shown);
    panel3->setGeometry(whole.adjusted(0, 0, -(whole.right() - right + width + 2), 0));
    noticePanel_->setGeometry(right - width + 1, whole.y(), width, whole.height());
    noticePanel_->show();
}

QString TFMain::noticeText(Notice which) const
{
    return notices_[static_cast<std::size_t>(which)];
}
