#include "ui/live/live_page.h"

#include "core/critical_level.h"
#include "core/option_values.h"
#include "core/status_texts.h"
#include "ui/common/fonts.h"
#include "ui/live/alarm_mark.h"
#include "ui/live/live_charts.h"
#include "ui/live/long_table_view.h"
#include "ui/live/readout_layout.h"
#include "ui/live/tone.h"
#include "ui/tables/live_table_model.h"

#include <qcustomplot.h>

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>

namespace tns::ui {

namespace {

const QString kStart = QStringLiteral("Старт");
const QString kStop = QStringLiteral("Стоп");
const QString kZero = QStringLiteral("0.0");

constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kYellow = qRgb(255, 255, 0);

constexpr QRect kStartStopRect{0, 470, 646, 25};
constexpr QRect kTableRect{0, 0, 646, 468};

// A chart panel: the framed picture with the chart on it.
constexpr QSize kChartPanelSize{214, 176};
constexpr QRect kPictureRect{2, 2, 210, 172};
constexpr QRect kChartRect{14, 11, 186, 154};
// A read-out panel: captions on the left, read-outs right-aligned at x = 196.
constexpr QSize kReadoutPanelSize{214, 59};
constexpr int kReadoutRight = 196;
constexpr int kReadoutTops[2] = {9, 33};
constexpr int kCaptionTops[2] = {16, 40};
constexpr int kCaptionLeft = 16;
constexpr int kReadoutPixelHeight = 24;
constexpr int kReadoutGap = 6; // between a caption and the longest read-out

// One quantity of a chart: its series there and its read-out in the panel
// beside the chart, both in the same colour.
struct Quantity {
    int column = ColTime; // ColTime: the chart has no second quantity
    QRgb colour = 0;
    const char* series = nullptr;
    const char* caption = nullptr;
    const char* captionName = nullptr;
    QLabel* LivePage::*readout = nullptr;
    const char* readoutName = nullptr;
};

struct ChartPanels {
    QCustomPlot* LivePage::*chart;
    const char* chartName;
    const char* chartPanel;
    QPoint chartAt;
    double low, high; // the fixed vertical range
    const char* readoutPanel;
    QPoint readoutAt;
    Quantity quantities[2];
};

// Chart1 .. Chart6, the order in which a cycle sets their ranges. Red for
// the first quantity of a chart, yellow for the second.
const ChartPanels kCharts[] = {
    {&LivePage::Chart1, "Chart1", "Panel2", {216, 235}, 0, 160, "Panel11", {216, 409},
     {{ColRadiant, kRed, "LineSeries1", "tрад., *С", "Label19", &LivePage::Label29, "Label29"}, {}}},
    {&LivePage::Chart2, "Chart2", "Panel1", {0, 235}, -40, 50, "Panel10", {0, 409},
     {{ColWetBulb, kRed, "Series12", "tвл.тер., *С", "Label17", &LivePage::Label27, "Label27"},
      {ColDewPoint, kYellow, "Series14", "tточ.росы, *C", "Label18", &LivePage::Label28, "Label28"}}},
    {&LivePage::Chart3, "Chart3", "Panel3", {432, 235}, 0, 1700, "Panel12", {432, 409},
     {{ColFlux, kRed, "LineSeries2", "W, Вт/м2", "Label20", &LivePage::Label30, "Label30"}, {}}},
    {&LivePage::Chart4, "Chart4", "Panel4", {0, 0}, 0, 75, "Panel7", {0, 174},
     {{ColThc, kRed, "LineSeries3", "ТНС, *С", "Label12", &LivePage::Label25, "Label25"},
      {ColWbgt, kYellow, "Series11", "WBGT, *C", "Label13", &LivePage::Label26, "Label26"}}},
    {&LivePage::Chart5, "Chart5", "Panel5", {216, 0}, 0, 100, "Panel8", {216, 174},
     {{ColRh, kRed, "LineSeries4", "RH, %", "Label14", &LivePage::Label23, "Label23"}, {}}},
    {&LivePage::Chart6, "Chart6", "Panel6", {432, 0}, 0, 100, "Panel9", {432, 174},
     {{ColAir, kRed, "Series13", "tв., *C", "Label15", &LivePage::Label21, "Label21"},
      {ColGlobe, kYellow, "LineSeries5", "tсф., *C", "Label16", &LivePage::Label22, "Label22"}}},
};

// The order in which a cycle writes the read-outs.
constexpr int kShowOrder[] = {ColAir,   ColRh,   ColWetBulb, ColDewPoint, ColGlobe,
                              ColThc, ColWbgt, ColRadiant, ColFlux};

// The watched quantities, each checked right after its read-out is written
// against the reading as decoded, not as shown.
struct Watched {
    int column;
    float ReadValues::*value;
    LevelWatch OptionValues::*levels;
};
constexpr Watched kWatched[] = {
    {ColAir, &ReadValues::air, &OptionValues::air},
    {ColRh, &ReadValues::rh, &OptionValues::humidity},
    {ColGlobe, &ReadValues::globe, &OptionValues::globe},
};

QFrame* loweredPanel(QWidget* parent, const char* name, QPoint at, QSize size)
{
    auto* p = new QFrame(parent);
    p->setObjectName(QString::fromLatin1(name));
    p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    p->setLineWidth(1);
    p->setGeometry(QRect(at, size));
    return p;
}

} // namespace

LivePage::LivePage(LiveStore& store, QWidget* parent) : QWidget(parent), store_(store)
{
    buildPanels();

    ButtonStartStop = new QPushButton(kStart, this);
    ButtonStartStop->setObjectName(QStringLiteral("ButtonStartStop"));
    ButtonStartStop->setGeometry(kStartStopRect);
    ButtonStartStop->setEnabled(false);

    buildTable();
}

LivePage::~LivePage() = default;

void LivePage::buildPanels()
{
    const QPixmap panelPicture(QStringLiteral(":/pictures/chart_panel.bmp"));
    const QPixmap chartPicture(QStringLiteral(":/pictures/chart_back.bmp"));

    std::vector<LiveChart> live;
    for (const ChartPanels& c : kCharts) {
        QFrame* panel = loweredPanel(this, c.chartPanel, c.chartAt, kChartPanelSize);
        auto* picture = new QLabel(panel);
        picture->setGeometry(kPictureRect);
        picture->setPixmap(panelPicture);

        auto* plot = new QCustomPlot(panel);
        plot->setObjectName(QString::fromLatin1(c.chartName));
        plot->setGeometry(kChartRect);
        plot->setBackground(chartPicture, true, Qt::IgnoreAspectRatio);
        plot->axisRect()->setAutoMargins(QCP::msNone);
        plot->axisRect()->setMargins(QMargins(0, 0, 0, 0));
        for (QCPAxis* axis : {plot->xAxis, plot->yAxis, plot->xAxis2, plot->yAxis2}) {
            axis->setVisible(false);
            axis->grid()->setVisible(false);
        }
        plot->legend->setVisible(false);
        plot->yAxis->setRange(c.low, c.high);
        plot->xAxis->setRange(-WindowPoints, 0);
        LiveChart chart{plot, {}};
        for (const Quantity& q : c.quantities) {
            if (q.column == ColTime)
                continue;
            QCPGraph* g = plot->addGraph(plot->xAxis, plot->yAxis);
            g->setName(QString::fromLatin1(q.series));
            chart.series.push_back({g, q.column, QColor(q.colour)});
        }
        live.push_back(std::move(chart));
        this->*c.chart = plot;
    }
    charts_ = std::make_unique<LiveCharts>(store_, std::move(live));

    // The read-out panels overlap the charts' panels by a frame's width and
    // lie over them.
    QFont readoutFont;
    readoutFont.setFamily(kReadoutFace);
    readoutFont.setPixelSize(kReadoutPixelHeight);
    readoutFont.setBold(true);
    const QFont captionFont = uiFont(true);

    for (const ChartPanels& c : kCharts) {
        QFrame* panel = loweredPanel(this, c.readoutPanel, c.readoutAt, kReadoutPanelSize);
        auto* placeReadouts = new ReadoutLayout(panel, kReadoutRight);
        for (int row = 0; row < 2; ++row) {
            const Quantity& q = c.quantities[row];
            if (q.column == ColTime)
                continue;
            auto* caption = new QLabel(QString::fromUtf8(q.caption), panel);
            caption->setObjectName(QString::fromLatin1(q.captionName));
            caption->setFont(captionFont);
            caption->adjustSize();
            caption->move(kCaptionLeft, kCaptionTops[row]);

            // Sized to its text, right edge at x = 196: it grows to the left.
            auto* value = new QLabel(kZero, panel);
            value->setObjectName(QString::fromLatin1(q.readoutName));
            value->setFont(readoutFont);
            QPalette pal = value->palette();
            pal.setColor(QPalette::WindowText, QColor(q.colour));
            value->setPalette(pal);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            value->setTextFormat(Qt::PlainText);
            placeReadouts->addReadout(value, kReadoutTops[row], caption->geometry().right() + 1 + kReadoutGap);
            this->*q.readout = value;
            readouts_[static_cast<std::size_t>(q.column)] = value;
        }
        placeReadouts->activate();
    }
}

void LivePage::buildTable()
{
    StringGridD = new LongTableView(this);
    StringGridD->setObjectName(QStringLiteral("StringGridD"));
    StringGridD->setGeometry(kTableRect);
    // The minimum first: until it is set, a header takes its font's height as
    // the least size, and a taller face would stretch the default past 18.
    StringGridD->horizontalHeader()->setMinimumSectionSize(10);
    StringGridD->horizontalHeader()->setDefaultSectionSize(61);
    StringGridD->verticalHeader()->setMinimumSectionSize(10);
    StringGridD->verticalHeader()->setDefaultSectionSize(18);
    StringGridD->verticalHeader()->setVisible(false);
    LiveTable = new LiveTableModel(store_, QLocale(), StringGridD);
    StringGridD->setSourceModel(LiveTable);
    StringGridD->hide();
}

Tone& LivePage::tone()
{
    if (!tone_)
        tone_ = new Tone(this);
    return *tone_;
}

void LivePage::setWindowPoints(int points)
{
    WindowPoints = points;
}

void LivePage::showRunning(bool running)
{
    ButtonStartStop->setText(running ? kStop : kStart);
}

bool LivePage::tableVisible() const
{
    return StringGridD->isVisibleTo(this);
}

void LivePage::setTableVisible(bool visible)
{
    if (!visible) {
        StringGridD->hide();
        return;
    }
    StringGridD->resize(kTableRect.size());
    StringGridD->show();
    StringGridD->raise();
}

void LivePage::setNoticeSink(std::function<void(const QString&)> sink)
{
    noticeSink_ = std::move(sink);
}

void LivePage::setSoundOutputProbe(std::function<bool()> probe)
{
    soundOutput_ = std::move(probe);
}

void LivePage::alarmIfOut(float value, QLabel* readout, const LevelWatch& watch, bool sound)
{
    const bool alarm = sound && outOfRange(value, watch);
    if (alarm)
        tone().queue();
    // Heard where there is an output to sound on; where there is none the
    // read-out shows what the tone would have said.
    const bool heard = soundOutput_ ? soundOutput_() : Tone::hasOutput();
    setAlarmMark(readout, alarm && !heard);
    if (alarm && !heard && !toldNoSound_) {
        toldNoSound_ = true;
        if (noticeSink_)
            noticeSink_(status_texts::noSoundDevice());
    } else if (alarm && heard && toldNoSound_) {
        // An output has come since: the notice no longer holds.
        toldNoSound_ = false;
        if (noticeSink_)
            noticeSink_(QString());
    }
}

void LivePage::showLevels(const OptionValues& options)
{
    // An edited level counts from the next cycle on; a watch or the sound
    // switched off leaves nothing to see at once.
    for (const Watched& w : kWatched)
        if (!options.sound || !(options.*w.levels).enabled)
            setAlarmMark(readouts_[static_cast<std::size_t>(w.column)], false);
}

void LivePage::showMeasurement(const ReadValues& read, const OptionValues& options)
{
    // One row holds the whole measurement; the read-outs show its texts and
    // the levels are checked on the same values as read.
    const int row = LiveTable->showAdded();
    for (const int column : kShowOrder) {
        QLabel* readout = readouts_[static_cast<std::size_t>(column)];
        readout->setText(LiveTable->cellText(row, column));
        for (const Watched& w : kWatched)
            if (w.column == column)
                alarmIfOut(read.*w.value, readout, options.*w.levels, options.sound);
    }

    // The table follows the new row only while it is at its end
    // (LongTableView), so a user reading older rows is left there.

    charts_->show(WindowPoints);
}

void LivePage::clear()
{
    store_.clearSeries();
    charts_->clear();
    for (const int column : kShowOrder)
        readouts_[static_cast<std::size_t>(column)]->setText(kZero);
    // The read-outs no longer show a value that could be out of range.
    for (const Watched& w : kWatched)
        setAlarmMark(readouts_[static_cast<std::size_t>(w.column)], false);
}

} // namespace tns::ui
