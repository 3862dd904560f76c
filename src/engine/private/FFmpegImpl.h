// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Private state of a transcoding task, shared by the option handler
// (FFOptions*.cpp), the file opening and run control (FFmpeg.cpp) and the
// transcoding loop (FFTranscode*.cpp and its stages in transcode/). Not for
// use outside the engine.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include "FFLoad.h"
#include "FFLog.h"
#include "FFUtils.h"
#include "FFmpeg.h"
#include "OutputReservation.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/audio_fifo.h>
}

namespace quillor {

using OptionPairs = std::vector<std::pair<std::string, std::string>>;

inline constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();
inline constexpr int kMaxStreams = 20;

inline bool operator==(const AVRational &a, const AVRational &b) { return a.num == b.num && a.den == b.den; }

struct TaskStreamMap {
    int file = 0, stream = 0, syncFile = 0, syncStream = 0;
    bool operator==(const TaskStreamMap &) const = default;
};

// "map_meta_data": whose metadata goes where. Types: 'g' global, 's'
// stream, 'c' chapter, 'p' program (the last three with an index).
struct TaskMetadataMap {
    int outFile = 0;
    char outType = 'g';
    int outIndex = 0;
    int inFile = 0;
    char inType = 'g';
    int inIndex = 0;
    bool operator==(const TaskMetadataMap &) const = default;
};

class TVideoHookModule;

// What the options say of every output stream of one media type. Before
// an input, codecName names the decoder to force instead.
struct OutputStreamOptions {
    std::string codecName; // empty: the format's default; "copy"
    uint32_t tag = 0;
    std::string language;
    std::vector<std::string> bitstreamFilters; // "name[=args]", in order
    int64_t maxFrames = kNoLimit;
    bool operator==(const OutputStreamOptions &) const = default;
};

// What the options say of an output's video encoding.
struct VideoEncodingOptions {
    int width = 0, height = 0;
    AVRational frameRate{0, 0};
    bool forceFps = false;
    float aspect = 0; // display aspect; 0 = keep the source's
    AVPixelFormat pixFmt = AV_PIX_FMT_NONE;
    double qscale = -1;
    bool intraOnly = false;
    std::string filters;
    int64_t videoBitrate = -1;
    std::vector<uint16_t> intraMatrix, interMatrix;
    int pass = 0;
    std::string passLogFile;
    std::string forceKeyFrames;
    bool operator==(const VideoEncodingOptions &) const = default;
};

// What the options say of an output's audio encoding.
struct AudioEncodingOptions {
    int sampleRate = 0; // 0 = the source's
    int channels = 0;   // 0 = the source's
    AVSampleFormat sampleFmt = AV_SAMPLE_FMT_NONE;
    int volume = 256;
    int64_t audioBitrate = -1;
    double audioQscale = -1;
    bool operator==(const AudioEncodingOptions &) const = default;
};

// What an output stream is to become, fixed when the output file is opened
// (or by "newvideo"/"newaudio"/"newsubtitle") from the options of its media
// type in force then; the encoder itself is set up when the task starts,
// once the sources are known. A stream reads only the records of its type.
struct TaskStreamPlan : OutputStreamOptions, VideoEncodingOptions, AudioEncodingOptions {
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    bool copy = false;
    int streamId = -1;
    OptionPairs libOptions; // named library options in force, in order
    int threads = 0;
    // An input's cover picture carried as it is into an output without a
    // picture stream of its own (the APIC frame of an MP3, the picture
    // block of a FLAC file, the covr atom of an M4A): the input stream
    // that holds it, by file and index within that file.
    bool attachedPicture = false;
    int pictureFile = -1, pictureStream = -1;
    // The one input stream this output stream is made from ("allstreams"),
    // by index within input file 0; -1: chosen by type when the task starts.
    int sourceStream = -1;
};

// What a closed input was found to hold when it was added: enough for the
// options and outputs set up before the task starts.
struct TaskInputStream {
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    bool discarded = false;
    AVRational frameRate{0, 0}; // r_frame_rate
    // A cover picture the file carries (attached, with its bytes), so that
    // outputs can plan for it while the file is closed.
    bool coverPicture = false;
    AVCodecID codec = AV_CODEC_ID_NONE;
};

struct TaskInputFile {
    // Open only while the task runs: a local file is opened and analysed
    // when it is added, closed again, and opened anew when the task starts,
    // so that a waiting task holds no file and no demuxer.
    AVFormatContext *ctx = nullptr;
    std::string name;
    // How to open it again.
    bool localFile = true;
    const AVInputFormat *forcedFormat = nullptr;
    OptionPairs demuxerOptions;
    int programId = -1;
    bool vn = false, an = false, sn = false;
    int64_t requestedStart = 0;    // µs, the "ss" asked for
    int64_t requestedTsOffset = 0; // µs, the "itsoffset" asked for
    bool copyts = false;
    // What it held when added.
    std::vector<TaskInputStream> streams;
    int64_t duration = 0; // µs; 0 unknown
    int64_t tsOffset = 0;  // µs added to every time stamp
    int64_t startTime = 0; // µs: the position read from ("ss" + start)
    int64_t recordingTime = kNoLimit;
    double tsScale[kMaxStreams];
    std::string decoderNames[3]; // forced decoders: video, audio, subtitle
    bool autorotate = true;      // turn pictures upright by the display matrix
    int firstStream = 0; // index into the run's input stream records
    // Streams known when the run was set up; streams the demuxer finds
    // later (a transport stream that gains a program) are not read.
    int streamCount = 0;
    bool eof = false;
    bool tryAgain = false;
    // One of the few inputs the process keeps open from being added to the
    // start of its task (see holdWaitingInput in FFmpeg.cpp).
    bool heldWhileWaiting = false;
};

struct TaskOutputFile {
    AVFormatContext *ctx = nullptr;
    const AVOutputFormat *format = nullptr;
    std::string name;
    std::vector<TaskStreamPlan> plans;
    int64_t recordingTime = kNoLimit; // µs
    int64_t limitFileSize = 0;
    int64_t startTime = 0;
    OptionPairs formatOptions;
    OptionPairs metadata;
    // Muxer settings applied when the context is made at the start.
    float muxDelay = 0.7f, muxPreload = 0.5f;
    int loopOutput = std::numeric_limits<int>::min();
    int64_t recTimestamp = 0;
    // A single file written under a hidden name and given its final name
    // when the task ends; false for formats that write no file or many.
    bool viaPart = false;
    std::shared_ptr<OutputReservation> reservation;
    bool headerWritten = false;
    bool fileOpened = false;
    // The file this task created, so that clean-up never deletes another
    // file that has taken its name meanwhile.
    dev_t fileDevice = 0;
    ino_t fileInode = 0;
    // True while the name still leads to the file this task writes.
    bool stillOurFile() const;
};

// The settings the option handler collects. Which row sets a field, and
// whether opening an input or an output puts it back to the default
// below, is declared by the rows of the option table (FFOptionTable.cpp).
struct TaskOptionState {
    // per next input
    std::string forcedFormat;
    int64_t startTime = 0;
    int64_t inputTsOffset = 0;
    std::vector<std::pair<int, double>> tsScale;
    bool loopInput = false;
    bool autorotate = true;
    int programId = -1;
    std::string vc, tvstd;
    // per media type: the next decoders (before an input) or the next
    // output's streams
    OutputStreamOptions videoStream, audioStream, subtitleStream;
    int64_t dataMaxFrames = kNoLimit; // accepted; no data streams are written
    // per next output
    VideoEncodingOptions video;
    AudioEncodingOptions audio;
    bool aspectSet = false;
    bool vn = false, an = false, sn = false;
    bool allStreams = false;
    int64_t recordingTime = kNoLimit;
    int64_t limitFileSize = 0;
    int64_t recTimestamp = 0;
    OptionPairs metadata;
    float muxDelay = 0.7f, muxPreload = 0.5f;
    int loopOutput = std::numeric_limits<int>::min(); // unset: the muxer's own default
    std::vector<std::pair<int, int>> streamIds;
    bool deinterlace = false;
    // global
    int threads = 0;
    int vsync = -1;
    int async = 0;
    double adriftThreshold = 0.1;
    bool copyts = false, copytb = false, shortest = false;
    double dtsDeltaThreshold = 10;
    bool xerror = false, copyinkf = false, dump = false, hex = false, re = false;
    bool isync = false;
    bool psnr = false, qphist = false;
    bool vstats = false;
    std::string vstatsFile; // empty: "vstats_HHMMSS.log" in the current folder
    std::vector<std::shared_ptr<TVideoHookModule>> vhooks; // in the order added
    std::vector<TaskStreamMap> maps;
    std::vector<TaskMetadataMap> metadataMaps;
    std::vector<std::pair<int, int>> chapterMaps; // output file, input file (-1: none)
    // library options remembered for every context made later
    OptionPairs libOptions;
    OptionPairs formatLibOptions;

    bool operator==(const TaskOptionState &) const = default;
};

struct TCustomFFmpeg::Impl {
    TCustomFFmpeg *self;
    int maxFiles;

    // settings
    bool strict = false;
    int verbosity = 1;
    int ioTimeoutMs = 10000;
    int codecThreadLimit = 0; // 0: the library's own count
    int64_t progressInterval = 500000;
    int hookBits = 24;
    std::atomic<uint8_t> previewFlags{0};

    TaskOptionState opt;
    std::string lastLibOptionMessage;

    std::vector<TaskInputFile> inputs;
    std::vector<TaskOutputFile> outputs;
    // By output index: the name each output has, or will have; a finished
    // output's final name once it was given. Kept after the files close.
    std::vector<std::string> outputNames;
    bool joinRequested = false;
    bool joining = false;
    // a join or a two-pass output: set once the output is opened
    std::atomic<bool> orderMatters{false};

    std::string lastError;
    std::atomic<int64_t> totalDuration{-1};

    // run control
    mutable std::mutex stateMutex;
    // Serialises Start and Stop: the next task may be started by the
    // previous task's worker while the main thread stops the run.
    std::mutex runMutex;
    std::atomic<bool> running{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> terminating{false};
    bool finished = false;
    // A stop came before any data reached the outputs: they hold headers
    // only and are removed like empty files.
    bool stoppedBeforeData = false;
    bool exceptionRaised = false;
    std::string exceptionMsg;
    // µs; max = no blocking operation in progress; 0 = cancelled
    std::atomic<int64_t> ioStamp{std::numeric_limits<int64_t>::max()};

    struct DoneEvent {
        std::mutex m;
        std::condition_variable cv;
        bool set = true;
        void reset()
        {
            std::lock_guard<std::mutex> l(m);
            set = false;
        }
        void signal()
        {
            std::lock_guard<std::mutex> l(m);
            set = true;
            cv.notify_all();
        }
        bool isSet()
        {
            std::lock_guard<std::mutex> l(m);
            return set;
        }
    };
    std::shared_ptr<DoneEvent> workerDone = std::make_shared<DoneEvent>();
    std::shared_ptr<DoneEvent> terminateDone = std::make_shared<DoneEvent>();
    std::unique_ptr<TConvertThread> worker;
    std::thread::id runThread;

    explicit Impl(TCustomFFmpeg *s, int m) : self(s), maxFiles(m) {}

    // --- options (FFOptions.cpp) ---
    void handleOption(const std::string &name, const std::string &value);
    bool libraryOption(const std::string &name, const std::string &value);
    void loadPreset(const std::string &kind, const std::string &name);
    void applyTargetOption(const std::string &value);
    void applyTarget(const std::string &target, const std::string &norm, const std::string &fallbackNorm);

    // --- files (FFmpeg.cpp) ---
    // Open failures return false (-1 for an output) with lastError set;
    // nothing is thrown out of them.
    bool openInput(const std::string &fileName, bool asLocalFile = true);
    // Opens and analyses `in` from its recipe (ctx set); false with the
    // reason in `error`.
    bool openInputContext(TaskInputFile &in, std::string &error);
    // At the start of the run: opens the inputs that were closed after
    // being added, checking that each still holds what it held then.
    // Throws FFmpegException.
    void openInputsForRun();
    // True when input `i` has a usable stream of type `t` (not discarded).
    bool inputHas(size_t i, AVMediaType t) const;
    int openOutput(const std::string &fileName, bool join);
    void addStreamPlan(TaskOutputFile &out, AVMediaType type);
    // "allstreams": one plan per stream of the first input.
    void addEveryStreamPlan(TaskOutputFile &out);
    void addCoverPicturePlan(TaskOutputFile &out, bool join);
    void setupJoin();
    // Keeps text as lastError and gives the failed result of openInput.
    bool failOpen(const std::string &text);
    // At the start of the run: makes the output contexts, reserves the
    // outputs' names and opens their files. Throws FFmpegException.
    void openOutputsForRun();
    // Makes the muxer context of `out` with its settings, named `url`;
    // warnings about its options are logged when `logWarnings`.
    AVFormatContext *makeOutputContext(const TaskOutputFile &out, const std::string &url, bool logWarnings,
                                       std::string &error);
    // Closes the outputs: with removeOutputs they are deleted (a failed
    // task leaves no half-written file behind), else those that stayed
    // empty are, and the others get their final names. Throws
    // FFmpegException when a file could not be completed or named.
    void finishOutputFiles(bool removeOutputs);
    // Closes every file, deleting what finishOutputFiles did not keep.
    void closeFiles(bool removeOutputs = false);

    // --- run (FFmpeg.cpp / FFTranscode.cpp) ---
    void runBody();            // the whole task on the current thread
    void transcode();          // the loop; throws FFmpegException
    void reportEnd();

    // logging helpers
    void log(TLogLevel level, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

    // Hands a picture to the preview window's sink; false once it was closed.
    bool showInPreviewWindow(const TTaskPicture &picture, int frameNumber, int64_t pts);

    static bool timeoutCheck(void *owner);
    static bool stopCheck(void *owner);
};

// The library's own message for an error code.
std::string AvErrorString(int code);

int64_t NowMicros();

// Parse helpers shared by the option handler and the loop.
int64_t ParseTime(const std::string &optName, const std::string &value, bool isDuration);
int64_t ParseBitrate(const std::string &value, bool &ok);

// Translations of the older option vocabulary for the codec at hand
// (FFOptionsLegacy.cpp). Returns the pairs to set on a codec context of
// that encoder, logging each translation.
OptionPairs TranslateCodecOptions(const AVCodec *codec, const OptionPairs &pairs, const void *logSender);
// True for an option name of the older vocabulary that TranslateCodecOptions
// understands even though today's libraries have no such option.
bool IsLegacyCodecOption(const std::string &name);
// "libfaac" -> "aac" and the like; empty when no translation applies.
std::string TranslateEncoderName(const std::string &name);

} // namespace quillor
