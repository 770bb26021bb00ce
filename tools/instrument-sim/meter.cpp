/*
 * Implements the meter as a state machine. receive() takes one byte from the program and,
 * depending on stage_, either opens an exchange through begin() or continues the current one,
 * returning the answer bytes. Every outgoing byte passes through send(), which numbers it within
 * the exchange and applies the scenario's silence and delay faults. Data bytes go out one at a
 * time, each after the previous one has come back as an echo. Unplug faults are checked when a
 * command byte arrives, and abandon() or setUnplugged() reset the machine to Idle from outside.
 * Order and echo mistakes collect in errors_, forgivable ones in notes_.
 */
#include "instrument-sim/meter.h"

#include <utility>

namespace tns::sim {

namespace {

// A clock-setting exchange takes five bytes, each answered. The setting is stored after the fifth.
constexpr int kParameterCount = 5;     // clock: minute, hour, day, month, year code
constexpr int kFirstAddress = 10;
constexpr int kAddressStep = 10;
// Only 10, 20, ... up to this value are accepted. Other addresses are reported but still answered,
// with the record recordAt gives for them.
constexpr int kLastAddress = 30000;    // the highest address a download asks for

// For example, hex(10) is "0x0A".
QString hex(std::uint8_t b)
{
    return QStringLiteral("0x") + QString::number(b, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

} // namespace

Meter::Meter(Scenario scenario) : s_(std::move(scenario)) {}

std::uint8_t Meter::answerTo(std::uint8_t b) const
{
    // Without a fixed answer in the scenario the meter echoes the byte itself: answerTo(20) is 20.
    // With a fixed answer, every byte gets that value back.
    return s_.answer ? *s_.answer : b;
}

QString Meter::exchangeName() const
{
    // Shows the command number and its 1-based count. begin() increments the count first, so the
    // second exchange of a command reads "<command> #2".
    return QStringLiteral("%1 #%2").arg(command_).arg(counts_[command_]);
}

void Meter::error(const QString& text)
{
    errors_ << text;
}

RecordBytes Meter::recordAt(int address) const
{
    // Address 10 maps to index 0 and 20 to index 1. A stored record exists only below 10 + 10 ×
    // records.size().
    if (address >= kFirstAddress && address % kAddressStep == 0) {
        const auto index = static_cast<std::size_t>((address - kFirstAddress) / kAddressStep);
        if (index < s_.records.size())
            return s_.records[index];
    }
    // Erased memory reads 0xFF. Hour 255 ends a download unless the last
    // stored hour was 254 or 255; then two past it does.
    RecordBytes r;
    r.fill(0xFF);
    // Byte 10 is the hour. For a last stored hour of 254, the hour here wraps to 0; for 255 it
    // becomes 1.
    if (!s_.records.empty()) {
        const std::uint8_t last = s_.records.back()[10];
        if (last >= 254)
            r[10] = static_cast<std::uint8_t>(last + 2);
    }
    return r;
}

bool Meter::send(std::uint8_t v, std::vector<Out>& out)
{
    // Counted before the fault checks, so the command's own answer is byte 1. For a record
    // exchange, the two address answers are bytes 2 and 3 and the sixteen record bytes are 4 to
    // 19.
    ++sentInExchange_;
    // begin() has already raised counts_, so n is 1 for a command's first exchange. A fault with
    // exchange 0 matches every exchange.
    const int n = counts_[command_];
    int delay = 0;
    bool kept = false;
    bool untilSend = false;
    for (const Fault& f : s_.faults) {
        if (f.command != command_ || (f.exchange != 0 && f.exchange != n))
            continue;
        // A silence from byte k drops byte k and every later byte: nothing is queued. The reset to
        // Idle with no previous command makes the next exchange's order check treat it as fresh.
        if (f.kind == FaultKind::Silence && sentInExchange_ >= f.byte) {
            // Gone quiet: the program gives up and opens a fresh exchange with a probe.
            stage_ = Stage::Idle;
            lastCommand_ = -1;
            return false;
        }
        // Delay faults on the same byte add up, and their kept flags combine with or.
        if (f.kind == FaultKind::Delay && sentInExchange_ == f.byte) {
            delay += f.delayMs;
            kept = kept || f.keptUntilOpen;
            untilSend = untilSend || f.keptUntilSend;
        }
    }
    // Read by abandon(), which then files the abandonment under notes instead of errors.
    delayedInExchange_ = delayedInExchange_ || delay > 0;
    out.push_back({v, delay, kept, untilSend});
    return true;
}

void Meter::sendData(std::vector<Out>& out)
{
    // Waits for an echo only if the byte went out. A silenced byte leaves stage_ at the Idle that
    // send() set.
    if (send(data_[dataPos_], out))
        stage_ = Stage::AwaitEcho;
}

void Meter::finish()
{
    stage_ = Stage::Idle;
}

void Meter::begin(std::uint8_t command, std::vector<Out>& out)
{
    // Captured before lastCommand_ is overwritten, for the order checks below.
    const int previous = lastCommand_;
    command_ = command;
    // Counted even when the order check reports an error, so exchange numbers in messages and in
    // fault matching follow every exchange begun.
    ++counts_[command];
    ++started_;
    lastCommand_ = command;
    sentInExchange_ = 0;
    delayedInExchange_ = false;
    data_.clear();
    dataPos_ = 0;
    params_.clear();

    // Every exchange but the type query opens with a probe; records follow
    // each other within one download; the configuration follows the type.
    switch (static_cast<Command>(command)) {
    case Command::Readings:
    case Command::SetClock:
        if (previous != static_cast<int>(Command::Probe))
            error(QStringLiteral("%1: not preceded by a probe").arg(exchangeName()));
        break;
    case Command::Record:
        if (previous != static_cast<int>(Command::Probe) && previous != static_cast<int>(Command::Record))
            error(QStringLiteral("%1: not preceded by a probe or another record").arg(exchangeName()));
        break;
    case Command::ConfigQuery:
        // The configuration query is accepted only right after the type query, and only when the
        // scenario's type is 65. Otherwise it is reported, but the exchange still goes ahead.
        if (previous != static_cast<int>(Command::TypeQuery))
            error(QStringLiteral("%1: not preceded by the type query").arg(exchangeName()));
        else if (s_.type != 65)
            error(QStringLiteral("%1: asked although the type is %2").arg(exchangeName()).arg(s_.type));
        break;
    default:
        break;
    }

    switch (static_cast<Command>(command)) {
    case Command::Probe:
        // The probe has a single answer byte, taken from the scenario, and no data to echo.
        if (send(s_.probeAnswer, out))
            finish();
        return;
    case Command::TypeQuery:
    case Command::ConfigQuery:
        // One data byte: the scenario's type or its configuration.
        data_ = {command == static_cast<std::uint8_t>(Command::TypeQuery) ? s_.type : s_.config};
        break;
    case Command::Readings: {
        // The nth readings exchange sends the nth triple from WordSeries::at as six bytes: RH, tv
        // and tsh, each high byte first. For example, rh 500 gives 0x01, then 0xF4.
        const auto i = static_cast<std::size_t>(counts_[command] - 1);
        for (std::uint16_t w : {s_.readings.rh.at(i), s_.readings.tv.at(i), s_.readings.tsh.at(i)}) {
            data_.push_back(static_cast<std::uint8_t>(w >> 8));
            data_.push_back(static_cast<std::uint8_t>(w & 0xFF));
        }
        break;
    }
    case Command::Record:
        // Record and clock-setting exchanges continue with bytes from the program, so no data goes
        // out until the address or all five parameters have arrived.
        if (send(answerTo(command), out))
            stage_ = Stage::AwaitAddressHigh;
        return;
    case Command::SetClock:
        if (send(answerTo(command), out))
            stage_ = Stage::AwaitParameter;
        return;
    }
    // For type, configuration and readings, the answer byte is followed at once by the first data
    // byte, unless the answer was silenced.
    if (send(answerTo(command), out))
        sendData(out);
}

std::vector<Meter::Out> Meter::receive(std::uint8_t b)
{
    std::vector<Out> out;
    // While unplugged every byte is dropped and nothing answers.
    if (unplugged_)
        return out;
    switch (stage_) {
    case Stage::Idle: {
        switch (b) {
        // Only these six values may open an exchange. Any other byte in Idle is reported and
        // ignored.
        case 55: case 163: case 167: case 171: case 173: case 175:
            break;
        default:
            error(QStringLiteral("byte %1 where a command was expected").arg(hex(b)));
            return out;
        }
        // resize keeps the fired marks already set and gives one mark per fault.
        unplugFired_.resize(s_.faults.size());
        for (std::size_t i = 0; i < s_.faults.size(); ++i) {
            const Fault& f = s_.faults[i];
            // started_ counts exchanges already begun, so afterExchanges 3 pulls the cable on the
            // fourth command byte, and that byte is lost. With afterExchanges 0 it is pulled on
            // the first.
            if (f.kind != FaultKind::Unplug || started_ < f.afterExchanges || unplugFired_[i])
                continue;
            unplugged_ = true;
            // A cable put back in is not pulled again by the same fault.
            if (f.forMs > 0) {
                unplugFired_[i] = true;
                replugAfterMs_ = f.forMs;
            }
        }
        if (unplugged_)
            return out;
        begin(b, out);
        return out;
    }
    case Stage::AwaitEcho: {
        // A mismatched echo is reported, but the exchange goes on with the next data byte.
        const std::uint8_t sent = data_[dataPos_];
        if (b != sent)
            error(QStringLiteral("%1: data byte %2 was %3 but came back as %4")
                      .arg(exchangeName()).arg(dataPos_ + 1).arg(hex(sent), hex(b)));
        ++dataPos_;
        // After the last echo the exchange ends, with no further byte from the meter.
        if (dataPos_ == data_.size())
            finish();
        else
            sendData(out);
        return out;
    }
    case Stage::AwaitAddressHigh:
        // The high byte is kept for the address and answered: echoed, unless a fixed answer is
        // set.
        addressHigh_ = b;
        if (send(answerTo(b), out))
            stage_ = Stage::AwaitAddressLow;
        return out;
    case Stage::AwaitAddressLow: {
        // For example, high 0x00 and low 0x14 give address 20, the second stored record; 0x75 and
        // 0x30 give 30000.
        const int address = addressHigh_ * 256 + b;
        if (address < kFirstAddress || address > kLastAddress || address % kAddressStep != 0)
            error(QStringLiteral("%1: record address %2 is not one of 10, 20, ... 30000")
                      .arg(exchangeName()).arg(address));
        // The low byte is answered before the sixteen record bytes. If that answer is silenced, no
        // record follows.
        if (!send(answerTo(b), out))
            return out;
        const RecordBytes r = recordAt(address);
        data_.assign(r.begin(), r.end());
        dataPos_ = 0;
        sendData(out);
        return out;
    }
    case Stage::AwaitParameter:
        // Stored before the answer is sent, so a clock setting is kept even when the answer to its
        // fifth byte is silenced.
        params_.push_back(b);
        if (params_.size() == kParameterCount)
            clocks_.push_back({params_[0], params_[1], params_[2], params_[3], params_[4]});
        // If send() returned false the state is already Idle. Otherwise the exchange ends only
        // after the fifth parameter has been answered.
        if (send(answerTo(b), out) && params_.size() == kParameterCount)
            finish();
        return out;
    }
    return out;
}

void Meter::setUnplugged(bool unplugged)
{
    // Unplugging drops the exchange under way without an error or a note. Plugging back in leaves
    // the stage at Idle.
    unplugged_ = unplugged;
    if (unplugged) {
        stage_ = Stage::Idle;
        lastCommand_ = -1;
    }
}

void Meter::abandon()
{
    // There is nothing to abandon between exchanges.
    if (stage_ == Stage::Idle)
        return;
    QString what;
    switch (stage_) {
    case Stage::AwaitEcho:
        what = QStringLiteral("the echo of data byte %1").arg(dataPos_ + 1);
        break;
    case Stage::AwaitAddressHigh:
        what = QStringLiteral("the address high byte");
        break;
    case Stage::AwaitAddressLow:
        what = QStringLiteral("the address low byte");
        break;
    case Stage::AwaitParameter:
        // For example, after two of the five parameters this reads "parameter 3".
        what = QStringLiteral("parameter %1").arg(params_.size() + 1);
        break;
    case Stage::Idle:
        break;
    }
    const QString text = QStringLiteral("%1: abandoned while waiting for %2").arg(exchangeName(), what);
    if (delayedInExchange_)
        notes_ << text + QStringLiteral(" (after a delayed byte)");
    else
        error(text);
    stage_ = Stage::Idle;
    // With no previous command, the next exchange that needs a probe before it is reported as out
    // of order unless a probe comes first.
    lastCommand_ = -1;
}

} // namespace tns::sim
