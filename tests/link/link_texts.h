#pragma once
// The link thread's status texts, as the user sees them.

#include <QString>

namespace tns::link::test {
inline const QString kSearching = QStringLiteral("Поиск оборудования ...");
inline const QString kConnected = QStringLiteral("Соединение прошло успешно");
} // namespace tns::link::test
