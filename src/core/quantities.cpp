/*
 * Returns the header texts of the ten table columns in Column order, built once on the first call
 * and then shared by reference.
 */
#include "core/quantities.h"

namespace tns {

const std::array<QString, kColumnCount>& tableHeaders()
{
    static const std::array<QString, kColumnCount> headers = {
        QStringLiteral("Время"),    QStringLiteral("THC,*C"),  QStringLiteral("WBGT,*C"), QStringLiteral("RH,%"),
        QStringLiteral("tв.,*C"),   QStringLiteral("tш.,*C"),  QStringLiteral("tвт.,*C"), QStringLiteral("tтр.,*C"),
        QStringLiteral("tрад.,*C"), QStringLiteral("W,Вт/м2"),
    };
    return headers;
}

} // namespace tns
