// tns-cli: the meter from scripts and headless machines. Same port mapping,
// probe, exchanges and formulas as the desktop program.

#include "cli_assess.h"
#include "cli_commands.h"
#include "cli_parser.h"
#include "output.h"

#include "core/machine_numbers.h"
#include "link/link.h"
#include "tns_version.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>

#include <memory>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

using namespace tns::cli;

tns::link::Link* g_link = nullptr;

extern "C" void onInterrupt(int signo)
{
    // The first request lets the exchange under way end where the meter
    // expects a new command; a second one ends it at once. Atomic stores
    // only: safe in a signal handler.
    int none = 0;
    interruptedBy.compare_exchange_strong(none, signo);
    if (interrupted.exchange(true) && g_link)
        g_link->cancel();
}

// Qt's and the database drivers' own chatter (a missing XDG_RUNTIME_DIR, a
// server's notice, a statement that could not be freed after a lost
// connection) is no message of this program: what matters reaches the user
// through the command's own messages. Only what ends the program is told.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fputs(message(text).toLocal8Bit().constData(), stderr);
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(quietMessages);
    // A closed pipe or a file size limit must fail the write that meets it:
    // the archive's session is ended and what was read kept before the
    // program ends.
    std::signal(SIGPIPE, SIG_IGN);
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // A protocol needs fonts, which come with a GUI application; no screen
    // is used.
    std::unique_ptr<QCoreApplication> application;
    if (drawsDocument(argc, argv)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication& app = *application;
    // Qt took the whole locale from the environment: CSV and the archive
    // keep a decimal point under any of them.
    tns::keepMachineNumbersPlain();
    QCoreApplication::setApplicationName(QStringLiteral("tns-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TNS_VERSION));
    DescriptorOutput out(STDOUT_FILENO, QStringLiteral("стандартный вывод"));
    DescriptorOutput err(STDERR_FILENO, QStringLiteral("стандартный поток ошибок"));
    const auto outputFailed = [&] {
        // Nobody reads any more (`tns-cli measure | head -1`): ended quietly,
        // with the status a shell gives a tool that a closed pipe ended.
        if (out.readerGone())
            return ExitReaderGone;
        err.write(message(out.error()));
        return ExitOutput;
    };

    const Invocation inv = parseCommandLine(app.arguments());
    switch (inv.action) {
    case Invocation::Usage:
        err.write(inv.text);
        return ExitUsage;
    case Invocation::Help:
    case Invocation::Version:
        return out.write(inv.text) ? ExitDone : outputFailed();
    case Invocation::Run:
        break;
    }

    const Options& o = inv.options;
    tns::link::Link::Resolver resolve = tns::link::Link::resolvePortDefault();
    if (!o.device.isEmpty()) {
        const QString path = o.device;
        // A path that does not exist is absent; anything else goes to the port to tell.
        resolve = [path](int) { return QFileInfo::exists(path) ? path : QString(); };
    }
    tns::link::Link link(tns::link::makeSystemSerialPort(), resolve);
    // A line an earlier run left without ending its exchange cleanly (gave
    // up on the meter, was killed) is settled first; a clean one costs nothing.
    link.useLineMarks(tns::link::LineMarks(tns::link::LineMarks::defaultFolder()));
    g_link = &link;
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    std::signal(SIGHUP, onInterrupt); // the terminal or session that ran it has ended

    Context context{link, o, out, err, isatty(STDERR_FILENO) != 0};
    const int status = inv.command->run(context);
    if (out.failed())
        return outputFailed();
    return status;
}
