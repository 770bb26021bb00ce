/*
 * Turns a Failure into Russian text. pattern() holds one sentence per condition, with %1 where the
 * archive's place goes. failureText() fills in the place and appends the system's detail in
 * brackets, and failureWords() strips the place to leave the condition alone.
 */
#include "archive/failure.h"

namespace tns::archive {

namespace {

// The sentence with %1 where the place goes; the words drop the place
// together with the space before it (and a dash after it).
QString pattern(Failure f)
{
    switch (f) {
    case Failure::None:
    case Failure::Other: return QStringLiteral("Архив %1: ошибка базы данных");
    case Failure::NoSpace: return QStringLiteral("Архив %1: нет места на диске");
    case Failure::NotWritable: return QStringLiteral("Архив %1: нет права записи");
    case Failure::NotReadable: return QStringLiteral("Архив %1: нет права чтения");
    case Failure::Busy: return QStringLiteral("Архив %1: занят другой программой");
    case Failure::Unreachable: return QStringLiteral("Архив %1: сервер недоступен");
    case Failure::LoginRefused: return QStringLiteral("Архив %1: неверное имя пользователя или пароль");
    case Failure::Damaged: return QStringLiteral("Файл архива %1 повреждён или не является базой данных");
    case Failure::Foreign: return QStringLiteral("%1 — не архив этой программы");
    case Failure::Newer: return QStringLiteral("Архив %1 создан более новой версией программы");
    }
    return QStringLiteral("Архив %1: ошибка базы данных");
}

} // namespace

QString failureText(Failure f, const QString& place, const QString& detail)
{
    const QString text = pattern(f).arg(place);
    const QString plain = detail.trimmed();
    // A detail of only blanks counts as none, so it yields the bare sentence with no brackets.
    return plain.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, plain);
}

QString failureWords(Failure f)
{
    switch (f) {
    // Foreign's pattern begins with %1 and has no blank before it, so removing " %1" would leave
    // the placeholder in; it gets its own words.
    case Failure::Foreign: return QStringLiteral("Не архив этой программы");
    default: break;
    }
    QString words = pattern(f);
    words.remove(QStringLiteral(" %1"));
    return words;
}

} // namespace tns::archive
