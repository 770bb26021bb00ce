/*
 * Builds the help window at a fixed size: a text box taking the whole height but a 25-pixel strip,
 * with the close button in that strip. The box is painted in the desktop's tooltip colours and
 * starts with helpText(). helpText joins two resource files read as UTF-8 and skips any it cannot
 * open, so a missing resource gives a shorter or empty text instead of an error.
 */
#include "ui/help/form_help.h"

#include "ui/common/centre_on_screen.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

TFHelp::TFHelp(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FHelp"));
    setWindowTitle(QStringLiteral("Помощь"));
    // The first of these families present on the desktop is used.
    QFont f;
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                   QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                   QStringLiteral("DejaVu Sans")});
    f.setPixelSize(11);
    setFont(f);
    setFixedSize(462, 477);

    MemoHelp = new QPlainTextEdit(this);
    MemoHelp->setObjectName(QStringLiteral("MemoHelp"));
    MemoHelp->setGeometry(0, 0, 461, 449);
    MemoHelp->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoHelp->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    MemoHelp->setReadOnly(false);
    QPalette pal = MemoHelp->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::Text, pal.color(QPalette::ToolTipText));
    MemoHelp->setPalette(pal);
    MemoHelp->setPlainText(helpText());

    ButtonCloseHelp = new QPushButton(QStringLiteral("Закрыть"), this);
    ButtonCloseHelp->setObjectName(QStringLiteral("ButtonCloseHelp"));
    ButtonCloseHelp->setGeometry(0, 451, 461, 25);
    connect(ButtonCloseHelp, &QPushButton::clicked, this, [this] { ButtonCloseHelpClick(); });

    tns::ui::centreOnScreen(this);
}

// close() only hides the window; the object and whatever was typed into the box remain until it is
// shown again.
void TFHelp::ButtonCloseHelpClick() { close(); }

QString TFHelp::helpText()
{
    // The instructions as they always were, then the pages on what came
    // after them: the archive, the assessment and its protocol, tns-cli.
    QString text;
    for (const char* name : {":/text/help.txt", ":/text/help_more.txt"}) {
        QFile f(QString::fromLatin1(name));
        if (f.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(f.readAll());
    }
    return text;
}
