#pragma once
// The warning tone of the critical levels: 1000 Hz for 500 ms. A cycle may
// ask for up to three tones; they sound one after another while the window
// goes on working. Where there is no audio output there is no tone and no
// waiting.

#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

namespace tns::ui {

inline constexpr int kToneFrequencyHz = 1000;
inline constexpr int kToneDurationMs = 500;
inline constexpr int kToneQueueLimit = 3; // what one cycle can ask for

// Mono 16-bit PCM of a sine tone, durationMs long (rounded down to whole
// samples). The first and last few milliseconds fade so the tone starts and
// stops without a click.
std::vector<std::int16_t> toneSamples(int sampleRate, int frequencyHz, int durationMs);

class Tone : public QObject {
    Q_OBJECT
public:
    explicit Tone(QObject* parent = nullptr);
    ~Tone() override;

    // Queues one tone behind those still sounding and returns at once.
    // False when nothing will sound: no audio output, or the queue is full.
    bool queue();
    // Tones queued or sounding.
    int pending() const;
    // Whether there is an output to sound on now.
    static bool hasOutput();
    // An output is held open: a tone sounds or has only just ended. It is
    // let go a moment after the last tone, and opened afresh for the next.
    bool outputOpen() const;

signals:
    // Every request, with whether it will sound.
    void requested(bool willSound);

private:
    bool enqueue();
    void dropSink();
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace tns::ui
