// SPDX-License-Identifier: GPL-3.0-or-later
// Running the encoder's tasks, one after another or several at once, and
// the events they raise on the way.
#include "FFEncode.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "MainThreadQueue.h"

namespace quillor {

// ---------------------------------------------------------------------------
// Running

void TFFEncoder::StartTask(int threadCount)
{
    CheckIdle("StartTask");
    {
        std::lock_guard lock(terminateLock_);
        endedCount_ = 0;
        nextIndex_ = 0;
        toStart_ = TaskCount();
        allEnded_ = false;
        threaded_ = threadCount > 0;
        tasksAtOnce_ = std::max(1, threadCount);
        running_.clear();
        aloneTask_ = nullptr;
        working_ = true;
    }
    if (TaskCount() == 0) {
        // Nothing to run: end the run at once, so that a caller waiting for
        // the run-end report is not left waiting forever.
        std::lock_guard lock(terminateLock_);
        IssueRunEnd();
        return;
    }
    if (threaded_) {
        std::lock_guard lock(terminateLock_);
        StartMoreTasks();
        return;
    }
    // On the calling thread each task runs outside the terminate lock: a
    // stop requested meanwhile ends the waiting tasks from other threads,
    // whose reports need that lock.
    for (;;) {
        std::shared_ptr<TFFmpeg> task; // the run-end handler may clear the list under it
        {
            std::lock_guard lock(terminateLock_);
            if (toStart_ <= 0)
                break;
            task = TakeNextTask();
        }
        if (task)
            task->Start(false, ThreadPriority);
    }
}

// Called under the terminate lock.
std::shared_ptr<TFFmpeg> TFFEncoder::TakeNextTask()
{
    if (toStart_ <= 0)
        return nullptr;
    --toStart_;
    std::shared_ptr<TFFmpeg> task = tasks_.Share(nextIndex_++);
    if (task)
        task->SetProgressInterval(int64_t(progressInterval_) * 1000);
    return task;
}

bool TFFEncoder::RunsAlone(const TFFmpeg &task)
{
    return task.runAlone_ || task.OrderMatters();
}

// Threaded runs; called under the terminate lock. Starts tasks in list
// order while there is room: a task that runs alone waits for the running
// ones to end, and nothing starts beside it.
void TFFEncoder::StartMoreTasks()
{
    while (toStart_ > 0 && !aloneTask_ && static_cast<int>(running_.size()) < tasksAtOnce_) {
        const TFFmpeg *next = tasks_.Get(nextIndex_);
        const bool alone = next && RunsAlone(*next);
        if (alone && !running_.empty())
            return;
        std::shared_ptr<TFFmpeg> task = TakeNextTask();
        if (!task)
            continue;
        // Beside other tasks, a task's codecs start no more threads than its
        // share of the cores: the task's own decoding and encoding threads
        // already overlap, and a codec's frame or slice threads on top of
        // that cost a tenth more CPU when every core is busy (two 720p
        // H.264 to MPEG-4 tasks on two cores: one codec thread each is
        // 12 % less CPU than two). Alone, or one at a time, they take them
        // all; the tasks still to come count, so that one file under a
        // setting of two is still a task alone.
        const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
        const int together =
            std::min(tasksAtOnce_, static_cast<int>(running_.size()) + 1 + std::max(0, toStart_.load()));
        task->SetCodecThreadLimit(alone || together <= 1 ? 0 : std::max(1, cores / together));
        // Counted before it starts: a task that cannot start reports its
        // end from inside Start, on this thread.
        running_.push_back(task.get());
        if (alone)
            aloneTask_ = task.get();
        TConvertThread *thread = task->Start(true, ThreadPriority);
        if (thread) {
            thread->Resume();
        } else {
            // Not started (it had ended already): it holds no place.
            std::erase(running_, task.get());
            if (aloneTask_ == task.get())
                aloneTask_ = nullptr;
        }
    }
}

void TFFEncoder::SetTasksAtOnce(int count)
{
    std::lock_guard lock(terminateLock_);
    tasksAtOnce_ = std::max(1, count);
    if (working_ && threaded_ && !allEnded_)
        StartMoreTasks();
}

int TFFEncoder::TasksAtOnce() const
{
    std::lock_guard lock(terminateLock_);
    return tasksAtOnce_;
}

bool TFFEncoder::SetRunAlone(int taskIndex, bool alone)
{
    TFFmpeg *task = tasks_.Get(taskIndex);
    if (!task) {
        SetLastError("List index out of bounds (" + std::to_string(taskIndex) + ")");
        return false;
    }
    std::lock_guard lock(terminateLock_);
    task->runAlone_ = alone;
    return true;
}

bool TFFEncoder::RunsAlone(int taskIndex) const
{
    const TFFmpeg *task = tasks_.Get(taskIndex);
    std::lock_guard lock(terminateLock_);
    return task && RunsAlone(*task);
}

int TFFEncoder::RunningCount() const
{
    std::lock_guard lock(terminateLock_);
    return static_cast<int>(running_.size());
}

void TFFEncoder::Stop(bool waitForStop)
{
    toStart_ = 0;
    if (!working_)
        return;
    {
        std::lock_guard lock(stopMutex_);
        ++stopping_;
    }
    // While a stop waits, the main thread serves queued calls, and one of
    // them may be the run-end handler clearing the list: the snapshot keeps
    // every task alive until this loop is done with it, and a task that
    // has left the list meanwhile has ended and is not asked again.
    const std::vector<std::shared_ptr<TFFmpeg>> tasks = tasks_.Snapshot();
    // Every running task is asked first, so that none goes on converting
    // while the stop waits for another.
    for (const std::shared_ptr<TFFmpeg> &task : tasks)
        if (task->Running() && tasks_.IndexOf(task.get()) >= 0)
            task->Stop(false);
    for (const std::shared_ptr<TFFmpeg> &task : tasks)
        if (tasks_.IndexOf(task.get()) >= 0)
            task->Stop(waitForStop);
    {
        std::lock_guard lock(stopMutex_);
        --stopping_;
    }
    stopDone_.notify_all();
}

// ---------------------------------------------------------------------------
// Events

void TFFEncoder::DoProgress(TCustomFFmpeg *task, const TTaskProgress &progress)
{
    // With main-thread delivery the handler is looked at only there, where
    // it is also assigned.
    if (!TriggerEventInMainThread && !OnProgress)
        return;
    std::lock_guard lock(progressLock_);
    progressInfo_.TaskIndex = tasks_.IndexOf(task);
    progressInfo_.FileIndex = progress.FileIndex;
    progressInfo_.FrameNumber = progress.FrameNumber;
    progressInfo_.FPS = progress.FPS;
    progressInfo_.Quality = progress.Quality;
    progressInfo_.BitRate = progress.BitRate;
    progressInfo_.CurrentSize = progress.CurrentSize;
    progressInfo_.CurrentDuration = progress.CurrentDuration;
    progressInfo_.TotalDuration = progress.TotalDuration;
    auto call = [this] {
        if (OnProgress)
            OnProgress(this, &progressInfo_);
    };
    if (TriggerEventInMainThread)
        MainThreadQueue::instance().send(call);
    else
        call();
}

void TFFEncoder::DoPreviewBitmap(TCustomFFmpeg *task, const TTaskPicture &picture, int frameNumber, int64_t pts)
{
    if (!TriggerEventInMainThread && !OnPreviewBitmap)
        return;
    std::lock_guard lock(previewBitmapLock_);
    previewInfo_.TaskIndex = tasks_.IndexOf(task);
    previewInfo_.Bitmap = const_cast<TTaskPicture *>(&picture);
    previewInfo_.FrameNumber = frameNumber;
    previewInfo_.PTS = pts;
    auto call = [this] {
        if (OnPreviewBitmap)
            OnPreviewBitmap(this, previewInfo_);
    };
    if (TriggerEventInMainThread)
        MainThreadQueue::instance().send(call);
    else
        call();
}

void TFFEncoder::Hook(const TVideoHookEvent &handler, TCustomFFmpeg *task, TTaskPicture &picture,
                      int frameNumber, int64_t pts, bool &update, bool &stopHook)
{
    std::lock_guard lock(videoHookLock_);
    if (!handler)
        return;
    hookInfo_.TaskIndex = tasks_.IndexOf(task);
    hookInfo_.Bitmap = &picture;
    hookInfo_.FrameNumber = frameNumber;
    hookInfo_.PTS = pts;
    hookInfo_.Update = update;
    hookInfo_.StopHook = stopHook;
    handler(this, &hookInfo_);
    update = hookInfo_.Update;
    stopHook = hookInfo_.StopHook;
}

void TFFEncoder::DoVideoInputHook(TCustomFFmpeg *task, TTaskPicture &picture, int frameNumber, int64_t pts,
                                  bool &update, bool &stopHook)
{
    Hook(OnVideoInputHook, task, picture, frameNumber, pts, update, stopHook);
}

void TFFEncoder::DoVideoOutputHook(TCustomFFmpeg *task, TTaskPicture &picture, int frameNumber, int64_t pts,
                                   bool &update, bool &stopHook)
{
    Hook(OnVideoOutputHook, task, picture, frameNumber, pts, update, stopHook);
}

void TFFEncoder::DoTerminate(TCustomFFmpeg *task)
{
    std::lock_guard lock(terminateLock_);
    if (OnTerminate) {
        terminateInfo_.TaskIndex = tasks_.IndexOf(task);
        terminateInfo_.Finished = task->Finished();
        terminateInfo_.Exception = task->Exception();
        terminateInfo_.ExceptionMsg = task->Exception() ? task->ExceptionMsg() : std::string();
        terminateInfo_.OutputFileName = task->OutputFileName(0);
        if (threaded_ || !working_) {
            DeliverTerminate(terminateInfo_, false);
        } else {
            try {
                OnTerminate(this, terminateInfo_);
            } catch (...) {
                // A handler's failure must not cost the run its remaining
                // reports; it is contained as on a delivery thread.
            }
        }
    }
    std::erase(running_, task);
    if (aloneTask_ == task)
        aloneTask_ = nullptr;
    ++endedCount_;
    if (toStart_ > 0) {
        if (threaded_)
            StartMoreTasks();
    } else if (working_ && endedCount_ >= TaskCount()) {
        IssueRunEnd();
    }
}

// Called under the terminate lock.
void TFFEncoder::IssueRunEnd()
{
    if (allEnded_)
        return;
    // Set before the report goes out: its handler may clear the tasks.
    allEnded_ = true;
    if (!OnTerminate)
        return;
    terminateInfo_.TaskIndex = -1;
    terminateInfo_.Finished = true;
    terminateInfo_.Exception = false;
    terminateInfo_.ExceptionMsg.clear();
    terminateInfo_.OutputFileName.clear();
    if (threaded_ || !working_) {
        DeliverTerminate(terminateInfo_, true);
    } else {
        try {
            OnTerminate(this, terminateInfo_);
        } catch (...) {
        }
    }
}

void TFFEncoder::DeliverTerminate(const TTerminateInfo &info, bool /*runEnd*/)
{
    uint64_t ticket;
    {
        std::lock_guard lock(deliveryMutex_);
        ticket = ++ticketsIssued_;
        ++deliveryThreads_;
    }
    std::thread([this, handler = OnTerminate, info, ticket] {
        {
            // Every earlier report first: a run-end report thereby follows
            // the last task's report, and task reports keep their order.
            std::unique_lock lock(deliveryMutex_);
            while (ticketsDelivered_ + 1 != ticket)
                deliveryChanged_.wait_for(lock, std::chrono::milliseconds(10));
        }
        try {
            handler(this, info);
        } catch (...) {
            // Contained in this thread; the next report still goes out.
        }
        // Announced while the lock is held, so that a component waiting in
        // its destructor cannot be gone before this thread lets go of it.
        std::lock_guard lock(deliveryMutex_);
        ticketsDelivered_ = ticket;
        --deliveryThreads_;
        deliveryChanged_.notify_all();
        MainThreadQueue::instance().wake();
    }).detach();
}

void TFFEncoder::WaitForDeliveries()
{
    auto done = [this] {
        std::lock_guard lock(deliveryMutex_);
        return deliveryThreads_ == 0;
    };
    MainThreadQueue &queue = MainThreadQueue::instance();
    if (queue.onMainThread()) {
        // A handler may be sending a call to the main thread.
        queue.serveUntil(done);
        return;
    }
    std::unique_lock lock(deliveryMutex_);
    deliveryChanged_.wait(lock, [this] { return deliveryThreads_ == 0; });
}

} // namespace quillor
