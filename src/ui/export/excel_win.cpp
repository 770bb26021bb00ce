/*
 * Drives the spreadsheet program through ActiveQt. ExcelServer reaches an instance, either the
 * running one or a new one, and wraps its application object in AxObject. AxObject maps each Get,
 * Put and Method onto QAxObject calls, turning the arguments into QVariants. A member with index
 * arguments is found by a prototype built from the argument types. The server reports errors
 * through a QAxObject signal during the call; invoke collects that text and throws it once the
 * call has returned.
 */
#include "ui/export/excel_win.h"

#include <QAxObject>
#include <QByteArray>
#include <QList>
#include <QVariant>

#include <objbase.h>
#include <oleauto.h>

#include <memory>

namespace tns::ui::excel {

namespace {

using automation::Kind;
using automation::Value;

// The one ProgID, used both to find the running instance's class and to start a new instance.
const wchar_t kProgId[] = L"Excel.Application";

QVariant toVariant(const Value& v)
{
    if (const int* n = std::get_if<int>(&v))
        return QVariant(*n);
    if (const bool* b = std::get_if<bool>(&v))
        return QVariant(*b); // VARIANT_TRUE, all bits set
    return QVariant(std::get<QString>(v));
}

// "Cells(int,int)": ActiveQt finds a member with index arguments by prototype.
QByteArray prototype(const QString& member, std::span<const Value> args)
{
    // The type names follow the argument kinds in order: two ints give "Cells(int,int)", one text
    // gives "Value(QString)".
    QByteArray p = member.toLatin1();
    p += '(';
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0)
            p += ',';
        if (std::holds_alternative<int>(args[i]))
            p += "int";
        else if (std::holds_alternative<bool>(args[i]))
            p += "bool";
        else
            p += "QString";
    }
    p += ')';
    return p;
}

class AxObject : public automation::Object {
public:
    explicit AxObject(std::unique_ptr<QAxObject> object) : object_(std::move(object))
    {
        // The server's own error text arrives as a signal during the call.
        QObject::connect(object_.get(), &QAxObject::exception, object_.get(),
                         [this](int code, const QString& source, const QString& desc, const QString&) {
                             // The description comes first, then the source, then the code as
                             // eight hex digits, so code 5 reads "0x00000005". The connection's
                             // context is object_, so it ends when object_ does.
                             error_ = !desc.isEmpty()     ? desc
                                      : !source.isEmpty() ? source
                                                          : QStringLiteral("0x%1").arg(uint(code), 8, 16, QLatin1Char('0'));
                         });
    }

    std::shared_ptr<automation::Object> invoke(const QString& member, Kind kind,
                                               std::span<const Value> args) override
    {
        // The signal fills error_ only when this call fails, so a message left over from an
        // earlier call must not be thrown for this one.
        error_.clear();
        QList<QVariant> vars;
        for (const Value& a : args)
            vars << toVariant(a);

        std::shared_ptr<automation::Object> result;
        switch (kind) {
        case Kind::Get: {
            // A property without arguments is looked up by its bare name; with index arguments it
            // needs the prototype.
            const QByteArray name = args.empty() ? member.toLatin1() : prototype(member, args);
            QAxObject* sub = object_->querySubObject(name.constData(), vars);
            if (sub) {
                sub->setParent(nullptr); // our reference decides its life, not the parent's
                result = std::make_shared<AxObject>(std::unique_ptr<QAxObject>(sub));
            } else if (error_.isEmpty()) {
                error_ = QStringLiteral("Не удалось получить %1").arg(automation::describe(member, args));
            }
            break;
        }
        case Kind::Put: {
            // A property name with a valid value calls the property's setter.
            const QByteArray name = member.toLatin1();
            // The return of dynamicCall is not looked at; a failure shows only through the
            // exception signal.
            object_->dynamicCall(name.constData(), vars);
            break;
        }
        case Kind::Method: {
            const QByteArray name = prototype(member, args);
            object_->dynamicCall(name.constData(), vars);
            break;
        }
        }
        // Put and Method leave result null; a failed Get throws here instead of returning null.
        if (!error_.isEmpty())
            throw automation::Error(error_);
        return result;
    }

private:
    std::unique_ptr<QAxObject> object_;
    QString error_;
};

} // namespace

ExcelServer::ExcelServer()
{
    // The GUI thread is a single-threaded apartment; S_FALSE when it already is.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

std::shared_ptr<automation::Object> ExcelServer::attach()
{
    CLSID clsid;
    // An unknown ProgID, or no instance in the running object table, gives null rather than an
    // Error.
    if (FAILED(CLSIDFromProgID(kProgId, &clsid)))
        return nullptr;
    IUnknown* unknown = nullptr;
    if (FAILED(GetActiveObject(clsid, nullptr, &unknown)) || !unknown)
        return nullptr;
    IDispatch* dispatch = nullptr;
    const HRESULT hr = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    // The IUnknown is released once QueryInterface has run, whether or not that gave an IDispatch.
    unknown->Release();
    if (FAILED(hr) || !dispatch)
        return nullptr;
    auto object = std::make_unique<QAxObject>(dispatch); // takes a reference of its own
    // Our reference from QueryInterface is released after the wrapper has taken its own.
    dispatch->Release();
    if (object->isNull())
        return nullptr;
    return std::make_shared<AxObject>(std::move(object));
}

std::shared_ptr<automation::Object> ExcelServer::start()
{
    auto object = std::make_unique<QAxObject>();
    // setControl starts a new instance from the ProgID; a false return or a wrapper without a
    // control gives null.
    if (!object->setControl(QString::fromWCharArray(kProgId)) || object->isNull())
        return nullptr;
    return std::make_shared<AxObject>(std::move(object));
}

} // namespace tns::ui::excel
