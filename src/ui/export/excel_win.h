#pragma once
// Windows: the automation interface mapped onto the spreadsheet program's
// own OLE Automation server ("Excel.Application"), through ActiveQt.

#include "ui/export/automation.h"

namespace tns::ui::excel {

class ExcelServer : public automation::Server {
public:
    ExcelServer();
    // The instance registered as running (GetActiveObject), or null.
    std::shared_ptr<automation::Object> attach() override;
    // A new instance (in-process or local server), or null.
    std::shared_ptr<automation::Object> start() override;
};

} // namespace tns::ui::excel
