// The window as a user meets a meter pulled for 8 s in the middle of a run:
// the run ends with "Нет отклика от прибора", the meter is plugged in again
// and Start is clicked at once. Prints the time from the click to the run
// (button "Стоп") and to the first row, saves pictures of the window while
// the click waits and once the first row is in, and the simulator's
// complaints; not a test. Timers as in the program (3 s).
//   xvfb-run build/tests/app/fault_click_shot <directory>

#include "app/detection.h"
#include "app/form_main.h"
#include "app/live_run.h"
#include "instrument-sim/scenario.h"
#include "instrument-sim/simulator.h"
#include "support/main_window_harness.h"
#include "ui/common/resources.h"
#include "ui/live/live_page.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

const char* kScenario = R"({"port": "COM3", "silentPorts": ["COM1", "COM2"], "type": 24,
  "readings": {"rh": {"base": 450, "amplitude": 80, "period": 40}, "tv": 235, "tsh": 290}})";

int fail(const char* what)
{
    std::fprintf(stderr, "fault_click_shot: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    tns::ui::initResources();
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));

    QString error;
    auto scenario = tns::sim::parseScenario(kScenario, &error);
    if (!scenario)
        return fail(qPrintable(error));
    QTemporaryDir comDir;
    QTemporaryDir cache;
    tns::sim::Simulator sim(std::move(*scenario), comDir.path());
    sim.setByteLogFile(dir.filePath(QStringLiteral("fault-click-bytes.log")));
    if (!sim.start(&error))
        return fail(qPrintable(error));
    qputenv("TNS_COM_DIR", QFile::encodeName(comDir.path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));

    tns::testing::MainWindowHarness window;
    TFMain& w = *window.main;
    w.detection().timer()->setInterval(3000);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return fail("no window");
    QPushButton* start = w.livePage()->ButtonStartStop;
    if (!QTest::qWaitFor([&] { return start->isEnabled(); }, 30000))
        return fail("the meter was not detected");
    start->click();
    if (!QTest::qWaitFor([&] { return w.liveStore().size() >= 2; }, 20000))
        return fail("no measurement");

    sim.setUnplugged(true);
    if (!QTest::qWaitFor([&] { return start->text() == QStringLiteral("Старт"); }, 20000))
        return fail("the run did not end");
    QTest::qWait(8000);
    sim.setUnplugged(false);

    const qsizetype rows = w.liveStore().size();
    QElapsedTimer t;
    t.start();
    start->click();
    QTest::qWait(300);
    w.grab().save(dir.filePath(QStringLiteral("fault-click-waiting.png")));
    std::printf("300 ms after the click: button \"%s\", %s; panel 3 \"%s\"\n", qUtf8Printable(start->text()),
                start->isEnabled() ? "enabled" : "busy", qUtf8Printable(w.statusPanels()->text(3)));
    if (!QTest::qWaitFor([&] { return start->text() == QStringLiteral("Стоп"); }, 30000))
        return fail("the click was not carried out");
    const qint64 running = t.elapsed();
    if (!QTest::qWaitFor([&] { return w.liveStore().size() > rows; }, 30000))
        return fail("no first row");
    const qint64 firstRow = t.elapsed();
    QTest::qWait(100);
    w.grab().save(dir.filePath(QStringLiteral("fault-click-measuring.png")));
    std::printf("click to running: %lld ms; click to the first row: %lld ms (one 3 s interval after the start)\n",
                static_cast<long long>(running), static_cast<long long>(firstRow));

    const QStringList errors = sim.protocolErrors();
    std::printf("simulator complaints: %lld\n", static_cast<long long>(errors.size()));
    for (const QString& e : errors)
        std::printf("  %s\n", qPrintable(e));
    window.meter->cancelCurrent();
    return errors.isEmpty() ? 0 : 1;
}
