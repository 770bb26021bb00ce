// The tone through Qt Multimedia: a generated PCM tone pulled by an audio
// sink. Queued tones follow each other without a gap; the GUI thread never
// waits for them.

#include "ui/live/tone.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <utility>

namespace tns::ui {

namespace {

// Beyond the sink's own buffer: the sound server's share of the latency.
constexpr int kDrainMarginMs = 300;

// Plays `left` copies of one tone back to back, then reports the end of data.
class ToneSource : public QIODevice {
public:
    void setTone(QByteArray bytes) { tone_ = std::move(bytes); }
    bool hasTone() const { return !tone_.isEmpty(); }
    int left() const { return left_; }
    void add() { ++left_; }
    void clear() { left_ = 0; pos_ = 0; }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        const qint64 queued = left_ > 0 ? left_ * tone_.size() - pos_ : 0;
        return queued + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        qint64 done = 0;
        while (done < maxSize && left_ > 0 && !tone_.isEmpty()) {
            const qint64 n = std::min(maxSize - done, tone_.size() - pos_);
            std::memcpy(data + done, tone_.constData() + pos_, static_cast<std::size_t>(n));
            done += n;
            pos_ += n;
            if (pos_ == tone_.size()) {
                pos_ = 0;
                --left_;
            }
        }
        return done;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray tone_;
    qint64 pos_ = 0;
    int left_ = 0;
};

// The samples in the device's own format: every channel the same.
QByteArray encode(const std::vector<std::int16_t>& mono, const QAudioFormat& f)
{
    const int channels = std::max(1, f.channelCount());
    QByteArray out;
    out.reserve(static_cast<qsizetype>(mono.size()) * channels * f.bytesPerSample());
    for (std::int16_t s : mono) {
        for (int c = 0; c < channels; ++c) {
            switch (f.sampleFormat()) {
            case QAudioFormat::UInt8: {
                const auto v = static_cast<std::uint8_t>((s >> 8) + 128);
                out.append(static_cast<char>(v));
                break;
            }
            case QAudioFormat::Int32: {
                const std::int32_t v = std::int32_t(s) << 16;
                out.append(reinterpret_cast<const char*>(&v), sizeof v);
                break;
            }
            case QAudioFormat::Float: {
                const float v = static_cast<float>(s) / 32768.0f;
                out.append(reinterpret_cast<const char*>(&v), sizeof v);
                break;
            }
            default:
                out.append(reinterpret_cast<const char*>(&s), sizeof s);
                break;
            }
        }
    }
    return out;
}

QAudioFormat chooseFormat(const QAudioDevice& device)
{
    QAudioFormat f;
    f.setSampleRate(48000);
    f.setChannelCount(1);
    f.setSampleFormat(QAudioFormat::Int16);
    if (device.isFormatSupported(f))
        return f;
    return device.preferredFormat();
}

} // namespace

struct Tone::Impl {
    QAudioDevice device;
    QAudioSink* sink = nullptr;
    ToneSource source;
};

Tone::Tone(QObject* parent) : QObject(parent), d_(std::make_unique<Impl>())
{
    d_->source.open(QIODevice::ReadOnly);
}

Tone::~Tone()
{
    if (d_->sink)
        d_->sink->stop();
}

void Tone::dropSink()
{
    QAudioSink* sink = std::exchange(d_->sink, nullptr);
    d_->source.clear();
    if (!sink)
        return;
    sink->disconnect(this);
    sink->stop();
    sink->deleteLater();
}

bool Tone::outputOpen() const
{
    return d_->sink != nullptr;
}

int Tone::pending() const
{
    return d_->source.left();
}

bool Tone::hasOutput()
{
    return !QMediaDevices::defaultAudioOutput().isNull();
}

bool Tone::queue()
{
    const bool willSound = enqueue();
    emit requested(willSound);
    return willSound;
}

bool Tone::enqueue()
{
    // Checked on every call: an output may come or go while the program runs,
    // and an audio sink without a device would report playing for ever.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    if (d_->source.left() >= kToneQueueLimit)
        return false;

    // While a tone sounds the next one joins it. Otherwise each burst gets
    // a sink of its own: a sink once stopped, or left idle for minutes, may
    // not sound again when restarted, and the output may have changed since.
    const bool sounding = d_->sink && device == d_->device && d_->sink->state() == QAudio::ActiveState;
    if (sounding) {
        d_->source.add();
        return true;
    }
    dropSink();
    const QAudioFormat format = chooseFormat(device);
    if (!format.isValid())
        return false;
    d_->device = device;
    d_->source.setTone(encode(toneSamples(format.sampleRate(), kToneFrequencyHz, kToneDurationMs), format));
    d_->sink = new QAudioSink(device, format, this);
    QAudioSink* sink = d_->sink;
    connect(sink, &QAudioSink::stateChanged, this, [this, sink](QAudio::State state) {
        if (state == QAudio::IdleState && d_->source.left() == 0) {
            // Idle means the sink has taken the last sample, not that it
            // has been heard: what the sink and the sound server hold
            // still plays. Stopping now would cut the tone short.
            const qint64 heldMs = sink->format().durationForBytes(sink->bufferSize()) / 1000;
            QTimer::singleShot(heldMs + kDrainMarginMs, sink, [this, sink] {
                if (sink == d_->sink && sink->state() == QAudio::IdleState && d_->source.left() == 0)
                    dropSink();
            });
        } else if (state == QAudio::StoppedState && sink->error() != QAudio::NoError && sink == d_->sink) {
            // An error ends what was queued.
            d_->source.clear();
        }
    });
    d_->source.clear();
    d_->source.add();
    if (!d_->source.isOpen())
        d_->source.open(QIODevice::ReadOnly);
    sink->start(&d_->source);
    if (sink->error() != QAudio::NoError) {
        dropSink();
        return false;
    }
    return true;
}

} // namespace tns::ui
