/*
 * Builds the options window from absolutely placed group boxes and hands its settings out in two
 * ways. Slider moves emit signals at once: the Y bounds, the chart width in points and the
 * interval in milliseconds. The levels, the sound switch and the daily window stay in their
 * controls until values() reads them, and any change to them emits levelsChanged. The slider
 * handlers are connected only after every group is built and every slider has its start value, so
 * building the window emits nothing. The defaults button resets the controls through these same
 * handlers.
 */
#include "ui/options/form_options.h"

#include "core/critical_level.h"
#include "ui/common/centre_on_screen.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace tns::ui {

// The part after ';' makes '_' the blank shown in each unfilled place; text() and setTimeText()
// turn it into a space and back.
TimeMaskEdit::TimeMaskEdit(QWidget* parent) : QLineEdit(parent)
{
    // Hours: first digit optional, second required; minutes both required.
    setInputMask(QStringLiteral("09:99;_"));
}

// Example: an empty field displays "__:__" and gives "  :  "; with only "830" typed after a
// skipped first hour place it gives " 8:30".
QString TimeMaskEdit::text() const
{
    // The shown text with its blank places as spaces, the literal colon kept.
    QString t = displayText();
    t.replace(QLatin1Char('_'), QLatin1Char(' '));
    return t;
}

// The reverse of text(): " 8:30" goes in as "_8:30" and "  :  " as "__:__".
void TimeMaskEdit::setTimeText(const QString& text)
{
    // The mask's blank character stands for an unfilled place.
    QString masked = text;
    masked.replace(QLatin1Char(' '), QLatin1Char('_'));
    QLineEdit::setText(masked);
}

void TimeMaskEdit::keyPressEvent(QKeyEvent* event)
{
    // A typed space is replayed as an underscore key with the same type, modifiers, auto-repeat
    // flag and count. Its accepted state is copied back to the original event, so the caller sees
    // whether the field took it. Every other key goes through unchanged.
    if (event->text() == QLatin1String(" ")) {
        QKeyEvent blank(event->type(), Qt::Key_Underscore, event->modifiers(), QStringLiteral("_"),
                        event->isAutoRepeat(), static_cast<quint16>(event->count()));
        QLineEdit::keyPressEvent(&blank);
        event->setAccepted(blank.isAccepted());
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace tns::ui

namespace {

// The fixed client size; the close and defaults buttons end at y 439, inside the 445 height.
constexpr int kClientWidth = 298;
constexpr int kClientHeight = 445;

// The label becomes a child of parent, which owns it, at a fixed geometry with no layout.
QLabel* label(const QString& text, QWidget* parent, const QRect& geometry)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(geometry);
    return l;
}

// A label with a sunken panel frame, used for the slider read-outs.
QLabel* sunkenText(const QString& text, QWidget* parent, const QRect& geometry, const char* name)
{
    QLabel* l = label(text, parent, geometry);
    l->setObjectName(QString::fromLatin1(name));
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return l;
}

// The range is set before the value, so the value is not clamped to the default range first.
// Example: XKol's start value 100 set before its range would be cut to 99. Because no handler is
// connected yet, these start values emit nothing.
QSlider* slider(QWidget* parent, const QRect& geometry, int min, int max, int value, int ticks,
                QSlider::TickPosition where, const char* name)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setGeometry(geometry);
    s->setRange(min, max);
    s->setValue(value);
    s->setTickInterval(ticks);
    s->setTickPosition(where);
    return s;
}

} // namespace

// A separate top-level window with only a title and a close button; its size cannot change.
TFOptions::TFOptions(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FOptions"));
    setWindowTitle(QStringLiteral("Настройки"));
    setFixedSize(kClientWidth, kClientHeight);

    // The groups must exist before the connects below, because those dereference the slider
    // pointers that buildScale and buildInterval assign.
    buildLevels();
    buildScale();
    buildInterval();
    buildTimer();

    ButtonClose = new QPushButton(QStringLiteral("Закрыть"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    ButtonClose->setGeometry(111, 414, 75, 25);
    connect(ButtonClose, &QPushButton::clicked, this, [this] { ButtonCloseClick(); });

    ButtonDefaults = new QPushButton(QStringLiteral("По умолчанию"), this);
    ButtonDefaults->setObjectName(QStringLiteral("ButtonDefaults"));
    ButtonDefaults->setGeometry(6, 414, 99, 25);
    ButtonDefaults->setToolTip(QStringLiteral("Вернуть начальные значения всех настроек"));
    connect(ButtonDefaults, &QPushButton::clicked, this, [this] { ButtonDefaultsClick(); });

    // A position set from code runs the handler as a user's move would.
    connect(TrackBarYMax, &QSlider::valueChanged, this, [this] { TrackBarYMaxChange(); });
    connect(TrackBarYMin, &QSlider::valueChanged, this, [this] { TrackBarYMinChange(); });
    connect(TrackBarXKol, &QSlider::valueChanged, this, [this] { TrackBarXKolChange(); });
    connect(TrackBarInterv, &QSlider::valueChanged, this, [this] { TrackBarIntervChange(); });
}

// Three rows, each a watch switch with a min and a max field, then the sound switch. A toggle or
// any text change in them emits levelsChanged.
void TFOptions::buildLevels()
{
    GroupBoxLevels = new QGroupBox(QStringLiteral("Критические уровни"), this);
    GroupBoxLevels->setGeometry(6, 4, 286, 142);
    QWidget* g = GroupBoxLevels;

    label(QStringLiteral("min"), g, QRect(112, 18, 60, 16));
    label(QStringLiteral("max"), g, QRect(196, 18, 60, 16));

    // The control pointers are taken by reference, so each call fills the TFOptions members it is
    // given. The fields get "0.0" before their textChanged connection, so they are not marked on
    // creation.
    auto row = [this, g](QCheckBox*& box, const QString& caption, QLineEdit*& lo, QLineEdit*& hi, int y,
                         const char* boxName, const char* loName, const char* hiName) {
        box = new QCheckBox(caption, g);
        box->setObjectName(QString::fromLatin1(boxName));
        box->setGeometry(12, y, 80, 21);
        lo = new QLineEdit(QStringLiteral("0.0"), g);
        lo->setObjectName(QString::fromLatin1(loName));
        lo->setGeometry(100, y, 72, 21);
        hi = new QLineEdit(QStringLiteral("0.0"), g);
        hi->setObjectName(QString::fromLatin1(hiName));
        hi->setGeometry(184, y, 72, 21);
        connect(box, &QCheckBox::toggled, this, &TFOptions::levelsChanged);
        for (QLineEdit* e : {lo, hi})
            connect(e, &QLineEdit::textChanged, this, [this, e] {
                markLevel(e);
                emit levelsChanged();
            });
    };
    row(CheckBoxT, QStringLiteral("tв."), EditTmin, EditTmax, 36, "CheckBoxT", "EditTmin", "EditTmax");
    row(CheckBoxRH, QStringLiteral("RH"), EditRHmin, EditRHmax, 62, "CheckBoxRH", "EditRHmin", "EditRHmax");
    row(CheckBoxV, QStringLiteral("tш."), EditVmin, EditVmax, 88, "CheckBoxV", "EditVmin", "EditVmax");

    CheckBoxBeep = new QCheckBox(QStringLiteral("звуковая индикация"), g);
    CheckBoxBeep->setObjectName(QStringLiteral("CheckBoxBeep"));
    CheckBoxBeep->setGeometry(12, 114, 200, 21);
    connect(CheckBoxBeep, &QCheckBox::toggled, this, &TFOptions::levelsChanged);
}

// Max runs 1..100 and min 0..99, so a max can always sit one step above a min and a min one below
// a max.
void TFOptions::buildScale()
{
    GroupBoxScale = new QGroupBox(QStringLiteral("Масштаб"), this);
    GroupBoxScale->setGeometry(6, 150, 286, 122);
    QWidget* g = GroupBoxScale;

    label(QStringLiteral("Y"), g, QRect(12, 16, 20, 16));
    TrackBarYMax = slider(g, QRect(24, 28, 190, 26), 1, 100, 100, 2, QSlider::TicksAbove, "TrackBarYMax");
    StaticTextYMax = sunkenText(QStringLiteral("Max 100"), g, QRect(220, 32, 58, 18), "StaticTextYMax");
    TrackBarYMin = slider(g, QRect(24, 54, 190, 26), 0, 99, 0, 2, QSlider::TicksBelow, "TrackBarYMin");
    StaticTextYMin = sunkenText(QStringLiteral("Min 0"), g, QRect(220, 58, 58, 18), "StaticTextYMin");

    label(QStringLiteral("X"), g, QRect(12, 80, 20, 16));
    // Chart width in points, 100 to 500, starting at 100.
    TrackBarXKol = slider(g, QRect(24, 92, 190, 26), 100, 500, 100, 10, QSlider::TicksBelow, "TrackBarXKol");
    StaticTextXKol = sunkenText(QStringLiteral("Kol 100"), g, QRect(220, 96, 58, 18), "StaticTextXKol");
}

void TFOptions::buildInterval()
{
    GroupBoxInterval = new QGroupBox(QStringLiteral("Интервал"), this);
    GroupBoxInterval->setGeometry(6, 276, 286, 64);
    QWidget* g = GroupBoxInterval;

    LabelInterv = label(QStringLiteral("Интервал измерений, 3 сек."), g, QRect(12, 16, 260, 16));
    LabelInterv->setObjectName(QStringLiteral("LabelInterv"));
    label(QStringLiteral("3"), g, QRect(12, 38, 20, 16));
    // Seconds, 3 to 600; the handler sends milliseconds.
    TrackBarInterv = slider(g, QRect(32, 32, 210, 26), 3, 600, 3, 9, QSlider::TicksBelow, "TrackBarInterv");
    label(QStringLiteral("600"), g, QRect(248, 38, 30, 16));
}

// Both time fields start empty, as "  :  " through text(), and the switch starts off.
void TFOptions::buildTimer()
{
    GroupBoxTimer = new QGroupBox(QStringLiteral("Таймер"), this);
    GroupBoxTimer->setGeometry(6, 344, 286, 64);
    QWidget* g = GroupBoxTimer;

    CheckBoxTimer = new QCheckBox(QStringLiteral("Вкл./Выкл."), g);
    CheckBoxTimer->setObjectName(QStringLiteral("CheckBoxTimer"));
    CheckBoxTimer->setGeometry(12, 26, 90, 21);

    label(QStringLiteral("Начало измерений"), g, QRect(104, 16, 120, 18));
    MaskEditTimeN = new tns::ui::TimeMaskEdit(g);
    MaskEditTimeN->setObjectName(QStringLiteral("MaskEditTimeN"));
    MaskEditTimeN->setGeometry(226, 14, 50, 21);
    label(QStringLiteral("Конец измерений"), g, QRect(104, 40, 120, 18));
    MaskEditTimeK = new tns::ui::TimeMaskEdit(g);
    MaskEditTimeK->setObjectName(QStringLiteral("MaskEditTimeK"));
    MaskEditTimeK->setGeometry(226, 38, 50, 21);
}

void TFOptions::TrackBarYMaxChange()
{
    const int pos = TrackBarYMax->value();
    // Example: min 40 and max dragged to 30. Each setValue re-enters this handler with 31, 32, …
    // until 41 passes. Only that innermost call emits 41 and sets the read-out; the outer calls
    // return here.
    if (pos <= TrackBarYMin->value()) {
        // Pushed aside by one step; the move runs this handler again.
        TrackBarYMax->setValue(pos + 1);
        return;
    }
    emit loggerYMaxChanged(pos);
    StaticTextYMax->setText(QStringLiteral("Max ") + QString::number(pos));
}

void TFOptions::TrackBarYMinChange()
{
    const int pos = TrackBarYMin->value();
    // The mirror case: max 60 and min dragged to 70 steps down to 59, and only 59 is emitted.
    if (pos >= TrackBarYMax->value()) {
        TrackBarYMin->setValue(pos - 1);
        return;
    }
    emit loggerYMinChanged(pos);
    StaticTextYMin->setText(QStringLiteral("Min ") + QString::number(pos));
}

void TFOptions::TrackBarXKolChange()
{
    const int pos = TrackBarXKol->value();
    // The count goes out on every move, with no bound check against the other sliders.
    emit windowPointsChanged(pos);
    StaticTextXKol->setText(QString::number(pos));
}

void TFOptions::TrackBarIntervChange()
{
    const int pos = TrackBarInterv->value();
    // Example: position 3 is sent as 3000 ms.
    emit intervalChanged(pos * 1000);
    LabelInterv->setText(QStringLiteral("Интервал измерений, ") + QString::number(pos) + QStringLiteral(" cek."));
}

void TFOptions::ButtonCloseClick()
{
    // Only hidden: the controls keep their values, and values() and the signals still work.
    hide();
}

void TFOptions::ButtonDefaultsClick()
{
    // Each box that actually changes emits levelsChanged through toggled, and each field emits it
    // through its text handler, so listeners see every step.
    for (QCheckBox* box : {CheckBoxT, CheckBoxRH, CheckBoxV, CheckBoxBeep, CheckBoxTimer})
        box->setChecked(false);
    for (QLineEdit* e : {EditTmin, EditTmax, EditRHmin, EditRHmax, EditVmin, EditVmax})
        e->setText(QStringLiteral("0.0"));
    // Cleared fields read "  :  " through text().
    MaskEditTimeN->clear();
    MaskEditTimeK->clear();
    // Minimum first: 0 is below any maximum, and then 100 above any minimum.
    // The handlers pass each change on as a user's move would.
    TrackBarYMin->setValue(0);
    // setValue emits only when the position changes, so a slider already at its start value runs
    // no handler. For that reason the read-outs are written out after these calls.
    TrackBarYMax->setValue(100);
    TrackBarXKol->setValue(100);
    TrackBarInterv->setValue(3);
    // The read-outs as the window first shows them.
    StaticTextYMax->setText(QStringLiteral("Max 100"));
    StaticTextYMin->setText(QStringLiteral("Min 0"));
    StaticTextXKol->setText(QStringLiteral("Kol 100"));
    LabelInterv->setText(QStringLiteral("Интервал измерений, 3 сек."));
    // Sent last, once every control and read-out is back and all per-control signals have gone
    // out.
    emit startValuesRestored();
}

tns::OptionValues TFOptions::values() const
{
    tns::OptionValues v;
    // The levels go out as raw text; readLevel decides later whether they are numbers.
    v.air = {CheckBoxT->isChecked(), EditTmin->text(), EditTmax->text()};
    v.humidity = {CheckBoxRH->isChecked(), EditRHmin->text(), EditRHmax->text()};
    v.globe = {CheckBoxV->isChecked(), EditVmin->text(), EditVmax->text()};
    v.sound = CheckBoxBeep->isChecked();
    v.dailyWindow = CheckBoxTimer->isChecked();
    v.dailyStart = MaskEditTimeN->text();
    v.dailyEnd = MaskEditTimeK->text();
    return v;
}

// The same parse the checks use: readable exactly when readLevel gives a value.
bool TFOptions::levelReadable(const QLineEdit* edit)
{
    return tns::readLevel(edit->text()).has_value();
}

void TFOptions::markLevel(QLineEdit* edit)
{
    // An unreadable level is not compared; say so where it was typed.
    if (levelReadable(edit)) {
        edit->setStyleSheet(QString());
        edit->setToolTip(QString());
    } else {
        edit->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid red; }"));
        edit->setToolTip(QStringLiteral("Не число: этот уровень не проверяется"));
    }
}

// The window is centred every time it is shown, before the base handling.
void TFOptions::showEvent(QShowEvent* event)
{
    tns::ui::centreOnScreen(this);
    QWidget::showEvent(event);
}
