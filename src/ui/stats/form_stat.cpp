/*
 * Shows a histogram of one quantity from the live store, picked in an editable combo box, with
 * minimum and maximum read-outs and a flow group whose radio buttons choose which section-size
 * fields are enabled. Every reload clears the bars, the marks and the tick labels, then rebuilds
 * them from buildHistogram with the combo's current index. A reload happens on each
 * non-spontaneous show, on the reload button, on picking an item and on each typed edit. Typing
 * always sets the index to -1 before its reload. Each bar gets a short arrow from its top and a
 * percent mark on the arrow's tip.
 */
#include "ui/stats/form_stat.h"

#include "core/number_text.h"
#include "ui/common/centre_on_screen.h"
#include "core/histogram.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>

namespace {

// The chart's background and the fill behind each percent mark.
const QColor kSilver(192, 192, 192);
const QColor kMarkBack(255, 255, 225);

// The marks stand this far above their bar tops, on a short arrow.
constexpr int kMarkArrowLength = 20;

// A centred, sunken text box for the min and max read-outs.
QLabel* sunkenText(QWidget* parent, const QRect& geometry)
{
    auto* label = new QLabel(parent);
    label->setGeometry(geometry);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Sized to its text at the given position.
QLabel* plainLabel(QWidget* parent, const QString& text, int x, int y)
{
    auto* label = new QLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

// A small raised digit after a unit ("м" with "2" or "3" above).
QLabel* raisedDigit(QWidget* parent, const QString& digit, int x, int y)
{
    auto* label = new QLabel(digit, parent);
    QFont f = label->font();
    // 70% of the surrounding font's point size.
    f.setPointSizeF(f.pointSizeF() * 0.7);
    label->setFont(f);
    label->move(x, y);
    label->adjustSize();
    return label;
}

} // namespace

// A fixed-size top-level window with a title, system menu and close button; it is centred once
// here, not on each show.
TFStat::TFStat(const tns::LiveStore& store, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
    , store_(store)
{
    setWindowTitle(QStringLiteral("Статистика"));
    setFixedSize(603, 456);

    buildTop();
    buildChart();
    buildFlowGroup();

    tns::ui::centreOnScreen(this);
}

void TFStat::buildTop()
{
    ComboBoxStat = new QComboBox(this);
    ComboBoxStat->setGeometry(2, 2, 167, 21);
    ComboBoxStat->setEditable(true);
    // The typed text never becomes an item, and is not completed into one.
    ComboBoxStat->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxStat->setCompleter(nullptr);
    ComboBoxStat->addItems({
        QStringLiteral("Температура tв, *С"),
        QStringLiteral("Влажность RH, %"),
        QStringLiteral("Температура tсф, *С"),
    });
    // The window opens with no item chosen and an empty edit text, so index -1 is what the first
    // reload passes on.
    ComboBoxStat->setCurrentIndex(-1);
    ComboBoxStat->setEditText(QString());
    // activated comes only from a user's pick, even of the item already chosen; index changes made
    // in code do not send it.
    connect(ComboBoxStat, &QComboBox::activated, this, [this] { ComboBoxStatChange(); });
    // textEdited comes only from typing, not from setEditText, so the handler's own setEditText
    // does not call it again.
    connect(ComboBoxStat->lineEdit(), &QLineEdit::textEdited, this, &TFStat::ComboBoxStatEdited);

    ButtonStatReload = new QPushButton(QStringLiteral("Обновить"), this);
    ButtonStatReload->setGeometry(181, 2, 241, 21);
    connect(ButtonStatReload, &QPushButton::clicked, this, [this] { ButtonStatReloadClick(); });

    PanelMinMax = new QFrame(this);
    PanelMinMax->setGeometry(432, 0, 169, 25);
    PanelMinMax->setFrameStyle(QFrame::Panel | QFrame::Raised);
    plainLabel(PanelMinMax, QStringLiteral("Мин."), 6, 5);
    StaticTextMin = sunkenText(PanelMinMax, QRect(36, 4, 40, 17));
    plainLabel(PanelMinMax, QStringLiteral("Макс."), 84, 5);
    StaticTextMax = sunkenText(PanelMinMax, QRect(122, 4, 40, 17));

    ButtonClose = new QPushButton(QStringLiteral("Закрыть"), this);
    ButtonClose->setGeometry(0, 430, 601, 25);
    connect(ButtonClose, &QPushButton::clicked, this, [this] { ButtonCloseClick(); });
}

void TFStat::buildChart()
{
    ChartStat = new QCustomPlot(this);
    ChartStat->setGeometry(2, 26, 600, 400);
    ChartStat->setBackground(kSilver);
    ChartStat->plotLayout()->setMargins(QMargins(2, 2, 2, 2));

    BarSeriesStat = new QCPBars(ChartStat->xAxis, ChartStat->yAxis);
    BarSeriesStat->setPen(QPen(Qt::black));
    BarSeriesStat->setBrush(Qt::red);
    // A width under 1 leaves a gap between bars that stand one key apart.
    BarSeriesStat->setWidth(0.7);

    // The text ticker gets its labels, one bin upper edge per bar, in ReloadStat. The range from
    // 0.5 to the bin count plus 0.5 centres bars at keys 1..N.
    ChartStat->xAxis->setTicker(QSharedPointer<QCPAxisTickerText>::create());
    ChartStat->xAxis->grid()->setVisible(false);
    ChartStat->xAxis->setRange(0.5, tns::kStatBinCount + 0.5);

    // Counts are whole: no tick between two of them.
    auto countTicker = QSharedPointer<QCPAxisTickerFixed>::create();
    countTicker->setTickStep(1.0);
    // ssMultiples lets the step grow to whole multiples of 1 when the counts are large, so ticks
    // never fall between whole counts.
    countTicker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
    ChartStat->yAxis->setTicker(countTicker);
    ChartStat->yAxis->setNumberFormat(QStringLiteral("f"));
    ChartStat->yAxis->setNumberPrecision(0);
    // The empty chart's count axis; ReloadStat returns to it when there is no histogram.
    ChartStat->yAxis->setRange(0.0, 1.0);
}

void TFStat::buildFlowGroup()
{
    m3c = new QGroupBox(QStringLiteral("Расход"), this);
    m3c->setGeometry(0, 456, 601, 73);

    auto* section = new QLabel(QStringLiteral("Сечение ") + QLatin1Char('\n') + QStringLiteral("воздуховода:"), m3c);
    section->move(8, 22);
    section->adjustSize();

    RadioButtonXY = new QRadioButton(QStringLiteral("Прямоугольная"), m3c);
    RadioButtonXY->setGeometry(96, 14, 120, 18);
    RadioButtonXY->setChecked(true);
    RadioButtonD = new QRadioButton(QStringLiteral("Круглая"), m3c);
    RadioButtonD->setGeometry(96, 32, 120, 18);
    RadioButtonS = new QRadioButton(QStringLiteral("Произвольная"), m3c);
    RadioButtonS->setGeometry(96, 50, 120, 18);
    connect(RadioButtonXY, &QRadioButton::clicked, this, [this] { RadioButtonXYClick(); });
    connect(RadioButtonD, &QRadioButton::clicked, this, [this] { RadioButtonDClick(); });
    connect(RadioButtonS, &QRadioButton::clicked, this, [this] { RadioButtonSClick(); });

    // Each section field starts at "1"; the radio buttons only enable or disable them, so their
    // texts are kept.
    auto edit = [this](int x, int y) {
        auto* e = new QLineEdit(QStringLiteral("1"), m3c);
        e->setGeometry(x, y, 44, 21);
        return e;
    };
    plainLabel(m3c, QStringLiteral("Ширина, м"), 222, 19);
    EditX = edit(300, 16);
    plainLabel(m3c, QStringLiteral("Высота, м"), 222, 45);
    EditY = edit(300, 42);
    plainLabel(m3c, QStringLiteral("Диаметр, м"), 352, 19);
    EditD = edit(446, 16);
    QLabel* area = plainLabel(m3c, QStringLiteral("Площадь, м"), 352, 45);
    // Placed one pixel past the right edge of the "Площадь, м" label.
    raisedDigit(m3c, QStringLiteral("2"), area->geometry().right() + 1, 41);
    EditS = edit(446, 42);

    StaticTextP = new QLabel(m3c);
    StaticTextP->setGeometry(498, 24, 62, 30);
    StaticTextP->setAutoFillBackground(true);
    QPalette white = StaticTextP->palette();
    white.setColor(QPalette::Window, Qt::white);
    StaticTextP->setPalette(white);
    StaticTextP->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StaticTextP->setAlignment(Qt::AlignCenter);
    QFont bold = StaticTextP->font();
    bold.setBold(true);
    bold.setPixelSize(21);
    StaticTextP->setFont(bold);
    // The raised "3" sits in the gap between "м" and "/ч".
    QLabel* unit = plainLabel(m3c, QStringLiteral("м  /ч"), 564, 32);
    // x is the unit label's left edge plus the width of "м" plus one pixel; y 28 is four pixels
    // above the label.
    raisedDigit(m3c, QStringLiteral("3"), unit->x() + unit->fontMetrics().horizontalAdvance(QStringLiteral("м")) + 1, 28);

    // This matches the rectangular button, which starts checked.
    setSectionEdits(true, false, false);
}

void TFStat::showEvent(QShowEvent* event)
{
    // The base handling runs before the reload.
    QWidget::showEvent(event);
    // A window system restoring the window is no new showing.
    if (!event->spontaneous())
        FormShow();
}

void TFStat::FormShow()
{
    ReloadStat();
}

void TFStat::ButtonStatReloadClick()
{
    ReloadStat();
}

void TFStat::ComboBoxStatChange()
{
    ReloadStat();
}

void TFStat::ComboBoxStatEdited(const QString& text)
{
    // Typed text names no quantity, even when it spells one, until Enter
    // picks it; drop the chosen item but keep what was typed.
    QLineEdit* line = ComboBoxStat->lineEdit();
    // setEditText puts the cursor at the end, so its position is saved and restored around it.
    const int cursor = line->cursorPosition();
    {
        // Blocking keeps the index and text changes from sending combo signals.
        const QSignalBlocker blocker(ComboBoxStat);
        ComboBoxStat->setCurrentIndex(-1);
        ComboBoxStat->setEditText(text);
    }
    line->setCursorPosition(cursor);
    // The reload sees index -1, whatever the typed text spells.
    ComboBoxStatChange();
}

void TFStat::ButtonCloseClick()
{
    // close(), not hide(); what it does to the window beyond that depends on its owner's settings.
    close();
}

// Exactly the fields of the chosen section shape are enabled; xy covers both width and height.
void TFStat::setSectionEdits(bool xy, bool d, bool s)
{
    EditX->setEnabled(xy);
    EditY->setEnabled(xy);
    EditD->setEnabled(d);
    EditS->setEnabled(s);
}

void TFStat::RadioButtonXYClick()
{
    setSectionEdits(true, false, false);
}

void TFStat::RadioButtonDClick()
{
    setSectionEdits(false, true, false);
}

void TFStat::RadioButtonSClick()
{
    setSectionEdits(false, false, true);
}

void TFStat::ReloadStat()
{
    BarSeriesStat->data()->clear();
    // Removes every arrow and mark of the previous reload; the bars and tick labels are cleared in
    // the lines around it.
    ChartStat->clearItems();
    // The x ticker was installed as a QCPAxisTickerText in buildChart, so this cast finds it.
    auto ticker = qSharedPointerCast<QCPAxisTickerText>(ChartStat->xAxis->ticker());
    ticker->clear();

    const std::optional<tns::Histogram> h = tns::buildHistogram(store_, ComboBoxStat->currentIndex());
    // With no histogram, the chart keeps no bars or ticks and the count axis goes back to 0..1.
    if (!h) {
        ChartStat->yAxis->setRange(0.0, 1.0);
        ChartStat->replot();
        return;
    }

    // The tallest count sets the axis top below: highest 8 gives 10.0, and all zero counts give
    // 1.0.
    qsizetype highest = 0;
    for (int k = 0; k < tns::kStatBinCount; ++k) {
        // Bin 0 sits at key 1, matching the axis range built in buildChart.
        const double key = k + 1;
        const qsizetype count = h->counts[static_cast<std::size_t>(k)];
        highest = std::max(highest, count);
        BarSeriesStat->addData(key, static_cast<double>(count));
        ticker->addTick(key, QString::number(h->upperEdge(k)));

        auto* arrow = new QCPItemLine(ChartStat);
        arrow->setPen(QPen(Qt::black));
        // The arrow starts at the bar top in plot coordinates; its end is anchored there and set
        // in pixels, and a negative y is upward.
        arrow->start->setCoords(key, static_cast<double>(count));
        arrow->end->setParentAnchor(arrow->start);
        arrow->end->setType(QCPItemPosition::ptAbsolute);
        arrow->end->setCoords(0, -kMarkArrowLength);

        auto* mark = new QCPItemText(ChartStat);
        // Anchored to the arrow's tip and aligned bottom-centre, so the mark sits just above it
        // and follows the bar on zoom.
        mark->position->setParentAnchor(arrow->end);
        mark->position->setType(QCPItemPosition::ptAbsolute);
        mark->position->setCoords(0, 0);
        mark->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        mark->setText(tns::percentMarkText(*h, k));
        mark->setPen(QPen(Qt::black));
        mark->setBrush(kMarkBack);
        mark->setPadding(QMargins(3, 1, 3, 1));
    }
    // Room above the tallest bar for its arrow and mark.
    ChartStat->yAxis->setRange(0.0, std::max<double>(1.0, static_cast<double>(highest) * 1.25));

    // The histogram's extremes, written through the shared number format.
    StaticTextMin->setText(tns::valueText(h->minimum));
    StaticTextMax->setText(tns::valueText(h->maximum));
    ChartStat->replot();
}
