// A Windows desktop program gets no SIGTERM or SIGHUP: it is asked to end
// through its windows (a close, the end of the session), which Qt turns into
// the main window's closing or the end of the message loop.

#include "app/exit_requests.h"

namespace tns::app {

void watchExitRequests(QObject*, std::function<void(ExitRequest)>)
{
}

} // namespace tns::app
