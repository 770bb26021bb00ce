// Alarms of the live window played to the default audio output: the main
// window measures a simulated meter with the tв level crossed and sound on,
// once per crossing. Between two crossings the output is let go (the tone's
// idle stop), and the program waits for a line on standard input, so that
// tone_heard.sh can change the output meanwhile. tone_heard.sh records the
// outputs and counts the tones.
//   alarm_sound [CROSSINGS [IDLE_MS]]   (1 crossing, no extra idle time by default)
// Exit status: 0 every crossing asked for a tone that could sound, 1 not
// (the reason on stderr).

#include "app/form_main.h"
#include "support/main_window_harness.h"
#include "support/sim_harness.h"
#include "ui/live/live_page.h"
#include "ui/live/tone.h"
#include "ui/options/form_options.h"

#include <QApplication>
#include <QAudioDevice>
#include <QCheckBox>
#include <QLineEdit>
#include <QMediaDevices>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int crossings = argc > 1 ? std::atoi(argv[1]) : 1;
    const int idleMs = argc > 2 ? std::atoi(argv[2]) : 0;
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        std::fputs("alarm_sound: no audio output\n", stderr);
        return 1;
    }

    tns::testing::SimHarness sim(R"({"port": "COM2", "readings": [[500, 250, 300]]})");
    if (!sim.ok()) {
        std::fprintf(stderr, "alarm_sound: %s\n", sim.error().c_str());
        return 1;
    }
    tns::testing::MainWindowHarness window(tns::testing::MainWindowHarness::Options::Yes);
    TFMain* main = window.main.get();
    TFOptions& options = *window.options;
    if (!QTest::qWaitFor([&] { return main->livePage()->ButtonStartStop->isEnabled(); }, 15000)) {
        std::fputs("alarm_sound: the simulated meter was not detected\n", stderr);
        return 1;
    }

    // tв 25.0 reaches an upper level of 25: one tone in each cycle.
    options.CheckBoxT->setChecked(true);
    options.EditTmin->setText("10");
    options.EditTmax->setText("25");
    options.CheckBoxBeep->setChecked(true);
    tns::ui::Tone& tone = main->livePage()->tone();
    QSignalSpy requested(&tone, &tns::ui::Tone::requested);
    for (int i = 1; i <= crossings; ++i) {
        if (i > 1) {
            // Whatever the script does with the outputs now, the next
            // crossing finds it done.
            char line[64];
            if (!std::fgets(line, sizeof line, stdin)) {
                std::fputs("alarm_sound: standard input ended before the next crossing\n", stderr);
                return 1;
            }
            QTest::qWait(1000); // the sound server's news reach the program
        }
        main->MeasureCycle();
        if (!QTest::qWaitFor([&] { return requested.count() >= i; }, 10000)) {
            std::fprintf(stderr, "alarm_sound: cycle %d asked for no tone\n", i);
            return 1;
        }
        if (!requested.at(i - 1).at(0).toBool()) {
            std::fprintf(stderr, "alarm_sound: the tone of crossing %d was asked for but cannot sound\n", i);
            return 1;
        }
        // Played out, and the output let go as after any tone.
        if (!QTest::qWaitFor([&] { return tone.pending() == 0 && !tone.outputOpen(); }, 10000)) {
            std::fprintf(stderr, "alarm_sound: the tone of crossing %d did not end\n", i);
            return 1;
        }
        QTest::qWait(idleMs);
        std::printf("crossed %d on %s\n", i, qPrintable(QMediaDevices::defaultAudioOutput().id()));
        std::fflush(stdout);
    }
    QTest::qWait(500);
    window.meter.reset();
    return sim->protocolErrors().isEmpty() ? 0 : 1;
}
