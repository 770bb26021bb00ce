#pragma once
// A small late-bound automation interface: an object is driven by member
// name, kind of access and arguments, the way a spreadsheet program's
// object model is driven from outside. The export speaks only this; a
// platform layer maps it to the real spreadsheet program, and a built-in
// stand-in answers the same calls where there is none.

#include <QString>

#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <variant>

namespace tns::ui::automation {

// Argument of a member access: a 32-bit integer, a boolean or a text.
using Value = std::variant<int, bool, QString>;

enum class Kind {
    Get,    // read a property (with index arguments, if any)
    Put,    // assign a property; the value is the last argument
    Method, // call a method
};

// A call that the other side refused. text() is what the user is shown.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& text);
    const QString& text() const { return text_; }

private:
    QString text_;
};

class Object {
public:
    virtual ~Object() = default;

    // One member access. A Get gives the object the member refers to; Put
    // and Method may give null. Throws Error when the call fails.
    virtual std::shared_ptr<Object> invoke(const QString& member, Kind kind,
                                           std::span<const Value> args) = 0;

    // Shorthands. get() never returns null: a property that gives no object
    // cannot be driven further, so that is a failure of the access.
    std::shared_ptr<Object> get(const QString& member, std::initializer_list<Value> args = {});
    void put(const QString& member, const Value& value);
    void call(const QString& member, std::initializer_list<Value> args = {});
};

// Reaches the application object of the spreadsheet program.
class Server {
public:
    virtual ~Server() = default;
    // The instance that is already running; null or Error when there is none.
    virtual std::shared_ptr<Object> attach() = 0;
    // A new instance; null or Error when it cannot be started.
    virtual std::shared_ptr<Object> start() = 0;
};

// "Cells(3, 2)", "Value(\"23,5\")", "Visible(true)": for messages and test logs.
QString describe(const QString& member, std::span<const Value> args);

} // namespace tns::ui::automation
