// Start-up: the link thread first (made, not yet searching), then the
// application and its five windows, main window first; the message loop
// runs until the main window closes.

#include "link/link.h"
#include "link/link_thread.h"
#include "link/serial_port.h"
#include "shell/app_errors.h"
#include "shell/form_main.h"
#include "shell/resources.h"
#include "shell/windows.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

#include <exception>
#include <memory>

namespace {

int run(int& argc, char** argv)
{
    // The search starts when the main window has been made; until then the
    // link thread exists but does nothing.
    auto link = std::make_unique<tns::link::LinkThread>(
        std::make_unique<tns::link::Link>(tns::link::makeSystemSerialPort()));

    tns::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("КВЕРН Монитор"));
    tns::initResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/icon.png")));

    auto FMain = std::make_unique<TFMain>(link.get());
    auto FStat = std::make_unique<TFStat>(FMain->liveStore_);
    auto FOptions = std::make_unique<TFOptions>();
    auto FLogo = std::make_unique<TFLogo>();
    auto FHelp = std::make_unique<TFHelp>();
    // Only the main window's closing ends the program, whatever else is open.
    for (QWidget* w : {static_cast<QWidget*>(FStat.get()), static_cast<QWidget*>(FOptions.get()),
                       static_cast<QWidget*>(FLogo.get()), static_cast<QWidget*>(FHelp.get())})
        w->setAttribute(Qt::WA_QuitOnClose, false);
    FMain->setWindows(FStat.get(), FOptions.get(), FLogo.get(), FHelp.get());

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        FMain->move(screen->availableGeometry().center() - FMain->rect().center());
    FMain->show();

    const int code = app.exec();

    // Let a running exchange end at its next byte and the thread finish
    // while every window it may report to still exists.
    link->cancelCurrent();
    link.reset();
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        tns::Application::reportFatal(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        tns::Application::reportFatal(QString());
    }
    return 1;
}
