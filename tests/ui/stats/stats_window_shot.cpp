// Shows the statistics window over thirty varied measurements and saves it
// as pictures, one per quantity, plus one with the window stretched so that
// the flow group below the client area can be seen.
//   stats_window_shot <directory>

#include "ui/stats/form_stat.h"

#include "core/measurement.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPixmap>
#include <QTest>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));

    tns::LiveStore store;
    for (int i = 0; i < 30; ++i) {
        // Spread over most bins, with one humidity at 100.0 and one air
        // temperature at 50.0 that fall in no bin.
        const auto rh = static_cast<std::uint16_t>(i == 7 ? 1000 : 250 + (i * 137) % 700);
        const auto air = static_cast<std::uint16_t>(i == 11 ? 500 : 60 + (i * 53) % 420);
        const auto globe = static_cast<std::uint16_t>(200 + (i * 71) % 450);
        store.append(tns::makeMeasurement(tns::Words{rh, air, globe}, QTime(9, 0).addSecs(3 * i)));
    }

    TFStat w(store);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return 1;
    w.grab().save(dir.filePath(QStringLiteral("stats-none.png")));
    for (int item = 0; item < 3; ++item) {
        w.ComboBoxStat->setCurrentIndex(item);
        w.ComboBoxStatChange();
        w.grab().save(dir.filePath(QStringLiteral("stats-item%1.png").arg(item)));
    }
    w.setFixedSize(603, 456 + 76);
    w.grab().save(dir.filePath(QStringLiteral("stats-flow-group.png")));
    return 0;
}
