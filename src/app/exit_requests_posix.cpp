// The signals reach the GUI thread through a pipe: the handler only writes
// one byte (all a handler may safely do), and a socket notifier on the GUI
// thread reads it and answers there.

#include "app/exit_requests.h"

#include <QObject>
#include <QSocketNotifier>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace tns::app {

namespace {

constexpr int kExitSignals[] = {SIGTERM, SIGHUP, SIGINT};

int g_pipe[2] = {-1, -1};

extern "C" void onExitSignal(int signo)
{
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signo);
    // Full pipe: a request is already waiting, this one adds nothing.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void handleExitSignals(void (*handler)(int))
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    // Threads waiting in a system call go on waiting rather than fail.
    sa.sa_flags = SA_RESTART;
    for (const int signo : kExitSignals)
        ::sigaction(signo, &sa, nullptr);
}

} // namespace

void watchExitRequests(QObject* context, std::function<void(ExitRequest)> onRequest)
{
    if (g_pipe[0] >= 0)
        return;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("tns-monitor: cannot watch for SIGTERM and SIGHUP: %s", std::strerror(errno));
        return;
    }
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, onRequest] {
        // The first request is the one answered.
        unsigned char first = 0, byte = 0;
        while (::read(g_pipe[0], &byte, 1) == 1)
            if (first == 0)
                first = byte;
        notifier->setEnabled(false);
        // Once is enough: a program that still does not go when asked again
        // is ended the plain way.
        handleExitSignals(SIG_DFL);
        onRequest(first == SIGINT ? ExitRequest::User : ExitRequest::System);
    });
    handleExitSignals(onExitSignal);
}

} // namespace tns::app
