#pragma once
// Esc closes (hides) a secondary window, as it does a dialog.

class QWidget;

namespace tns::ui {
void closeOnEscape(QWidget* window);
} // namespace tns::ui
