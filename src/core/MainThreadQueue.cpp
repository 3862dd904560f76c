// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainThreadQueue.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace quillor {

namespace {
// The senders whose calls the main thread is running right now, innermost
// last (a call may serve the queue again while it waits).
thread_local std::vector<std::thread::id> t_servingFrom;
} // namespace

MainThreadQueue &MainThreadQueue::instance()
{
    // A function-local static is initialised once, and that initialisation is thread-safe.
    static MainThreadQueue queue;
    return queue;
}

void MainThreadQueue::bindToCurrentThread()
{
    std::lock_guard lock(mutex_);
    mainThread_ = std::this_thread::get_id();
    bound_ = true;
}

bool MainThreadQueue::hasMainThread() const
{
    std::lock_guard lock(mutex_);
    return bound_;
}

bool MainThreadQueue::onMainThread() const
{
    std::lock_guard lock(mutex_);
    return bound_ && mainThread_ == std::this_thread::get_id();
}

void MainThreadQueue::post(Call call)
{
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        // The counter rises under the lock so that a serveUntil waiting with an older count wakes
        // even if drain() has already emptied the queue.
        calls_.push_back(std::move(call));
        ++wakeCount_;
        // The hook is copied under the lock and called after releasing it, so it may post or call
        // other methods without deadlocking on mutex_.
        hook = wakeHook_;
    }
    changed_.notify_all();
    if (hook)
        hook();
}

void MainThreadQueue::send(Call call)
{
    // Waiting for the main thread while running on it, or with none bound, would never end, so the
    // call runs inline.
    if (!hasMainThread() || onMainThread()) {
        call();
        return;
    }
    struct State {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        std::exception_ptr error;
    };
    // Both the waiting sender and the queued lambda hold the state, so it lives until the later of
    // the two is done with it.
    auto state = std::make_shared<State>();
    post([state, call = std::move(call), sender = std::this_thread::get_id()] {
        // The sender is recorded for the length of the call so that servingCallFrom sees it even
        // when the call serves the queue again.
        t_servingFrom.push_back(sender);
        try {
            call();
        } catch (...) {
            // Catching everything means the entry is always popped and `done` is always set, so
            // the sender never waits forever; the exception is rethrown on the sender's thread.
            state->error = std::current_exception();
        }
        t_servingFrom.pop_back();
        {
            std::lock_guard lock(state->mutex);
            state->done = true;
        }
        state->finished.notify_all();
    });
    std::unique_lock lock(state->mutex);
    // The predicate covers a call that finished before the wait began, as well as spurious
    // wakeups.
    state->finished.wait(lock, [&] { return state->done; });
    if (state->error)
        std::rethrow_exception(state->error);
}

std::size_t MainThreadQueue::drain()
{
    std::size_t ran = 0;
    for (;;) {
        Call call;
        {
            std::lock_guard lock(mutex_);
            if (calls_.empty())
                return ran;
            // The call is taken out under the lock and run without it, so a call may post more;
            // those new calls run in this same drain.
            call = std::move(calls_.front());
            calls_.pop_front();
        }
        // A posted call has nobody to report to; it must not take the
        // event loop down with it.
        try {
            call();
        } catch (...) {
        }
        ++ran;
    }
}

bool MainThreadQueue::serveUntil(const std::function<bool()> &done,
                                 std::chrono::milliseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    // milliseconds::max() means no deadline, which also avoids overflow in now() + timeout.
    const bool forever = timeout == std::chrono::milliseconds::max();
    const auto deadline = forever ? Clock::time_point::max() : Clock::now() + timeout;
    for (;;) {
        drain();
        if (done())
            return true;
        if (!forever && Clock::now() >= deadline)
            return done();
        std::unique_lock lock(mutex_);
        // The count is read under the same lock the wait uses, so a post or wake() arriving in
        // between is not missed.
        const unsigned long seen = wakeCount_;
        // The short wait bounds the latency of state changes that nobody
        // announces through wake().
        auto until = Clock::now() + std::chrono::milliseconds(5);
        if (until > deadline)
            until = deadline;
        // The wait ends on a new post or wake(), after 5 ms, or at the deadline, whichever comes
        // first.
        changed_.wait_until(lock, until, [&] { return wakeCount_ != seen || !calls_.empty(); });
    }
}

void MainThreadQueue::wake()
{
    {
        std::lock_guard lock(mutex_);
        ++wakeCount_;
    }
    changed_.notify_all();
}

void MainThreadQueue::setWakeHook(std::function<void()> hook)
{
    std::lock_guard lock(mutex_);
    wakeHook_ = std::move(hook);
}

std::size_t MainThreadQueue::pending() const
{
    std::lock_guard lock(mutex_);
    return calls_.size();
}

} // namespace quillor

namespace quillor {

bool MainThreadQueue::servingCallFrom(std::thread::id sender) const
{
    // t_servingFrom is thread_local, so only the calling thread's nested sends are searched.
    return std::find(t_servingFrom.begin(), t_servingFrom.end(), sender) != t_servingFrom.end();
}

} // namespace quillor
