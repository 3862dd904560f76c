// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The encoder component: the one object through which the application
// converts media.
//
// It keeps an ordered list of tasks (one output file each, made from one
// or more inputs), turns the option records of FFTaskOptions.h into task
// options, runs the tasks one after another on worker threads (or all on
// the calling thread with StartTask(0)), and reports progress and the end
// of every task and of the whole run through its events.
//
// Several tasks may run at once (StartTask with a count above one). They
// still start in list order; a task that runs alone (SetRunAlone, and
// every task whose order matters: joining, two-pass) starts only once all
// earlier tasks have ended, and no later task starts before it has ended.
//
// Threads: every operation is called on the main thread. OnProgress and
// OnPreviewBitmap run on the main thread when TriggerEventInMainThread is
// set (the worker waits for the handler), else on the worker. OnTerminate
// runs on a short-lived thread of its own in a threaded run, one per
// report, in the order the tasks ended; the run-end report (TaskIndex -1)
// comes only after every task's report has returned. Hooks run on the
// worker.
//
// Failures: list operations return a result and keep LastError(); only
// the working-state check ("Cannot %s while working.") throws, as
// TFFEncoderBusy.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "FFTaskOptions.h"
#include "FFmpeg.h"

struct AVFormatContext;

namespace quillor {

class TFFEncoder;
class TFFDecoder;

// Raised by the list operations while a run is working.
class TFFEncoderBusy : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using TProgressEvent = std::function<void(TFFEncoder *sender, TProgressInfo *progressInfo)>;
using TTerminateEvent = std::function<void(TFFEncoder *sender, const TTerminateInfo &terminateInfo)>;
using TPreviewBitmapEvent = std::function<void(TFFEncoder *sender, const TPreviewInfo &previewInfo)>;
using TVideoHookEvent = std::function<void(TFFEncoder *sender, THookInfo *hookInfo)>;
using TAudioHookEvent = std::function<void(TFFEncoder *sender, int taskIndex, int64_t pts, uint8_t *sample,
                                           int size, int sampleRate, int channels, int sampleFormat)>;
// Sender is the task that opened the input.
using TBeforeFindStreamInfoEvent = std::function<void(TCustomFFmpeg *sender, AVFormatContext *formatContext)>;

// One task of the encoder: a transcoding task that also remembers the
// option records it was given and offers a probe per opened input.
class TFFmpeg : public TCustomFFmpeg {
public:
    TFFmpeg(TFFEncoder *owner, int maxFiles);
    ~TFFmpeg() override;

    TFFEncoder *Owner() const { return owner_; }

    // Everything the encoder gives the task goes through these: the lines
    // of ExtOptions as the text they are, the records and the stream
    // choices as typed values.
    virtual void SetOption(const std::string &name, const std::string &value);
    virtual void ApplyInputRecord(const TInputOptions &record);
    virtual void ApplyOutputRecord(const TOutputOptions &record);
    virtual void ApplyStreamChoice(TStreamChoice choice, const std::string &value);
    virtual void ApplyFrameSize(TFrameSize size);

    // The probe attached to input `index` (made on first use); null when
    // that input is not open (a local file is open only while the task
    // runs).
    TFFDecoder *Decoder(int index);

    // Copies of the records given for each input and output slot (default
    // records for slots opened without one).
    // An index outside 0..maxFiles-1 throws std::out_of_range.
    const TInputOptions &InputOptions(int index) const;
    const TOutputOptions &OutputOptions(int index) const;

private:
    friend class TFFEncoder;

    // Set by the encoder's SetRunAlone; read under its terminate lock.
    bool runAlone_ = false;

    // The record of a slot, made when the slot is first used: a waiting
    // task keeps only the records of the files it has.
    TInputOptions &InputSlot(int index);
    TOutputOptions &OutputSlot(int index);

    TFFEncoder *owner_;
    int maxFiles_;
    std::vector<TInputOptions> inputOptions_;
    std::vector<TOutputOptions> outputOptions_;
    std::vector<std::unique_ptr<TFFDecoder>> decoders_;
};

// The owning, ordered task list.
class TFFmpegList {
public:
    int Add(std::unique_ptr<TFFmpeg> task);
    TFFmpeg *Get(int index) const;
    int IndexOf(const TCustomFFmpeg *task) const;
    int Count() const;
    void Delete(int index);
    // Frees every task, first to last.
    void Clear();
    // Runs `action` on every task while the list cannot change.
    void ForEach(const std::function<void(TFFmpeg &)> &action) const;
    // The tasks as they are now, each kept alive by the copy: a caller that
    // works on them while the list may be cleared holds them this way.
    std::vector<std::shared_ptr<TFFmpeg>> Snapshot() const;
    std::shared_ptr<TFFmpeg> Share(int index) const;

private:
    // Guards the vector itself: worker threads look up their index while
    // the main thread may change preview flags over the list.
    mutable std::mutex mutex_;
    // Shared so that no task is freed while a Stop or an unthreaded run
    // still works in it; the list's reference is the owning one.
    std::vector<std::shared_ptr<TFFmpeg>> items_;
};

// The component base: the five notifications a task raises, each turned
// into the task's current index before an event record is built.
class TCustomEncoder {
public:
    virtual ~TCustomEncoder() = default;
    std::string About = "Quillor media engine";

protected:
    virtual void DoVideoInputHook(TCustomFFmpeg *task, TTaskPicture &picture, int frameNumber, int64_t pts,
                                  bool &update, bool &stopHook) = 0;
    virtual void DoVideoOutputHook(TCustomFFmpeg *task, TTaskPicture &picture, int frameNumber, int64_t pts,
                                   bool &update, bool &stopHook) = 0;
    virtual void DoPreviewBitmap(TCustomFFmpeg *task, const TTaskPicture &picture, int frameNumber,
                                 int64_t pts) = 0;
    virtual void DoProgress(TCustomFFmpeg *task, const TTaskProgress &progress) = 0;
    virtual void DoTerminate(TCustomFFmpeg *task) = 0;
};

class TFFEncoder : public TCustomEncoder {
public:
    static constexpr int kMaxFilesPerTask = 20;
    static constexpr int kIOTimeoutMs = 10000;
    static constexpr int kVerbosity = 1;

    TFFEncoder();
    ~TFFEncoder() override;

    TFFEncoder(const TFFEncoder &) = delete;
    TFFEncoder &operator=(const TFFEncoder &) = delete;

    // --- published properties ------------------------------------------
    std::string Version() const { return "3.9"; }
    bool Preview() const { return preview_; }
    void SetPreview(bool on);
    bool PreviewBitmap() const { return previewBitmap_; }
    void SetPreviewBitmap(bool on);
    int ProgressInterval() const { return progressInterval_; }
    // Milliseconds between two progress reports of a task; 100 at least.
    void SetProgressInterval(int milliseconds);
    TThreadPriority ThreadPriority = TThreadPriority::tpNormal;
    bool TriggerEventInMainThread = true;

    TAudioHookEvent OnAudioHook;
    TBeforeFindStreamInfoEvent OnBeforeFindStreamInfo;
    TPreviewBitmapEvent OnPreviewBitmap;
    TProgressEvent OnProgress;
    TTerminateEvent OnTerminate;
    TVideoHookEvent OnVideoInputHook;
    TVideoHookEvent OnVideoOutputHook;

    // --- libraries --------------------------------------------------------
    // Loads the engine's libraries from `path` (empty: the system's normal
    // search). False with LastError() on failure.
    bool LoadLibraries(const std::string &path);
    bool LibrariesLoaded() const;

    // --- task list --------------------------------------------------------
    // A new task reading FileName; its index, or -1 with LastError().
    int AddTask(const std::string &fileName, TInputOptions *options = nullptr);
    int AddTask(const std::string &fileName, TInputOptions &options) { return AddTask(fileName, &options); }
    bool AddInputFile(int taskIndex, const std::string &fileName, TInputOptions *options = nullptr);
    bool AddInputFile(int taskIndex, const std::string &fileName, TInputOptions &options)
    {
        return AddInputFile(taskIndex, fileName, &options);
    }
    bool SetOutputFile(int taskIndex, const std::string &fileName, TOutputOptions *options = nullptr);
    bool SetOutputFile(int taskIndex, const std::string &fileName, TOutputOptions &options)
    {
        return SetOutputFile(taskIndex, fileName, &options);
    }
    void RemoveTask(int taskIndex);
    void ClearTasks();
    int TaskCount() const { return tasks_.Count(); }
    TFFmpeg *Task(int taskIndex) const { return tasks_.Get(taskIndex); }

    // --- running ----------------------------------------------------------
    // ThreadCount > 0: starts up to that many tasks at once, each on a
    // worker thread of its own, and returns; each ended task starts the
    // next ones. ThreadCount <= 0: runs every task on the calling thread
    // and returns after the run-end report.
    void StartTask(int threadCount);
    // How many tasks a threaded run keeps running at once (at least one);
    // takes effect at once in a working run: a higher count starts more
    // tasks now, a lower one starts no more until fewer run.
    void SetTasksAtOnce(int count);
    int TasksAtOnce() const;
    // Marks a waiting task to run by itself (an encoder that keeps every
    // core busy gains nothing from company). False with LastError() for an
    // index without a task.
    bool SetRunAlone(int taskIndex, bool alone);
    // The task runs alone: marked so, or its order matters.
    bool RunsAlone(int taskIndex) const;
    // Tasks of the run that have started and not ended.
    int RunningCount() const;
    // Stops the run: tasks not started end with Finished false, running
    // ones are asked to stop. With waitForStop, returns when they have.
    void Stop(bool waitForStop);

    // True between StartTask and ClearTasks.
    bool Working() const { return working_; }
    // True once the run-end report has been issued.
    bool AllEnded() const { return allEnded_; }

    std::string LastError() const;
    TFFDecoder *Decoder() const { return decoder_.get(); }

protected:
    // Makes the task object for AddTask.
    virtual std::unique_ptr<TFFmpeg> CreateTask();

    void DoVideoInputHook(TCustomFFmpeg *task, TTaskPicture &picture, int frameNumber, int64_t pts,
                          bool &update, bool &stopHook) override;
    void DoVideoOutputHook(TCustomFFmpeg *task, TTaskPicture &picture, int frameNumber, int64_t pts,
                           bool &update, bool &stopHook) override;
    void DoPreviewBitmap(TCustomFFmpeg *task, const TTaskPicture &picture, int frameNumber,
                         int64_t pts) override;
    void DoProgress(TCustomFFmpeg *task, const TTaskProgress &progress) override;
    void DoTerminate(TCustomFFmpeg *task) override;

private:
    void CheckIdle(const char *operation) const;
    void SetLastError(const std::string &text);
    void ApplyInputOptions(TFFmpeg &task, TInputOptions &options);
    // What an output's streams are made with: the record's choices (where
    // the record leaves one empty, the first ExtOptions line of its name),
    // and the lines of those names in their order, which "new..." lines
    // take one by one. The record's frame size is kept typed in `size`.
    struct StreamChoices {
        std::array<std::string, kStreamChoiceCount> defaults;
        TFrameSize size;
        std::vector<std::pair<TStreamChoice, std::string>> pending;

        const std::string &of(TStreamChoice choice) const { return defaults[static_cast<int>(choice)]; }
    };
    void ApplyOutputOptions(TFFmpeg &task, TOutputOptions &options, StreamChoices &choices);
    void AddPendingStreams(TFFmpeg &task, const TOutputOptions &options, StreamChoices &choices);
    void ConnectRunCallbacks(TFFmpeg &task);
    void AttachProbe(TFFmpeg &task, int inputIndex);
    std::unique_ptr<TFFmpeg> NewTask();
    void DestroyTask(int index);
    std::shared_ptr<TFFmpeg> TakeNextTask();
    void StartMoreTasks();
    static bool RunsAlone(const TFFmpeg &task);
    void IssueRunEnd();
    void DeliverTerminate(const TTerminateInfo &info, bool runEnd);
    void WaitForDeliveries();
    uint8_t PreviewFlags() const;
    void Hook(const TVideoHookEvent &handler, TCustomFFmpeg *task, TTaskPicture &picture, int frameNumber,
              int64_t pts, bool &update, bool &stopHook);

    TFFmpegList tasks_;
    std::unique_ptr<TFFDecoder> decoder_;

    mutable std::mutex errorMutex_;
    std::string lastError_;

    std::atomic<bool> preview_{false};
    std::atomic<bool> previewBitmap_{false};
    std::atomic<int> progressInterval_{500};

    // Run state.
    int endedCount_ = 0;
    int nextIndex_ = -1;
    std::atomic<int> toStart_{0};
    bool threaded_ = false;
    // Threaded runs, under the terminate lock: how many may run at once,
    // the started tasks that have not ended, and the one running alone.
    int tasksAtOnce_ = 1;
    std::vector<const TCustomFFmpeg *> running_;
    const TCustomFFmpeg *aloneTask_ = nullptr;
    std::atomic<bool> working_{false};
    std::atomic<bool> allEnded_{false};

    // The five locks.
    std::mutex audioHookLock_;
    std::mutex previewBitmapLock_;
    std::mutex progressLock_;
    mutable std::recursive_mutex terminateLock_; // a task that cannot start reports from inside Start
    std::mutex videoHookLock_;

    // The records handed to handlers; one per event kind.
    TProgressInfo progressInfo_;
    TTerminateInfo terminateInfo_;
    TPreviewInfo previewInfo_;
    THookInfo hookInfo_;

    // Stop calls in progress; a ClearTasks from another thread waits for
    // them, as they still work on the tasks.
    std::mutex stopMutex_;
    std::condition_variable stopDone_;
    int stopping_ = 0;

    // Terminate deliveries: each report gets a ticket when it is issued;
    // a delivery thread waits until every earlier ticket has been
    // delivered, so handlers see task ends in order and the run-end report
    // strictly after all of them.
    std::mutex deliveryMutex_;
    std::condition_variable deliveryChanged_;
    uint64_t ticketsIssued_ = 0;
    uint64_t ticketsDelivered_ = 0;
    int deliveryThreads_ = 0;
};

} // namespace quillor
