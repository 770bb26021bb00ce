// Runs the main window against a simulated meter that sends the largest
// readings and stores records with long dates, and saves pictures of the
// read-outs after each cycle and of the logger table, for a look by eye;
// not a test. The simulator's byte log goes beside the pictures.
//   xvfb-run build/tests/shell/main_window_shot <directory> [--pace]

#include "app/form_main.h"
#include "instrument-sim/scenario.h"
#include "instrument-sim/simulator.h"
#include "run/live_run.h"
#include "support/main_window_harness.h"
#include "ui/common/resources.h"
#include "ui/live/live_page.h"
#include "ui/logger/logger_page.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

// The parser in main reads this scenario. Its five readings of three values each match the five
// stored measurements the live loop waits for. Some readings hold 65535, the largest unsigned
// 16-bit value. The logger part has three listed records plus a generate block with a count of 40
// and a ten-minute step.
const char* kScenario = R"({"port": "COM2",
  "readings": [[65535, 0, 65535], [13530, 13796, 0], [60138, 65535, 65535], [65535, 0, 0], [0, 250, 300]],
  "logger": {"records": [
    {"rh": 500, "tv": 250, "tsh": 300, "minute": 5, "hour": 9, "day": 7, "month": 4, "year": 10},
    {"rh": 510, "tv": 251, "tsh": 301, "minute": 59, "hour": 9, "day": 7, "month": 4, "year": 10},
    {"rh": 520, "tv": 252, "tsh": 302, "minute": 58, "hour": 10, "day": 28, "month": 12, "year": 10}],
   "generate": {"count": 40, "start": "2010-12-28 11:00", "stepMinutes": 10}}})";

// Prints the message to stderr with the program's prefix and returns 1, so main can hand the
// failure exit code straight back with return fail(...).
int fail(const char* what)
{
    std::fprintf(stderr, "main_window_shot: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // QApplication must exist before any widget is built, and app.arguments() below relies on it.
    QApplication app(argc, argv);
    tns::ui::initResources();
    // The directory is always taken from argv[1], so it must come before --pace; otherwise
    // "--pace" itself becomes the output directory.
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    const bool pace = app.arguments().contains(QStringLiteral("--pace"));

    QString error;
    auto scenario = tns::sim::parseScenario(kScenario, &error);
    if (!scenario)
        return fail(qPrintable(error));
    // The pace flag goes into the scenario before the scenario is moved into the simulator.
    scenario->pace = pace;
    // comDir is declared before sim, so the simulator is destroyed first and the temporary
    // directory is removed after it.
    QTemporaryDir comDir;
    tns::sim::Simulator sim(std::move(*scenario), comDir.path());
    sim.setByteLogFile(dir.filePath(QStringLiteral("sim-bytes.log")));
    if (!sim.start(&error))
        return fail(qPrintable(error));
    // The variable is set only after the simulator has started and before the harness builds the
    // window, so it is already in place when the window starts.
    qputenv("TNS_COM_DIR", QFile::encodeName(comDir.path()));

    // The harness owns the main window, reached as window.main, and the meter object, used at the
    // end through window.meter.
    tns::testing::MainWindowHarness window;
    TFMain& w = *window.main;
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return fail("no window");
    // An enabled start/stop button is taken as the sign that the meter was found; the wait gives
    // up after 20 seconds.
    if (!QTest::qWaitFor([&] { return w.livePage()->ButtonStartStop->isEnabled(); }, 20000))
        return fail("the meter was not detected");

    // Shortening the interval timer to 700 ms makes the five cycles finish quickly.
    w.liveRun().intervalTimer()->setInterval(700);
    w.livePage()->ButtonStartStop->click();
    // The lambda reads n by reference. Each pass waits until the store holds at least n records,
    // then gives 50 ms for repainting before saving live-1.png through live-5.png.
    for (qsizetype n = 1; n <= 5; ++n) {
        if (!QTest::qWaitFor([&] { return w.liveStore().size() >= n; }, 20000))
            return fail("no measurement");
        QTest::qWait(50);
        w.grab().save(dir.filePath(QStringLiteral("live-%1.png").arg(n)));
    }
    // A second click stops the run, and the 500 ms wait lets it settle before the page is
    // switched.
    w.livePage()->ButtonStartStop->click();
    QTest::qWait(500);

    w.pageControl()->setCurrentIndex(1);
    // The spy is made before the click so that a quick downloadFinished cannot be missed.
    QSignalSpy finished(w.loggerPage(), &tns::ui::LoggerPage::downloadFinished);
    w.loggerPage()->ButtonZagruzit->click();
    if (!QTest::qWaitFor([&] { return finished.count() > 0; }, 60000))
        return fail("the download did not end");
    // Index 1 of the tab set is the data view that the picture named logger-table.png records.
    w.tabSet()->setCurrentIndex(1);
    QTest::qWait(200);
    w.grab().save(dir.filePath(QStringLiteral("logger-table.png")));

    // Each complaint is listed, and any complaint makes the exit code 1, so a protocol problem
    // fails the run even when all pictures were saved.
    const QStringList errors = sim.protocolErrors();
    std::printf("simulator complaints: %lld\n", static_cast<long long>(errors.size()));
    for (const QString& e : errors)
        std::printf("  %s\n", qPrintable(e));
    // The meter's current operation is cancelled before the harness and simulator are destroyed at
    // the end of main.
    window.meter->cancelCurrent();
    return errors.isEmpty() ? 0 : 1;
}
