#pragma once
// --start: "Старт" is pressed by itself the first time it can be, that is
// once a measuring meter has been found, exactly as a user would press it.

class QAbstractButton;

namespace tns::ui {

// Clicks the button once, as soon as it is (or becomes) enabled.
void clickWhenEnabled(QAbstractButton* button);

} // namespace tns::ui
