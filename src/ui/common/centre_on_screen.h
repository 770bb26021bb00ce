#pragma once
// Places a top-level window in the middle of the available area of its
// screen. Call it once the window's size is final: a size that changes
// afterwards (a layout applied at the first show) moves the centre.

class QWidget;

namespace tns::ui {
void centreOnScreen(QWidget* window);
} // namespace tns::ui
