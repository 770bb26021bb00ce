// Shows the main window exporting a long day of live measurements and saves
// pictures of the screen while the export runs: the progress window over a
// window that goes on drawing.
//   export_progress_shot <directory>     (under xvfb-run; HOME decides where the file goes)

#include "app/form_main.h"

#include "core/measurement.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("КВЕРН Монитор"));
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));

    TFMain w(nullptr);
    for (int i = 0; i < 3 * 28800; ++i) {
        const auto rh = static_cast<std::uint16_t>(400 + i % 300);
        const auto air = static_cast<std::uint16_t>(200 + i % 97);
        const auto globe = static_cast<std::uint16_t>(250 + i % 131);
        w.liveStore().append(tns::makeMeasurement(tns::Words{rh, air, globe}, QTime(0, 0).addSecs((3 * i) % 86400)));
    }
    w.move(40, 40);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return 1;

    QAction* exportAction = w.findChild<QAction*>(QStringLiteral("N1"));
    if (!exportAction)
        return 1;
    // An error box, when the export cannot start, is pictured and closed.
    QTimer::singleShot(1500, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            QApplication::primaryScreen()->grabWindow(0).save(dir.filePath(QStringLiteral("export-error.png")));
            box->close();
        }
    });
    exportAction->trigger();
    for (int shot = 0; shot < 4; ++shot) {
        QTest::qWait(700);
        QApplication::primaryScreen()->grabWindow(0).save(dir.filePath(QStringLiteral("export-progress-%1.png").arg(shot)));
    }
    QElapsedTimer waited;
    waited.start();
    while (!exportAction->isEnabled() && waited.elapsed() < 60000)
        QTest::qWait(100);
    // The file is written in the background; a box may tell where it went.
    QTimer::singleShot(4000, [&] {
        QApplication::primaryScreen()->grabWindow(0).save(dir.filePath(QStringLiteral("export-done.png")));
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
        app.quit();
    });
    return app.exec();
}
