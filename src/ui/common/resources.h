#pragma once
// The fonts, pictures and texts compiled into the program. A static library
// drops its resource table unless something refers to it: call this once
// before the first window is made (the program and the window tests do).

namespace tns::ui {
void initResources();
} // namespace tns::ui
