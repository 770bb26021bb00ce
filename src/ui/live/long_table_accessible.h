#pragma once
// What assistive technology (a screen reader, UI automation over AT-SPI)
// sees of a LongTableView: a table of every row of its model, not just of
// the rows in sight, with any cell on request: its text, whether it is
// selected, and where it is on the screen when it is in sight.

namespace tns::ui {

// Makes LongTableViews known to Qt's accessibility; safe to call often.
void installLongTableAccessible();

} // namespace tns::ui
