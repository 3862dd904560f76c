// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchProbe.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "FFDecode.h"
#include "MainThreadQueue.h"

namespace quillor {

namespace {
// A main-thread turn delivers rows for at most this long, so a burst of
// finished files never holds up painting.
constexpr auto kDeliveryBudget = std::chrono::milliseconds(20);
} // namespace

struct BatchProbe::State {
    Delivery deliver;
    Preparation prepare;
    int maxThreads = 1;

    mutable std::mutex lock;
    std::condition_variable wakeWorkers;
    QStringList paths;                              // every file given, in order
    std::vector<std::optional<ProbeOutcome>> ready; // by index, filled by the workers
    int nextToProbe = 0;
    int nextToDeliver = 0;                          // main thread only
    bool cancelled = false;
    bool closing = false;
    bool flushQueued = false;
    std::vector<std::thread> workers;
    int exitedWorkers = 0;

    void work(const std::shared_ptr<State> &self)
    {
        TFFDecoder probe;
        // With a worker for every core, the cores are busy one file each: a
        // decoder's own threads would only cost their start and end for
        // every file, for one picture.
        if (maxThreads >= static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
            probe.DecoderThreads = 1;
        std::unique_lock guard(lock);
        for (;;) {
            wakeWorkers.wait(guard, [&] { return closing || (!cancelled && nextToProbe < paths.size()); });
            if (closing) {
                ++exitedWorkers;
                guard.unlock();
                MainThreadQueue::instance().wake();
                return;
            }
            const int index = nextToProbe++;
            const QString path = paths[index];
            guard.unlock();
            // The list shows thumbnails small: made at that size, a large
            // picture costs no full-size conversion and no second scaling.
            ProbeOutcome outcome = ProbeMediaFile(probe, path, kListThumbnailWidth, kListThumbnailHeight);
            if (prepare && outcome.Opened)
                prepare(outcome);
            guard.lock();
            ready[index] = std::move(outcome);
            if (!flushQueued) {
                flushQueued = true;
                MainThreadQueue::instance().post([self] { self->flush(self); });
            }
        }
    }

    // Main thread: hands over the outcomes that are next in order, for at
    // most one budget; what is left goes in a later turn.
    void flush(const std::shared_ptr<State> &self)
    {
        const auto until = std::chrono::steady_clock::now() + kDeliveryBudget;
        for (;;) {
            std::optional<ProbeOutcome> outcome;
            int index = 0;
            {
                std::lock_guard guard(lock);
                if (cancelled || nextToDeliver >= static_cast<int>(ready.size()) || !ready[nextToDeliver]) {
                    // Checked and cleared under the lock the workers fill
                    // `ready` under, so no finished file is left behind.
                    flushQueued = false;
                    return;
                }
                if (std::chrono::steady_clock::now() >= until) {
                    MainThreadQueue::instance().post([self] { self->flush(self); });
                    return;
                }
                index = nextToDeliver++;
                outcome = std::move(ready[index]);
                ready[index].reset();
            }
            deliver(index, std::move(*outcome));
        }
    }
};

BatchProbe::BatchProbe(Delivery deliver, int threads, Preparation prepare)
    : state_(std::make_shared<State>())
{
    state_->deliver = std::move(deliver);
    state_->prepare = std::move(prepare);
    state_->maxThreads = std::max(1, threads);
}

BatchProbe::~BatchProbe()
{
    {
        std::lock_guard guard(state_->lock);
        state_->cancelled = true;
        state_->closing = true;
    }
    state_->wakeWorkers.notify_all();
    // Workers leave after their current file. One may be sending a log
    // line to this thread meanwhile, so serve the queue while waiting.
    auto state = state_;
    MainThreadQueue::instance().serveUntil([state] {
        std::lock_guard guard(state->lock);
        return state->exitedWorkers == static_cast<int>(state->workers.size());
    });
    for (std::thread &t : state_->workers)
        t.join();
}

void BatchProbe::Add(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    {
        std::lock_guard guard(state_->lock);
        if (state_->cancelled)
            return;
        state_->paths << paths;
        state_->ready.resize(state_->paths.size());
        const int pending = state_->paths.size() - state_->nextToProbe;
        const int wanted = std::min(state_->maxThreads, static_cast<int>(state_->workers.size()) + pending);
        auto self = state_;
        while (static_cast<int>(state_->workers.size()) < wanted)
            state_->workers.emplace_back([self] { self->work(self); });
    }
    state_->wakeWorkers.notify_all();
}

void BatchProbe::Cancel()
{
    {
        std::lock_guard guard(state_->lock);
        state_->cancelled = true;
    }
    state_->wakeWorkers.notify_all();
}

bool BatchProbe::Done() const
{
    std::lock_guard guard(state_->lock);
    return state_->cancelled || state_->nextToDeliver >= state_->paths.size();
}

int BatchProbe::Count() const
{
    std::lock_guard guard(state_->lock);
    return state_->paths.size();
}

int BatchProbe::DefaultThreads(int files)
{
    // One more than the cores: a worker often waits (for the disk, for the
    // codec library's lock while a decoder opens, for the main thread),
    // and another one keeps the cores busy meanwhile.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp(static_cast<int>(cores) + 1, 1, std::max(1, std::min(files, 4)));
}

} // namespace quillor
