#pragma once
// Captions of the logger page, letter for letter as the users know them
// (some mix Latin and Cyrillic look-alikes on purpose). Its status texts are
// the program's, in core/status_texts.h.

#include <QString>
#include <QStringList>

namespace tns::ui::logger_texts {

inline QString loadCaption() { return QStringLiteral("Загрузить"); }
inline QString loadingCaption() { return QStringLiteral("Загрузка данных, ждите ...."); }
inline QString saveCaption() { return QStringLiteral("Записать"); }
// The clock panel holds a day its month does not have (30.02, 31.04, ...).
inline QString noSuchDateText(int day, int month, int year)
{
    return QStringLiteral("Такой даты нет: %1.%2.%3, время не записано")
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(year);
}

// Items of the quantity selector, in the order of Series1..Series4.
inline QStringList selectorItems()
{
    return {
        QStringLiteral("ТНС индекс, *С"),
        QStringLiteral("Влажность RH, %"),
        QStringLiteral("Температура tв, *С"),
        QStringLiteral("Температура tсф, *С"),
    };
}

} // namespace tns::ui::logger_texts
