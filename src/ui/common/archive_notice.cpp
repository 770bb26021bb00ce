/*
 * Puts the writer's status into the bar's archive notice. An empty status text also sends empty
 * words, which clears the notice.
 */
#include "ui/common/archive_notice.h"

#include "archive/writer_status.h"
#include "ui/common/status_bar.h"

namespace tns::ui {

void showArchiveStatus(StatusBar& bar, const archive::Writer::Status& status)
{
    const QString text = archive::statusText(status);
    bar.showNotice(StatusBar::Notice::Archive, text,
                   text.isEmpty() ? QString() : archive::failureWords(status.failure));
}

} // namespace tns::ui
