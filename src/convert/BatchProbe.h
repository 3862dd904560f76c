// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Probing a batch of added files away from the main thread.
//
// Worker threads, each with a media probe of its own, take the files one
// after another and probe them (values, and a thumbnail that fits the
// list's box); the outcomes reach
// the main thread through the main-thread call queue, always in the order
// the files were given, so rows are appended in that order however the
// workers finish. Files given while the batch runs join its end.
//
// Threads: Add, Cancel, Done and the destructor are for the main thread;
// `deliver` runs there. `prepare` runs on the worker that probed the file
// (the window shrinks the thumbnail there). The destructor cancels and
// waits for the workers, serving the main-thread queue meanwhile, since a
// worker may be waiting on it (the engine log sends its lines there).

#include <QStringList>

#include <functional>
#include <memory>

#include "InputList.h"

namespace quillor {

class BatchProbe {
public:
    using Delivery = std::function<void(int index, ProbeOutcome &&outcome)>;
    using Preparation = std::function<void(ProbeOutcome &outcome)>;

    // `threads` workers at most (at least one).
    BatchProbe(Delivery deliver, int threads, Preparation prepare = {});
    ~BatchProbe();
    BatchProbe(const BatchProbe &) = delete;
    BatchProbe &operator=(const BatchProbe &) = delete;

    // Appends files to the batch; their indexes follow the earlier ones.
    void Add(const QStringList &paths);
    // No more outcomes are delivered; workers stop after their current file.
    void Cancel();
    // Every file given so far has been delivered (or the batch cancelled).
    bool Done() const;
    int Count() const;

    // A sensible number of workers for `files` files on this machine.
    static int DefaultThreads(int files);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace quillor
