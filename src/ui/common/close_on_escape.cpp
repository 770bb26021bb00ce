/*
 * Gives a window an Escape shortcut that calls close(); a direct child with a fixed object name
 * marks it, so a second call adds nothing.
 */
#include "ui/common/close_on_escape.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace tns::ui {

void closeOnEscape(QWidget* window)
{
    if (!window || window->findChild<QShortcut*>(QStringLiteral("closeOnEscape"), Qt::FindDirectChildrenOnly))
        return;
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    esc->setObjectName(QStringLiteral("closeOnEscape"));
    // WindowShortcut: Escape acts only while this window is the active one.
    esc->setContext(Qt::WindowShortcut);
    QObject::connect(esc, &QShortcut::activated, window, &QWidget::close);
}

} // namespace tns::ui
