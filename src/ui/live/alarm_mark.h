#pragma once
// The seen half of an alarm: a read-out whose critical level is crossed is
// shown inverted, its digits on a field of their own colour, for as long as
// its value stays out of range. The size and place of the read-out do not change.

class QLabel;

namespace tns {

void setAlarmMark(QLabel* readout, bool on);
bool hasAlarmMark(const QLabel* readout);

} // namespace tns
