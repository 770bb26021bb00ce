#pragma once
// What the options window holds, as plain values. The window gives them out
// (TFOptions::values()) at the moment they are needed, so a change there
// applies from the next use on; the pages get these values and never look at
// the window's controls. The sliders push their positions out as they move.

#include "core/critical_level.h"

#include <QString>

namespace tns {

struct OptionValues {
    // Critical levels of tв, RH and tш, and whether crossing one sounds.
    LevelWatch air;
    LevelWatch humidity;
    LevelWatch globe;
    bool sound = false;
    // The daily measuring window: its switch and its start and end times as
    // the fields show them, blanks kept ("08:30", " 8:30", "  :  ").
    bool dailyWindow = false;
    QString dailyStart;
    QString dailyEnd;
};

} // namespace tns
