#pragma once
// Esc closes (hides) a secondary window, as it does a dialog.

class QWidget;

namespace tns {
void closeOnEscape(QWidget* window);
} // namespace tns
