#pragma once
// Every text the program writes into the status bar's message panel (panel
// 3), letter for letter as the users know them, and nowhere else. The type
// and configuration texts of panels 1 and 2 are in detection_texts.h.

#include <QString>

namespace tns::status_texts {

// The search and the detection.
inline QString searching() { return QStringLiteral("Поиск оборудования ..."); }
inline QString connected() { return QStringLiteral("Соединение прошло успешно"); }
inline QString notFound() { return QStringLiteral("Прибор не найден"); }
inline QString detecting() { return QStringLiteral("Определение конфигурации"); }
inline QString pressStart() { return QStringLiteral("Для начала работы нажмите старт"); }

// A meter that does not answer; a daily run that cannot start says it with three dots.
inline QString noAnswer() { return QStringLiteral("Нет отклика от прибора"); }
inline QString noAnswerDaily() { return QStringLiteral("Нет отклика от прибора..."); }

// Live monitoring ("blank" is what a stopped run leaves: a single space).
inline QString waitingForStart() { return QStringLiteral("Соединение прошло успешно, ожидание начала измерений "); }
inline QString readingChannels() { return QStringLiteral("Чтение каналов"); }
inline QString readingData() { return QStringLiteral("Чтение данных ..."); }
inline QString blank() { return QStringLiteral(" "); }
// A crossed level that cannot be heard: said once, the read-out's mark shows it.
inline QString noSoundDevice() { return QStringLiteral("Нет звукового устройства: сигнал без звука"); }

// The meter's clock.
inline QString clockWriting() { return QStringLiteral("Запись времяни и даты ..."); }
inline QString clockWritten() { return QStringLiteral("Запись времяни и даты завершена"); }

} // namespace tns::status_texts
