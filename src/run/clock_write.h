#pragma once
// Setting the meter's clock: "Записать" sends a date and time with the
// clock command. It is asked of the meter client; the probe's answer and
// the end of the write come back as signals, with the texts for the status
// bar in their fixed order.

#include "link/exchanges.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace tns {
namespace link {
class MeterClient;
struct ClockReply;
} // namespace link

namespace run {

class ClockWrite : public QObject {
    Q_OBJECT
public:
    // meter may be null: nothing ever answers.
    explicit ClockWrite(link::MeterClient* meter, QObject* parent = nullptr);

    // A write is asked for and not yet answered.
    bool writing() const { return ticket_ != 0; }

    // Sends the setting, which has to be one the meter can be given
    // (link::clockSettingValid); false, with nothing sent, when it is not or
    // while a write is under way. Before the link is ready nothing is sent
    // and the status says no answer came.
    bool write(const link::ClockSetting& setting);

signals:
    // A text for status panel 3.
    void status(const QString& text);
    // A write has been asked for (true) or is over (false).
    void writingChanged(bool writing);
    // A write has ended (true: every byte was answered).
    void written(bool ok);

private:
    void probeAnswered(quint64 ticket);
    void clockSet(const link::ClockReply& reply);

    QPointer<link::MeterClient> meter_;
    quint64 ticket_ = 0; // of the answer awaited; 0: none
};

} // namespace run
} // namespace tns
