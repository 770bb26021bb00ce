#pragma once
// An alarm that cannot be heard (sound on, no audio output) is seen instead:
// the read-out whose critical level is crossed is shown inverted, its digits
// on a field of their own colour, until a cycle finds it in range again. The
// size and place of the read-out do not change.

class QLabel;

namespace tns::ui {

void setAlarmMark(QLabel* readout, bool on);
bool hasAlarmMark(const QLabel* readout);

} // namespace tns::ui
