/*
 * Gives Object its three shorthands over the one virtual invoke, and builds the text that names a
 * member access in messages. Each shorthand packs its arguments into a span and picks the kind of
 * access; only get looks at the result.
 */
#include "ui/export/automation.h"

namespace tns::ui::automation {

Error::Error(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}

std::shared_ptr<Object> Object::get(const QString& member, std::initializer_list<Value> args)
{
    // A null result from a Get becomes an Error naming the access, so a chain of gets never goes
    // on from null.
    auto result = invoke(member, Kind::Get, std::span<const Value>(args.begin(), args.size()));
    if (!result)
        throw Error(QStringLiteral("Свойство %1 не даёт объекта").arg(describe(member, args)));
    return result;
}

void Object::put(const QString& member, const Value& value)
{
    // The single value goes as a span of one, the last and only argument a Put has.
    invoke(member, Kind::Put, std::span<const Value>(&value, 1));
}

void Object::call(const QString& member, std::initializer_list<Value> args)
{
    invoke(member, Kind::Method, std::span<const Value>(args.begin(), args.size()));
}

QString describe(const QString& member, std::span<const Value> args)
{
    QString text = member + QLatin1Char('(');
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0)
            text += QLatin1String(", ");
        // Ints and bools appear bare and texts in quotes with no escaping, so the text reads like
        // a call: Cells(3, 2), Value("23,5").
        if (const int* n = std::get_if<int>(&args[i]))
            text += QString::number(*n);
        else if (const bool* b = std::get_if<bool>(&args[i]))
            text += *b ? QLatin1String("true") : QLatin1String("false");
        else
            text += QLatin1Char('"') + std::get<QString>(args[i]) + QLatin1Char('"');
    }
    return text + QLatin1Char(')');
}

} // namespace tns::ui::automation
