#include "ui/logger/logger_page.h"

#include "core/quantities.h"
#include "core/status_texts.h"
#include "link/exchanges.h"
#include "link/logger_download.h"
#include "run/clock_write.h"
#include "run/logger_download_run.h"
#include "ui/logger/chart_mouse.h"
#include "ui/logger/column_fits_text.h"
#include "ui/logger/logger_axis_ticker.h"
#include "ui/logger/logger_texts.h"
#include "ui/tables/logger_table_model.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>

namespace tns::ui {

namespace {

const QColor kSilver(192, 192, 192);
const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);
const QColor kLime(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kAqua(0, 255, 255);

constexpr int kReplotIntervalMs = 500;
constexpr int kTimeLeftRefreshMs = 1000;
constexpr int kNoteMargin = 6; // between the button's edge and a note on it
constexpr int kMaxRecords = link::kMaxRecordCount;

struct SeriesLook {
    int column;
    QColor line;
    QColor point;
};
// Series1..Series4: the quantity each one shows and its colours.
const SeriesLook kSeriesLook[4] = {
    {ColThc, kGreen, kRed},
    {ColRh, kRed, kLime},
    {ColAir, kYellow, kYellow},
    {ColGlobe, kBlue, kAqua},
};

// The button's tip while it downloads: what its next click does. The count
// is on the button itself.
QString stopTip()
{
    return QStringLiteral("Нажмите ещё раз, чтобы остановить загрузку; прочитанные записи останутся");
}

} // namespace

LoggerPage::LoggerPage(const LoggerStore& store, QWidget* parent) : QWidget(parent), store_(store)
{
    setMinimumSize(647, 495);

    buildClockPanel();

    ComboBoxZ = new QComboBox(this);
    ComboBoxZ->setObjectName(QStringLiteral("ComboBoxZ"));
    ComboBoxZ->setGeometry(500, 3, 145, 22);
    // Editable like the original selector; typed text never becomes an item.
    ComboBoxZ->setEditable(true);
    ComboBoxZ->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxZ->addItems(logger_texts::selectorItems());
    ComboBoxZ->setCurrentIndex(0);
    connect(ComboBoxZ, &QComboBox::currentIndexChanged, this, [this] { ComboBoxZChange(); });
    connect(ComboBoxZ, &QComboBox::editTextChanged, this, [this] { ComboBoxZChange(); });

    buildChart();

    ButtonZagruzit = new QPushButton(logger_texts::loadCaption(), this);
    ButtonZagruzit->setObjectName(QStringLiteral("ButtonZagruzit"));
    ButtonZagruzit->setGeometry(0, 470, 647, 25);
    connect(ButtonZagruzit, &QPushButton::clicked, this, [this] { ButtonZagruzitClick(); });

    // A thin strip between the chart and the button: records read so far.
    DownloadProgress = new QProgressBar(this);
    DownloadProgress->setObjectName(QStringLiteral("DownloadProgress"));
    DownloadProgress->setGeometry(0, 467, 647, 3);
    DownloadProgress->setRange(0, kMaxRecords);
    DownloadProgress->setTextVisible(false);
    DownloadProgress->hide();

    // Notes on the button, clear of its centred caption; clicks go through
    // them to the button.
    auto note = [this](const char* name, Qt::Alignment side) {
        auto* l = new QLabel(ButtonZagruzit);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(side | Qt::AlignVCenter);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        const int width = ButtonZagruzit->width() / 2 - 2 * kNoteMargin;
        const int x = side == Qt::AlignLeft ? kNoteMargin : ButtonZagruzit->width() - kNoteMargin - width;
        l->setGeometry(x, 0, width, ButtonZagruzit->height());
        l->hide();
        return l;
    };
    DownloadRead = note("DownloadRead", Qt::AlignLeft);
    DownloadLeft = note("DownloadLeft", Qt::AlignRight);
    timeLeftTimer_ = new QTimer(this);
    timeLeftTimer_->setInterval(kTimeLeftRefreshMs);
    connect(timeLeftTimer_, &QTimer::timeout, this, &LoggerPage::showTimeLeft);

    buildTable();
}

LoggerPage::~LoggerPage() = default;

void LoggerPage::buildClockPanel()
{
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("PanelDataTime"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setGeometry(0, 0, 298, 28);
    PanelDataTime = panel;

    auto spin = [panel](const char* name, int x, int width, int min, int max, int value) {
        auto* s = new QSpinBox(panel);
        s->setObjectName(QString::fromLatin1(name));
        s->setGeometry(x, 3, width, 22);
        s->setRange(min, max);
        s->setValue(value);
        return s;
    };
    CSpinEditChas = spin("CSpinEditChas", 2, 42, 0, 23, 16);
    CSpinEditMin = spin("CSpinEditMin", 46, 42, 0, 59, 10);
    CSpinEditDen = spin("CSpinEditDen", 90, 42, 1, 31, 7);
    CSpinEditMes = spin("CSpinEditMes", 134, 42, 1, 12, 4);
    CSpinEditGod = spin("CSpinEditGod", 178, 56, 2009, 2100, 2009);

    ButtonSave = new QPushButton(logger_texts::saveCaption(), panel);
    ButtonSave->setObjectName(QStringLiteral("ButtonSave"));
    ButtonSave->setGeometry(236, 3, 60, 22);
    connect(ButtonSave, &QPushButton::clicked, this, [this] { ButtonSaveClick(); });
}

void LoggerPage::buildChart()
{
    ChartValue = new QCustomPlot(this);
    ChartValue->setObjectName(QStringLiteral("ChartValue"));
    ChartValue->setGeometry(0, 30, 646, 437);
    ChartValue->setBackground(kSilver);
    ChartValue->axisRect()->setBackground(kSilver);
    ChartValue->legend->setVisible(false);
    ChartValue->setNoAntialiasingOnDrag(true);

    QCPAxis* y = ChartValue->yAxis;
    y->setRange(0, 100);

    QCPAxis* x = ChartValue->xAxis;
    x->setTicker(QSharedPointer<QCPAxisTicker>(new LoggerAxisTicker(store_, x)));
    x->setNumberFormat(QStringLiteral("f"));
    x->setRange(0, 1);

    QCPGraph** series[4] = {&Series1, &Series2, &Series3, &Series4};
    for (int i = 0; i < 4; ++i) {
        QCPGraph* g = ChartValue->addGraph(x, y);
        g->setName(QStringLiteral("Series%1").arg(i + 1));
        g->setPen(QPen(kSeriesLook[i].line));
        // The marker reaches two pixels either side of its point.
        g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, kSeriesLook[i].point, kSeriesLook[i].point, 5));
        g->setVisible(i == 0);
        *series[i] = g;
    }

    new ChartMouse(ChartValue, [this](bool automatic) {
        keysAutomatic_ = automatic;
        if (automatic) {
            rescaleKeysIfAutomatic();
            ChartValue->replot(QCustomPlot::rpQueuedReplot);
        }
    });

    replotTimer_ = new QTimer(this);
    replotTimer_->setSingleShot(true);
    connect(replotTimer_, &QTimer::timeout, this, [this] {
        if (!replotPending_)
            return;
        replotPending_ = false;
        ChartValue->replot(QCustomPlot::rpQueuedReplot);
        restartReplotTimer();
    });
}

void LoggerPage::buildTable()
{
    StringGridL = new QTableView(this);
    StringGridL->setObjectName(QStringLiteral("StringGridL"));
    StringGridL->setGeometry(0, 0, 646, 468);
    tableModel_ = new LoggerTableModel(store_, StringGridL);
    StringGridL->setModel(tableModel_);
    StringGridL->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A cell shows its text on one line, as a grid does; the time column
    // widens to its longest text so that the date is always in view.
    StringGridL->setTextElideMode(Qt::ElideNone);
    StringGridL->setWordWrap(false);
    StringGridL->verticalHeader()->hide();
    StringGridL->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGridL->verticalHeader()->setMinimumSectionSize(18);
    StringGridL->verticalHeader()->setDefaultSectionSize(18);
    StringGridL->horizontalHeader()->setMinimumSectionSize(10);
    StringGridL->horizontalHeader()->setDefaultSectionSize(61);
    StringGridL->horizontalHeader()->setFixedHeight(18);
    new ColumnFitsText(StringGridL, ColTime);
    StringGridL->hide();
}

// ---- Link and status ---------------------------------------------------------

void LoggerPage::setRuns(run::LoggerDownloadRun* download, run::ClockWrite* clock)
{
    if (download_)
        download_->disconnect(this);
    if (clock_)
        clock_->disconnect(this);
    download_ = download;
    clock_ = clock;
    if (download_) {
        connect(download_, &run::LoggerDownloadRun::started, this, &LoggerPage::showDownloadStarted);
        connect(download_, &run::LoggerDownloadRun::recordsStored, this, &LoggerPage::showRecords);
        connect(download_, &run::LoggerDownloadRun::ended, this, &LoggerPage::showDownloadEnded);
    }
    if (clock_) {
        connect(clock_, &run::ClockWrite::writingChanged, this,
                [this](bool writing) { ButtonSave->setEnabled(!writing); });
        connect(clock_, &run::ClockWrite::written, this, &LoggerPage::clockWritten);
    }
}

void LoggerPage::setStatusSink(std::function<void(const QString&)> sink)
{
    statusSink_ = std::move(sink);
}

void LoggerPage::status(const QString& text)
{
    if (statusSink_)
        statusSink_(text);
}

// ---- Axes and views -------------------------------------------------------------

void LoggerPage::setValueAxisMax(int value)
{
    ChartValue->yAxis->setRangeUpper(value);
    ChartValue->replot(QCustomPlot::rpQueuedReplot);
}

void LoggerPage::setValueAxisMin(int value)
{
    ChartValue->yAxis->setRangeLower(value);
    ChartValue->replot(QCustomPlot::rpQueuedReplot);
}

bool LoggerPage::tableVisible() const
{
    return !StringGridL->isHidden();
}

void LoggerPage::setTableVisible(bool visible)
{
    if (visible) {
        StringGridL->setGeometry(0, 0, 646, 468);
        StringGridL->raise();
    }
    StringGridL->setVisible(visible);
}

void LoggerPage::ComboBoxZChange()
{
    // Text typed into the box that names no item chooses nothing.
    int index = ComboBoxZ->currentIndex();
    if (index >= 0 && ComboBoxZ->currentText() != ComboBoxZ->itemText(index))
        index = -1;
    if (index < 0 || index > 3)
        return;
    QCPGraph* series[4] = {Series1, Series2, Series3, Series4};
    for (int i = 0; i < 4; ++i)
        series[i]->setVisible(i == index);
    ChartValue->replot(QCustomPlot::rpQueuedReplot);
}

void LoggerPage::rescaleKeysIfAutomatic()
{
    if (!keysAutomatic_ || store_.keyCount() == 0)
        return;
    const double lo = store_.key(0);
    const double hi = store_.key(store_.keyCount() - 1);
    // A little room at both ends keeps the end markers and labels whole.
    const double pad = std::max(link::kRecordAddressStep / 2.0, (hi - lo) * 0.02);
    ChartValue->xAxis->setRange(lo - pad, hi + pad);
}

void LoggerPage::scheduleReplot()
{
    // At most one drawing per interval while records stream in: the chart
    // still grows before the user's eyes, and the drawing never crowds out
    // the link and the meter on a small machine.
    if (replotTimer_->isActive()) {
        replotPending_ = true;
        return;
    }
    ChartValue->replot(QCustomPlot::rpQueuedReplot);
    restartReplotTimer();
}

void LoggerPage::restartReplotTimer()
{
    // Drawing takes longer as the chart fills; spacing the drawings by two
    // hundred times the last one's duration keeps it near 0.5 % of the time,
    // which a small machine otherwise takes from the link and the meter.
    const double lastMs = ChartValue->replotTime();
    replotTimer_->start(std::max(kReplotIntervalMs, static_cast<int>(200 * lastMs)));
}

void LoggerPage::showTimeLeft()
{
    DownloadLeft->setText(download_texts::timeLeft(pace_.secondsLeft(kMaxRecords, downloadClock_.elapsed())));
}

// ---- Clock -------------------------------------------------------------------------

void LoggerPage::ClockPanelRefresh()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Each spin box keeps the value inside its own range (a PC clock before
    // 2009 shows 2009).
    CSpinEditChas->setValue(now.time().hour());
    CSpinEditMin->setValue(now.time().minute());
    CSpinEditDen->setValue(now.date().day());
    CSpinEditMes->setValue(now.date().month());
    CSpinEditGod->setValue(now.date().year());
}

void LoggerPage::ButtonSaveClick()
{
    if (clock_ && clock_->writing())
        return;
    link::ClockSetting c;
    c.minute = CSpinEditMin->value();
    c.hour = CSpinEditChas->value();
    c.day = CSpinEditDen->value();
    c.month = CSpinEditMes->value();
    c.year = CSpinEditGod->value();
    // The spin boxes hold each field on its own; a day the month lacks
    // would set the meter's clock to a date that never comes.
    if (!link::clockSettingValid(c)) {
        status(logger_texts::noSuchDateText(c.day, c.month, c.year));
        return;
    }
    if (!clock_) {
        status(status_texts::noAnswer());
        return;
    }
    clock_->write(c);
}

// ---- Download ---------------------------------------------------------------------

void LoggerPage::ButtonZagruzitClick()
{
    // A second click stops the download at the next record boundary.
    if (!download_) {
        status(status_texts::noAnswer());
        return;
    }
    download_->startStop();
}

void LoggerPage::showDownloadStarted()
{
    downloading_ = true;
    ButtonZagruzit->setText(logger_texts::loadingCaption());
    ButtonZagruzit->setToolTip(stopTip());
    DownloadProgress->setValue(0);
    DownloadProgress->show();
    downloadRecordsThisRun_ = 0;
    pace_.begin();
    downloadClock_.start();
    DownloadRead->setText(download_texts::readSoFar(0, kMaxRecords));
    DownloadRead->show();
    showTimeLeft();
    DownloadLeft->show();
    timeLeftTimer_->start();
    emit downloadStarted();
}

void LoggerPage::showRecords(int records)
{
    const qsizetype first = shown_;
    const qsizetype end = store_.size();
    if (end <= first)
        return;
    const bool appendsAtEnd = store_.at(first).address > highestShown_;
    tableModel_->storeGrew();

    QCPGraph* series[4] = {Series1, Series2, Series3, Series4};
    if (appendsAtEnd) {
        // The usual case: the points go behind everything held.
        QVector<double> keys;
        keys.reserve(static_cast<qsizetype>(end - first));
        for (qsizetype i = first; i < end; ++i)
            keys.push_back(store_.at(i).address);
        for (int s = 0; s < 4; ++s) {
            QVector<double> values;
            values.reserve(keys.size());
            for (qsizetype i = first; i < end; ++i)
                values.push_back(store_.at(i).value(kSeriesLook[s].column));
            series[s]->addData(keys, values, true);
        }
    } else {
        // A later download lands among the points of earlier ones. The
        // store already holds them in order (equal addresses: earlier
        // download first), so the series are taken from it as they stand.
        for (int s = 0; s < 4; ++s) {
            QVector<QCPGraphData> data;
            data.reserve(store_.pointCount());
            for (qsizetype i = 0; i < store_.pointCount(); ++i) {
                const LoggerEntry& e = store_.point(i);
                data.push_back(QCPGraphData(e.address, e.value(kSeriesLook[s].column)));
            }
            series[s]->data()->set(data, true);
        }
    }
    for (qsizetype i = first; i < end; ++i)
        highestShown_ = std::max<int>(highestShown_, store_.at(i).address);
    shown_ = end;

    downloadRecordsThisRun_ = records;
    DownloadProgress->setValue(std::min(downloadRecordsThisRun_, kMaxRecords));
    pace_.recordsRead(downloadRecordsThisRun_, downloadClock_.elapsed());
    DownloadRead->setText(download_texts::readSoFar(downloadRecordsThisRun_, kMaxRecords));
    showTimeLeft();

    rescaleKeysIfAutomatic();
    scheduleReplot();
}

void LoggerPage::showDownloadEnded(DownloadEnd end, int records)
{
    downloading_ = false;
    ButtonZagruzit->setText(logger_texts::loadCaption());
    ButtonZagruzit->setToolTip(QString());
    DownloadProgress->hide();
    timeLeftTimer_->stop();
    DownloadLeft->hide();
    // Stays until the next download: what this one brought.
    DownloadRead->setText(download_texts::ended(end, records));
    emit downloadFinished();
}

} // namespace tns::ui
