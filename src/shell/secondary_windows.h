#pragma once
// The four secondary windows that the main window toggles.

#include "settings/form_options.h"
#include "shell/form_help.h"
#include "shell/form_logo.h"
#include "stats/form_stat.h"
