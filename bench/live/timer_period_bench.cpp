// How well the main window's timers keep their period: the interval timer,
// the daily window's clock and the detection timer of a main window without
// a meter, each left to tick on its own (their handlers unhooked) for a
// number of cycles. Prints, per timer, when the first tick came, the
// shortest and longest gap, and how far the last tick lies from its
// schedule (cycles x period after the start). Run by hand:
//   build/bench/live/bench_timer_period [PERIOD_MS [CYCLES]]   (3000 ms, 20 cycles)

#include "app/detection.h"
#include "app/form_main.h"
#include "run/live_run.h"
#include "ui/common/resources.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    tns::ui::initResources();
    const int period = argc > 1 ? std::atoi(argv[1]) : 3000;
    const int cycles = argc > 2 ? std::atoi(argv[2]) : 20;

    TFMain main(nullptr);
    struct Watched {
        const char* name;
        QTimer* timer;
        std::vector<qint64> ticks;
    };
    std::vector<Watched> watched = {
        {"TimerInterval", main.liveRun().intervalTimer(), {}},
        {"TimerPeriod", main.liveRun().periodTimer(), {}},
        {"TimerDetekt", main.detection().timer(), {}},
    };
    QElapsedTimer clock;
    for (Watched& w : watched) {
        w.timer->stop();
        w.timer->disconnect(&main.liveRun());
        w.timer->disconnect(&main.detection());
        w.timer->setInterval(period);
        QObject::connect(w.timer, &QTimer::timeout, &app, [&w, &clock, cycles] {
            w.ticks.push_back(clock.elapsed());
            if (static_cast<int>(w.ticks.size()) >= cycles)
                w.timer->stop();
        });
    }
    clock.start();
    for (Watched& w : watched)
        w.timer->start();
    QTimer::singleShot(period * (cycles + 1) + 1000, &app, &QCoreApplication::quit);
    app.exec();

    std::printf("period %d ms, %d cycles\n", period, cycles);
    for (const Watched& w : watched) {
        if (w.ticks.empty()) {
            std::printf("%-14s no tick\n", w.name);
            continue;
        }
        qint64 shortest = w.ticks.front(), longest = w.ticks.front();
        for (std::size_t i = 1; i < w.ticks.size(); ++i) {
            shortest = std::min(shortest, w.ticks[i] - w.ticks[i - 1]);
            longest = std::max(longest, w.ticks[i] - w.ticks[i - 1]);
        }
        const qint64 drift = w.ticks.back() - static_cast<qint64>(w.ticks.size()) * period;
        std::printf(
            "%-14s first tick %lld ms after the start; gaps %lld..%lld ms; last tick %+lld ms off its schedule\n",
            w.name, static_cast<long long>(w.ticks.front()), static_cast<long long>(shortest),
            static_cast<long long>(longest), static_cast<long long>(drift));
    }
    return 0;
}
