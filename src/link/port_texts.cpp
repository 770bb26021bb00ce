#include "link/port_texts.h"

#include "link/port_names.h"

namespace tns::link {

QString portProblemText(int portNumber, OpenResult r)
{
    QString why;
    switch (r) {
    case OpenResult::Opened:
    case OpenResult::Absent:
        return {};
    case OpenResult::Busy:
        why = QStringLiteral("порт занят другой программой");
        break;
    case OpenResult::NoPermission:
        // Serial devices belong to the group dialout on Debian and its kin;
        // a new membership counts from the next login. Short: it must fit
        // the panel beside the view tabs.
        why = QStringLiteral("нет доступа: нужна группа dialout и новый вход");
        break;
    case OpenResult::NotTerminal:
        why = QStringLiteral("это не последовательный порт");
        break;
    case OpenResult::Failed:
        why = QStringLiteral("порт не удаётся открыть");
        break;
    }
    return portName(portNumber) + QStringLiteral(": ") + why;
}

} // namespace tns::link
