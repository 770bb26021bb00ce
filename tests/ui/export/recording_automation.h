#pragma once
// An automation server that only writes down what it is asked, one line per
// member access: "<object> <get|put|method> <Member>(<arguments>)", where an
// object is named by the way it was reached ("App.WorkSheets(1).Cells(3, 2)").
// A test may make chosen accesses fail.

#include "ui/export/automation.h"

#include <functional>
#include <ostream>
#include <memory>
#include <optional>
#include <vector>

// Readable texts in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

struct CallLog {
    std::vector<QString> lines;
    // Error text for an access that is to fail, nullopt for one that succeeds.
    std::function<std::optional<QString>(const QString& line)> failure;
};

class RecordingObject : public tns::ui::automation::Object {
public:
    RecordingObject(QString label, std::shared_ptr<CallLog> log) : label_(std::move(label)), log_(std::move(log)) {}

    std::shared_ptr<Object> invoke(const QString& member, tns::ui::automation::Kind kind,
                                   std::span<const tns::ui::automation::Value> args) override
    {
        using tns::ui::automation::Kind;
        const QString call = tns::ui::automation::describe(member, args);
        const char* kindName = kind == Kind::Get ? "get" : kind == Kind::Put ? "put" : "method";
        const QString line = label_ + QLatin1Char(' ') + QLatin1String(kindName) + QLatin1Char(' ') + call;
        log_->lines.push_back(line);
        if (log_->failure)
            if (std::optional<QString> error = log_->failure(line))
                throw tns::ui::automation::Error(*error);
        if (kind != Kind::Get)
            return nullptr;
        return std::make_shared<RecordingObject>(label_ + QLatin1Char('.') + call, log_);
    }

private:
    QString label_;
    std::shared_ptr<CallLog> log_;
};

class RecordingServer : public tns::ui::automation::Server {
public:
    enum class Outcome { Gives, GivesNull, Throws };

    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    Outcome attachOutcome = Outcome::GivesNull; // no instance running
    Outcome startOutcome = Outcome::Gives;
    int attaches = 0;
    int starts = 0;

    std::shared_ptr<tns::ui::automation::Object> attach() override { return reach(attachOutcome, ++attaches); }
    std::shared_ptr<tns::ui::automation::Object> start() override { return reach(startOutcome, ++starts); }

private:
    std::shared_ptr<tns::ui::automation::Object> reach(Outcome outcome, int)
    {
        switch (outcome) {
        case Outcome::Gives:
            return std::make_shared<RecordingObject>(QStringLiteral("App"), log);
        case Outcome::GivesNull:
            return nullptr;
        case Outcome::Throws:
            break;
        }
        throw tns::ui::automation::Error(QStringLiteral("server not available"));
    }
};
