/*
 * Runs each_ on its own thread over samples put from another, in chunks. put() fills filling_,
 * send() queues it in full_ and takes back a spare buffer, and run() takes chunks from the front,
 * so each_ sees samples in the order they were put. All shared state is guarded by mutex_, and
 * every change is announced on changed_. A throw from each_ ends run(), is kept in failed_, and is
 * rethrown to the putting thread by send() or finish().
 */
#include "archive/sample_pipe.h"

namespace tns::archive {

SamplePipe::SamplePipe(const std::function<void(const AssessSample&)>& each) : each_(each)
{
    filling_.resize(kChunk);
    thread_ = std::thread([this] { run(); });
}

SamplePipe::~SamplePipe()
{
    if (!thread_.joinable())
        return;
    {
        // Given up (the reading failed or was stopped): what waits is dropped.
        const std::lock_guard lock(mutex_);
        full_.clear();
        closed_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void SamplePipe::send()
{
    std::vector<AssessSample> next;
    {
        std::unique_lock lock(mutex_);
        // Waits while kInFlight chunks are queued, which bounds memory; a failure also wakes it,
        // so it rethrows.
        changed_.wait(lock, [this] { return full_.size() < kInFlight || failed_; });
        if (failed_)
            std::rethrow_exception(failed_);
        filling_.resize(filled_);
        filled_ = 0;
        full_.push_back(std::move(filling_));
        if (!spare_.empty()) {
            next = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    changed_.notify_all();
    // next is empty if no spare came back; either way it gets kChunk slots.
    next.resize(kChunk);
    filling_ = std::move(next);
}

void SamplePipe::finish()
{
    if (filled_ > 0)
        send();
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
    thread_.join();
    if (failed_)
        std::rethrow_exception(failed_);
}

void SamplePipe::run()
{
    for (;;) {
        std::vector<AssessSample> chunk;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !full_.empty() || closed_; });
            if (full_.empty())
                return;
            chunk = std::move(full_.front());
            full_.pop_front();
        }
        changed_.notify_all();
        try {
            for (const AssessSample& s : chunk)
                each_(s);
        } catch (...) {
            const std::lock_guard lock(mutex_);
            failed_ = std::current_exception();
            full_.clear();
            changed_.notify_all();
            return;
        }
        chunk.clear();
        const std::lock_guard lock(mutex_);
        spare_.push_back(std::move(chunk));
    }
}

} // namespace tns::archive
