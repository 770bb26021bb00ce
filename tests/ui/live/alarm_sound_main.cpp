// One alarm of the live window, played to the default audio output: the
// main window measures a simulated meter once with the tв level crossed and
// sound on, and ends when the tone has been played. tone_heard.sh records
// the output meanwhile and looks for the tone in the recording.
// Exit status: 0 the tone was played, 1 it was not (the reason on stderr).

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
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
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

    // tв 25.0 reaches an upper level of 25: one tone in the cycle.
    options.CheckBoxT->setChecked(true);
    options.EditTmin->setText("10");
    options.EditTmax->setText("25");
    options.CheckBoxBeep->setChecked(true);
    QSignalSpy requested(&main->livePage()->tone(), &tns::Tone::requested);
    main->MeasureCycle();
    if (!QTest::qWaitFor([&] { return requested.count() > 0; }, 10000)) {
        std::fputs("alarm_sound: the cycle asked for no tone\n", stderr);
        return 1;
    }
    if (!requested.at(0).at(0).toBool()) {
        std::fputs("alarm_sound: the tone was asked for but cannot sound\n", stderr);
        return 1;
    }
    // Played out: nothing queued any more, then a moment for the server to
    // pass the last samples on.
    if (!QTest::qWaitFor([&] { return main->livePage()->tone().pending() == 0; }, 5000)) {
        std::fputs("alarm_sound: the tone did not finish\n", stderr);
        return 1;
    }
    QTest::qWait(1000);
    std::printf("alarm_sound: tone played (%lld request)\n", static_cast<long long>(requested.count()));
    window.meter.reset();
    return sim->protocolErrors().isEmpty() ? 0 : 1;
}
