// SPDX-License-Identifier: GPL-3.0-or-later
// The transcoding task: construction, settings and run control (worker
// thread, stop, end report). Its input files are opened and closed in
// FFTaskInputs.cpp, its output files in FFTaskOutputs.cpp; the loop itself
// is in FFTranscode.cpp (its stages in transcode/), the option table in
// FFOptions.cpp.

#include "FFmpeg.h"
#include "FFUtils.h"

#include "FFOptionTable.h"
#include "FFmpegImpl.h"
#include "MainThreadQueue.h"
#include "UnicodeProtocol.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quillor {

namespace {

// Waits for an event; a main thread keeps serving queued calls meanwhile,
// since the worker may be blocked sending one to it. The wait holds its
// own reference to the event: what is served meanwhile may free the task.
void waitFor(std::shared_ptr<TCustomFFmpeg::Impl::DoneEvent> ev)
{
    auto &q = MainThreadQueue::instance();
    if (q.hasMainThread() && q.onMainThread()) {
        while (!ev->isSet())
            q.serveUntil([&] { return ev->isSet(); }, std::chrono::milliseconds(20));
    } else {
        std::unique_lock<std::mutex> l(ev->m);
        ev->cv.wait(l, [&] { return ev->set; });
    }
}

class ConvertThread final : public TConvertThread {
public:
    ConvertThread(TCustomFFmpeg::Impl *d, TThreadPriority priority)
        : d_(d), priority_(priority), done_(d->workerDone)
    {
    }
    ~ConvertThread() override
    {
        if (thread_.joinable()) {
            if (thread_.get_id() == std::this_thread::get_id())
                thread_.detach();
            else
                thread_.join();
        }
    }
    void Resume() override
    {
        std::lock_guard<std::mutex> l(m_);
        if (started_)
            return;
        started_ = true;
        done_->reset();
        thread_ = std::thread([d = d_, prio = priority_, done = done_] {
            if (int n = loweringNice(prio))
                setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), n);
            d->runBody();
            done->signal();
            MainThreadQueue::instance().wake();
        });
    }
    bool Suspended() const override
    {
        std::lock_guard<std::mutex> l(m_);
        return !started_;
    }

private:
    TCustomFFmpeg::Impl *d_;
    TThreadPriority priority_;
    std::shared_ptr<TCustomFFmpeg::Impl::DoneEvent> done_;
    mutable std::mutex m_;
    bool started_ = false;
    std::thread thread_;
};

} // namespace

int64_t NowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string AvErrorString(int code)
{
    char buf[256] = {0};
    if (ff().av_strerror(code, buf, sizeof buf) < 0)
        return FormatText("Error number %d occurred", code);
    return buf;
}


// ---------------------------------------------------------------------------

TCustomFFmpeg::TCustomFFmpeg(int maxFiles)
{
    if (maxFiles < 1 || maxFiles > 512)
        throw std::invalid_argument("TCustomFFmpeg: maximum files must be 1..512");
    d_ = std::make_unique<Impl>(this, maxFiles);
}

TCustomFFmpeg::~TCustomFFmpeg()
{
    Stop(true);
    // A worker or terminate thread may still run its last lines after the
    // end report; never free the state under it.
    waitFor(d_->workerDone);
    waitFor(d_->terminateDone);
    d_->worker.reset();
    d_->closeFiles();
}

void TCustomFFmpeg::SetStrictOptions(bool strict) { d_->strict = strict; }
void TCustomFFmpeg::SetVerbosity(int verbosity) { d_->verbosity = verbosity; }
void TCustomFFmpeg::SetIOTimeout(int milliseconds) { d_->ioTimeoutMs = milliseconds; }
void TCustomFFmpeg::SetCodecThreadLimit(int threads) { d_->codecThreadLimit = threads > 0 ? threads : 0; }
void TCustomFFmpeg::SetProgressInterval(int64_t microseconds) { d_->progressInterval = microseconds; }

namespace {
std::mutex &previewLock()
{
    static std::mutex m;
    return m;
}
} // namespace

namespace {
std::mutex &previewSinkLock()
{
    static std::mutex m;
    return m;
}
TCustomFFmpeg::PreviewWindowSink &previewSink()
{
    static TCustomFFmpeg::PreviewWindowSink sink;
    return sink;
}
} // namespace

void TCustomFFmpeg::SetPreviewWindowSink(PreviewWindowSink sink)
{
    std::lock_guard<std::mutex> l(previewSinkLock());
    previewSink() = std::move(sink);
}

bool TCustomFFmpeg::Impl::showInPreviewWindow(const TTaskPicture &picture, int frameNumber, int64_t pts)
{
    PreviewWindowSink sink;
    {
        std::lock_guard<std::mutex> l(previewSinkLock());
        sink = previewSink();
    }
    if (!sink)
        return true;
    if (sink(self, picture, frameNumber, pts))
        return true;
    std::lock_guard<std::mutex> l(previewLock());
    previewFlags = static_cast<uint8_t>(previewFlags & ~kPreviewWindow);
    return false;
}

void TCustomFFmpeg::SetPreviewFlags(uint8_t flags)
{
    std::lock_guard<std::mutex> l(previewLock());
    d_->previewFlags = flags;
}

uint8_t TCustomFFmpeg::PreviewFlags() const { return d_->previewFlags; }

void TCustomFFmpeg::SetVideoHookBitsPixel(int bits)
{
    if (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32)
        throw FFmpegException(FormatText("Invalid BitsPixel %d", bits));
    d_->hookBits = bits;
}

void TCustomFFmpeg::HandleOption(const std::string &name, const std::string &value)
{
    d_->handleOption(name, value);
}

void TCustomFFmpeg::ApplyTarget(const std::string &target, const std::string &norm, const std::string &fallbackNorm)
{
    d_->applyTarget(target, norm, fallbackNorm);
}

void TCustomFFmpeg::SetInputFormat(const std::string &shortName) { d_->opt.forcedFormat = shortName; }
void TCustomFFmpeg::SetStartTime(int64_t microseconds) { d_->opt.startTime = microseconds; }
void TCustomFFmpeg::SetProgramID(int programId) { d_->opt.programId = programId; }

bool TCustomFFmpeg::OpenInputFile(const std::string &fileName) { return d_->openInput(fileName); }
bool TCustomFFmpeg::OpenInputURL(const std::string &url) { return d_->openInput(url, false); }
int TCustomFFmpeg::OpenOutputFile(const std::string &fileName, bool join) { return d_->openOutput(fileName, join); }
void TCustomFFmpeg::SetupJoin() { d_->setupJoin(); }

int TCustomFFmpeg::InputCount() const { return static_cast<int>(d_->inputs.size()); }
int TCustomFFmpeg::OutputCount() const { return static_cast<int>(d_->outputs.size()); }
std::string TCustomFFmpeg::OutputFileName(int index) const
{
    std::lock_guard<std::mutex> l(d_->stateMutex);
    return index >= 0 && index < static_cast<int>(d_->outputNames.size()) ? d_->outputNames[index] : std::string();
}

AVFormatContext *TCustomFFmpeg::InputContext(int index) const
{
    if (index < 0 || index >= InputCount())
        return nullptr;
    return d_->inputs[index].ctx;
}

bool TCustomFFmpeg::Running() const { return d_->running; }
bool TCustomFFmpeg::Ended() const { return d_->ended; }
bool TCustomFFmpeg::Finished() const
{
    std::lock_guard<std::mutex> l(d_->stateMutex);
    return d_->finished;
}
bool TCustomFFmpeg::Exception() const
{
    std::lock_guard<std::mutex> l(d_->stateMutex);
    return d_->exceptionRaised;
}
std::string TCustomFFmpeg::ExceptionMsg() const
{
    std::lock_guard<std::mutex> l(d_->stateMutex);
    return d_->exceptionMsg;
}
std::string TCustomFFmpeg::LastError() const
{
    std::lock_guard<std::mutex> l(d_->stateMutex);
    return d_->lastError;
}
void TCustomFFmpeg::SetLastError(const std::string &text)
{
    std::lock_guard<std::mutex> l(d_->stateMutex);
    d_->lastError = text;
}
int64_t TCustomFFmpeg::TotalDuration() const { return d_->totalDuration; }

// Asked of waiting tasks while a stop may be closing their files on
// another thread: an answer kept when the output was opened, not a walk
// over outputs that may be going away.
bool TCustomFFmpeg::OrderMatters() const { return d_->orderMatters; }

TConvertThread *TCustomFFmpeg::Start(bool threaded, TThreadPriority priority)
{
    Impl &d = *d_;
    const char *missing = nullptr;
    {
        std::lock_guard<std::mutex> run(d.runMutex);
        if (d.running || d.ended || d.terminating)
            return nullptr;
        missing = d.outputs.empty() ? "At least one output file must be specified"
                  : d.inputs.empty() ? "At least one input file must be specified"
                                     : nullptr;
        if (missing) {
            // claimed, so that a Stop meanwhile does not report a second end
            d.terminating = true;
        } else {
            d.running = true;
            d.stopRequested = false;
            {
                std::lock_guard<std::mutex> l(d.stateMutex);
                d.finished = false;
                if (!threaded)
                    d.runThread = std::this_thread::get_id();
            }
            if (threaded) {
                d.worker = std::make_unique<ConvertThread>(&d, priority);
                return d.worker.get();
            }
        }
    }
    if (missing) {
        GetLogger().LogMessage(this, llQuiet, missing);
        {
            std::lock_guard<std::mutex> l(d.stateMutex);
            d.exceptionRaised = true;
            d.exceptionMsg = missing;
        }
        d.closeFiles();
        d.reportEnd();
        return nullptr;
    }
    d.runBody();
    return nullptr;
}

void TCustomFFmpeg::Stop(bool wait)
{
    Impl &d = *d_;
    std::shared_ptr<Impl::DoneEvent> done;
    std::thread::id runner;
    {
        std::lock_guard<std::mutex> run(d.runMutex);
        if (d.running) {
            d.stopRequested = true;
            if (!d.worker) {
                d.ioStamp = 0; // the next time-out check interrupts blocked I/O
                return;
            }
            if (d.worker->Suspended())
                d.worker->Resume();
            done = d.workerDone;
            std::lock_guard<std::mutex> l(d.stateMutex);
            runner = d.runThread;
        } else if (!d.ended && !d.terminating) {
            d.terminating = true;
            d.terminateDone->reset();
            done = d.terminateDone;
            std::thread([pd = &d, ev = d.terminateDone] {
                pd->closeFiles();
                pd->reportEnd();
                ev->signal();
                MainThreadQueue::instance().wake();
            }).detach();
        } else {
            return; // an ended task is left alone
        }
    }
    if (!wait)
        return;
    // A callback of the task itself may ask it to stop: never wait for
    // oneself, nor for a worker that is blocked until the main thread
    // returns from the very call that asks.
    auto &q = MainThreadQueue::instance();
    if (runner != std::thread::id() &&
        (std::this_thread::get_id() == runner || q.servingCallFrom(runner)))
        return;
    waitFor(std::move(done));
}

// ---------------------------------------------------------------------------

bool TCustomFFmpeg::Impl::timeoutCheck(void *owner)
{
    auto *d = static_cast<Impl *>(owner);
    int64_t stamp = d->ioStamp;
    if (stamp == std::numeric_limits<int64_t>::max())
        return false;
    if (stamp == 0 || d->stopRequested) {
        GetLogger().LogMessage(d->self, llInfo, "connecting/reading/writing canceled");
        return true;
    }
    if (NowMicros() - stamp > int64_t(d->ioTimeoutMs) * 1000) {
        GetLogger().LogMessage(d->self, llInfo, "connecting/reading/writing timeout");
        return true;
    }
    return false;
}

bool TCustomFFmpeg::Impl::stopCheck(void *owner) { return static_cast<Impl *>(owner)->stopRequested; }

void TCustomFFmpeg::Impl::runBody()
{
    {
        std::lock_guard<std::mutex> l(stateMutex);
        runThread = std::this_thread::get_id();
    }
    bool failed = false;
    auto failWith = [&](const std::exception &e) {
        GetLogger().LogMessage(self, llQuiet, e.what());
        std::lock_guard<std::mutex> l(stateMutex);
        exceptionRaised = true;
        exceptionMsg = e.what();
        finished = false;
        failed = true;
    };
    // The files are opened only now. A stop that comes first, or that
    // interrupts the opening, ends the task stopped, with nothing written.
    bool opened = false;
    try {
        if (!stopRequested) {
            openInputsForRun();
            openOutputsForRun();
            // a stop that cut the analysis short leaves an input without
            // what its decoders need
            opened = !stopRequested;
        }
    } catch (const std::exception &e) {
        if (!stopRequested)
            failWith(e);
    }
    if (!opened)
        stoppedBeforeData = stoppedBeforeData || stopRequested;
    try {
        if (opened)
            transcode();
    } catch (const std::exception &e) {
        failWith(e);
    }
    try {
        finishOutputFiles(failed || stoppedBeforeData);
    } catch (const std::exception &e) {
        failWith(e);
    }
    try {
        closeFiles(failed || stoppedBeforeData);
    } catch (const std::exception &e) {
        GetLogger().LogMessage(self, llError, e.what());
    }
    reportEnd();
}

void TCustomFFmpeg::Impl::reportEnd()
{
    running = false;
    ended = true;
    if (self->OnTerminate) {
        try {
            self->OnTerminate(self);
        } catch (const std::exception &e) {
            GetLogger().LogMessage(self, llError, e.what());
        }
    }
}

} // namespace quillor
