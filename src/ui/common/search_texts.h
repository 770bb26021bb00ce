#pragma once
// What the status bar says of the meter search: its steps over the ports,
// and a port the search could not use.

#include "link/link_thread.h"
#include "link/serial_port.h"

#include <QString>

namespace tns::ui {

// "Поиск оборудования ..." while the search goes on, "Соединение прошло
// успешно" at the find.
QString searchText(link::SearchStep step);

// "COM3: порт занят другой программой" and the like; empty for a port that
// opened or does not exist (those the search passes over without a word).
QString portProblemText(int portNumber, link::OpenResult r);

} // namespace tns::ui
