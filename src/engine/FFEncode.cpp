// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder component: its properties, the libraries and the task list.
// The task objects are in FFEncodeTasks.cpp, how the option records reach
// a task in FFEncodeOptions.cpp, and the run with its events in
// FFEncodeRun.cpp.
#include "FFEncode.h"

#include <cstdio>

#include "FFDecode.h"
#include "FFLoad.h"
#include "MainThreadQueue.h"

namespace quillor {

namespace {

// Formats one int into a 128-byte buffer, and snprintf cuts longer text to 127 characters. For
// example, ("List index out of bounds (%d)", 7) gives "List index out of bounds (7)".
std::string formatText(const char *format, int value)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Gets the text of a caught exception by rethrowing it: what() for std::exception types, and
// "Unknown error" for anything else. Callers pass std::current_exception() from inside a catch
// block, so the pointer is never null.
std::string messageOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

} // namespace

// ---------------------------------------------------------------------------
// TFFEncoder: construction, properties

TFFEncoder::TFFEncoder() : decoder_(std::make_unique<TFFDecoder>()) {}

TFFEncoder::~TFFEncoder()
{
    // Handlers that run on other threads are read under their locks, so
    // they are cleared under them; the others are read on this thread.
    {
        std::lock_guard lock(audioHookLock_);
        OnAudioHook = nullptr;
    }
    {
        std::lock_guard lock(videoHookLock_);
        OnVideoInputHook = nullptr;
        OnVideoOutputHook = nullptr;
    }
    {
        std::lock_guard lock(terminateLock_);
        OnTerminate = nullptr;
    }
    OnBeforeFindStreamInfo = nullptr;
    OnPreviewBitmap = nullptr;
    OnProgress = nullptr;
    // The handlers are already cleared when Stop(true) waits for running tasks. The tasks are
    // freed only after that wait returns.
    Stop(true);
    tasks_.Clear();
    // Reports already handed to delivery threads refer to this component.
    WaitForDeliveries();
}

void TFFEncoder::SetProgressInterval(int milliseconds)
{
    // Clamps to at least 100: 50 and 100 both become 100, and 250 stays 250.
    progressInterval_ = milliseconds <= 100 ? 100 : milliseconds;
}

uint8_t TFFEncoder::PreviewFlags() const
{
    // Packs both switches into one byte. Both on gives kPreviewWindow | kPreviewBitmap, and both
    // off gives 0.
    return uint8_t((preview_ ? kPreviewWindow : 0) | (previewBitmap_ ? kPreviewBitmap : 0));
}

void TFFEncoder::SetPreview(bool on)
{
    preview_ = on;
    const uint8_t flags = PreviewFlags();
    // Pushes the combined flags to every task already in the list, running ones included, so a
    // change takes effect without re-adding tasks.
    tasks_.ForEach([flags](TFFmpeg &task) { task.SetPreviewFlags(flags); });
}

void TFFEncoder::SetPreviewBitmap(bool on)
{
    previewBitmap_ = on;
    const uint8_t flags = PreviewFlags();
    tasks_.ForEach([flags](TFFmpeg &task) { task.SetPreviewFlags(flags); });
}

std::string TFFEncoder::LastError() const
{
    // A copy is returned under the lock because the text may be replaced while it is being read.
    std::lock_guard lock(errorMutex_);
    return lastError_;
}

void TFFEncoder::SetLastError(const std::string &text)
{
    std::lock_guard lock(errorMutex_);
    lastError_ = text;
}

void TFFEncoder::CheckIdle(const char *operation) const
{
    // working_ is atomic, so the check needs no lock. AddTask, for example, gets "Cannot AddTask
    // while working.".
    if (working_)
        throw TFFEncoderBusy(std::string("Cannot ") + operation + " while working.");
}

// ---------------------------------------------------------------------------
// Libraries

bool TFFEncoder::LoadLibraries(const std::string &path)
{
    TFFLoader &loader = FFLoader();
    // The folder must be set before LoadLibrarySet, which loads the whole encoder library set from
    // it.
    loader.SetLibraryFolder(path);
    if (loader.LoadLibrarySet(EncoderLibraries))
        return true;
    SetLastError(loader.LastLoadError());
    return false;
}

bool TFFEncoder::LibrariesLoaded() const
{
    return FFLoader().LibrarySetLoaded(EncoderLibraries);
}

// ---------------------------------------------------------------------------
// Task list

std::unique_ptr<TFFmpeg> TFFEncoder::CreateTask()
{
    // Each task gets kMaxFilesPerTask (20) slots for inputs and for outputs. Subclasses override
    // this to supply their own task type.
    return std::make_unique<TFFmpeg>(this, kMaxFilesPerTask);
}

std::unique_ptr<TFFmpeg> TFFEncoder::NewTask()
{
    auto task = CreateTask();
    task->SetStrictOptions(true);
    return task;
}

void TFFEncoder::AttachProbe(TFFmpeg &task, int inputIndex)
{
    // The old probe is dropped first, so Decoder(index) makes a fresh one for the file just opened
    // and never keeps a probe of an earlier file in that slot.
    task.decoders_.at(inputIndex).reset();
    task.Decoder(inputIndex);
}

void TFFEncoder::ConnectRunCallbacks(TFFmpeg &task)
{
    // Progress and end notifications go through DoProgress and DoTerminate, which turn the task
    // into its current list index.
    task.OnProgress = [this](TCustomFFmpeg *t, const TTaskProgress &p) { DoProgress(t, p); };
    task.OnTerminate = [this](TCustomFFmpeg *t) { DoTerminate(t); };
}

int TFFEncoder::AddTask(const std::string &fileName, TInputOptions *options)
{
    CheckIdle("AddTask");
    // The unique_ptr owns the task until tasks_.Add, so every early return or exception before
    // that frees it.
    std::unique_ptr<TFFmpeg> task = NewTask();
    try {
        task->SetVerbosity(kVerbosity);
        task->SetPreviewFlags(PreviewFlags());
        // The lambda reads OnBeforeFindStreamInfo when it is called, so a handler assigned after
        // AddTask still takes effect.
        task->OnBeforeFindStreamInfo = [this](TCustomFFmpeg *t, AVFormatContext *context) {
            if (OnBeforeFindStreamInfo)
                OnBeforeFindStreamInfo(t, context);
        };
        task->OnPreviewBitmap = [this](TCustomFFmpeg *t, const TTaskPicture &picture, int frame, int64_t pts) {
            DoPreviewBitmap(t, picture, frame, pts);
        };
        // The input count before opening is the index of the next slot, which is 0 for a new task.
        const int slot = task->InputCount();
        if (options) {
            // An empty FileName in the caller's own record is filled in, so the caller sees the
            // change.
            if (options->FileName.empty())
                options->FileName = fileName;
            task->InputSlot(slot) = *options;
            ApplyInputOptions(*task, *options);
        }
        task->SetIOTimeout(kIOTimeoutMs);
        if (!task->OpenInputFile(fileName)) {
            SetLastError(task->LastError());
            return -1;
        }
        // After a successful open, InputCount()-1 is the index of the input just opened.
        AttachProbe(*task, task->InputCount() - 1);
        ConnectRunCallbacks(*task);
        return tasks_.Add(std::move(task));
    } catch (...) {
        SetLastError(messageOf(std::current_exception()));
        // The end handler is cleared before the unique_ptr frees the task at return, as
        // DestroyTask does for a task that never ran.
        task->OnTerminate = nullptr;
        return -1;
    }
}

bool TFFEncoder::AddInputFile(int taskIndex, const std::string &fileName, TInputOptions *options)
{
    CheckIdle("AddInputFile");
    TFFmpeg *task = tasks_.Get(taskIndex);
    if (!task) {
        SetLastError(formatText("List index out of bounds (%d)", taskIndex));
        return false;
    }
    const int slot = task->InputCount();
    // With 20 slots, adding a 21st input fails with "max input files 20 reached" and leaves the
    // task as it was.
    if (slot >= kMaxFilesPerTask) {
        SetLastError(formatText("max input files %d reached", kMaxFilesPerTask));
        return false;
    }
    try {
        task->SetStrictOptions(true);
        if (options) {
            if (options->FileName.empty())
                options->FileName = fileName;
            task->InputSlot(slot) = *options;
            ApplyInputOptions(*task, *options);
        } else {
            // Without a record, the slot gets defaults so it never keeps the values of an earlier
            // failed attempt.
            InitInputOptions(task->InputSlot(slot));
        }
        task->SetIOTimeout(kIOTimeoutMs);
        if (!task->OpenInputFile(fileName)) {
            // A failed open leaves InputCount unchanged, so the next call reuses this slot.
            // Resetting it here keeps that call from seeing this record.
            InitInputOptions(task->InputSlot(slot));
            SetLastError(task->LastError());
            return false;
        }
        AttachProbe(*task, task->InputCount() - 1);
        return true;
    } catch (...) {
        SetLastError(messageOf(std::current_exception()));
        return false;
    }
}

bool TFFEncoder::SetOutputFile(int taskIndex, const std::string &fileName, TOutputOptions *options)
{
    CheckIdle("SetOutputFile");
    TFFmpeg *task = tasks_.Get(taskIndex);
    if (!task) {
        SetLastError(formatText("List index out of bounds (%d)", taskIndex));
        return false;
    }
    const int slot = task->OutputCount();
    if (slot >= kMaxFilesPerTask) {
        SetLastError(formatText("max output files %d reached", kMaxFilesPerTask));
        return false;
    }
    try {
        task->SetStrictOptions(true);
        // ApplyOutputOptions fills the choices before the file opens. AddPendingStreams uses them
        // only after the output exists, and SetupJoin comes last.
        StreamChoices choices;
        bool join = false;
        if (options) {
            if (options->FileName.empty())
                options->FileName = fileName;
            task->OutputSlot(slot) = *options;
            ApplyOutputOptions(*task, *options, choices);
            join = options->Join;
        } else {
            InitOutputOptions(task->OutputSlot(slot));
        }
        task->SetIOTimeout(kIOTimeoutMs);
        // OpenOutputFile reports failure with a negative number, unlike OpenInputFile's bool.
        if (task->OpenOutputFile(fileName, join) < 0) {
            SetLastError(task->LastError());
            InitOutputOptions(task->OutputSlot(slot));
            return false;
        }
        if (options) {
            AddPendingStreams(*task, *options, choices);
            if (options->Join)
                task->SetupJoin();
        }
        return true;
    } catch (...) {
        SetLastError(messageOf(std::current_exception()));
        return false;
    }
}

void TFFEncoder::DestroyTask(int index)
{
    // A task that never ran has nothing to report: removing it while no
    // run is working must not raise end events (a lone run-end report
    // would tell the window that a run finished).
    if (!working_)
        if (TFFmpeg *task = tasks_.Get(index))
            task->OnTerminate = nullptr;
    tasks_.Delete(index);
}

void TFFEncoder::RemoveTask(int taskIndex)
{
    CheckIdle("RemoveTask");
    if (!tasks_.Get(taskIndex)) {
        SetLastError(formatText("List index out of bounds (%d)", taskIndex));
        return;
    }
    DestroyTask(taskIndex);
}

void TFFEncoder::ClearTasks()
{
    // While working, clearing is allowed only after the run-end report, which lets the run-end
    // handler clear the list.
    if (working_ && !allEnded_)
        throw TFFEncoderBusy("Cannot ClearTasks while working.");
    // The run-end handler clears the tasks from its own thread, possibly
    // while the main thread is still returning from Stop on the last task.
    if (!MainThreadQueue::instance().onMainThread()) {
        std::unique_lock lock(stopMutex_);
        // Blocks until no Stop call is still working on the tasks.
        stopDone_.wait(lock, [this] { return stopping_ == 0; });
    }
    // Always deleting index 0 empties the list front to back, since each deletion shifts the rest
    // down.
    while (tasks_.Count() > 0)
        DestroyTask(0);
    SetLastError(std::string());
    std::lock_guard lock(terminateLock_);
    // The run state is reset under the lock that the run-state readers take. working_ is set false
    // last, so Working() stays true until the reset is complete.
    endedCount_ = 0;
    nextIndex_ = -1;
    toStart_ = 0;
    allEnded_ = false;
    threaded_ = false;
    running_.clear();
    aloneTask_ = nullptr;
    working_ = false;
}

} // namespace quillor
