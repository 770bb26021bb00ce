#pragma once
// The archive writer's status as the status bar's archive notice: the whole
// sentence in the tip, the condition in a few words on the bar; nothing
// while all is well.

#include "archive/writer.h"

namespace tns::ui {

class StatusBar;

void showArchiveStatus(StatusBar& bar, const archive::Writer::Status& status);

} // namespace tns::ui
