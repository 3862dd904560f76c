// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One transcoding job: up to N input files are read, decoded, filtered,
// re-encoded (or copied) and written into one output file.
//
// Life of a task:
//   1. Collecting: options accumulate through HandleOption(); OpenInputFile
//      and OpenOutputFile consume the options in force for the next file.
//      SetupJoin() after the single output is open when joining.
//   2. Start(threaded, priority): runs the transcoding loop on a worker
//      thread (returned suspended: call Resume()) or on the caller's thread.
//   3. Ended: the terminate callback has been called exactly once.
//
// Failures: the open operations return a result and keep LastError();
// HandleOption() throws FFmpegException on a bad value. Everything that
// goes wrong while the loop runs ends the task with Exception() true and
// the text in ExceptionMsg(); nothing is thrown out of Start().
//
// Callbacks are plain std::function slots; an owner (the encoder
// component) fills the ones it needs before Start(). They run on the
// thread that runs the task unless noted.
//
// Toolkit-free: no Qt here, the window and the command-line tool drive
// tasks alike.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "FFTaskOptions.h"
#include "FFmpegException.h"
#include "ThreadPriority.h"

struct AVFormatContext;

namespace quillor {

class TCustomFFmpeg;

// The worker thread of a threaded task. Start() returns it suspended;
// Resume() lets it run. It belongs to the task: the task waits for it in
// Stop(true) and in its destructor, so the owner never frees it.
class TConvertThread {
public:
    virtual ~TConvertThread() = default;
    virtual void Resume() = 0;
    virtual bool Suspended() const = 0;
};

// A picture handed to the video hooks and the preview bitmap callback.
// Packed pixels, top row first, owned by the task and valid during the
// call only. BitsPixel is the task's hook depth (8, 15, 16, 24, 32):
// 24 = B,G,R bytes; 32 = B,G,R,X; 16 = RGB565; 15 = RGB555; 8 = grey.
struct TTaskPicture {
    uint8_t *Data = nullptr;
    int Stride = 0; // bytes per row
    int Width = 0;
    int Height = 0;
    int BitsPixel = 24;
};

// What a progress report carries (the owner adds its task index).
struct TTaskProgress {
    int FileIndex = 0;           // input being read; -1 in the final report
    int64_t TotalDuration = -1;  // µs expected; -1 unknown
    int64_t CurrentDuration = 0; // µs of output produced
    int64_t CurrentSize = 0;     // bytes of the first output file
    float BitRate = 0;           // kbit/s
    float Quality = -1;          // -1 without an encoded video stream
    int FPS = -1;                // -1 without an encoded video stream
    int FrameNumber = -1;        // -1 without an encoded video stream
};

// Preview flag bits (SetPreviewFlags).
inline constexpr uint8_t kPreviewWindow = 1;
inline constexpr uint8_t kPreviewBitmap = 2;

class TCustomFFmpeg {
public:
    // --- callback slots -------------------------------------------------
    // An input has been opened and is about to be analysed: on the thread
    // that calls OpenInputFile, and again on the task's thread when the
    // task opens it anew at its start.
    using BeforeFindStreamInfoFn = std::function<void(TCustomFFmpeg *task, AVFormatContext *input)>;
    using ProgressFn = std::function<void(TCustomFFmpeg *task, const TTaskProgress &progress)>;
    // The task has ended; read Finished()/Exception()/ExceptionMsg().
    // Called exactly once per task, on the thread that ended it.
    using TerminateFn = std::function<void(TCustomFFmpeg *task)>;
    // frameNumber is 1-based on the output stream; pts in µs.
    using PreviewBitmapFn = std::function<void(TCustomFFmpeg *task, const TTaskPicture &picture,
                                               int frameNumber, int64_t pts)>;
    // update (true on entry): write the picture back into the frame.
    // stopHook (false on entry): do not call this hook again for this task.
    using VideoHookFn = std::function<void(TCustomFFmpeg *task, TTaskPicture &picture, int frameNumber,
                                           int64_t pts, bool &update, bool &stopHook)>;
    // Decoded audio before it is converted and encoded, packed
    // (interleaved) samples in sampleFormat (an AVSampleFormat value); the
    // handler may change them in place.
    using AudioHookFn = std::function<void(TCustomFFmpeg *task, int64_t pts, uint8_t *samples, int size,
                                           int sampleRate, int channels, int sampleFormat)>;

    BeforeFindStreamInfoFn OnBeforeFindStreamInfo;
    ProgressFn OnProgress;
    TerminateFn OnTerminate;
    PreviewBitmapFn OnPreviewBitmap;
    VideoHookFn OnVideoInputHook;
    VideoHookFn OnVideoOutputHook;
    AudioHookFn OnAudioHook;

    // The preview window (kPreviewWindow) lives in the window, not in the
    // engine: it installs one process-wide sink, and every task whose
    // flags ask for it hands the sink at most one picture per 100 ms, on
    // the task's thread (the sink marshals to its own thread). The sink
    // returns false once its window has been closed for that task: the
    // task then clears kPreviewWindow and sends no more. An empty sink
    // removes it.
    using PreviewWindowSink = std::function<bool(TCustomFFmpeg *task, const TTaskPicture &picture,
                                                 int frameNumber, int64_t pts)>;
    static void SetPreviewWindowSink(PreviewWindowSink sink);

    // maxFiles: per direction, 1..512; anything else is a programming
    // error and throws std::invalid_argument.
    explicit TCustomFFmpeg(int maxFiles);
    virtual ~TCustomFFmpeg();

    TCustomFFmpeg(const TCustomFFmpeg &) = delete;
    TCustomFFmpeg &operator=(const TCustomFFmpeg &) = delete;

    // --- settings ---------------------------------------------------------
    // Strict: an option that neither the table nor any library context
    // accepts throws instead of being ignored.
    void SetStrictOptions(bool strict);
    void SetVerbosity(int verbosity);           // default 1
    void SetIOTimeout(int milliseconds);        // default 10000
    // The most threads each codec of the task starts where its options
    // leave the count to the library ("threads" 0): a task that shares the
    // cores with others gains nothing from threads of its own that only
    // wait for a core. 0 (the default) leaves it to the library.
    void SetCodecThreadLimit(int threads);
    void SetProgressInterval(int64_t microseconds); // default 500000; 0: after every step
    void SetPreviewFlags(uint8_t flags);        // kPreviewWindow | kPreviewBitmap
    uint8_t PreviewFlags() const;
    // 8, 15, 16, 24, 32 (default 24); any other depth throws
    // FFmpegException "Invalid BitsPixel %d".
    void SetVideoHookBitsPixel(int bits);

    // The option handler: one name/value pair, names without the leading
    // "-". Throws FFmpegException on a bad value.
    void HandleOption(const std::string &name, const std::string &value);

    // The "target" option with its norm spelled out: target "vcd", "svcd",
    // "dvd", "dv" or "dv50"; norm "auto", "pal", "ntsc" or "film"; the
    // fallback norm is used when "auto" cannot tell from the frame rates.
    // HandleOption("target", "[pal-|ntsc-|film-]dvd") falls back to NTSC.
    void ApplyTarget(const std::string &target, const std::string &norm, const std::string &fallbackNorm);

    // The encoder's records taken in as typed values: each field goes into
    // the setting of the option-table row that names it, when the record
    // has it set (ExtOptions, the stream choices, the target and the hooks
    // excepted). Throws FFmpegException on a value a row refuses.
    void TakeInputRecord(const TInputOptions &record);
    void TakeOutputRecord(const TOutputOptions &record);
    // One stream choice for the next streams, as its option would set it;
    // an empty value clears it.
    void SetStreamChoice(TStreamChoice choice, const std::string &value);
    // The frame size of the next streams, as "s" would set it.
    void SetFrameSize(TFrameSize size);

    // Shortcuts for the per-next-input settings.
    void SetInputFormat(const std::string &shortName);  // "f" for the next input
    void SetStartTime(int64_t microseconds);            // "ss" for the next input
    void SetProgramID(int programId);                   // "programid"

    // --- files --------------------------------------------------------------
    // UTF-8 names, always local files (whatever they look like). False
    // with LastError() on failure; a FIFO, a device or a socket is refused
    // without being opened. The file is opened and analysed now, then
    // closed: it is opened again when the task starts (and the task fails
    // if it no longer holds the same streams), so a waiting task holds no
    // open file.
    bool OpenInputFile(const std::string &fileName);
    // A URL the program built itself ("http://..."), opened through the
    // libraries' protocols under the I/O time-out.
    bool OpenInputURL(const std::string &url);
    // The new output count, or -1 with LastError(). Nothing is created on
    // disk until the task starts: then the output is written under a hidden
    // name beside its own (".name.part"), which also keeps other programs
    // from picking that name, and it gets its final name when the task
    // ends, finished or stopped, without replacing anything (the next free
    // "name(n)" when the name got taken meanwhile). A failed task, or one
    // that wrote no data, deletes it.
    int OpenOutputFile(const std::string &fileName, bool join);
    // After the single output is open: makes a joining task read its
    // inputs one after another into that output. Does nothing unless
    // OpenOutputFile was called with join and the task has two or more
    // inputs.
    void SetupJoin();

    int InputCount() const;
    int OutputCount() const;
    // The name of output `index`: as given while the task waits, the name
    // reserved for it once it runs, and the final name after it ended well
    // (another program may have taken the first one meanwhile). Empty for
    // an index without output.
    std::string OutputFileName(int index) const;
    // The opened input's format context (for attaching a probe), or null:
    // a local file's context exists only while the task runs.
    AVFormatContext *InputContext(int index) const;

    // --- running -------------------------------------------------------------
    // Threaded: returns the worker, suspended (call Resume()); the task
    // owns it. Not threaded: runs the whole job and returns null. Does
    // nothing and returns null when the task is running or has ended.
    // The worker's priority only lowers it (loweringNice): the higher ones
    // would need privileges we do not ask for.
    TConvertThread *Start(bool threaded, TThreadPriority priority = TThreadPriority::tpNormal);
    // Asks a running task to stop at its next round (blocked I/O returns
    // at once). wait: return when the worker has finished; on the main
    // thread the main-thread call queue is served meanwhile. A task that
    // never started is ended (terminate callback with Finished() false).
    void Stop(bool wait);

    bool Running() const;
    bool Ended() const;
    bool Finished() const;
    bool Exception() const;
    std::string ExceptionMsg() const;
    std::string LastError() const;
    // µs: the longest input, the recording length ("t"), or the sum of
    // the inputs when joining; -1 when unknown.
    int64_t TotalDuration() const;
    // The task depends on its place among others: it joins its inputs, or
    // encodes a pass of a two-pass encoding (pass 2 reads the log pass 1
    // writes). Such a task must not run beside the tasks around it.
    bool OrderMatters() const;

    struct Impl;

protected:
    // For a derived owner that wants to report its own text.
    void SetLastError(const std::string &text);

private:
    std::unique_ptr<Impl> d_;
    friend struct Impl;
};

} // namespace quillor
