#include "ui/common/resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares a function of the global namespace, so it must be
// expanded outside ours.
static void initTnsResources() { Q_INIT_RESOURCE(tns); }

namespace tns::ui {
void initResources() { initTnsResources(); }
} // namespace tns::ui
