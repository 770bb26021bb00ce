/*
 * Builds the user-facing sentence from a writer status: nothing while it starts or is ready,
 * otherwise the failure text followed by what happens next to the readings.
 */
#include "archive/writer_status.h"

namespace tns::archive {

QString statusText(const Writer::Status& s)
{
    const QString failed = failureText(s.failure, s.place, s.detail);
    switch (s.state) {
    case Writer::Starting:
    case Writer::Ready: return QString();
    case Writer::Waiting:
        // With no readings held in memory, the tail says only that the write will be retried.
        return s.waiting == 0
            ? failed + QStringLiteral(". Запись будет повторена")
            : failed + QStringLiteral(". Ждут записи в памяти: %1; будут записаны позже").arg(s.waiting);
    case Writer::Off: {
        QString text = failed + QStringLiteral(". Архив не ведётся, файл не изменён");
        if (s.dropped > 0)
            text += QStringLiteral("; не записано: %1").arg(s.dropped);
        return text;
    }
    }
    return QString();
}

} // namespace tns::archive
