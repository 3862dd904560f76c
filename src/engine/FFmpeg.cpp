// SPDX-License-Identifier: GPL-3.0-or-later
// The transcoding task: construction, settings, opening the input and
// output files, and run control (worker thread, stop, end report).
// The loop itself is in FFTranscode.cpp (its stages in transcode/), the
// option table in FFOptions.cpp.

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

// ---------------------------------------------------------------------------
// Opening files

namespace {

// A waiting task's input is closed after it has been analysed and opened
// anew when the task starts, so that thousands of waiting tasks hold no
// file. The first few stay open instead: a run of one or two files (most
// runs) then does not open and analyse each file twice, and what all
// waiting tasks hold together is still this small bound.
constexpr int kWaitingInputsHeld = 2;
std::atomic<int> waitingInputsHeld{0};

bool holdWaitingInput()
{
    int held = waitingInputsHeld.load();
    while (held < kWaitingInputsHeld)
        if (waitingInputsHeld.compare_exchange_weak(held, held + 1))
            return true;
    return false;
}

void releaseWaitingInput(TaskInputFile &in)
{
    if (in.heldWhileWaiting) {
        in.heldWhileWaiting = false;
        waitingInputsHeld.fetch_sub(1);
    }
}

struct InterruptScope {
    TCustomFFmpeg::Impl *d;
    explicit InterruptScope(TCustomFFmpeg::Impl *impl) : d(impl)
    {
        TInterruptCB::instance().AddInterruptHandler(std::this_thread::get_id(), d,
                                                     &TCustomFFmpeg::Impl::timeoutCheck);
    }
    ~InterruptScope()
    {
        d->ioStamp = std::numeric_limits<int64_t>::max();
        TInterruptCB::instance().RemoveInterruptHandler(std::this_thread::get_id(), d,
                                                        &TCustomFFmpeg::Impl::timeoutCheck);
    }
};

// Finds a codec by name for a media type with the texts of the task.
const AVCodec *findCodecByName(const std::string &name, AVMediaType type, bool encoder, std::string &error)
{
    const char *kind = encoder ? "encoder" : "decoder";
    const AVCodec *c = encoder ? ff().avcodec_find_encoder_by_name(name.c_str())
                               : ff().avcodec_find_decoder_by_name(name.c_str());
    if (!c) {
        error = FormatText("Unknown %s '%s'", kind, name.c_str());
        return nullptr;
    }
    if (c->type != type) {
        error = FormatText("Invalid %s type '%s'", kind, name.c_str());
        return nullptr;
    }
    return c;
}

} // namespace

bool TCustomFFmpeg::Impl::failOpen(const std::string &text)
{
    std::lock_guard<std::mutex> l(stateMutex);
    lastError = text;
    return false;
}

bool TCustomFFmpeg::Impl::openInput(const std::string &fileName, bool asLocalFile)
{
    TaskInputFile in;
    in.name = fileName;
    in.localFile = asLocalFile;
    if (!opt.forcedFormat.empty()) {
        in.forcedFormat = ff().av_find_input_format(opt.forcedFormat.c_str());
        // The forced name is used up either way: a later input is not
        // refused for a format that was asked for this one.
        const std::string name = std::exchange(opt.forcedFormat, std::string());
        if (!in.forcedFormat)
            return failOpen(FormatText("Unknown input format: \"%s\"", name.c_str()));
    }
    if (in.forcedFormat) {
        if (opt.audio.sampleRate > 0)
            in.demuxerOptions.emplace_back("sample_rate", std::to_string(opt.audio.sampleRate));
        if (opt.audio.channels > 0)
            in.demuxerOptions.emplace_back("channels", std::to_string(opt.audio.channels));
        if (opt.video.frameRate.num)
            in.demuxerOptions.emplace_back("framerate",
                                           FormatText("%d/%d", opt.video.frameRate.num, opt.video.frameRate.den));
        if (opt.video.width > 0)
            in.demuxerOptions.emplace_back("video_size", FormatText("%dx%d", opt.video.width, opt.video.height));
        if (opt.video.pixFmt != AV_PIX_FMT_NONE)
            in.demuxerOptions.emplace_back("pixel_format", ff().av_get_pix_fmt_name(opt.video.pixFmt));
    }
    for (auto &[n, v] : opt.formatLibOptions)
        in.demuxerOptions.emplace_back(n, v);
    if (opt.loopInput) // pictures read again and again (bounded by "t")
        in.demuxerOptions.emplace_back("loop", "1");

    // forced decoders are checked before anything is read
    struct Forced {
        const std::string *name;
        AVMediaType type;
    } forcedDecoders[] = {{&opt.videoStream.codecName, AVMEDIA_TYPE_VIDEO},
                          {&opt.audioStream.codecName, AVMEDIA_TYPE_AUDIO},
                          {&opt.subtitleStream.codecName, AVMEDIA_TYPE_SUBTITLE}};
    for (auto &f : forcedDecoders) {
        if (f.name->empty() || *f.name == "copy")
            continue;
        std::string error;
        if (!findCodecByName(*f.name, f.type, false, error))
            return failOpen(error);
    }

    in.programId = opt.programId;
    opt.programId = -1;
    in.vn = opt.vn;
    in.an = opt.an;
    in.sn = opt.sn;
    in.requestedStart = opt.startTime;
    in.requestedTsOffset = opt.inputTsOffset;
    in.copyts = opt.copyts;
    std::string error;
    if (!openInputContext(in, error))
        return failOpen(error);
    AVFormatContext *ic = in.ctx;

    in.decoderNames[0] = opt.videoStream.codecName;
    in.decoderNames[1] = opt.audioStream.codecName;
    in.decoderNames[2] = opt.subtitleStream.codecName;
    in.autorotate = opt.autorotate;
    for (double &s : in.tsScale)
        s = 1.0;
    for (auto &[idx, scale] : opt.tsScale)
        in.tsScale[idx] = scale;
    for (unsigned s = 0; s < ic->nb_streams; ++s) {
        AVStream *st = ic->streams[s];
        AVMediaType t = st->codecpar->codec_type;
        // informational only; the output rate is chosen at set-up
        const AVRational codecRate = st->avg_frame_rate, containerRate = st->r_frame_rate;
        if (t == AVMEDIA_TYPE_VIDEO && codecRate.num && codecRate.den && containerRate.num && containerRate.den &&
            ::av_cmp_q(codecRate, containerRate) != 0)
            log(llInfo,
                "Seems stream %d codec frame rate differs from container frame rate: %2.2f (%d/%d) -> %2.2f (%d/%d)",
                int(s), ::av_q2d(codecRate), codecRate.num, codecRate.den, ::av_q2d(containerRate), containerRate.num,
                containerRate.den);
        const bool cover = (st->disposition & AV_DISPOSITION_ATTACHED_PIC) && st->attached_pic.size > 0;
        in.streams.push_back({t, st->discard == AVDISCARD_ALL, containerRate, cover, st->codecpar->codec_id});
    }
    in.duration = ic->duration != AV_NOPTS_VALUE && ic->duration > 0 ? ic->duration : 0;

    // The remaining length, so that the progress of an input read from a
    // start position can reach its end.
    if (in.duration > 0) {
        int64_t remaining = std::max<int64_t>(0, in.duration - opt.startTime);
        if (remaining > totalDuration)
            totalDuration = remaining;
    }
    if (verbosity >= 0)
        ff().av_dump_format(ic, static_cast<int>(inputs.size()), fileName.c_str(), 0);
    // A local file is closed until the task starts (unless it is one of the
    // few held open); a URL the program built is not asked twice.
    if (in.localFile) {
        if (holdWaitingInput())
            in.heldWhileWaiting = true;
        else
            CloseInputContext(&in.ctx);
    }
    in.streams.shrink_to_fit();
    inputs.push_back(std::move(in));
    ResetAfterInput(opt);
    return true;
}

bool TCustomFFmpeg::Impl::openInputContext(TaskInputFile &in, std::string &error)
{
    AVFormatContext *ic = ff().avformat_alloc_context();
    if (!ic) {
        error = "avformat_alloc_context failed";
        return false;
    }
    ic->interrupt_callback = EngineInterruptCallback();
    AVDictionary *demuxerOptions = nullptr;
    for (auto &[n, v] : in.demuxerOptions)
        ff().av_dict_set(&demuxerOptions, n.c_str(), v.c_str(), 0);

    InterruptScope scope(this);
    ioStamp = NowMicros();
    int r = OpenInputContext(&ic, in.name, in.forcedFormat, &demuxerOptions, in.localFile);
    ff().av_dict_free(&demuxerOptions);
    if (r < 0) {
        error = LibraryErrorText(in.name, r);
        return false;
    }

    if (in.programId >= 0) {
        bool found = false;
        for (unsigned p = 0; p < ic->nb_programs; ++p) {
            AVProgram *prog = ic->programs[p];
            if (prog->id != in.programId)
                continue;
            found = true;
            for (unsigned s = 0; s < ic->nb_streams; ++s)
                ic->streams[s]->discard = AVDISCARD_ALL;
            for (unsigned k = 0; k < prog->nb_stream_indexes; ++k)
                ic->streams[prog->stream_index[k]]->discard = AVDISCARD_DEFAULT;
        }
        if (!found) {
            CloseInputContext(&ic);
            error = "Specified program id not found";
            return false;
        }
    }

    if (self->OnBeforeFindStreamInfo)
        self->OnBeforeFindStreamInfo(self, ic);
    ioStamp = NowMicros();
    r = ff().avformat_find_stream_info(ic, nullptr);
    if (r < 0) {
        // A quiet task (verbosity below 0) only logs less; an input whose
        // streams could not be analysed is refused all the same.
        error = FormatText("%s: could not find codec parameters", in.name.c_str());
        if (verbosity >= 0)
            log(llInfo, "%s", error.c_str());
        CloseInputContext(&ic);
        return false;
    }

    int64_t position = in.requestedStart + (ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0);
    if (in.requestedStart > 0) {
        ioStamp = NowMicros();
        if (ff().av_seek_frame(ic, -1, position, AVSEEK_FLAG_BACKWARD) < 0 && verbosity > 0)
            log(llWarning, "%s: could not seek to position %0.3f", in.name.c_str(), position / 1000000.0);
    }
    for (unsigned s = 0; s < ic->nb_streams; ++s) {
        AVMediaType t = ic->streams[s]->codecpar->codec_type;
        if ((t == AVMEDIA_TYPE_VIDEO && in.vn) || (t == AVMEDIA_TYPE_AUDIO && in.an) ||
            (t == AVMEDIA_TYPE_SUBTITLE && in.sn))
            ic->streams[s]->discard = AVDISCARD_ALL;
    }
    in.ctx = ic;
    in.startTime = position;
    in.tsOffset = in.requestedTsOffset - (in.copyts ? 0 : position);
    return true;
}

void TCustomFFmpeg::Impl::openInputsForRun()
{
    for (auto &in : inputs) {
        releaseWaitingInput(in); // running now, not waiting
        if (in.ctx)
            continue;
        std::string error;
        if (!openInputContext(in, error))
            throw FFmpegException(error);
        // The set-up of the outputs counted on the streams it had then.
        bool same = in.ctx->nb_streams == in.streams.size();
        for (unsigned s = 0; same && s < in.ctx->nb_streams; ++s)
            same = in.ctx->streams[s]->codecpar->codec_type == in.streams[s].type;
        if (!same)
            throw FFmpegException(FormatText("%s: the file has changed since it was added", in.name.c_str()));
    }
}

bool TCustomFFmpeg::Impl::inputHas(size_t i, AVMediaType t) const
{
    for (const TaskInputStream &s : inputs[i].streams)
        if (s.type == t && !s.discarded)
            return true;
    return false;
}

void TCustomFFmpeg::Impl::addStreamSpec(TaskOutputFile &out, AVMediaType type)
{
    TaskStreamSpec s;
    s.type = type;
    s.libOptions = opt.libOptions;
    s.threads = opt.threads;
    // A stream takes the records of its own media type; the others keep
    // their defaults.
    if (type == AVMEDIA_TYPE_VIDEO) {
        static_cast<OutputStreamOptions &>(s) = opt.videoStream;
        static_cast<VideoEncodingOptions &>(s) = opt.video;
        if (opt.deinterlace)
            s.filters = s.filters.empty() ? "yadif" : "yadif," + s.filters;
    } else if (type == AVMEDIA_TYPE_AUDIO) {
        static_cast<OutputStreamOptions &>(s) = opt.audioStream;
        static_cast<AudioEncodingOptions &>(s) = opt.audio;
    } else {
        static_cast<OutputStreamOptions &>(s) = opt.subtitleStream;
    }
    s.copy = s.codecName == "copy";
    int index = static_cast<int>(out.specs.size());
    for (auto &[i, v] : opt.streamIds)
        if (i == index)
            s.streamId = v;
    out.specs.push_back(std::move(s));
}

namespace {

// The containers that keep a cover picture beside the sound, and the
// picture codecs all of them take as they are.
bool holdsCoverPicture(const AVOutputFormat *fmt)
{
    for (const char *name : {"mp3", "flac", "ipod", "mp4", "mov"})
        if (std::strcmp(fmt->name, name) == 0)
            return true;
    return false;
}

bool coverCodecTaken(AVCodecID id) { return id == AV_CODEC_ID_MJPEG || id == AV_CODEC_ID_PNG; }

} // namespace

void TCustomFFmpeg::Impl::addCoverPictureSpec(TaskOutputFile &out, bool join)
{
    if (!holdsCoverPicture(out.format))
        return;
    // when joining, the first file's cover stands for the whole
    const size_t n = join ? std::min<size_t>(1, inputs.size()) : inputs.size();
    // from what each input held when it was added: a waiting input is closed
    for (size_t i = 0; i < n; ++i)
        for (size_t s = 0; s < inputs[i].streams.size(); ++s) {
            const TaskInputStream &st = inputs[i].streams[s];
            if (!st.coverPicture || st.discarded)
                continue;
            if (!coverCodecTaken(st.codec)) {
                log(llInfo, "The cover picture of input #%d (%s) is not kept: %s takes JPEG or PNG pictures", int(i),
                    ff().avcodec_get_name(st.codec), out.format->name);
                return;
            }
            TaskStreamSpec spec;
            spec.type = AVMEDIA_TYPE_VIDEO;
            spec.copy = true;
            spec.attachedPicture = true;
            spec.pictureFile = int(i);
            spec.pictureStream = int(s);
            out.specs.push_back(std::move(spec));
            return;
        }
}

int TCustomFFmpeg::Impl::openOutput(const std::string &fileName, bool join)
{
    auto fail = [&](const std::string &text) {
        failOpen(text);
        return -1;
    };
    if (joining)
        return fail("Cannot join more than one output file.");

    const AVOutputFormat *fmt = nullptr;
    if (!opt.forcedFormat.empty()) {
        fmt = ff().av_guess_format(opt.forcedFormat.c_str(), nullptr, nullptr);
        if (!fmt)
            return fail(FormatText("Requested output format '%s' is not a suitable output format",
                               opt.forcedFormat.c_str()));
    } else {
        fmt = ff().av_guess_format(nullptr, fileName.c_str(), nullptr);
        if (!fmt)
            return fail(FormatText("Unable to find a suitable output format for '%s'", fileName.c_str()));
    }
    TaskOutputFile out;
    out.format = fmt;
    out.name = fileName;

    // which media types this output gets
    auto anyInputHas = [&](AVMediaType t) {
        if (inputs.empty())
            return true;
        size_t n = join ? 1 : inputs.size();
        for (size_t i = 0; i < n; ++i)
            if (inputHas(i, t))
                return true;
        return false;
    };
    bool video = !opt.vn && (opt.videoStream.codecName == "copy" || !opt.videoStream.codecName.empty() || fmt->video_codec != AV_CODEC_ID_NONE) &&
                 anyInputHas(AVMEDIA_TYPE_VIDEO);
    bool audio = !opt.an && (opt.audioStream.codecName == "copy" || !opt.audioStream.codecName.empty() || fmt->audio_codec != AV_CODEC_ID_NONE) &&
                 anyInputHas(AVMEDIA_TYPE_AUDIO);
    // Subtitles only on request: most of the formats' default subtitle
    // codecs cannot take the picture subtitles many inputs carry.
    bool subtitle = !opt.sn && !opt.subtitleStream.codecName.empty() && anyInputHas(AVMEDIA_TYPE_SUBTITLE);
    // A format that cannot be written without both (the PSP's) is refused
    // here, before a file exists, rather than failing at its header.
    if (std::strcmp(fmt->name, "psp") == 0 && !(video && audio))
        return fail(FormatText("The PSP format needs one video and one audio stream, and the input has no %s",
                               video ? "sound" : "picture"));
    if (video)
        addStreamSpec(out, AVMEDIA_TYPE_VIDEO);
    if (audio)
        addStreamSpec(out, AVMEDIA_TYPE_AUDIO);
    if (subtitle)
        addStreamSpec(out, AVMEDIA_TYPE_SUBTITLE);
    // A sound-only output still keeps the input's cover where its container
    // holds one, as a picture attached to the file rather than a video
    // stream; a stream map asked for leaves the streams to it.
    if (opt.vn && audio && opt.maps.empty())
        addCoverPictureSpec(out, join);

    out.recordingTime = opt.recordingTime;
    out.limitFileSize = opt.limitFileSize;
    out.startTime = opt.startTime;
    out.metadata = opt.metadata;
    out.formatOptions = opt.formatLibOptions;
    out.recTimestamp = opt.recTimestamp;
    out.muxDelay = opt.muxDelay;
    out.muxPreload = opt.muxPreload;
    out.loopOutput = opt.loopOutput;

    if (!(fmt->flags & AVFMT_NOFILE)) {
        if ((fmt->flags & AVFMT_NEEDNUMBER) && !ff().av_filename_number_test(fileName.c_str()))
            return fail(LibraryErrorText(fileName, AVERROR(EINVAL)));
        // One file, written under a hidden name from the start of the run;
        // a sequence of numbered files is written as named.
        out.viaPart = !(fmt->flags & AVFMT_NEEDNUMBER);
        // Nothing is created before the task starts, but a folder that
        // cannot take the file is refused now, as opening it would be.
        const auto slash = fileName.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : fileName.substr(0, slash + 1);
        struct stat st;
        if (::stat(folder.c_str(), &st) != 0)
            return fail(LibraryErrorText(fileName, AVERROR(errno)));
        if (!S_ISDIR(st.st_mode))
            return fail(LibraryErrorText(fileName, AVERROR(ENOTDIR)));
        if (::access(folder.c_str(), W_OK | X_OK) != 0)
            return fail(LibraryErrorText(fileName, AVERROR(errno)));
        if (::stat(fileName.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return fail(LibraryErrorText(fileName, AVERROR(EISDIR)));
    }
    // The context is made once now to check its settings, and again when
    // the task starts: a waiting task keeps only the settings.
    std::string error;
    AVFormatContext *check = makeOutputContext(out, LocalFileNameForLibrary(fileName), true, error);
    if (!check)
        return fail(error);
    ff().avformat_free_context(check);

    {
        std::lock_guard<std::mutex> l(stateMutex);
        outputNames.push_back(fileName);
    }
    outputs.push_back(std::move(out));
    ResetAfterOutput(opt);
    joinRequested = join;
    if (join && inputs.size() > 1)
        joining = true;
    return static_cast<int>(outputs.size());
}

AVFormatContext *TCustomFFmpeg::Impl::makeOutputContext(const TaskOutputFile &out, const std::string &url,
                                                        bool logWarnings, std::string &error)
{
    AVFormatContext *oc = nullptr;
    if (ff().avformat_alloc_output_context2(&oc, out.format, nullptr, url.c_str()) < 0 || !oc) {
        error = "avformat_alloc_context failed";
        return nullptr;
    }
    oc->interrupt_callback = EngineInterruptCallback();
    SetLocalFileIO(oc);
    for (auto &[k, v] : out.metadata)
        ff().av_dict_set(&oc->metadata, k.c_str(), v.c_str(), 0);
    if (out.recTimestamp > 0) {
        time_t t = static_cast<time_t>(out.recTimestamp);
        char buf[64];
        struct tm tmv;
        gmtime_r(&t, &tmv);
        strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000000Z", &tmv);
        ff().av_dict_set(&oc->metadata, "creation_time", buf, 0);
    }
    oc->max_delay = static_cast<int>(out.muxDelay * 1000000);
    for (auto &[n, v] : out.formatOptions) {
        int r = ff().av_opt_set(oc, n.c_str(), v.c_str(), AV_OPT_SEARCH_CHILDREN);
        if (r < 0 && r != AVERROR_OPTION_NOT_FOUND && logWarnings)
            log(llWarning, "Invalid value \"%s\" for option \"%s\"", v.c_str(), n.c_str());
    }
    if (out.muxPreload > 0)
        ff().av_opt_set_int(oc, "preload", static_cast<int64_t>(out.muxPreload * 1000000), AV_OPT_SEARCH_CHILDREN);
    // "loop_output": how often a player repeats the file, where the format
    // can say so (GIF: 0 for ever, -1 once)
    if (out.loopOutput != std::numeric_limits<int>::min())
        ff().av_opt_set_int(oc, "loop", out.loopOutput, AV_OPT_SEARCH_CHILDREN);
    return oc;
}

void TCustomFFmpeg::Impl::openOutputsForRun()
{
    for (size_t i = 0; i < outputs.size(); ++i) {
        TaskOutputFile &out = outputs[i];
        if (out.ctx)
            continue;
        std::string fileName = out.name;
        int fd = -1;
        if (out.viaPart) {
            // The name is taken now, by a hidden file of our own: another
            // program that picked the same name meanwhile gets the next.
            out.reservation = std::make_shared<OutputReservation>();
            if (!out.reservation->Reserve(out.name))
                throw FFmpegException(out.reservation->LastError());
            out.name = out.reservation->FinalPath();
            fileName = out.reservation->PartPath();
            {
                std::lock_guard<std::mutex> l(stateMutex);
                outputNames[i] = out.name;
            }
            fd = ::dup(out.reservation->Fd());
            if (fd < 0)
                throw FFmpegException(LibraryErrorText(fileName, AVERROR(errno)));
        }
        std::string error;
        out.ctx = makeOutputContext(out, LocalFileNameForLibrary(fileName), false, error);
        if (!out.ctx) {
            if (fd >= 0)
                ::close(fd);
            throw FFmpegException(error);
        }
        if (out.format->flags & AVFMT_NOFILE)
            continue;
        InterruptScope scope(this);
        ioStamp = NowMicros();
        const int r = fd >= 0 ? OpenOutputIOOnFile(&out.ctx->pb, fd) : OpenOutputIO(&out.ctx->pb, fileName, AVIO_FLAG_WRITE);
        if (r < 0)
            throw FFmpegException(LibraryErrorText(out.name, r));
        out.fileOpened = true;
        struct stat st;
        if (::stat(fileName.c_str(), &st) == 0) {
            out.fileDevice = st.st_dev;
            out.fileInode = st.st_ino;
        }
    }
}

void TCustomFFmpeg::Impl::setupJoin()
{
    if (!joining)
        return;
    int64_t sum = 0;
    for (auto &in : inputs)
        sum += in.duration;
    totalDuration = sum > 0 ? sum : -1;
}

bool TaskOutputFile::stillOurFile() const
{
    if (reservation)
        return reservation->StillOurs();
    struct stat st;
    return fileOpened && ::stat(name.c_str(), &st) == 0 && st.st_dev == fileDevice && st.st_ino == fileInode;
}

void TCustomFFmpeg::Impl::finishOutputFiles(bool removeOutputs)
{
    std::string failure;
    for (size_t i = 0; i < outputs.size(); ++i) {
        TaskOutputFile &out = outputs[i];
        // the files written as named are closeFiles' own
        if (!out.ctx || !out.reservation)
            continue;
        int closed = 0;
        if (out.ctx->pb && !(out.format->flags & AVFMT_NOFILE))
            closed = CloseOutputIO(&out.ctx->pb);
        ff().avformat_free_context(out.ctx);
        out.ctx = nullptr;
        if (!out.reservation->Reserved())
            continue;
        struct stat st;
        const bool empty = ::fstat(out.reservation->Fd(), &st) != 0 || st.st_size == 0;
        if (removeOutputs || empty) {
            out.reservation->Discard();
            continue;
        }
        // a file whose last blocks could not be written is no output
        if (closed < 0) {
            out.reservation->Discard();
            if (failure.empty())
                failure = LibraryErrorText(out.name, closed);
            continue;
        }
        if (!out.reservation->Publish()) {
            out.reservation->Discard();
            if (failure.empty())
                failure = out.reservation->LastError();
            continue;
        }
        out.name = out.reservation->FinalPath();
        std::lock_guard<std::mutex> l(stateMutex);
        outputNames[i] = out.name;
    }
    if (!failure.empty())
        throw FFmpegException(failure);
}

void TCustomFFmpeg::Impl::closeFiles(bool removeOutputs)
{
    for (auto &out : outputs) {
        if (out.reservation) {
            // not given its final name: a task that failed, or one that
            // never got as far as finishing its outputs
            if (out.ctx) {
                if (out.ctx->pb && !(out.format->flags & AVFMT_NOFILE))
                    CloseOutputIO(&out.ctx->pb);
                ff().avformat_free_context(out.ctx);
                out.ctx = nullptr;
            }
            out.reservation->Discard();
            continue;
        }
        if (!out.ctx)
            continue;
        if (out.ctx->pb && !(out.format->flags & AVFMT_NOFILE))
            CloseOutputIO(&out.ctx->pb);
        ff().avformat_free_context(out.ctx);
        out.ctx = nullptr;
        if (out.stillOurFile()) {
            struct stat st;
            if (::stat(out.name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (removeOutputs || st.st_size == 0))
                ::unlink(out.name.c_str());
        }
    }
    outputs.clear();
    for (auto &in : inputs) {
        releaseWaitingInput(in);
        if (in.ctx)
            CloseInputContext(&in.ctx);
    }
    inputs.clear();
    opt.libOptions.clear();
    opt.formatLibOptions.clear();
}

} // namespace quillor
