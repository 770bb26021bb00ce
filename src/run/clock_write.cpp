#include "run/clock_write.h"

#include "core/status_texts.h"
#include "link/meter_client.h"

namespace tns::run {

ClockWrite::ClockWrite(link::MeterClient* meter, QObject* parent) : QObject(parent), meter_(meter)
{
    setObjectName(QStringLiteral("clockWrite"));
    if (meter_) {
        connect(meter_, &link::MeterClient::clockProbeAnswered, this, &ClockWrite::probeAnswered);
        connect(meter_, &link::MeterClient::clockSet, this, &ClockWrite::clockSet);
    }
}

bool ClockWrite::write(const link::ClockSetting& setting)
{
    if (writing() || !link::clockSettingValid(setting))
        return false;
    // Before the detection has taken the link over the search owns the
    // port; a meter being looked for again after a fault takes the click
    // when it is back.
    if (!meter_ || !meter_->takesRequests()) {
        emit status(status_texts::noAnswer());
        return true;
    }
    ticket_ = meter_->setClock(setting);
    emit writingChanged(true);
    return true;
}

void ClockWrite::probeAnswered(quint64 ticket)
{
    if (ticket == ticket_ && ticket_ != 0)
        emit status(status_texts::clockWriting());
}

void ClockWrite::clockSet(const link::ClockReply& reply)
{
    if (reply.ticket != ticket_ || ticket_ == 0)
        return;
    ticket_ = 0;
    emit writingChanged(false);
    emit status(reply.ok() ? status_texts::clockWritten() : status_texts::noAnswer());
    emit written(reply.ok());
}

} // namespace tns::run
