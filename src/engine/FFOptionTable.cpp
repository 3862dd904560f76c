// SPDX-License-Identifier: GPL-3.0-or-later
// The rows of the option handler, in the vocabulary of the classic
// command-line transcoder, each with the record field that feeds it. Names
// no row knows fall back to the libraries' named options (FFOptions.cpp);
// the values with a syntax of their own are read in FFOptionsValues.cpp.

#include "FFOptionTable.h"
#include "FFOptionValues.h"

#include "FFVideoHook.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <type_traits>
#include <unordered_map>

extern "C" {
#include <libavcodec/bsf.h>
#include <libavutil/parseutils.h>
}

namespace quillor {

namespace {

using Impl = TCustomFFmpeg::Impl;
using K = OptionValueKind;
using S = OptionScope;
using namespace optionvalues;

// Every rejection in this table reaches the caller as FFmpegException with the given text.
[[noreturn]] void raise(const std::string &text) { throw FFmpegException(text); }

// --- rows that set one field ------------------------------------------------

// A row's field is a member of the option state, or a member of one of its
// per-stream records: In<&TaskOptionState::video, &VideoEncodingOptions::width>{}.
template <auto Record, auto Member> struct In {
};
// Two-step access: first the per-stream record R of the state, then its field M.
template <auto R, auto M, class State> auto &memberOf(State &o, In<R, M>) { return (o.*R).*M; }
// Resolves a row's field to a reference in the given state. It picks at compile time between a
// plain member pointer (o.*F) and an In<> pair, so setters, resetFields and into accept either
// form.
template <auto F, class State> auto &slot(State &o)
{
    if constexpr (std::is_member_object_pointer_v<decltype(F)>)
        return o.*F;
    else
        return memberOf(o, F);
}

// The optionvalues parser runs before the assignment, so a value it rejects leaves the field
// unchanged.
template <auto F> void setFlag(Impl &d, const std::string &v) { slot<F>(d.opt) = toFlag(v); }
template <auto F> void setInt(Impl &d, const std::string &v) { slot<F>(d.opt) = toInt(v); }
template <auto F> void setInt64(Impl &d, const std::string &v) { slot<F>(d.opt) = toInt64(v); }
template <auto F> void setReal(Impl &d, const std::string &v)
{
    slot<F>(d.opt) = static_cast<std::remove_reference_t<decltype(slot<F>(d.opt))>>(toDouble(v));
}
// Stores the text as given, empty text included.
template <auto F> void setText(Impl &d, const std::string &v) { slot<F>(d.opt) = v; }
template <auto F> void setTag(Impl &d, const std::string &v) { slot<F>(d.opt) = toTag(v); }

// Restores the given fields to the defaults of a new task.
template <auto... F> void resetFields(TaskOptionState &o)
{
    // One default-constructed state, built on first use. The fold copies each listed field back
    // from it; for example, the "s" row resets both width and height.
    static const TaskOptionState defaults;
    ((slot<F>(o) = slot<F>(defaults)), ...);
}

// Only the fields listed here are restored by reset. Other fields that the apply handler writes
// keep their values when the scope ends.
template <auto... F>
constexpr OptionRow field(const char *name, K kind, S scope, void (*apply)(Impl &, const std::string &), const char *help)
{
    // Fills name, kind, scope, apply, reset and help in that order. fromInput and fromOutput stay
    // at their defaults until fedBy, fedByInput or fedByBoth set them.
    return {name, kind, scope, apply, &resetFields<F...>, help};
}
template <auto F> constexpr OptionRow flag(const char *name, S scope, const char *help)
{
    return field<F>(name, K::Flag, scope, &setFlag<F>, help);
}
template <auto F> constexpr OptionRow integer(const char *name, S scope, const char *help)
{
    return field<F>(name, K::Integer, scope, &setInt<F>, help);
}
template <auto F> constexpr OptionRow integer64(const char *name, S scope, const char *help)
{
    return field<F>(name, K::Integer64, scope, &setInt64<F>, help);
}
template <auto F> constexpr OptionRow real(const char *name, S scope, const char *help)
{
    return field<F>(name, K::Real, scope, &setReal<F>, help);
}
template <auto F> constexpr OptionRow text(const char *name, S scope, const char *help)
{
    return field<F>(name, K::Text, scope, &setText<F>, help);
}
template <auto F> constexpr OptionRow tag(const char *name, const char *help)
{
    // Tag rows are always structured and always end with the next output.
    return field<F>(name, K::Structured, S::NextOutput, &setTag<F>, help);
}

// A row whose handler keeps no per-file setting of its own.
constexpr OptionRow action(const char *name, K kind, void (*apply)(Impl &, const std::string &), const char *help)
{
    // The reset is null, so resetScopes never touches these rows whatever they change.
    return {name, kind, S::Task, apply, nullptr, help};
}

// --- handlers -------------------------------------------------------------------

void doNothing(Impl &, const std::string &) {}

// Accepted and ignored: the handler logs that nothing was done.
constexpr OptionRow ignored(const char *name, const char *help)
{
    // No apply and no reset: the row takes no value and no scope ever resets it.
    return {name, K::None, S::Task, nullptr, nullptr, help};
}

// Validated as a number and otherwise without effect with today's libraries.
void numberOnly(Impl &, const std::string &v) { toInt(v); }

// These rows fail on every use, whatever the value.
void removedCrop(Impl &, const std::string &) { raise("Removed, use the crop filter instead"); }
void removedPad(Impl &, const std::string &) { raise("Removed, use the pad filter instead"); }

// The length to record is also what the task reports as its duration.
void setRecordingTime(Impl &d, int64_t us)
{
    // Both fields are always written together, so the "t" row and the record's TimeLength give the
    // same duration.
    d.opt.recordingTime = us;
    d.totalDuration = us;
}

void recordingTime(Impl &d, const std::string &v) { setRecordingTime(d, ParseTime("t", v, true)); }

// Like "t", these keep the microsecond value that ParseTime returns.
void startTime(Impl &d, const std::string &v) { d.opt.startTime = ParseTime("ss", v, true); }
void inputTsOffset(Impl &d, const std::string &v) { d.opt.inputTsOffset = ParseTime("itsoffset", v, true); }

void recTimestamp(Impl &d, const std::string &v)
{
    // The microsecond time is rounded to whole seconds for non-negative values. For example,
    // 1500000 gives 2 and 1499999 gives 1.
    d.opt.recTimestamp = (ParseTime("timestamp", v, false) + 500000) / 1000000;
}

void timeLimit(Impl &d, const std::string &)
{
    // Only logs; the value is ignored and nothing is stored.
    d.log(llWarning, "Warning: -timelimit not implemented on this system");
}

void verbosity(Impl &d, const std::string &v) { d.verbosity = toInt(v); }
void target(Impl &d, const std::string &v) { d.applyTargetOption(v); }

void threads(Impl &d, const std::string &v)
{
    // The count is stored first. The note follows only when the task's verbosity is not negative,
    // and it is logged at llVerbose.
    d.opt.threads = toInt(v);
    if (d.verbosity >= 0)
        d.log(llVerbose, "Warning: if the ffmpeg libraries were not compiled with thread support, "
                         "it would be using thread emulation.");
}

template <bool Audio> void setBitRate(Impl &d, int64_t rate)
{
    (Audio ? d.opt.audio.audioBitrate : d.opt.video.videoBitrate) = rate;
    // The rate is stored even when it is low. For example, "b 128" keeps 128 bits/s and logs the
    // warning.
    if (rate < 1000)
        d.log(llWarning, "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s");
}

// "b", "vb", "ab": bits per second, "k", "M" and "G" allowed.
template <bool Audio> void bitRate(Impl &d, const std::string &v, const char *name)
{
    // A bad or negative rate leaves its text in lastLibOptionMessage. It throws only when strict
    // is set; otherwise the field keeps its value.
    bool ok = false;
    int64_t rate = ParseBitrate(v, ok);
    if (!ok || rate < 0) {
        d.lastLibOptionMessage = FormatText("Invalid value \"%s\" for option \"%s\"", v.c_str(), name);
        if (d.strict)
            raise(d.lastLibOptionMessage);
        return;
    }
    setBitRate<Audio>(d, rate);
}

// Forwards the value under the fixed name its template argument gives. The char arrays below give
// those arguments linkage.
template <const char *Name> void libraryNamed(Impl &d, const std::string &v) { d.libraryOption(Name, v); }
constexpr char kRcOverride[] = "rc_override";
constexpr char kDc[] = "dc";

template <AVMediaType Type> void newStream(Impl &d, const std::string &)
{
    // Needs an output already declared, and adds the stream plan to the most recent one.
    if (d.outputs.empty())
        raise("At least one output file must be specified");
    d.addStreamPlan(d.outputs.back(), Type);
}

template <auto F> void bitstreamFilter(Impl &d, const std::string &v)
{
    // The filter name is the text before the first '=', or the whole text. For "name=args", "name"
    // is looked up and the whole "name=args" is appended. An empty or unknown name raises before
    // anything is appended.
    std::string filter = v.substr(0, v.find('='));
    if (filter.empty() || !ff().av_bsf_get_by_name(filter.c_str()))
        raise(FormatText("Unknown bitstream filter %s", filter.c_str()));
    slot<F>(d.opt).push_back(v);
}

// The kind text handed to loadPreset is one of the four arrays below.
template <const char *Kind> void preset(Impl &d, const std::string &v) { d.loadPreset(Kind, v); }
constexpr char kApre[] = "apre", kVpre[] = "vpre", kSpre[] = "spre", kFpre[] = "fpre";

using O = TaskOptionState;
using SO = OutputStreamOptions;
using VO = VideoEncodingOptions;
using AO = AudioEncodingOptions;
// The fields of the per-stream records.
template <auto M> constexpr In<&O::videoStream, M> VS{};
// Shorthands for the per-stream records; for example, VS<&SO::codecName> stands for
// opt.videoStream.codecName.
template <auto M> constexpr In<&O::audioStream, M> AS{};
template <auto M> constexpr In<&O::subtitleStream, M> SS{};
template <auto M> constexpr In<&O::video, M> VE{};
template <auto M> constexpr In<&O::audio, M> AE{};

// --- fed by the encoder's records ---------------------------------------------
// A field of TInputOptions / TOutputOptions goes into the row's setting as
// the value it is, once the record has it set; the rows below name theirs.

using IR = TInputOptions;
using OR = TOutputOptions;

// Splits a member pointer type M C::* into the record C and the value M. RecordOf<&OR::FileFormat>
// is TOutputOptions, so into and through take the right record type.
template <class T> struct MemberOf;
template <class C, class M> struct MemberOf<M C::*> {
    using Record = C;
    using Value = M;
};
template <auto Field> using RecordOf = typename MemberOf<decltype(Field)>::Record;

// When a record field counts as set; by default what its comment in
// FFTaskOptions.h says for its type.
enum class When { Positive, NotNegative, On, NotEmpty, TimeSet, Always };
// string means NotEmpty, bool means On, int64_t means TimeSet (not kNoPts), and any other type
// means Positive. Rows whose field may be 0 or negative override W, as programid (NotNegative) and
// vsync (Always) do.
template <auto Field> constexpr When byType()
{
    using V = typename MemberOf<decltype(Field)>::Value;
    if constexpr (std::is_same_v<V, std::string>)
        return When::NotEmpty;
    else if constexpr (std::is_same_v<V, bool>)
        return When::On;
    else if constexpr (std::is_same_v<V, int64_t>)
        return When::TimeSet;
    else
        return When::Positive;
}

template <auto Field, When W> bool given(const RecordOf<Field> &r)
{
    const auto &v = r.*Field;
    if constexpr (W == When::Positive)
        return v > 0;
    else if constexpr (W == When::NotNegative)
        return v >= 0;
    else if constexpr (W == When::On)
        return v;
    else if constexpr (W == When::NotEmpty)
        return !v.empty();
    else if constexpr (W == When::TimeSet)
        return v != kNoPts;
    else
        return true;
}

// Straight into the setting.
template <auto Field, auto Setting, When W = byType<Field>()> void into(Impl &d, const RecordOf<Field> &r)
{
    // An unset record field leaves the state untouched, so the default or an earlier typed option
    // survives.
    if (given<Field, W>(r))
        slot<Setting>(d.opt) = r.*Field;
}
// Through the row's own setter of that value, for rows that do more than
// store it (or whose record field is a text with a syntax of its own).
template <auto Field, auto Setter, When W = byType<Field>()> void through(Impl &d, const RecordOf<Field> &r)
{
    // A set field is handed to the setter, so the setter's extra work, such as the duration or the
    // tag parse, happens as it would for typed text.
    if (given<Field, W>(r))
        Setter(d, r.*Field);
}

// A target sets its own bit rates; the record's audio rate may be asked to
// apply over the target's.
void videoBitrateOf(Impl &d, const OR &o)
{
    // A non-zero Target supplies its own rates, so the record's video rate is ignored then.
    if (o.Target == 0 && o.VideoBitrate > 0)
        setBitRate<false>(d, o.VideoBitrate);
}
void audioBitrateOf(Impl &d, const OR &o)
{
    // The audio rate applies when there is no target, or over a target when AudioBitrateOverTarget
    // is set.
    if ((o.Target == 0 || o.AudioBitrateOverTarget) && o.AudioBitrate > 0)
        setBitRate<true>(d, o.AudioBitrate);
}

// Days since 1899-12-30 in local standard time as seconds since
// 1970-01-01 UTC; 0 stands for now. Daylight saving is not applied, as
// the stored values never carried it.
int64_t unixSecondsFromDays(double days)
{
    if (days == 0.0)
        return static_cast<int64_t>(std::time(nullptr));
    // tzset refreshes the global timezone, which holds seconds west of UTC. Negating it and
    // dividing by 86400 gives a bias in days, positive east of UTC.
    tzset();
    const double biasDays = -static_cast<double>(timezone) / 86400.0; // east of UTC positive
    // 25569 days separate the two epochs named above. For example, 25569.5 in UTC+1 gives (0.5 -
    // 1/24) * 86400 = 39600 s, which is 11:00 UTC or noon local time. llround rounds to the
    // nearest second.
    return static_cast<int64_t>(std::llround((days - 25569.0 - biasDays) * 86400.0));
}

void frameRateOf(Impl &d, const OR &o)
{
    // Num and Den are copied as they are, without reduction.
    if (o.FrameRate.IsSet())
        d.opt.video.frameRate = AVRational{o.FrameRate.Num, o.FrameRate.Den};
}

void frameSizeOf(Impl &d, const OR &o)
{
    // Goes through SetFrameSize, so width and height are always set together.
    if (o.FrameSize.IsSet())
        SetFrameSize(d, o.FrameSize);
}

void aspectOf(Impl &d, const OR &o)
{
    if (!o.AspectRatio.IsSet())
        return;
    // The ratio is computed in double and stored as float. aspectSet records that an aspect was
    // given.
    d.opt.video.aspect = static_cast<float>(static_cast<double>(o.AspectRatio.Num) / o.AspectRatio.Den);
    d.opt.aspectSet = true;
}

void timestampOf(Impl &d, const OR &o)
{
    // A negative Timestamp means unset, and 0 gives the current time.
    if (o.StreamInfo.Timestamp >= 0)
        d.opt.recTimestamp = unixSecondsFromDays(o.StreamInfo.Timestamp);
}

void metadataOf(Impl &d, const OR &o)
{
    const TStreamInfo &info = o.StreamInfo;
    // Pairs are appended after any typed metadata in this order: year, track, then title to genre.
    // Non-positive numbers and empty texts are skipped.
    if (info.Year > 0)
        d.opt.metadata.emplace_back("year", std::to_string(info.Year));
    if (info.Track > 0)
        d.opt.metadata.emplace_back("track", std::to_string(info.Track));
    const std::pair<const char *, const std::string *> texts[] = {
        {"title", &info.Title},     {"author", &info.Author}, {"copyright", &info.Copyright},
        {"comment", &info.Comment}, {"album", &info.Album},   {"genre", &info.Genre},
    };
    for (const auto &[key, text] : texts)
        if (!text->empty())
            d.opt.metadata.emplace_back(key, *text);
}

template <auto TakeOutput> constexpr OptionRow fedBy(OptionRow row)
{
    // Returns a copy of the row with its output feeder set, so each row in kRows can be wrapped
    // inline.
    row.fromOutput = TakeOutput;
    return row;
}
template <auto TakeInput> constexpr OptionRow fedByInput(OptionRow row)
{
    row.fromInput = TakeInput;
    return row;
}
template <auto TakeInput, auto TakeOutput> constexpr OptionRow fedByBoth(OptionRow row)
{
    row.fromInput = TakeInput;
    row.fromOutput = TakeOutput;
    return row;
}

// clang-format off
const OptionRow kRows[] = {
    // accepted and ignored ("Do nothing" is logged by the handler)
    ignored("L", "show the licence"),
    ignored("h", "show help"),
    ignored("version", "show the version"),
    ignored("formats", "list the formats"),
    ignored("codecs", "list the codecs"),
    ignored("bsfs", "list the bitstream filters"),
    ignored("protocols", "list the protocols"),
    ignored("filters", "list the filters"),
    ignored("i", "input file name (files are opened by call)"),
    ignored("y", "overwrite the output (always done)"),
    ignored("benchmark", "time the run"),
    // logging
    action("loglevel", K::Text, [](Impl &, const std::string &v) { GetLogger().SetLogLevelByName(v); },
           "level of the engine log, by name or number"),
    // files and timing
    fedByBoth<&into<&IR::FileFormat, &O::forcedFormat>, &into<&OR::FileFormat, &O::forcedFormat>>(text<&O::forcedFormat>("f", S::NextFile, "format of the next file")),
    action("map", K::Structured, &streamMap, "file.stream[:syncfile.syncstream]: a stream of the output"),
    action("map_meta_data", K::Structured, &metadataMap, "outfile[,type[index]]:infile[,type[index]]: metadata source"),
    action("map_chapters", K::Structured, &chapterMap, "outfile:infile: chapter source (-1 none)"),
    fedBy<&through<&OR::TimeLength, &setRecordingTime>>(field<&O::recordingTime>("t", K::Time, S::NextOutput, &recordingTime, "length to record; also the expected duration")),
    integer64<&O::limitFileSize>("fs", S::NextOutput, "output size limit in bytes"),
    fedByBoth<&into<&IR::TimeStart, &O::startTime>, &into<&OR::TimeStart, &O::startTime>>(field<&O::startTime>("ss", K::Time, S::NextFile, &startTime, "start position of the next file")),
    field<&O::inputTsOffset>("itsoffset", K::Time, S::NextInput, &inputTsOffset, "time-stamp offset of the next input"),
    field<&O::tsScale>("itsscale", K::Structured, S::NextInput, &inputTsScale, "stream:scale: time scale of a stream of the next input"),
    fedBy<&timestampOf>(field<&O::recTimestamp>("timestamp", K::Time, S::NextOutput, &recTimestamp, "recording date of the output")),
    fedBy<&metadataOf>(field<&O::metadata>("metadata", K::Structured, S::NextOutput, &metadata, "key=value: metadata of the next output")),
    action("dframes", K::Integer64, &setInt64<&O::dataMaxFrames>, "number of data frames to write"),
    action("timelimit", K::None, &timeLimit, "not available on this system"),
    flag<&O::dump>("dump", S::Task, "dump each input packet"),
    flag<&O::hex>("hex", S::Task, "dump packet payloads too"),
    flag<&O::re>("re", S::Task, "read the input at its own rate"),
    flag<&O::loopInput>("loop_input", S::NextInput, "read the next input again and again"),
    flag<&O::autorotate>("autorotate", S::NextInput, "turn the next input's pictures upright by its display matrix"),
    integer<&O::loopOutput>("loop_output", S::NextOutput, "how often a player repeats the output (0 for ever)"),
    action("v", K::Integer, &verbosity, "verbosity of the task"),
    action("target", K::Structured, &target, "[pal-|ntsc-|film-]vcd, svcd, dvd, dv or dv50"),
    field<&O::threads>("threads", K::Integer, S::Task, &threads, "codec thread count"),
    fedBy<&into<&OR::VideoSync, &O::vsync, When::Always>>(integer<&O::vsync>("vsync", S::Task, "video sync method")),
    fedBy<&into<&OR::AudioSync, &O::async, When::Always>>(integer<&O::async>("async", S::Task, "audio sync method")),
    real<&O::adriftThreshold>("adrift_threshold", S::Task, "audio drift in seconds before samples are dropped or added"),
    action("vglobal", K::Integer, &numberOnly, "video global header storage (as the format asks)"),
    fedBy<&into<&OR::CopyTimestamps, &O::copyts>>(flag<&O::copyts>("copyts", S::Task, "keep the input time stamps")),
    flag<&O::copytb>("copytb", S::Task, "keep the input time base for stream copy"),
    flag<&O::shortest>("shortest", S::Task, "end with the shortest stream"),
    real<&O::dtsDeltaThreshold>("dts_delta_threshold", S::Task, "time-stamp jump in seconds taken as a discontinuity"),
    fedByInput<&into<&IR::ProgramID, &O::programId, When::NotNegative>>(integer<&O::programId>("programid", S::NextInput, "program to read from the next input")),
    flag<&O::xerror>("xerror", S::Task, "end the task on a decoding error"),
    flag<&O::copyinkf>("copyinkf", S::Task, "copy frames before the first key frame too"),
    // video
    field<VE<&VO::videoBitrate>>("b", K::Structured, S::NextOutput,
                            [](Impl &d, const std::string &v) { bitRate<false>(d, v, "b"); }, "video bit rate"),
    fedBy<&videoBitrateOf>(field<VE<&VO::videoBitrate>>("vb", K::Structured, S::NextOutput,
                            [](Impl &d, const std::string &v) { bitRate<false>(d, v, "vb"); }, "video bit rate")),
    action("vframes", K::Integer64, &setInt64<VS<&SO::maxFrames>>, "number of video frames to write"),
    fedBy<&frameRateOf>(action("r", K::Structured, &frameRate, "frame rate (25, 30000/1001, ntsc, ...)")),
    fedBy<&frameSizeOf>(field<VE<&VO::width>, VE<&VO::height>>("s", K::Structured, S::NextOutput, &frameSize, "frame size (320x240, vga, ...)")),
    fedBy<&aspectOf>(field<VE<&VO::aspect>, &O::aspectSet>("aspect", K::Structured, S::NextOutput, &aspect, "display aspect (4:3 or 1.3333)")),
    field<VE<&VO::pixFmt>>("pix_fmt", K::Structured, S::NextOutput, &pixelFormat, "pixel format, or list"),
    action("croptop", K::None, &removedCrop, "removed"),
    action("cropbottom", K::None, &removedCrop, "removed"),
    action("cropleft", K::None, &removedCrop, "removed"),
    action("cropright", K::None, &removedCrop, "removed"),
    action("padtop", K::None, &removedPad, "removed"),
    action("padbottom", K::None, &removedPad, "removed"),
    action("padleft", K::None, &removedPad, "removed"),
    action("padright", K::None, &removedPad, "removed"),
    action("padcolor", K::None, &removedPad, "removed"),
    flag<VE<&VO::intraOnly>>("intra", S::NextOutput, "every frame a key frame"),
    fedBy<&into<&OR::DisableVideo, &O::vn>>(flag<&O::vn>("vn", S::NextOutput, "no video")),
    fedBy<&into<&OR::AllStreams, &O::allStreams>>(flag<&O::allStreams>("allstreams", S::NextOutput, "a stream for every stream of the input")),
    action("vdt", K::Integer, &numberOnly, "discard threshold (no effect)"),
    field<VE<&VO::qscale>>("qscale", K::Real, S::NextOutput, &qscale, "fixed video quality, 0 < q <= 255"),
    action("rc_override", K::Structured, &libraryNamed<kRcOverride>, "rate control override per frame range"),
    text<VS<&SO::codecName>>("vcodec", S::NextFile, "video codec of the next file, or copy"),
    action("me_threshold", K::Integer, &numberOnly, "motion estimation threshold (no effect)"),
    action("sameq", K::None, &doNothing, "same quality as the source (no effect)"),
    field<VE<&VO::pass>>("pass", K::Integer, S::NextOutput, &pass, "pass 1 or 2 of two-pass encoding"),
    text<VE<&VO::passLogFile>>("passlogfile", S::NextOutput, "file name prefix of the pass log"),
    flag<&O::deinterlace>("deinterlace", S::Task, "deinterlace the pictures"),
    flag<&O::psnr>("psnr", S::Task, "compute the PSNR of encoded frames"),
    flag<&O::vstats>("vstats", S::Task, "write video statistics"),
    field<&O::vstats, &O::vstatsFile>("vstats_file", K::Text, S::Task, &videoStats, "video statistics into this file"),
    action("vhook", K::Structured, &videoHook, "module and arguments of a video hook"),
    text<VE<&VO::filters>>("vfilters", S::NextOutput, "filter graph of the next output"),
    text<VE<&VO::filters>>("vf", S::NextOutput, "filter graph of the next output"),
    field<VE<&VO::intraMatrix>>("intra_matrix", K::Structured, S::NextOutput,
                           [](Impl &d, const std::string &v) { d.opt.video.intraMatrix = parseMatrix(v); },
                           "64 comma-separated intra quantiser coefficients"),
    field<VE<&VO::interMatrix>>("inter_matrix", K::Structured, S::NextOutput,
                           [](Impl &d, const std::string &v) { d.opt.video.interMatrix = parseMatrix(v); },
                           "64 comma-separated inter quantiser coefficients"),
    action("top", K::Integer, &numberOnly, "field order (no effect)"),
    action("dc", K::Integer, &libraryNamed<kDc>, "intra DC precision"),
    fedBy<&through<&OR::VideoTag, &setTag<VS<&SO::tag>>>>(tag<VS<&SO::tag>>("vtag", "video codec tag: 4 characters or a number")),
    action("newvideo", K::None, &newStream<AVMEDIA_TYPE_VIDEO>, "one more video stream in the last output"),
    fedBy<&into<&OR::VideoLanguage, VS<&SO::language>>>(text<VS<&SO::language>>("vlang", S::NextOutput, "language of the video stream")),
    flag<&O::qphist>("qphist", S::Task, "log the quantiser histogram"),
    flag<VE<&VO::forceFps>>("force_fps", S::Task, "keep the frame rate even where the encoder lists others"),
    field<&O::streamIds>("streamid", K::Structured, S::NextOutput, &streamId, "index:value: stream id of an output stream"),
    text<VE<&VO::forceKeyFrames>>("force_key_frames", S::NextOutput, "times of forced key frames"),
    // audio
    fedBy<&audioBitrateOf>(field<AE<&AO::audioBitrate>>("ab", K::Structured, S::NextOutput,
                            [](Impl &d, const std::string &v) { bitRate<true>(d, v, "ab"); }, "audio bit rate")),
    action("aframes", K::Integer64, &setInt64<AS<&SO::maxFrames>>, "number of audio frames to write"),
    real<AE<&AO::audioQscale>>("aq", S::NextOutput, "fixed audio quality"),
    fedBy<&into<&OR::AudioSampleRate, AE<&AO::sampleRate>>>(action("ar", K::Integer, [](Impl &d, const std::string &v) { if (int r = toInt(v); r > 0) d.opt.audio.sampleRate = r; },
           "sample rate (ignored when not positive)")),
    fedBy<&into<&OR::AudioChannels, AE<&AO::channels>>>(action("ac", K::Integer, [](Impl &d, const std::string &v) { if (int c = toInt(v); c > 0) d.opt.audio.channels = c; },
           "channel count (ignored when not positive)")),
    fedBy<&into<&OR::DisableAudio, &O::an>>(flag<&O::an>("an", S::NextOutput, "no audio")),
    text<AS<&SO::codecName>>("acodec", S::NextFile, "audio codec of the next file, or copy"),
    fedBy<&through<&OR::AudioTag, &setTag<AS<&SO::tag>>>>(tag<AS<&SO::tag>>("atag", "audio codec tag: 4 characters or a number")),
    fedBy<&into<&OR::AudioVolume, AE<&AO::volume>, When::NotNegative>>(integer<AE<&AO::volume>>("vol", S::NextOutput, "audio volume (256 keeps it)")),
    action("newaudio", K::None, &newStream<AVMEDIA_TYPE_AUDIO>, "one more audio stream in the last output"),
    fedBy<&into<&OR::AudioLanguage, AS<&SO::language>>>(text<AS<&SO::language>>("alang", S::NextOutput, "language of the audio stream")),
    action("sample_fmt", K::Structured, &sampleFormat, "sample format, or list"),
    // subtitles
    fedBy<&into<&OR::DisableSubtitle, &O::sn>>(flag<&O::sn>("sn", S::NextOutput, "no subtitles")),
    text<SS<&SO::codecName>>("scodec", S::NextFile, "subtitle codec of the next file, or copy"),
    action("newsubtitle", K::None, &newStream<AVMEDIA_TYPE_SUBTITLE>, "one more subtitle stream in the last output"),
    fedBy<&into<&OR::SubtitleLanguage, SS<&SO::language>>>(text<SS<&SO::language>>("slang", S::NextOutput, "language of the subtitle stream")),
    tag<SS<&SO::tag>>("stag", "subtitle codec tag: 4 characters or a number"),
    // grab devices and muxing
    text<&O::vc>("vc", S::NextInput, "video channel of a grab device"),
    text<&O::tvstd>("tvstd", S::NextInput, "TV standard of a grab device"),
    fedBy<&into<&OR::InputSync, &O::isync, When::Always>>(flag<&O::isync>("isync", S::Task, "sync the inputs to each other")),
    fedBy<&into<&OR::MuxDelay, &O::muxDelay>>(real<&O::muxDelay>("muxdelay", S::NextOutput, "maximum mux delay in seconds")),
    fedBy<&into<&OR::MuxPreload, &O::muxPreload>>(real<&O::muxPreload>("muxpreload", S::NextOutput, "mux preload in seconds")),
    // bitstream filters
    field<AS<&SO::bitstreamFilters>>("absf", K::Structured, S::NextOutput, &bitstreamFilter<AS<&SO::bitstreamFilters>>, "name[=args]: audio bitstream filter"),
    field<VS<&SO::bitstreamFilters>>("vbsf", K::Structured, S::NextOutput, &bitstreamFilter<VS<&SO::bitstreamFilters>>, "name[=args]: video bitstream filter"),
    field<SS<&SO::bitstreamFilters>>("sbsf", K::Structured, S::NextOutput, &bitstreamFilter<SS<&SO::bitstreamFilters>>, "name[=args]: subtitle bitstream filter"),
    // presets
    action("apre", K::Text, &preset<kApre>, "audio preset: a built-in name or a file"),
    action("vpre", K::Text, &preset<kVpre>, "video preset: a built-in name or a file"),
    action("spre", K::Text, &preset<kSpre>, "subtitle preset: a built-in name or a file"),
    action("fpre", K::Text, &preset<kFpre>, "preset file"),
};
// clang-format on

} // namespace

// A view of the static table; it stays valid for the whole run.
std::span<const OptionRow> OptionRows() { return kRows; }

const OptionRow *FindOptionRow(const std::string &name)
{
    // Built once, on the first call. Keys are views of the rows' name literals, and emplace keeps
    // the first row when two rows share a name.
    static const auto index = [] {
        std::unordered_map<std::string_view, const OptionRow *> m;
        for (const OptionRow &row : kRows)
            m.emplace(row.name, &row);
        return m;
    }();
    // The std::string argument converts to string_view for the lookup, and an unknown name gives
    // nullptr.
    auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
}

namespace {
void resetScopes(TaskOptionState &options, S scope)
{
    // Resets the rows of the given scope plus every NextFile row, which ends with a file of either
    // kind. Task rows and rows without reset are skipped. After an output, "s" and "vcodec"
    // revert, while "itsoffset" and "threads" stay.
    for (const OptionRow &row : kRows)
        if (row.reset && (row.scope == scope || row.scope == S::NextFile))
            row.reset(options);
}
} // namespace

void ResetAfterInput(TaskOptionState &options) { resetScopes(options, S::NextInput); }
void ResetAfterOutput(TaskOptionState &options) { resetScopes(options, S::NextOutput); }

void TakeInputRecord(TCustomFFmpeg::Impl &task, const TInputOptions &record)
{
    // Feeders run in table order, so a later row that writes the same field as an earlier one
    // wins.
    for (const OptionRow &row : kRows)
        if (row.fromInput)
            row.fromInput(task, record);
}

void SetFrameSize(TCustomFFmpeg::Impl &task, TFrameSize size)
{
    // Values are stored without checks.
    task.opt.video.width = size.Width;
    task.opt.video.height = size.Height;
}

void TakeOutputRecord(TCustomFFmpeg::Impl &task, const TOutputOptions &record)
{
    // Row feeders run first, in table order, and the library-named fields follow.
    for (const OptionRow &row : kRows)
        if (row.fromOutput)
            row.fromOutput(task, record);
    // Fields that no row keeps are named options of the libraries, handed
    // over as a typed-in pair would be. In this order: "abt" reaches the
    // codecs as "bt", and the record's own "bt" comes after it.
    static constexpr std::pair<const char *, int TOutputOptions::*> kLibraryFields[] = {
        {"packetsize", &TOutputOptions::PacketSize},
        {"muxrate", &TOutputOptions::MuxRate},
        {"abt", &TOutputOptions::AudioBitrateTolerance},
        {"g", &TOutputOptions::GopSize},
        {"maxrate", &TOutputOptions::VideoMaxRate},
        {"minrate", &TOutputOptions::VideoMinRate},
        {"bt", &TOutputOptions::VideoBitrateTolerance},
        {"bufsize", &TOutputOptions::VideoBufferSize},
    };
    // Only positive values are passed, as decimal text. A rejected option raises only under
    // strict; otherwise the message stays in lastLibOptionMessage and the remaining fields are
    // still passed.
    for (const auto &[name, field] : kLibraryFields)
        if (record.*field > 0 && !task.libraryOption(name, std::to_string(record.*field)) && task.strict)
            raise(task.lastLibOptionMessage);
}

} // namespace quillor
