// Live monitoring handlers of the main window: measurement cycle, start and
// stop, the daily window and clearing.

#include "shell/form_main.h"

void TFMain::TimerIntervalTimer() {}

void TFMain::MeasureCycle() {}

void TFMain::ButtonStartStopClick() {}

void TFMain::TimerPeriodTimer() {}

void TFMain::ButtonClearClick() {}
