// SPDX-License-Identifier: GPL-3.0-or-later
#include "WinThread.h"

#include "MainThreadQueue.h"

#include <QCoreApplication>
#include <QThread>

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quillor {

namespace {

// Counts threads launched but not yet finished: launch adds one and the end of run takes it away,
// whether or not execute ran.
std::atomic<int> g_liveThreads{0};

// Thrown by ExitNow; caught only by the thread function.
struct ThreadExit {};

// While the main thread waits for a worker, the toolkit's own events are
// served too, so the window keeps painting.
void serveToolkit()
{
    // Toolkit events are served only on the application's own thread, for at most 5 ms per call,
    // and never when no application object exists.
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// False when no application object exists.
bool applicationClosing()
{
    return QCoreApplication::instance() && QCoreApplication::closingDown();
}

} // namespace

// ---- TEventWinThread ----

TEventWinThread::~TEventWinThread()
{
    if (thread_.joinable()) {
        // The lambda in launch holds a shared_ptr, so the last reference can be dropped on the
        // worker itself; joining the calling thread would throw std::system_error, so it is
        // detached instead.
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
}

int TEventWinThread::liveThreads()
{
    return g_liveThreads.load();
}

void TEventWinThread::launch(TThreadPriority priority)
{
    // Only an unlaunched object starts, so a second launch does nothing. The lambda's copy of self
    // keeps the object alive until run returns.
    if (!Suspended)
        return;
    Suspended = false;
    ++g_liveThreads;
    auto self = shared_from_this();
    thread_ = std::thread([self, priority] {
        // tid_ is known only from inside the thread, and setPriority does nothing while it is 0,
        // so the start priority is applied here rather than by the launcher.
        self->id_ = std::this_thread::get_id();
        self->tid_ = static_cast<int>(::syscall(SYS_gettid));
        if (priority != TThreadPriority::tpNormal)
            self->setPriority(priority);
        self->run();
    });
}

void TEventWinThread::run()
{
    // A thread terminated before it ran skips execute and OnTerminate but still sets Finished and
    // lowers the count. The final wake lets main-thread waiters in serveUntil check Finished
    // again.
    if (!Terminated) {
        Running = true;
        try {
            execute();
        } catch (const ThreadExit &) {
        } catch (...) {
            FatalException = std::current_exception();
        }
        // OnTerminate is skipped after ExitNow (skipTerminate_) and after Stop or shutDown
        // abandoned the thread.
        if (!skipTerminate_ && !Abandoned) {
            try {
                doTerminate();
            } catch (const ThreadExit &) {
            } catch (...) {
                FatalException = std::current_exception();
            }
        }
        Running = false;
    }
    Finished = true;
    --g_liveThreads;
    MainThreadQueue::instance().wake();
}

void TEventWinThread::execute()
{
    if (!OnExecute || !Owner || Owner->IsDestroying())
        return;
    // Without HandleException an exception from OnExecute reaches run, which keeps it in
    // FatalException.
    if (!Owner->HandleException) {
        OnExecute(Data, *this);
        return;
    }
    try {
        OnExecute(Data, *this);
    } catch (const ThreadExit &) {
        // ThreadExit must reach run so the thread ends as ExitNow intends; any other exception
        // goes to OnError on the main thread.
        throw;
    } catch (...) {
        std::exception_ptr error = std::current_exception();
        if (OnError && !Owner->IsDestroying())
            Synchronize([this, error] { OnError(Data, error); });
    }
}

void TEventWinThread::doTerminate()
{
    if (!OnTerminate)
        return;
    // HandleException is read on the worker before posting, so the posted call does not consult
    // Owner for it.
    const bool handle = Owner->HandleException;
    Synchronize([this, handle] {
        if (!handle) {
            OnTerminate(Data, *this);
            return;
        }
        try {
            OnTerminate(Data, *this);
        } catch (...) {
            if (OnError && !Owner->IsDestroying())
                OnError(Data, std::current_exception());
        }
    });
}

bool TEventWinThread::Synchronize(const std::function<void()> &call)
{
    if (Abandoned || (Owner && Owner->IsDestroying()))
        return false;
    std::exception_ptr error;
    bool ran = false;
    // ran and error are locals captured by reference and read after send, so the result relies on
    // send returning only after the call has run or been skipped on the main thread.
    MainThreadQueue::instance().send([&] {
        // Checked again on the main thread: a hard stop or the component's
        // destruction may have come while this call was queued.
        if (Abandoned || (Owner && Owner->IsDestroying()))
            return;
        ran = true;
        // Start's wait loop watches this counter: each synchronized call restarts its WaitTimeout
        // clock.
        ++syncCount_;
        try {
            call();
        } catch (...) {
            error = std::current_exception();
        }
    });
    // With HandleException set, an exception from the call is dropped; otherwise it is rethrown on
    // the worker.
    if (error && Owner && !Owner->HandleException)
        std::rethrow_exception(error);
    return ran;
}

void TEventWinThread::ExitNow()
{
    // With skipTerminate_ set, run leaves out OnTerminate; the throw unwinds the worker's stack up
    // to run, so ExitNow is for the worker thread itself.
    skipTerminate_ = true;
    throw ThreadExit{};
}

void TEventWinThread::setPriority(TThreadPriority priority)
{
    const int tid = tid_.load();
    // tid_ stays 0 until the thread has started and stored its id.
    if (tid == 0)
        return;
    // Best effort: a raise without CAP_SYS_NICE fails and leaves the thread
    // where it was.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), threadPriorityToNice(priority));
}

TThreadPriority TEventWinThread::priority() const
{
    const int tid = tid_.load();
    // getpriority may legitimately return -1, so errno is cleared first and only -1 with errno set
    // counts as failure, which reports tpNormal.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (nice == -1 && errno != 0)
        return TThreadPriority::tpNormal;
    return niceToThreadPriority(nice);
}

// ---- TCustomWinThread ----

TCustomWinThread::TCustomWinThread()
{
    // There is always an unlaunched object ready, so thread_ is null only after shutDown.
    thread_ = makeThread();
}

TCustomWinThread::~TCustomWinThread()
{
    shutDown();
}

void TCustomWinThread::shutDown()
{
    // Runs once. destroying_ makes Start refuse and makes queued Synchronize calls return without
    // running. The waits happen after the lock is released, because a worker calling
    // TCustomWinThread::Synchronize takes the same mutex.
    if (shutDown_)
        return;
    shutDown_ = true;
    destroying_ = true;
    std::vector<std::shared_ptr<TEventWinThread>> all;
    {
        std::lock_guard lock(mutex_);
        if (thread_ && !thread_->Suspended) {
            thread_->Terminated = true;
            thread_->Abandoned = true;
            all.push_back(thread_);
        }
        thread_.reset();
        all.insert(all.end(), retired_.begin(), retired_.end());
        retired_.clear();
    }
    for (auto &t : all)
        waitFor(t);
}

std::shared_ptr<TEventWinThread> TCustomWinThread::makeThread()
{
    // Callbacks and data are copied; later setters reach this object only while it is unlaunched.
    std::shared_ptr<TEventWinThread> t(new TEventWinThread);
    t->Owner = this;
    t->OnExecute = onExecute_;
    t->OnError = onError_;
    t->OnTerminate = onTerminate_;
    t->Data = data_;
    return t;
}

void TCustomWinThread::waitFor(const std::shared_ptr<TEventWinThread> &thread)
{
    if (thread->Suspended)
        return;
    auto &queue = MainThreadQueue::instance();
    // On the main thread the queue is served until Finished, so a worker blocked in Synchronize
    // can go on; the join is then skipped on the thread itself.
    if (queue.onMainThread())
        queue.serveUntil([&] { return thread->Finished.load(); });
    if (thread->thread_.joinable() && thread->thread_.get_id() != std::this_thread::get_id())
        thread->thread_.join();
}

void TCustomWinThread::retire(std::shared_ptr<TEventWinThread> thread)
{
    // Called with mutex_ held. Abandoned drops pending synchronized calls and OnTerminate; the
    // object is joined later by pruneRetired or shutDown.
    if (!thread || thread->Suspended)
        return;
    thread->Terminated = true;
    thread->Abandoned = true;
    retired_.push_back(std::move(thread));
}

void TCustomWinThread::pruneRetired()
{
    std::vector<std::shared_ptr<TEventWinThread>> done;
    {
        std::lock_guard lock(mutex_);
        for (auto it = retired_.begin(); it != retired_.end();) {
            // Only finished threads are taken, so the joins below do not block.
            if ((*it)->Finished) {
                done.push_back(*it);
                it = retired_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto &t : done)
        waitFor(t); // joins a thread that has already finished
}

bool TCustomWinThread::Start()
{
    if (destroying_)
        return false;
    // Each Start replaces the previous object: one that never launched is renewed, a running one
    // is retired without waiting.
    Stop(true);
    pruneRetired();
    std::shared_ptr<TEventWinThread> t;
    {
        std::lock_guard lock(mutex_);
        t = thread_;
    }
    t->launch(priority_);
    if (!WaitThread)
        return true;

    using Clock = std::chrono::steady_clock;
    auto &queue = MainThreadQueue::instance();
    auto lastActivity = Clock::now();
    unsigned long seen = t->syncCount_.load();
    for (;;) {
        // Serving for at most 10 ms per round keeps the toolkit and the timeout checked.
        queue.serveUntil([&] { return t->Finished.load() || t->syncCount_.load() != seen; },
                         std::chrono::milliseconds(10));
        serveToolkit();
        if (t->Finished)
            return true;
        if (t->syncCount_.load() != seen) {
            seen = t->syncCount_.load();
            lastActivity = Clock::now();
            // While destruction or application shutdown is under way, the wait ends even though
            // the worker is still running.
            if (destroying_ || applicationClosing())
                return true;
            continue;
        }
        // The timeout counts from the last synchronized call: with WaitTimeout 5000 and one call
        // at 3 s followed by silence, it fires at about 8 s.
        if (WaitTimeout > 0 && Clock::now() - lastActivity >= std::chrono::milliseconds(WaitTimeout)) {
            bool terminateThread = true;
            if (OnWaitTimeoutExpired)
                OnWaitTimeoutExpired(*this, terminateThread);
            if (terminateThread)
                Stop(true);
            // The wait ends either way. False means the thread was stopped; true means the handler
            // kept it running.
            return !terminateThread;
        }
    }
}

void TCustomWinThread::Stop(bool hard)
{
    std::shared_ptr<TEventWinThread> current;
    {
        std::lock_guard lock(mutex_);
        current = thread_;
    }
    if (!current)
        return;
    // A soft stop only sets Terminated, which the execute function has to poll.
    if (!hard) {
        current->Terminated = true;
        return;
    }
    // ExitNow throws, so when called on the worker itself nothing below runs and mutex_ is not
    // taken.
    if (!current->Suspended && current->ThreadID() == std::this_thread::get_id())
        current->ExitNow();
    std::lock_guard lock(mutex_);
    if (current->Suspended) {
        // Never launched: it is already what a fresh object would be, but
        // callbacks set since must reach the next one.
        thread_ = makeThread();
        return;
    }
    retire(thread_);
    thread_ = makeThread();
}

bool TCustomWinThread::Synchronize(const std::function<void()> &call)
{
    std::shared_ptr<TEventWinThread> mine;
    {
        std::lock_guard lock(mutex_);
        const auto self = std::this_thread::get_id();
        // Retired threads are searched too, so a stopped worker can still call here; its own
        // Synchronize then declines because it is abandoned. Any other thread gets false.
        if (thread_ && thread_->ThreadID() == self)
            mine = thread_;
        for (auto &t : retired_)
            if (t->ThreadID() == self)
                mine = t;
    }
    if (!mine)
        return false;
    return mine->Synchronize(call);
}

bool TCustomWinThread::IsRunning() const
{
    std::lock_guard lock(mutex_);
    // Only the current object is checked; a retired one still running is not counted.
    return thread_ && thread_->Running;
}

bool TCustomWinThread::IsTerminated() const
{
    std::lock_guard lock(mutex_);
    return thread_ && thread_->Terminated;
}

void TCustomWinThread::Suspend()
{
    // A running thread cannot be suspended on Linux; an unstarted one
    // already is.
}

bool TCustomWinThread::Suspended() const
{
    std::lock_guard lock(mutex_);
    return thread_ && thread_->Suspended;
}

void TCustomWinThread::SetSuspended(bool value)
{
    std::shared_ptr<TEventWinThread> t = Thread();
    // Only false does anything: it launches an unlaunched object.
    if (!value && t && t->Suspended)
        t->launch(priority_);
}

TThreadPriority TCustomWinThread::Priority() const
{
    auto t = Thread();
    // While the thread is live the actual nice value is read back; otherwise the stored setting is
    // returned.
    if (t && !t->Suspended && !t->Finished)
        return t->priority();
    return priority_;
}

void TCustomWinThread::SetPriority(TThreadPriority value)
{
    priority_ = value;
    auto t = Thread();
    if (t && !t->Suspended && !t->Finished)
        t->setPriority(value);
}

void TCustomWinThread::SetOnExecute(ThreadExecuteFn fn, ThreadData data)
{
    std::lock_guard lock(mutex_);
    onExecute_ = std::move(fn);
    data_ = std::move(data);
    // The new callback and data are kept for later objects and reach the current one only if it
    // has not been launched.
    if (thread_ && thread_->Suspended) {
        thread_->OnExecute = onExecute_;
        thread_->Data = data_;
    }
}

void TCustomWinThread::SetOnError(ThreadErrorFn fn)
{
    std::lock_guard lock(mutex_);
    onError_ = std::move(fn);
    if (thread_ && thread_->Suspended)
        thread_->OnError = onError_;
}

void TCustomWinThread::SetOnTerminate(ThreadTerminateFn fn)
{
    std::lock_guard lock(mutex_);
    onTerminate_ = std::move(fn);
    if (thread_ && thread_->Suspended)
        thread_->OnTerminate = onTerminate_;
}

std::shared_ptr<TEventWinThread> TCustomWinThread::Thread() const
{
    std::lock_guard lock(mutex_);
    return thread_;
}

} // namespace quillor
