#pragma once
// The application object. An error that escapes an event handler is shown
// in an error box and the program goes on; one that escapes start-up is
// shown and the program ends.

#include <QApplication>
#include <QString>

namespace tns::app {

class Application : public QApplication {
public:
    Application(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows message in the error box (empty for a failure that carries no
    // text); on the standard error stream when there is no screen to show it.
    static void showError(const QString& message);
    static void reportFatal(const QString& message) { showError(message); }
};

} // namespace tns::app
