// The logger page against the simulated meter: downloads row by row, the
// end of the stored data, a meter that falls silent, a download stopped by
// the user, the clock write, the page before the link is ready, and the
// chart's selector, labels, zoom and scroll.

#include "core/download_progress.h"
#include "core/status_texts.h"
#include "link/link_thread.h"
#include "link/meter_client.h"
#include "run/clock_write.h"
#include "run/logger_download_run.h"
#include "support/sim_harness.h"
#include "ui/logger/logger_page.h"
#include "ui/logger/logger_texts.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>

namespace tns::ui {
namespace {

// A comma locale, so that every value text shows the locale at work.
class CommaLocale : public ::testing::Environment {
public:
    // Set as the default before any test runs, so every QLocale() built afterwards writes decimal
    // commas, as in "21,5".
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
};
// Registered during static initialisation, and gtest takes ownership of the environment. The
// pointer itself is never read, hence maybe_unused.
[[maybe_unused]] ::testing::Environment* const kCommaLocale = ::testing::AddGlobalTestEnvironment(new CommaLocale);

using run::ClockWrite;
using run::LoggerDownloadRun;
using tns::testing::SimHarness;
namespace texts = logger_texts;

// QTest::qWait runs the event loop between polls, so signals queued from the link's thread are
// delivered while waiting. Returns false once ms have passed without done() becoming true.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(5);
    }
    return true;
}

// True when nobody holds the device (the program releases it after each exchange).
bool deviceFree(const QString& path)
{
    // O_NONBLOCK keeps open from waiting on the line, and O_NOCTTY keeps the device from becoming
    // the controlling terminal. A device that cannot be opened counts as not free.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    // A non-blocking exclusive flock succeeds only when no other open file holds a lock on the
    // device.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

class LoggerPageSim : public ::testing::Test {
protected:
    // Starts the meter, lets the search find it and, unless told otherwise,
    // hands the link over as the detection does.
    void start(const QByteArray& scenario, bool ready = true)
    {
        sim = std::make_unique<SimHarness>(scenario);
        ASSERT_TRUE(sim->ok()) << sim->error();
        // The same chain the program builds: a system serial port inside a Link, inside a
        // LinkThread, driven by a MeterClient.
        auto link = std::make_unique<link::Link>(link::makeSystemSerialPort());
        thread = std::make_unique<link::MeterClient>(std::make_unique<link::LinkThread>(std::move(link)));
        thread->startSearch();
        ASSERT_TRUE(waitFor([this] { return thread->instrumentFound(); }, 10000));
        // With ready false the meter is found but never taken over or asked its type, so the link
        // never becomes ready. The not-ready test depends on this.
        if (ready) {
            thread->takeOver();
            thread->queryType();
            ASSERT_TRUE(waitFor([this] { return thread->ready(); }, 10000));
        }
        // Wired as the main window wires them.
        downloadRun = std::make_unique<LoggerDownloadRun>(thread.get());
        clockWrite = std::make_unique<ClockWrite>(thread.get());
        page = std::make_unique<LoggerPage>(downloadRun->store());
        page->resize(647, 495);
        page->show();
        page->setRuns(downloadRun.get(), clockWrite.get());
        // The page and both runs all feed one list, so a test can compare the whole sequence of
        // statuses in order.
        const auto toStatuses = [this](const QString& s) { statuses << s; };
        page->setStatusSink(toStatuses);
        QObject::connect(downloadRun.get(), &LoggerDownloadRun::status, toStatuses);
        QObject::connect(clockWrite.get(), &ClockWrite::status, toStatuses);
    }

    // Clicks "Загрузить" and waits for the download to end.
    bool download(int ms = 60000)
    {
        // The spy is attached before the click so that a finish signalled at once is not missed.
        QSignalSpy finished(page.get(), &LoggerPage::downloadFinished);
        page->ButtonZagruzit->click();
        return waitFor([&] { return finished.count() > 0; }, ms);
    }

    QString cell(int column, int row) const
    {
        // Column comes first in the arguments, row second.
        return page->StringGridL->model()->index(row, column).data().toString();
    }

    std::unique_ptr<SimHarness> sim;
    std::unique_ptr<link::MeterClient> thread;
    std::unique_ptr<LoggerDownloadRun> downloadRun;
    std::unique_ptr<ClockWrite> clockWrite;
    std::unique_ptr<LoggerPage> page;
    QStringList statuses;
};

// Five logger records. The first three differ in their RH and globe words, the fourth is given as
// raw bytes, and the fifth has hour 17.
const char* kFewRecords = R"({"port": "COM2", "logger": {"records": [
    {"rh": 500, "tv": 250, "tsh": 300, "minute": 5, "hour": 14, "day": 7, "month": 4, "year": 10},
    {"rh": 500, "tv": 250, "tsh": 200, "minute": 15, "hour": 14, "day": 7, "month": 4, "year": 10},
    {"rh": 0, "tv": 200, "tsh": 200, "minute": 25, "hour": 14, "day": 7, "month": 4, "year": 10},
    {"bytes": [0, 0, 255, 255, 0, 215, 1, 44, 0, 35, 15, 10, 4, 7, 0, 0]},
    {"rh": 500, "tv": 250, "tsh": 300, "minute": 0, "hour": 17, "day": 7, "month": 4, "year": 10}
]}})";

TEST_F(LoggerPageSim, DownloadFillsTheTableAndTheSeriesRowByRowAndStopsAtTheBrokenHour)
{
    start(kFewRecords);
    QSignalSpy finished(page.get(), &LoggerPage::downloadFinished);
    // Clicked directly rather than through download(), so the caption can be checked while the
    // download runs.
    page->ButtonZagruzit->click();
    EXPECT_EQ(page->ButtonZagruzit->text(), texts::loadingCaption());
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 20000));

    EXPECT_EQ(page->ButtonZagruzit->text(), texts::loadCaption());
    // Four records are counted as kept even though five were read.
    EXPECT_EQ(page->DownloadRead->text(), download_texts::ended(DownloadEnd::Finished, 4));
    EXPECT_TRUE(statuses.isEmpty()) << statuses.join('|').toStdString();
    // Hour 17 after 15 ends the data: that record was read and dropped.
    EXPECT_EQ((*sim)->exchangeCount(173), 5);
    EXPECT_TRUE((*sim)->protocolErrors().isEmpty()) << sim->errorsText();

    // Columns: time, ТНС, WBGT, RH, tв, tш, tвт, tтр, tрад, W (comma locale).
    const QStringList rows[] = {
        {"14:5 7.4.10", "22", "21,5", "50", "25", "30", "18,5", "13,9", "33,2", "51,2"},
        {"14:15 7.4.10", "19", "19,5", "50", "25", "25", "18,5", "13,9", "25", "0"},
        {"14:25 7.4.10", "10,8", "10,8", "0", "20", "20", "6,8", "\u2014", "20", "0"},
    };
    const QAbstractItemModel* model = page->StringGridL->model();
    // Four records are checked against the store, and the fifth row is the empty one the grid
    // always ends with.
    ASSERT_EQ(model->rowCount(), 5); // four records and the empty last row
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < kColumnCount; ++c)
            EXPECT_EQ(cell(c, r), rows[r][c]) << "row " << r << " column " << c;
    EXPECT_EQ(cell(ColTime, 3), QStringLiteral("15:35 7.4.10"));
    // The raw-bytes record is shown exactly as stored, even where its RH text is far beyond any
    // real humidity.
    EXPECT_EQ(cell(ColRh, 3), QStringLiteral("6553,5"));
    EXPECT_EQ(cell(ColAir, 3), QStringLiteral("21,5"));
    for (int c = 0; c < kColumnCount; ++c)
        EXPECT_TRUE(cell(c, 4).isEmpty()) << c;
    EXPECT_EQ(model->headerData(ColGlobe, Qt::Horizontal).toString(), QStringLiteral("tш.,*C"));

    // One point per record in each series, at the record's address; the
    // globe series shows the air temperature where the globe read lower.
    QCPGraph* series[4] = {page->Series1, page->Series2, page->Series3, page->Series4};
    // The fourth ТНС value comes from the store instead of a literal, so the series is checked
    // against the same computation the table uses.
    const double expected[4][4] = {{22, 19, 10.8, page->store().at(3).value(ColThc)},
                                   {50, 50, 0, 6553.5},
                                   {25, 25, 20, 21.5},
                                   {30, 25, 20, 30}};
    for (int s = 0; s < 4; ++s) {
        ASSERT_EQ(series[s]->data()->size(), 4) << s;
        for (int i = 0; i < 4; ++i) {
            // Record i sits at address 10 + 10·i, so the keys are 10, 20, 30, 40.
            EXPECT_EQ(series[s]->data()->at(i)->key, 10 + 10 * i);
            EXPECT_NEAR(series[s]->data()->at(i)->value, expected[s][i], 1e-9) << s << "/" << i;
        }
    }

    // The bottom axis names the points by their records' times.
    page->ChartValue->replot();
    // A replot is needed before the tick vector exists. There is one tick per point, each labelled
    // with its record's time text.
    EXPECT_EQ(page->ChartValue->xAxis->tickVector(), (QVector<double>{10, 20, 30, 40}));
    EXPECT_EQ(page->ChartValue->xAxis->tickVectorLabels(),
              (QVector<QString>{"14:5 7.4.10", "14:15 7.4.10", "14:25 7.4.10", "15:35 7.4.10"}));
}

TEST_F(LoggerPageSim, TheTimeColumnShowsEachRecordsWholeTimeWithItsDate)
{
    start(R"({"port": "COM2", "logger": {"records": [
        {"rh": 500, "tv": 250, "tsh": 300, "minute": 5, "hour": 9, "day": 7, "month": 4, "year": 10},
        {"rh": 500, "tv": 250, "tsh": 300, "minute": 59, "hour": 9, "day": 7, "month": 4, "year": 10},
        {"rh": 500, "tv": 250, "tsh": 300, "minute": 58, "hour": 10, "day": 28, "month": 12, "year": 10}
    ]}})");
    // The table is shown before the download. others is read before any rows arrive, and
    // afterwards only the time column may have grown.
    page->setTableVisible(true);
    QTableView* t = page->StringGridL;
    const int others = t->columnWidth(ColRh);
    ASSERT_TRUE(download());
    ASSERT_EQ(page->store().size(), 3);
    EXPECT_EQ(cell(ColTime, 2), QStringLiteral("10:58 28.12.10"));
    // One line per cell, as wide as its text: the date is never wrapped
    // under the time or cut off.
    EXPECT_FALSE(t->wordWrap());
    const QFontMetrics fm(t->font());
    for (int r = 0; r < 3; ++r) {
        const QModelIndex index = t->model()->index(r, ColTime);
        EXPECT_GE(t->visualRect(index).width(), t->sizeHintForIndex(index).width()) << r;
        // The visible width must exceed the text's pixel advance as well as meet the size hint, so
        // the date is never elided.
        EXPECT_GT(t->visualRect(index).width(), fm.horizontalAdvance(cell(ColTime, r))) << r;
    }
    // Every column after the time column keeps the width it had before the download.
    for (int c = ColTime + 1; c < kColumnCount; ++c)
        EXPECT_EQ(t->columnWidth(c), others) << c;
    // The columns may now be wider than the view: it scrolls sideways.
    EXPECT_NE(t->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(LoggerPageSim, ASecondDownloadAppendsRowsAndKeepsEachPointWithItsOwnLabel)
{
    start(kFewRecords);
    // Both downloads read the same meter memory, so the second adds the same four records again.
    ASSERT_TRUE(download());
    ASSERT_TRUE(download());
    const QAbstractItemModel* model = page->StringGridL->model();
    // Nine rows are eight records plus the empty last row.
    ASSERT_EQ(model->rowCount(), 9);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(cell(ColTime, r + 4), cell(ColTime, r)) << r;
    ASSERT_EQ(page->Series3->data()->size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(page->Series3->data()->at(i)->key, 10 + 10 * (i / 2)) << i;
    page->ChartValue->replot();
    // Doubled points still give one tick per address, each with a single label.
    EXPECT_EQ(page->ChartValue->xAxis->tickVectorLabels(),
              (QVector<QString>{"14:5 7.4.10", "14:15 7.4.10", "14:25 7.4.10", "15:35 7.4.10"}));
    // Index 4 is the first record of the second download, tagged with download number 2.
    EXPECT_EQ(page->store().at(4).download, 2);
}

// Labels never overlap and each names the record at its own address.
void expectReadableLabels(const LoggerPage& page)
{
    QCPAxis* x = page.ChartValue->xAxis;
    const QVector<double> ticks = x->tickVector();
    const QVector<QString> labels = x->tickVectorLabels();
    ASSERT_FALSE(ticks.isEmpty());
    ASSERT_EQ(ticks.size(), labels.size());
    const QFontMetrics fm(x->tickLabelFont());
    for (int i = 0; i < ticks.size(); ++i) {
        // A tick's key maps back to its record, for example key 30 maps to (30 - 10) / 10 = record
        // 2.
        const auto index = static_cast<qsizetype>((ticks[i] - 10) / 10);
        EXPECT_EQ(labels[i], page.store().at(index).timeText) << ticks[i];
        if (i > 0) {
            const double gap = x->coordToPixel(ticks[i]) - x->coordToPixel(ticks[i - 1]);
            // Labels are centred on their ticks, so two neighbours clear each other when the gap
            // between centres exceeds half the sum of their widths.
            EXPECT_GT(gap, (fm.horizontalAdvance(labels[i]) + fm.horizontalAdvance(labels[i - 1])) / 2.0)
                << ticks[i];
        }
    }
}

TEST_F(LoggerPageSim, FullMemoryGivesThreeThousandRowsEndingAtTheLastAddressWithReadableLabels)
{
    // 3200 records are generated but the download ends at 3000. The last address is 10 + 10·2999 =
    // 30000.
    start(R"({"port": "COM1", "logger": {"generate": {"count": 3200, "start": "2010-12-31 20:00",
              "stepMinutes": 10, "rh": {"base": 400, "step": 0.1}, "tv": 250, "tsh": [300, 310, 320]}}})");
    ASSERT_TRUE(download(120000));
    EXPECT_EQ(page->store().size(), 3000);
    EXPECT_EQ(page->StringGridL->model()->rowCount(), 3001);
    EXPECT_EQ(page->store().at(2999).address, 30000);
    EXPECT_EQ((*sim)->exchangeCount(173), 3000); // nothing asked past the last address
    // Starting at 20:00 with 10-minute steps, record 24 comes 240 minutes later, which is midnight
    // on the next day, 1.1.11.
    EXPECT_EQ(page->store().at(24).timeText, QStringLiteral("0:0 1.1.11")); // across the new year
    EXPECT_TRUE((*sim)->protocolErrors().isEmpty()) << sim->errorsText();
    EXPECT_TRUE(statuses.isEmpty());

    QCPAxis* x = page->ChartValue->xAxis;
    QCPAxis* y = page->ChartValue->yAxis;
    page->ChartValue->replot();
    EXPECT_LE(x->range().lower, 10);
    EXPECT_GE(x->range().upper, 30000);
    expectReadableLabels(*page);
    // Kept so the zoom-out at the end can be checked against the same number of labels.
    const int labelsWhole = static_cast<int>(x->tickVector().size());

    // Zoom in: a rectangle from top left to bottom right.
    QWidget* plot = page->ChartValue;
    const QCPRange whole = x->range();
    // The coordinates under pixels 200 and 300 are read before the drag, while the whole range is
    // still shown.
    const double zoomLower = x->pixelToCoord(200);
    const double zoomUpper = x->pixelToCoord(300);
    // The drag goes from top left to bottom right. Only x follows the rectangle, and y stays at
    // 0..100.
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
    QTest::mouseMove(plot, QPoint(260, 200));
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    page->ChartValue->replot();
    EXPECT_NEAR(x->range().lower, zoomLower, 1e-6);
    EXPECT_NEAR(x->range().upper, zoomUpper, 1e-6);
    EXPECT_EQ(y->range(), QCPRange(0, 100));
    expectReadableLabels(*page);

    // Scroll: a level drag moves the span, its width stays.
    const QCPRange zoomed = x->range();
    // The coordinate width of 100 pixels at the zoomed scale. Dragging left by 100 pixels should
    // move the range right by this much.
    const double shift = x->pixelToCoord(400) - x->pixelToCoord(300);
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, QPoint(400, 150));
    QTest::mouseMove(plot, QPoint(350, 150));
    QTest::mouseMove(plot, QPoint(300, 150));
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, QPoint(300, 150));
    page->ChartValue->replot();
    EXPECT_NEAR(x->range().lower, zoomed.lower + shift, 1e-6);
    EXPECT_NEAR(x->range().size(), zoomed.size(), 1e-6);
    EXPECT_EQ(y->range(), QCPRange(0, 100));
    expectReadableLabels(*page);

    // Zoom out: the rectangle drawn the other way round brings back the whole download.
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    QTest::mouseMove(plot, QPoint(250, 200));
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
    page->ChartValue->replot();
    EXPECT_EQ(x->range(), whole);
    EXPECT_EQ(static_cast<int>(x->tickVector().size()), labelsWhole);
}

TEST_F(LoggerPageSim, SilenceInTheMiddleOfARecordKeepsTheRecordsBeforeAndReportsNoAnswer)
{
    // The fault silences exchange k from its twelfth byte, so only the k - 1 records read before
    // it are stored.
    const int k = 4;
    start(QStringLiteral(R"({"port": "COM3", "logger": {"generate": {"count": 10, "start": "2010-04-07 14:05",
              "stepMinutes": 10}}, "faults": [{"kind": "silence", "command": 173, "exchange": %1, "fromByte": 12}]})")
              .arg(k)
              .toUtf8());
    ASSERT_TRUE(download(20000));
    EXPECT_EQ(statuses, QStringList{status_texts::noAnswer()});
    EXPECT_EQ(page->ButtonZagruzit->text(), texts::loadCaption());
    ASSERT_EQ(page->store().size(), k - 1);
    EXPECT_EQ(page->DownloadRead->text(), download_texts::ended(DownloadEnd::Interrupted, k - 1));
    // Row 2 is 14:05 plus two 10-minute steps.
    EXPECT_EQ(cell(ColTime, 2), QStringLiteral("14:25 7.4.10"));
    EXPECT_EQ(page->Series1->data()->size(), k - 1);
    // The silence sends the search over the ports again; it finds the meter
    // (still there) and leaves the port closed.
    EXPECT_FALSE(thread->ready());
    ASSERT_TRUE(waitFor([this] { return thread->instrumentFound(); }, 10000));
    EXPECT_TRUE(deviceFree((*sim)->devicePath("COM3")));
}

TEST_F(LoggerPageSim, NoAnswerToTheProbeLeavesTableAndChartAsTheyWere)
{
    start(kFewRecords);
    (*sim)->setUnplugged(true);
    ASSERT_TRUE(download(20000));
    EXPECT_EQ(statuses, QStringList{status_texts::noAnswer()});
    EXPECT_EQ(page->store().size(), 0);
    EXPECT_EQ(page->StringGridL->model()->rowCount(), 1);
    EXPECT_TRUE(page->Series1->data()->isEmpty());
    EXPECT_EQ(page->ButtonZagruzit->text(), texts::loadCaption());
    EXPECT_EQ(page->DownloadRead->text(), download_texts::ended(DownloadEnd::Interrupted, 0));
}

TEST_F(LoggerPageSim, ASecondClickStopsTheDownloadAtARecordBoundaryKeepsItsRecordsAndTheNextDownloadRunsAtOnce)
{
    // Paced like a real line: about 40 ms per record. The meter's patience is
    // longer than a record takes, so a record left half-read shows up as an error.
    start(R"({"port": "COM1", "pace": true, "exchangeTimeoutMs": 200,
              "logger": {"generate": {"count": 40, "start": "2010-04-07 14:05", "stepMinutes": 1}}})");
    QSignalSpy finished(page.get(), &LoggerPage::downloadFinished);
    page->ButtonZagruzit->click();
    // Waiting for at least five stored records makes the stop land in the middle of the run.
    ASSERT_TRUE(waitFor([&] { return page->store().size() >= 5; }, 20000));
    EXPECT_TRUE(page->DownloadProgress->isVisible());
    EXPECT_GE(page->DownloadProgress->value(), 5);
    EXPECT_EQ(page->ButtonZagruzit->text(), texts::loadingCaption()); // the caption stays as it was
    // Every moment of a running download is inside some record's exchange.
    page->ButtonZagruzit->click();
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 5000));
    const qsizetype kept = page->store().size();
    EXPECT_GE(kept, 5);
    EXPECT_LT(kept, 40);
    // The record under way when the stop came was read to its end and kept.
    EXPECT_EQ((*sim)->exchangeCount(173), static_cast<int>(kept));
    EXPECT_TRUE(statuses.isEmpty()) << statuses.join('|').toStdString();
    EXPECT_EQ(page->ButtonZagruzit->text(), texts::loadCaption());
    EXPECT_FALSE(page->DownloadProgress->isVisible());
    EXPECT_EQ(page->DownloadRead->text(), download_texts::ended(DownloadEnd::Stopped, static_cast<int>(kept)));

    // The new download starts at once and reads all 40 records again. Its first row, at index
    // kept, carries the first generated time.
    ASSERT_TRUE(download(20000)); // at once
    EXPECT_EQ(page->store().size(), kept + 40);
    EXPECT_EQ(cell(ColTime, static_cast<int>(kept)), QStringLiteral("14:5 7.4.10"));
    EXPECT_TRUE(statuses.isEmpty()) << statuses.join('|').toStdString();
    QTest::qWait(400); // longer than the meter's patience: an abandoned exchange would be reported
    EXPECT_TRUE((*sim)->protocolErrors().isEmpty()) << sim->errorsText();
}

TEST_F(LoggerPageSim, TheButtonShowsRecordsReadAndTheTimeLeftThenHowTheDownloadEndedAndWhatItKept)
{
    // Paced like a real line, about 40 ms a record: long enough to measure a pace.
    start(R"({"port": "COM2", "pace": true,
              "logger": {"generate": {"count": 100, "start": "2010-04-07 14:05", "stepMinutes": 1}}})");
    QSignalSpy finished(page.get(), &LoggerPage::downloadFinished);
    page->ButtonZagruzit->click();
    EXPECT_TRUE(page->DownloadRead->isVisible());
    EXPECT_TRUE(page->DownloadLeft->isVisible());
    EXPECT_EQ(page->DownloadRead->text(), download_texts::readSoFar(0, 3000));
    EXPECT_EQ(page->DownloadLeft->text(), download_texts::timeLeft(std::nullopt)); // no pace yet

    const QString withPace = download_texts::timeLeft(0).chopped(3); // "Осталось: до "
    ASSERT_TRUE(waitFor([&] { return page->DownloadLeft->text().startsWith(withPace); }, 20000));
    EXPECT_EQ(page->DownloadRead->text(), download_texts::readSoFar(static_cast<int>(page->store().size()), 3000));
    // Nearly 3000 records at 9600 baud cannot take less than a minute.
    EXPECT_TRUE(page->DownloadLeft->text().contains(QStringLiteral(" мин "))) << page->DownloadLeft->text().toStdString();
    EXPECT_EQ(page->ButtonZagruzit->text(), texts::loadingCaption()); // the caption stays as it was

    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 20000));
    EXPECT_EQ(page->DownloadRead->text(), download_texts::ended(DownloadEnd::Finished, 100));
    EXPECT_TRUE(page->DownloadRead->isVisible());
    EXPECT_FALSE(page->DownloadLeft->isVisible());
    EXPECT_EQ(page->ButtonZagruzit->text(), texts::loadCaption());
    EXPECT_TRUE((*sim)->protocolErrors().isEmpty()) << sim->errorsText();
}

TEST_F(LoggerPageSim, BeforeTheLinkIsReadyNeitherButtonSendsAnything)
{
    // The meter is found but the link is never handed over.
    start(kFewRecords, false);
    const QByteArray before = (*sim)->bytesFromProgram("COM2");
    page->ButtonZagruzit->click();
    page->ButtonSave->click();
    // Each of the two clicks reports no answer once, at the moment it is made.
    EXPECT_EQ(statuses, (QStringList{status_texts::noAnswer(), status_texts::noAnswer()}));
    EXPECT_EQ(page->ButtonZagruzit->text(), texts::loadCaption());
    EXPECT_FALSE(page->downloading());
    // Nothing was queued for later either.
    thread->takeOver();
    QTest::qWait(300);
    EXPECT_EQ((*sim)->bytesFromProgram("COM2"), before);
    EXPECT_EQ((*sim)->exchangeCount(173), 0);
    EXPECT_EQ((*sim)->exchangeCount(175), 0);
}

TEST_F(LoggerPageSim, ClockWriteSendsTheSpinBoxValuesAsPlainBytes)
{
    struct Case {
        int hour, minute, day, month, year;
        sim::ClockSetting sent;
    };
    // The values are sent as minute, hour, day, month, and year minus 2000, so 2100 goes out as
    // 100.
    const Case cases[] = {
        {9, 5, 14, 4, 2010, {5, 9, 14, 4, 10}},
        {23, 59, 31, 12, 2100, {59, 23, 31, 12, 100}},
        {0, 0, 29, 2, 2012, {0, 0, 29, 2, 12}}, // a leap day
    };
    start(kFewRecords);
    std::size_t n = 0;
    for (const Case& c : cases) {
        statuses.clear();
        page->CSpinEditChas->setValue(c.hour);
        page->CSpinEditMin->setValue(c.minute);
        page->CSpinEditDen->setValue(c.day);
        page->CSpinEditMes->setValue(c.month);
        page->CSpinEditGod->setValue(c.year);
        QSignalSpy written(page.get(), &LoggerPage::clockWritten);
        page->ButtonSave->click();
        // The save button stays disabled until the write ends, so a second write cannot overlap
        // the first.
        EXPECT_FALSE(page->ButtonSave->isEnabled());
        ASSERT_TRUE(waitFor([&] { return written.count() > 0; }, 10000));
        EXPECT_TRUE(written[0][0].toBool());
        EXPECT_TRUE(page->ButtonSave->isEnabled());
        EXPECT_EQ(statuses, (QStringList{status_texts::clockWriting(), status_texts::clockWritten()}));
        ASSERT_EQ((*sim)->clockSettings().size(), ++n);
        EXPECT_EQ((*sim)->clockSettings().back(), c.sent);
    }
    EXPECT_TRUE((*sim)->protocolErrors().isEmpty()) << sim->errorsText();
}

TEST_F(LoggerPageSim, ClockWriteRefusesADayItsMonthLacksAndSendsNothing)
{
    struct Date {
        int day, month, year;
    };
    // These dates cover a 30 and 31 in February, the 29th in non-leap years including 2100, and
    // the 31st in the 30-day months.
    const Date impossible[] = {{30, 2, 2010}, {31, 2, 2009}, {29, 2, 2011}, {29, 2, 2100},
                               {31, 4, 2010}, {31, 6, 2010}, {31, 9, 2010}, {31, 11, 2010}};
    start(kFewRecords);
    const QByteArray before = (*sim)->bytesFromProgram("COM2");
    QSignalSpy written(page.get(), &LoggerPage::clockWritten);
    page->CSpinEditChas->setValue(9);
    page->CSpinEditMin->setValue(5);
    for (const Date& d : impossible) {
        statuses.clear();
        page->CSpinEditDen->setValue(d.day);
        page->CSpinEditMes->setValue(d.month);
        page->CSpinEditGod->setValue(d.year);
        page->ButtonSave->click();
        // The date is written zero-padded, as in 30.02.2010, and the single status must contain
        // it.
        const QString date = QStringLiteral("%1.%2.%3")
                                 .arg(d.day, 2, 10, QLatin1Char('0'))
                                 .arg(d.month, 2, 10, QLatin1Char('0'))
                                 .arg(d.year);
        EXPECT_EQ(statuses, QStringList{texts::noSuchDateText(d.day, d.month, d.year)}) << date.toStdString();
        ASSERT_EQ(statuses.size(), 1);
        EXPECT_TRUE(statuses[0].contains(date)) << statuses[0].toStdString();
        EXPECT_TRUE(page->ButtonSave->isEnabled());
    }
    // A short wait lets any exchange that was wrongly started reach the simulator before its bytes
    // are compared.
    QTest::qWait(200);
    EXPECT_EQ(written.count(), 0);
    EXPECT_EQ((*sim)->bytesFromProgram("COM2"), before);
    EXPECT_EQ((*sim)->exchangeCount(175), 0);

    // The next real date goes out as usual.
    page->CSpinEditDen->setValue(28);
    page->CSpinEditMes->setValue(2);
    page->CSpinEditGod->setValue(2010);
    page->ButtonSave->click();
    ASSERT_TRUE(waitFor([&] { return written.count() > 0; }, 10000));
    EXPECT_TRUE(written[0][0].toBool());
    ASSERT_EQ((*sim)->clockSettings().size(), 1u);
    EXPECT_EQ((*sim)->clockSettings().back(), (sim::ClockSetting{5, 9, 28, 2, 10}));
}

TEST_F(LoggerPageSim, ClockWriteWithASilentMeterSaysNoAnswerAndSendsNoClockCommand)
{
    start(kFewRecords);
    (*sim)->setUnplugged(true);
    QSignalSpy written(page.get(), &LoggerPage::clockWritten);
    page->ButtonSave->click();
    ASSERT_TRUE(waitFor([&] { return written.count() > 0; }, 10000));
    EXPECT_FALSE(written[0][0].toBool());
    EXPECT_EQ(statuses, QStringList{status_texts::noAnswer()});
    EXPECT_EQ((*sim)->exchangeCount(175), 0);
}

// ---- Without a meter ------------------------------------------------------------

TEST(LoggerPageView, StartsWithTheClockPanelTheSelectorAndAnEmptyChart)
{
    // An empty store with no runs or meter, enough for the layout and the chart's defaults.
    const LoggerStore store;
    LoggerPage page(store);
    struct Spin {
        QSpinBox* box;
        int min, max, value;
    };
    const Spin spins[] = {{page.CSpinEditChas, 0, 23, 16}, {page.CSpinEditMin, 0, 59, 10},
                          {page.CSpinEditDen, 1, 31, 7},   {page.CSpinEditMes, 1, 12, 4},
                          {page.CSpinEditGod, 2009, 2100, 2009}};
    for (const Spin& s : spins) {
        EXPECT_EQ(s.box->minimum(), s.min) << s.box->objectName().toStdString();
        EXPECT_EQ(s.box->maximum(), s.max);
        EXPECT_EQ(s.box->value(), s.value);
        // Each spin box's geometry is translated into page coordinates and must lie inside the
        // clock panel.
        EXPECT_TRUE(page.PanelDataTime->geometry().contains(s.box->geometry().translated(page.PanelDataTime->pos())));
    }
    EXPECT_EQ(page.ButtonSave->text(), texts::saveCaption());
    EXPECT_EQ(page.PanelDataTime->geometry(), QRect(0, 0, 298, 28));
    EXPECT_EQ(page.ChartValue->geometry(), QRect(0, 30, 646, 437));
    EXPECT_EQ(page.ButtonZagruzit->geometry(), QRect(0, 470, 647, 25));
    EXPECT_EQ(page.ButtonZagruzit->text(), texts::loadCaption());
    EXPECT_EQ(page.ComboBoxZ->currentText(), QStringLiteral("ТНС индекс, *С"));
    EXPECT_EQ(page.ChartValue->yAxis->range(), QCPRange(0, 100));
    EXPECT_FALSE(page.tableVisible());
    EXPECT_TRUE(page.Series1->visible());
    EXPECT_FALSE(page.Series2->visible() || page.Series3->visible() || page.Series4->visible());

    // No records: no points and no labels to ask for.
    page.resize(647, 495);
    page.ChartValue->replot();
    EXPECT_TRUE(page.ChartValue->xAxis->tickVector().isEmpty());
}

TEST(LoggerPageView, SelectorShowsOneSeriesAndLeavesTheAxesAlone)
{
    const LoggerStore store;
    LoggerPage page(store);
    // The axis limits are set first, so the final check shows that switching series keeps them.
    page.setValueAxisMin(-20);
    page.setValueAxisMax(150);
    EXPECT_EQ(page.ComboBoxZ->count(), 4);
    EXPECT_EQ(page.ComboBoxZ->itemText(1), QStringLiteral("Влажность RH, %"));
    EXPECT_EQ(page.ComboBoxZ->itemText(2), QStringLiteral("Температура tв, *С"));
    EXPECT_EQ(page.ComboBoxZ->itemText(3), QStringLiteral("Температура tсф, *С"));
    QCPGraph* series[4] = {page.Series1, page.Series2, page.Series3, page.Series4};
    auto shown = [&] {
        QString s;
        for (QCPGraph* g : series)
            s += g->visible() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    };
    page.ComboBoxZ->setCurrentIndex(1);
    EXPECT_EQ(shown(), QStringLiteral("0100"));
    // Typed text that names no item changes nothing.
    page.ComboBoxZ->setEditText(QStringLiteral("tш"));
    EXPECT_EQ(shown(), QStringLiteral("0100"));
    page.ComboBoxZ->setEditText(QString());
    EXPECT_EQ(shown(), QStringLiteral("0100"));
    page.ComboBoxZ->setCurrentIndex(3);
    EXPECT_EQ(shown(), QStringLiteral("0001"));
    page.ComboBoxZ->setCurrentIndex(0);
    EXPECT_EQ(shown(), QStringLiteral("1000"));
    EXPECT_EQ(page.ChartValue->yAxis->range(), QCPRange(-20, 150));
}

TEST(LoggerPageView, TableCoversThePageButLeavesTheButtonFree)
{
    const LoggerStore store;
    LoggerPage page(store);
    page.resize(647, 495);
    page.show();
    page.setTableVisible(true);
    EXPECT_TRUE(page.tableVisible());
    QTableView* t = page.StringGridL;
    // The table ends at y = 468, above the button's top at y = 470.
    EXPECT_EQ(t->geometry(), QRect(0, 0, 646, 468));
    EXPECT_FALSE(t->geometry().intersects(page.ButtonZagruzit->geometry()));
    EXPECT_EQ(t->model()->columnCount(), 10);
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(t->columnWidth(c), 61) << c;
    EXPECT_EQ(t->rowHeight(0), 18);
    EXPECT_EQ(t->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Время"));
    EXPECT_EQ(t->model()->rowCount(), 1);
    // The table lies over the chart, so the chart is what it hides.
    EXPECT_EQ(page.childAt(300, 200), t->viewport());
    page.setTableVisible(false);
    EXPECT_FALSE(page.tableVisible());
}

TEST(LoggerPageView, ClockPanelRefreshTakesThePcClock)
{
    const LoggerStore store;
    LoggerPage page(store);
    const QDateTime before = QDateTime::currentDateTime();
    // The spin boxes hold the PC clock to the minute, so the shown time is at or before before and
    // less than 60 seconds before after.
    page.ClockPanelRefresh();
    const QDateTime after = QDateTime::currentDateTime();
    const QDateTime shown(QDate(page.CSpinEditGod->value(), page.CSpinEditMes->value(), page.CSpinEditDen->value()),
                          QTime(page.CSpinEditChas->value(), page.CSpinEditMin->value()));
    EXPECT_GE(shown.secsTo(before), 0);
    EXPECT_LT(shown.secsTo(after), 60);
}

} // namespace
} // namespace tns::ui
