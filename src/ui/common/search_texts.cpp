#include "ui/common/search_texts.h"

#include "core/status_texts.h"
#include "link/port_names.h"

namespace tns::ui {

QString searchText(link::SearchStep step)
{
    switch (step) {
    case link::SearchStep::PortPassed: return status_texts::searching();
    case link::SearchStep::Found: return status_texts::connected();
    }
    return {};
}

QString portProblemText(int portNumber, link::OpenResult r)
{
    using link::OpenResult;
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
    return link::portName(portNumber) + QStringLiteral(": ") + why;
}

} // namespace tns::ui
