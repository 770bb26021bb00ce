/*
 * Builds a frameless splash panel: a picture on the left and four text boxes, laid out from
 * kMemos, on a sky-blue panel on the right. A mouse release on any part closes it. Event filters
 * send releases on the frame, the picture, the right panel and each text box's viewport to that
 * control's click handler, and mouseReleaseEvent catches releases on the window itself.
 */
#include "ui/help/form_logo.h"

#include "ui/common/centre_on_screen.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QTextEdit>

namespace {

const QColor kSkyBlue(166, 202, 240);

// Always bold; the families are tried in order.
QFont timesFont(int pixelHeight, bool italic)
{
    QFont f;
    f.setFamilies({QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"),
                   QStringLiteral("Nimbus Roman"), QStringLiteral("DejaVu Serif")});
    f.setPixelSize(pixelHeight);
    f.setBold(true);
    f.setItalic(italic);
    return f;
}

// The maker's details: legal form and name, line of business, products,
// and how to reach them. Invented for this program, and worded short
// enough that every line fits its box in the widest serif face a desktop
// may put in place of Times (DejaVu Serif), at the sizes given.
struct MemoSpec {
    const char* name;
    QRect rect;
    int pixelHeight;
    bool italic;
    // The box's height equals lines times lineHeight. For example, the third entry has three lines
    // at 19 pixels, 57 in all, and the fourth has four at 15, 60 in all.
    int lineHeight; // the box holds exactly its lines
    const char* text;
};
// Entries are taken by index into Memo1..Memo4 in this order.
const MemoSpec kMemos[] = {
    {"Memo1", {4, 12, 292, 38}, 17, false, 19, "Общество с ограниченной\nответственностью \"КВЕРН\""},
    {"Memo2", {4, 64, 292, 19}, 16, true, 19, "Контроль микроклимата"},
    {"Memo3",
     {4, 88, 292, 57},
     13,
     false,
     19,
     "измерители тепловой нагрузки,\nтермогигрометры, метеометры,\nрегистраторы данных"},
    {"Memo4",
     {4, 144, 292, 60},
     13,
     false,
     15,
     "000000, г. Энск, ул. Лабораторная, 1\nтел. (000) 000-00-00, факс 000-00-01\n"
     "e-mail: info@kvern.example\nwww.kvern.example"},
};

} // namespace

TFLogo::TFLogo(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FLogo"));
    setWindowTitle(QStringLiteral("КВЕРН"));
    setFixedSize(604, 211);

    PanelLogo = new QFrame(this);
    PanelLogo->setObjectName(QStringLiteral("PanelLogo"));
    PanelLogo->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PanelLogo->setGeometry(0, 0, 605, 211);

    ImageKVERN = new QLabel(PanelLogo);
    ImageKVERN->setObjectName(QStringLiteral("ImageKVERN"));
    ImageKVERN->setGeometry(2, 3, 300, 205);
    ImageKVERN->setPixmap(QPixmap(QStringLiteral(":/pictures/logo.jpg")));

    PanelAtributi = new QFrame(PanelLogo);
    PanelAtributi->setObjectName(QStringLiteral("PanelAtributi"));
    PanelAtributi->setGeometry(304, 0, 300, 211);
    PanelAtributi->setAutoFillBackground(true);
    QPalette pal = PanelAtributi->palette();
    pal.setColor(QPalette::Window, kSkyBlue);
    pal.setColor(QPalette::Base, kSkyBlue);
    // The text keeps the window's normal text colour on the blue background.
    pal.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    PanelAtributi->setPalette(pal);

    // Memo1..Memo4 must all be set here, because eventFilter reads their viewports for every
    // release.
    QTextEdit** memos[] = {&Memo1, &Memo2, &Memo3, &Memo4};
    for (int i = 0; i < 4; ++i) {
        const MemoSpec& m = kMemos[i];
        auto* edit = new QTextEdit(PanelAtributi);
        edit->setObjectName(QString::fromLatin1(m.name));
        edit->setGeometry(m.rect);
        edit->setFrameStyle(QFrame::NoFrame);
        edit->setReadOnly(true);
        // The viewport, not the QTextEdit, receives the mouse events, which is why the filter is
        // installed there below.
        edit->setTextInteractionFlags(Qt::NoTextInteraction);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setLineWrapMode(QTextEdit::NoWrap);
        edit->setPalette(pal);
        const QString text = QString::fromUtf8(m.text);
        edit->setFont(timesFont(m.pixelHeight, m.italic));
        // With no document margin and a fixed line height, the lines fill the box exactly and
        // never scroll.
        edit->document()->setDocumentMargin(0);
        edit->setPlainText(text);
        QTextCursor all(edit->document());
        all.select(QTextCursor::Document);
        QTextBlockFormat centred;
        centred.setAlignment(Qt::AlignHCenter);
        centred.setLineHeight(m.lineHeight, QTextBlockFormat::FixedHeight);
        // Merging applies centring and the fixed line height to every paragraph without touching
        // the character formats.
        all.mergeBlockFormat(centred);
        edit->viewport()->installEventFilter(this);
        *memos[i] = edit;
    }
    PanelLogo->installEventFilter(this);
    ImageKVERN->installEventFilter(this);
    PanelAtributi->installEventFilter(this);

    tns::ui::centreOnScreen(this);
}

void TFLogo::PanelLogoClick() { close(); }
void TFLogo::ImageKVERNClick() { close(); }
void TFLogo::PanelAtributiClick() { close(); }
void TFLogo::Memo1Click() { close(); }
void TFLogo::Memo2Click() { close(); }
void TFLogo::Memo3Click() { close(); }
void TFLogo::Memo4Click() { close(); }

// Only releases are handled. A release on a listed control runs its handler and is swallowed by
// returning true; all other events and controls go on as usual.
bool TFLogo::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    const struct {
        QObject* control;
        void (TFLogo::*handler)();
    } clicks[] = {
        {PanelLogo, &TFLogo::PanelLogoClick},
        {ImageKVERN, &TFLogo::ImageKVERNClick},
        {PanelAtributi, &TFLogo::PanelAtributiClick},
        {Memo1->viewport(), &TFLogo::Memo1Click},
        {Memo2->viewport(), &TFLogo::Memo2Click},
        {Memo3->viewport(), &TFLogo::Memo3Click},
        {Memo4->viewport(), &TFLogo::Memo4Click},
    };
    for (const auto& c : clicks) {
        if (c.control == watched) {
            (this->*c.handler)();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Reached by releases on the window itself that no child has taken.
void TFLogo::mouseReleaseEvent(QMouseEvent* event)
{
    // Whatever part of the panel was clicked, the panel goes.
    QWidget::mouseReleaseEvent(event);
    close();
}
