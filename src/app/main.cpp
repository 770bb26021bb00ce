// Start-up: the link thread first (made, not yet searching), then the
// application and its five windows, main window first; the message loop
// runs until the main window closes.

#include "app/application.h"
#include "app/command_line.h"
#include "app/exit_requests.h"
#include "app/form_main.h"
#include "app/remembered_settings.h"
#include "app/secondary_windows.h"
#include "archive/location.h"
#include "archive/writer.h"
#include "archive/writer_status.h"
#include "link/link.h"
#include "link/link_thread.h"
#include "link/meter_client.h"
#include "link/serial_port.h"
#include "ui/common/click_when_enabled.h"
#include "ui/common/qt_translations.h"
#include "ui/common/resources.h"
#include "ui/common/status_bar.h"
#include "ui/live/live_page.h"
#include "ui/logger/logger_page.h"

#include "core/machine_numbers.h"

#include "tns_version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPushButton>
#include <QSettings>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

QStringList argumentList(int argc, char** argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

// Qt's notes on the environment (no XDG_RUNTIME_DIR under cron or ssh) and
// the sound system's complaints where no sound server runs are no news to
// the user: the window says what matters. Everything else is printed as Qt
// would print it.
QtMessageHandler g_qtHandler = nullptr;

void quieterMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const QLatin1String category(context.category ? context.category : "");
    if (type != QtCriticalMsg && type != QtFatalMsg
        && (category.startsWith(QLatin1String("qt.multimedia")) || text.startsWith(QLatin1String("QStandardPaths: "))
            || text.startsWith(QLatin1String("PulseAudioService: "))))
        return;
    g_qtHandler(type, context, text);
}

int run(int& argc, char** argv)
{
    g_qtHandler = qInstallMessageHandler(quieterMessages);
    QCoreApplication::setApplicationVersion(QStringLiteral(TNS_VERSION));
    QCommandLineParser parser;
    tns::app::describeCommandLine(parser);
    // Help and the version need no screen: answer them before the
    // application object would look for one.
    if (tns::app::asksForInfoOnly(argumentList(argc, argv))) {
        QCoreApplication info(argc, argv);
        return tns::app::answerCommandLine(parser, QCoreApplication::arguments()).value_or(0);
    }

    // The search starts when the main window has been made; until then the
    // link thread exists but does nothing.
    auto link = std::make_unique<tns::link::LinkThread>(
        std::make_unique<tns::link::Link>(tns::link::makeSystemSerialPort()));
    // A line that an earlier run (or tns-cli) left in the middle of an
    // exchange waits until the meter has given it up. The marks are files:
    // read on the link thread, not while the window starts.
    link->setBeforeSearch(
        [](tns::link::Link& l) { l.useLineMarks(tns::link::LineMarks(tns::link::LineMarks::defaultFolder())); });

    tns::app::Application app(argc, argv);
    // The application object took LC_ALL from the environment; numbers for
    // files go out with a point all the same.
    tns::keepMachineNumbersPlain();
    // What remains once the application object has taken its own options
    // (-platform, -style, ...).
    if (const auto status = tns::app::answerCommandLine(parser, QCoreApplication::arguments()))
        return *status;
    QApplication::setApplicationName(QStringLiteral("КВЕРН Монитор"));
    tns::ui::installQtTranslations(app);
    tns::ui::initResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/icon.png")));

    // The archive's writer outlives the windows and the link thread, which
    // hand it what they measure and download.
    QString archiveError;
    const auto archiveLocation = tns::archive::chooseLocation(parser.value(QStringLiteral("archive")), &archiveError);
    std::unique_ptr<tns::archive::Writer> archive;
    if (archiveLocation)
        archive = std::make_unique<tns::archive::Writer>(*archiveLocation);

    // The windows' way to the meter; it owns the link thread from here on.
    auto meter = std::make_unique<tns::link::MeterClient>(std::move(link));

    auto FMain = std::make_unique<TFMain>(meter.get());
    FMain->setArchive(archive.get());
    if (!archiveLocation)
        FMain->statusPanels()->showNotice(tns::ui::StatusBar::Notice::Archive,
                                          QStringLiteral("Архив не ведётся: %1").arg(archiveError));
    auto FStat = std::make_unique<TFStat>(FMain->liveStore());
    auto FOptions = std::make_unique<TFOptions>();
    auto FLogo = std::make_unique<TFLogo>();
    auto FHelp = std::make_unique<TFHelp>();
    // Only the main window's closing ends the program, whatever else is open.
    for (QWidget* w : {static_cast<QWidget*>(FStat.get()), static_cast<QWidget*>(FOptions.get()),
                       static_cast<QWidget*>(FLogo.get()), static_cast<QWidget*>(FHelp.get())})
        w->setAttribute(Qt::WA_QuitOnClose, false);
    FMain->setWindows(FStat.get(), FOptions.get(), FLogo.get(), FHelp.get());

    // The options, page and views of the last run, where the platform keeps
    // a user's settings (~/.config/tns-monitor/tns-monitor.conf on Linux).
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("tns-monitor"),
                       QStringLiteral("tns-monitor"));
    tns::app::RememberedSettings remembered(settings, *FMain, *FOptions);

    // The system's request to end (shutdown, the session's end, Ctrl-C) is
    // answered like "Выход", so the steps after the message loop still run.
    // Ctrl-C in the terminal is the user's stop; SIGTERM and SIGHUP end
    // the archive's sessions as ended by a signal.
    auto exitReason = tns::archive::EndReason::Stopped;
    tns::app::watchExitRequests(FMain.get(), [&FMain, &exitReason](tns::app::ExitRequest by) {
        if (by == tns::app::ExitRequest::System)
            exitReason = tns::archive::EndReason::Signal;
        FMain->N9Click();
        QCoreApplication::quit(); // also when a dialog of its own is open
    });

    FMain->show();
    if (parser.isSet(QStringLiteral("start")))
        tns::ui::clickWhenEnabled(FMain->livePage()->ButtonStartStop);
    if (parser.isSet(QStringLiteral("download"))) {
        // At the first type answer, after the detection has taken it in.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = QObject::connect(
            meter.get(), &tns::link::MeterClient::typeAnswered, FMain.get(),
            [once, main = FMain.get()](const tns::link::TypeReply& reply) {
                if (!reply.ok())
                    return;
                QObject::disconnect(*once);
                main->loggerPage()->ButtonZagruzit->click();
            },
            Qt::QueuedConnection);
    }

    const int code = app.exec();

    // A running exchange ends at its next byte, a download at its next
    // record boundary, and the thread with it; nothing reaches a window
    // after this. What the link read has gone to the archive's writer.
    meter.reset();
    FMain->endArchiveSessions(exitReason); // exit ends the live session and a download's

    // What still waits for the archive gets a last chance to be written.
    if (archive && !archive->flush(10000))
        std::fprintf(stderr, "tns-monitor: %s\ntns-monitor: не записано в архив измерений этого запуска: %lld\n",
                     qPrintable(tns::archive::statusText(archive->status())),
                     static_cast<long long>(archive->waiting()));
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        tns::app::Application::reportFatal(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        tns::app::Application::reportFatal(QString());
    }
    return 1;
}
