// The tone through the Windows beep service. Beep() returns only when the
// tone has ended, so a worker thread of our own sounds the queued tones one
// after another and the window goes on working.

#include "ui/live/tone.h"

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tns::ui {

struct Tone::Impl {
    std::mutex mutex;
    std::condition_variable wake;
    int left = 0;
    bool quit = false;
    std::thread worker;

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return quit || left > 0; });
            if (quit)
                return;
            lock.unlock();
            ::Beep(kToneFrequencyHz, kToneDurationMs);
            lock.lock();
            --left;
        }
    }
};

Tone::Tone(QObject* parent) : QObject(parent), d_(std::make_unique<Impl>())
{
    d_->worker = std::thread([this] { d_->run(); });
}

Tone::~Tone()
{
    {
        std::lock_guard lock(d_->mutex);
        d_->quit = true;
    }
    d_->wake.notify_all();
    d_->worker.join();
}

bool Tone::hasOutput()
{
    return true; // Beep finds its own way to the speaker
}

bool Tone::queue()
{
    const bool willSound = enqueue();
    emit requested(willSound);
    return willSound;
}

bool Tone::enqueue()
{
    {
        std::lock_guard lock(d_->mutex);
        if (d_->left >= kToneQueueLimit)
            return false;
        ++d_->left;
    }
    d_->wake.notify_one();
    return true;
}

int Tone::pending() const
{
    std::lock_guard lock(d_->mutex);
    return d_->left;
}

// Beep holds nothing open between tones.
bool Tone::outputOpen() const
{
    return pending() > 0;
}

void Tone::dropSink()
{
}

} // namespace tns::ui
