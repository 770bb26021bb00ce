/*
 * Maps codes from the type query to status-bar texts; any code without a text gives an empty
 * string rather than a placeholder.
 */
#include "core/detection_texts.h"

#include "core/reply_layout.h"

namespace tns {

QString typeText(std::uint8_t configCode)
{
    return configCode == tns::kTypeMeasuring ? QStringLiteral("ЖЕВ/24") : QString();
}

QString configText(std::optional<std::uint8_t> sub)
{
    if (!sub)
        return {};
    switch (*sub) {
    case 0: return QStringLiteral("нет");
    case 1: return QStringLiteral("гол.2");
    case 2: return QStringLiteral("гол.1");
    default: return {};
    }
}

} // namespace tns
