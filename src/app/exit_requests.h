#pragma once
// The system asking the program to end: a shutdown or a service manager
// (SIGTERM), the end of the terminal or desktop session that started it
// (SIGHUP), Ctrl-C (SIGINT). Each is answered on the GUI thread the way the
// user's "Выход" is answered, so a live session in the archive is ended and
// what waits for the archive is written before the process goes.

#include <functional>

class QObject;

namespace tns::app {

// Who asked: the user at the terminal (Ctrl-C), or the system.
enum class ExitRequest { User, System };

// From now on such a request calls onRequest on context's thread, once. A
// second request while the program is still on its way out ends it at once,
// as it would have ended without this.
void watchExitRequests(QObject* context, std::function<void(ExitRequest)> onRequest);

} // namespace tns::app
