/*
 * Catches exceptions that escape event delivery and reports them through showError, which prints
 * to standard error and, in a widget application, also shows a message box.
 */
#include "app/application.h"

#include <QMessageBox>

#include <cstdio>
#include <exception>

namespace tns::app {

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showError(QString());
    }
    return false;
}

void Application::showError(const QString& message)
{
    // An empty message prints as "error", but the box is still given the empty text.
    std::fprintf(stderr, "%s\n", qPrintable(message.isEmpty() ? QStringLiteral("error") : message));
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QMessageBox::critical(nullptr, QApplication::applicationName(), message);
}

} // namespace tns::app
