#pragma once
// What the status bar says about a port the search could not use.

#include "link/serial_port.h"

#include <QString>

namespace tns::link {

// "COM3: порт занят другой программой" and the like; empty for a port that
// opened or does not exist (those the search passes over without a word).
QString portProblemText(int portNumber, OpenResult r);

} // namespace tns::link
