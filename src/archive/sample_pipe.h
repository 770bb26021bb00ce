#pragma once
// Readings handed from the thread that reads them out of the database to one
// that weighs them, in chunks, so that reading and assessing a long session
// overlap (each costs about as much as the other). A bounded number of
// chunks is in flight, so memory stays that of a few chunks however long
// the session.

#include "core/assessment.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tns::archive {

class SamplePipe {
public:
    // Runs `each` on a thread of its own, in the order the samples are put.
    explicit SamplePipe(const std::function<void(const AssessSample&)>& each);
    // Without finish(): gives up, dropping what has not been handed over.
    ~SamplePipe();
    SamplePipe(const SamplePipe&) = delete;
    SamplePipe& operator=(const SamplePipe&) = delete;

    void put(const AssessSample& s)
    {
        filling_[filled_] = s;
        if (++filled_ == kChunk)
            send();
    }
    // Hands over what is left and waits until `each` has had every sample;
    // rethrows what `each` threw.
    void finish();

private:
    static constexpr std::size_t kChunk = 16384;
    static constexpr std::size_t kInFlight = 4;
    void send();
    void run();

    std::function<void(const AssessSample&)> each_;
    std::vector<AssessSample> filling_; // kChunk long, the first filled_ put
    std::size_t filled_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<AssessSample>> full_;
    std::vector<std::vector<AssessSample>> spare_;
    bool closed_ = false;
    std::exception_ptr failed_;
    std::thread thread_;
};

} // namespace tns::archive
