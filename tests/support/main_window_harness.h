#pragma once
// MainWindowHarness: the main window with its link thread (and, if asked,
// its options window) as the program makes them, for tests of the window
// against the simulated meter. Tests that use it link tns_app.
//
//   tns::testing::SimHarness sim(R"({"port": "COM3"})");
//   tns::testing::MainWindowHarness w;
//   QTRY_COMPARE(w.main->statusPanels()->text(3), QStringLiteral("Для начала работы нажмите старт"));
//   ... w.panel3History() is every text written into panel 3, in order ...
//   w.startStop()->click(); QTRY_VERIFY(w.measured() >= 2);
//
// The link thread ends before the window, so no answer reaches a window
// that has gone. The detection asks every 100 ms instead of every 3 s.

#include "app/detection.h"
#include "app/form_main.h"
#include "link/link.h"
#include "link/link_thread.h"
#include "link/meter_client.h"
#include "link/serial_port.h"
#include "ui/common/status_bar.h"
#include "ui/live/live_page.h"
#include "ui/options/form_options.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <memory>

namespace tns::testing {

class MainWindowHarness {
public:
    enum class Options { No, Yes };

    // port: the serial port under the link (the system's unless given).
    explicit MainWindowHarness(Options withOptions = Options::No,
                               std::unique_ptr<link::SerialPort> port = link::makeSystemSerialPort())
    {
        meter = std::make_unique<link::MeterClient>(
            std::make_unique<link::LinkThread>(std::make_unique<link::Link>(std::move(port))));
        main = std::make_unique<TFMain>(meter.get());
        if (withOptions == Options::Yes) {
            options = std::make_unique<TFOptions>();
            main->setWindows(nullptr, options.get(), nullptr, nullptr);
        }
        status = std::make_unique<QSignalSpy>(main->statusPanels(), &ui::StatusBar::written);
        main->detection().timer()->setInterval(100);
    }

    ~MainWindowHarness()
    {
        meter.reset();
        main.reset();
        options.reset();
    }

    MainWindowHarness(const MainWindowHarness&) = delete;
    MainWindowHarness& operator=(const MainWindowHarness&) = delete;

    // Every text written into status panel 3 since the start (or the last
    // status->clear()), in order.
    QStringList panel3History() const
    {
        QStringList texts;
        for (const QList<QVariant>& call : *status)
            if (call.at(0).toInt() == 3)
                texts << call.at(1).toString();
        return texts;
    }

    // The live page's "Старт"/"Стоп".
    QPushButton* startStop() const { return main->livePage()->ButtonStartStop; }
    // How many measurements the live store holds.
    qsizetype measured() const { return main->liveStore().size(); }

    std::unique_ptr<link::MeterClient> meter;
    std::unique_ptr<TFMain> main;
    std::unique_ptr<TFOptions> options;
    std::unique_ptr<QSignalSpy> status;
};

} // namespace tns::testing
