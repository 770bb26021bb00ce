#pragma once
// The four secondary windows that the main window toggles.

#include "ui/options/form_options.h"
#include "ui/help/form_help.h"
#include "ui/help/form_logo.h"
#include "ui/stats/form_stat.h"
