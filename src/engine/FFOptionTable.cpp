// SPDX-License-Identifier: GPL-3.0-or-later
// The rows of the option handler, in the vocabulary of the classic
// command-line transcoder. Names no row knows fall back to the libraries'
// named options (FFOptions.cpp).

#include "FFOptionTable.h"

#include "FFVideoHook.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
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

[[noreturn]] void raise(const std::string &text) { throw FFmpegException(text); }

// --- value kinds ----------------------------------------------------------

// Decimal text; anything else is the standard conversion error.
int64_t toInt64(const std::string &value)
{
    std::string t = TrimBlanks(value);
    errno = 0;
    char *end = nullptr;
    long long v = std::strtoll(t.c_str(), &end, 10);
    if (t.empty() || *end != '\0' || errno == ERANGE)
        raise("'" + value + "' is not a valid integer value");
    return v;
}

int toInt(const std::string &value)
{
    int64_t v = toInt64(value);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        raise("'" + value + "' is not a valid integer value");
    return static_cast<int>(v);
}

double toDouble(const std::string &value)
{
    std::string t = TrimBlanks(value);
    char *end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    if (t.empty() || *end != '\0' || !std::isfinite(v))
        raise("'" + value + "' is not a valid floating point value");
    return v;
}

bool toFlag(const std::string &value) { return value != "0"; }

uint32_t toTag(const std::string &value)
{
    char *end = nullptr;
    long v = std::strtol(value.c_str(), &end, 10);
    if (!value.empty() && *end == '\0')
        return static_cast<uint32_t>(v);
    if (value.size() != 4)
        raise("tag parameter must be 4 chars or int value");
    return MKTAG(value[0], value[1], value[2], value[3]);
}

std::vector<uint16_t> parseMatrix(const std::string &text)
{
    std::vector<uint16_t> m(64);
    size_t pos = 0;
    for (int i = 0; i < 64; ++i) {
        size_t comma = text.find(',', pos);
        std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        m[i] = static_cast<uint16_t>(std::atoi(item.c_str()));
        if (comma == std::string::npos && i < 63)
            raise(FormatText("Syntax error in matrix \"%s\" at coeff %d", text.c_str(), i));
        pos = comma + 1;
    }
    return m;
}

// --- rows that set one field ------------------------------------------------

// A row's field is a member of the option state, or a member of one of its
// per-stream records: In<&TaskOptionState::video, &VideoEncodingOptions::width>{}.
template <auto Record, auto Member> struct In {
};
template <auto R, auto M, class State> auto &memberOf(State &o, In<R, M>) { return (o.*R).*M; }
template <auto F, class State> auto &slot(State &o)
{
    if constexpr (std::is_member_object_pointer_v<decltype(F)>)
        return o.*F;
    else
        return memberOf(o, F);
}

template <auto F> void setFlag(Impl &d, const std::string &v) { slot<F>(d.opt) = toFlag(v); }
template <auto F> void setInt(Impl &d, const std::string &v) { slot<F>(d.opt) = toInt(v); }
template <auto F> void setInt64(Impl &d, const std::string &v) { slot<F>(d.opt) = toInt64(v); }
template <auto F> void setReal(Impl &d, const std::string &v)
{
    slot<F>(d.opt) = static_cast<std::remove_reference_t<decltype(slot<F>(d.opt))>>(toDouble(v));
}
template <auto F> void setText(Impl &d, const std::string &v) { slot<F>(d.opt) = v; }
template <auto F> void setTag(Impl &d, const std::string &v) { slot<F>(d.opt) = toTag(v); }

// Restores the given fields to the defaults of a new task.
template <auto... F> void resetFields(TaskOptionState &o)
{
    static const TaskOptionState defaults;
    ((slot<F>(o) = slot<F>(defaults)), ...);
}

template <auto... F>
constexpr OptionRow field(const char *name, K kind, S scope, void (*apply)(Impl &, const std::string &), const char *help)
{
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
    return field<F>(name, K::Structured, S::NextOutput, &setTag<F>, help);
}

// A row whose handler keeps no per-file setting of its own.
constexpr OptionRow action(const char *name, K kind, void (*apply)(Impl &, const std::string &), const char *help)
{
    return {name, kind, S::Task, apply, nullptr, help};
}

// --- handlers -------------------------------------------------------------------

void doNothing(Impl &, const std::string &) {}

// Accepted and ignored: the handler logs that nothing was done.
constexpr OptionRow ignored(const char *name, const char *help)
{
    return {name, K::None, S::Task, nullptr, nullptr, help};
}

// Validated as a number and otherwise without effect with today's libraries.
void numberOnly(Impl &, const std::string &v) { toInt(v); }

void removedCrop(Impl &, const std::string &) { raise("Removed, use the crop filter instead"); }
void removedPad(Impl &, const std::string &) { raise("Removed, use the pad filter instead"); }

void streamMap(Impl &d, const std::string &v)
{
    // file.stream[:syncfile.syncstream]; any single separator between numbers
    TaskStreamMap m;
    const char *p = v.c_str();
    char *end = nullptr;
    m.file = static_cast<int>(std::strtol(p, &end, 10));
    if (*end)
        ++end;
    m.stream = static_cast<int>(std::strtol(end, &end, 10));
    m.syncFile = m.file;
    m.syncStream = m.stream;
    if (*end == ':') {
        ++end;
        m.syncFile = static_cast<int>(std::strtol(end, &end, 10));
        if (*end)
            ++end;
        m.syncStream = static_cast<int>(std::strtol(end, &end, 10));
    }
    d.opt.maps.push_back(m);
}

void metadataMap(Impl &d, const std::string &v)
{
    // outfile[,type[index]]:infile[,type[index]]
    TaskMetadataMap m;
    const char *p = v.c_str();
    auto side = [&](int &file, char &type, int &index) {
        char *end = nullptr;
        file = static_cast<int>(std::strtol(p, &end, 10));
        p = end;
        type = 'g';
        index = 0;
        if (*p != ',')
            return;
        type = *++p;
        if (!type || !std::strchr("gscp", type))
            raise(FormatText("Invalid metadata type %c.", type));
        ++p;
        if (type != 'g') {
            index = static_cast<int>(std::strtol(p, &end, 10));
            p = end;
        }
    };
    side(m.outFile, m.outType, m.outIndex);
    if (*p == ':')
        ++p;
    side(m.inFile, m.inType, m.inIndex);
    d.opt.metadataMaps.push_back(m);
}

void chapterMap(Impl &d, const std::string &v)
{
    // outfile:infile; infile -1 writes no chapters
    char *end = nullptr;
    int out = static_cast<int>(std::strtol(v.c_str(), &end, 10));
    int in = *end == ':' ? static_cast<int>(std::strtol(end + 1, nullptr, 10)) : 0;
    d.opt.chapterMaps.emplace_back(out, in);
}

void recordingTime(Impl &d, const std::string &v)
{
    d.opt.recordingTime = ParseTime("t", v, true);
    d.totalDuration = d.opt.recordingTime;
}

void startTime(Impl &d, const std::string &v) { d.opt.startTime = ParseTime("ss", v, true); }
void inputTsOffset(Impl &d, const std::string &v) { d.opt.inputTsOffset = ParseTime("itsoffset", v, true); }

void inputTsScale(Impl &d, const std::string &v)
{
    size_t colon = v.find(':');
    int idx = toInt(v.substr(0, colon));
    double scale = colon == std::string::npos ? 1.0 : toDouble(v.substr(colon + 1));
    if (idx >= kMaxStreams)
        raise(FormatText("stream index over MAX_STREAMS(%d)", kMaxStreams));
    d.opt.tsScale.emplace_back(idx, scale);
}

void recTimestamp(Impl &d, const std::string &v)
{
    d.opt.recTimestamp = (ParseTime("timestamp", v, false) + 500000) / 1000000;
}

void metadata(Impl &d, const std::string &v)
{
    size_t eq = v.find('=');
    if (eq == std::string::npos)
        raise("Missing =");
    if (eq == 0)
        raise("wrong parameter of metadata");
    d.opt.metadata.emplace_back(v.substr(0, eq), v.substr(eq + 1));
}

void timeLimit(Impl &d, const std::string &)
{
    d.log(llWarning, "Warning: -timelimit not implemented on this system");
}

void verbosity(Impl &d, const std::string &v) { d.verbosity = toInt(v); }
void target(Impl &d, const std::string &v) { d.applyTargetOption(v); }

void threads(Impl &d, const std::string &v)
{
    d.opt.threads = toInt(v);
    if (d.verbosity >= 0)
        d.log(llVerbose, "Warning: if the ffmpeg libraries were not compiled with thread support, "
                         "it would be using thread emulation.");
}

// "b", "vb", "ab": bits per second, "k", "M" and "G" allowed.
template <bool Audio> void bitRate(Impl &d, const std::string &v, const char *name)
{
    bool ok = false;
    int64_t rate = ParseBitrate(v, ok);
    if (!ok || rate < 0) {
        d.lastLibOptionMessage = FormatText("Invalid value \"%s\" for option \"%s\"", v.c_str(), name);
        if (d.strict)
            raise(d.lastLibOptionMessage);
        return;
    }
    (Audio ? d.opt.audio.audioBitrate : d.opt.video.videoBitrate) = rate;
    if (rate < 1000)
        d.log(llWarning, "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s");
}

void frameRate(Impl &d, const std::string &v)
{
    AVRational r;
    if (ff().av_parse_video_rate(&r, v.c_str()) < 0)
        raise("Incorrect frame rate");
    d.opt.video.frameRate = r;
}

void frameSize(Impl &d, const std::string &v)
{
    int w = 0, h = 0;
    if (ff().av_parse_video_size(&w, &h, v.c_str()) < 0)
        raise("Incorrect frame size");
    d.opt.video.width = w;
    d.opt.video.height = h;
}

void aspect(Impl &d, const std::string &v)
{
    double a = 0;
    size_t colon = v.find(':');
    if (colon != std::string::npos) {
        double x = std::strtod(v.c_str(), nullptr);
        double y = std::strtod(v.c_str() + colon + 1, nullptr);
        a = y > 0 ? x / y : 0;
    } else {
        a = std::strtod(v.c_str(), nullptr);
    }
    if (a == 0 || !std::isfinite(a))
        raise("Incorrect aspect ratio specification.");
    d.opt.video.aspect = static_cast<float>(a);
    d.opt.aspectSet = true;
}

void pixelFormat(Impl &d, const std::string &v)
{
    if (v == "list") {
        for (const AVPixFmtDescriptor *p = ff().av_pix_fmt_desc_next(nullptr); p; p = ff().av_pix_fmt_desc_next(p))
            d.log(llInfo, "%s", p->name);
        return;
    }
    AVPixelFormat f = ff().av_get_pix_fmt(v.c_str());
    if (f == AV_PIX_FMT_NONE)
        raise(FormatText("Unknown pixel format requested: %s", v.c_str()));
    d.opt.video.pixFmt = f;
}

void sampleFormat(Impl &d, const std::string &v)
{
    if (v == "list") {
        char buf[128];
        for (int i = -1; i < AV_SAMPLE_FMT_NB; ++i)
            d.log(llInfo, "%s", ff().av_get_sample_fmt_string(buf, sizeof buf, static_cast<AVSampleFormat>(i)));
        return;
    }
    AVSampleFormat f = ff().av_get_sample_fmt(v.c_str());
    if (f == AV_SAMPLE_FMT_NONE)
        raise(FormatText("Invalid sample format \"%s\"", v.c_str()));
    d.opt.audio.sampleFmt = f;
}

void qscale(Impl &d, const std::string &v)
{
    double q = toDouble(v);
    if (q <= 0 || q > 255)
        raise("qscale must be > 0.0 and <= 255");
    d.opt.video.qscale = q;
}

void pass(Impl &d, const std::string &v)
{
    int p = toInt(v);
    if (p != 1 && p != 2)
        raise("pass number can be only 1 or 2");
    d.opt.video.pass = p;
}

template <const char *Name> void libraryNamed(Impl &d, const std::string &v) { d.libraryOption(Name, v); }
constexpr char kRcOverride[] = "rc_override";
constexpr char kDc[] = "dc";

void videoStats(Impl &d, const std::string &v)
{
    d.opt.vstats = true;
    d.opt.vstatsFile = v;
}

void videoHook(Impl &d, const std::string &v)
{
    std::string reason;
    auto module = TVideoHookModule::Load(v, d.self, reason);
    if (!module)
        raise("Failed to add video hook function: " + reason);
    d.opt.vhooks.push_back(std::move(module));
}

void streamId(Impl &d, const std::string &v)
{
    size_t colon = v.find(':');
    char *e1 = nullptr, *e2 = nullptr;
    long idx = std::strtol(v.c_str(), &e1, 10);
    long val = colon == std::string::npos ? 0 : std::strtol(v.c_str() + colon + 1, &e2, 10);
    if (colon == std::string::npos || e1 != v.c_str() + colon || *e2 || idx < 0 || idx >= kMaxStreams)
        raise(FormatText("Invalid value \"%s\" for option \"%s\", required syntax is \"index:value\"", v.c_str(),
                         "streamid"));
    d.opt.streamIds.emplace_back(static_cast<int>(idx), static_cast<int>(val));
}

template <AVMediaType Type> void newStream(Impl &d, const std::string &)
{
    if (d.outputs.empty())
        raise("At least one output file must be specified");
    d.addStreamSpec(d.outputs.back(), Type);
}

template <auto F> void bitstreamFilter(Impl &d, const std::string &v)
{
    std::string filter = v.substr(0, v.find('='));
    if (filter.empty() || !ff().av_bsf_get_by_name(filter.c_str()))
        raise(FormatText("Unknown bitstream filter %s", filter.c_str()));
    slot<F>(d.opt).push_back(v);
}

template <const char *Kind> void preset(Impl &d, const std::string &v) { d.loadPreset(Kind, v); }
constexpr char kApre[] = "apre", kVpre[] = "vpre", kSpre[] = "spre", kFpre[] = "fpre";

using O = TaskOptionState;
using SO = OutputStreamOptions;
using VO = VideoEncodingOptions;
using AO = AudioEncodingOptions;
// The fields of the per-stream records.
template <auto M> constexpr In<&O::videoStream, M> VS{};
template <auto M> constexpr In<&O::audioStream, M> AS{};
template <auto M> constexpr In<&O::subtitleStream, M> SS{};
template <auto M> constexpr In<&O::video, M> VE{};
template <auto M> constexpr In<&O::audio, M> AE{};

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
    text<&O::forcedFormat>("f", S::NextFile, "format of the next file"),
    action("map", K::Structured, &streamMap, "file.stream[:syncfile.syncstream]: a stream of the output"),
    action("map_meta_data", K::Structured, &metadataMap, "outfile[,type[index]]:infile[,type[index]]: metadata source"),
    action("map_chapters", K::Structured, &chapterMap, "outfile:infile: chapter source (-1 none)"),
    field<&O::recordingTime>("t", K::Time, S::NextOutput, &recordingTime, "length to record; also the expected duration"),
    integer64<&O::limitFileSize>("fs", S::NextOutput, "output size limit in bytes"),
    field<&O::startTime>("ss", K::Time, S::NextFile, &startTime, "start position of the next file"),
    field<&O::inputTsOffset>("itsoffset", K::Time, S::NextInput, &inputTsOffset, "time-stamp offset of the next input"),
    field<&O::tsScale>("itsscale", K::Structured, S::NextInput, &inputTsScale, "stream:scale: time scale of a stream of the next input"),
    field<&O::recTimestamp>("timestamp", K::Time, S::NextOutput, &recTimestamp, "recording date of the output"),
    field<&O::metadata>("metadata", K::Structured, S::NextOutput, &metadata, "key=value: metadata of the next output"),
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
    integer<&O::vsync>("vsync", S::Task, "video sync method"),
    integer<&O::async>("async", S::Task, "audio sync method"),
    real<&O::adriftThreshold>("adrift_threshold", S::Task, "audio drift in seconds before samples are dropped or added"),
    action("vglobal", K::Integer, &numberOnly, "video global header storage (as the format asks)"),
    flag<&O::copyts>("copyts", S::Task, "keep the input time stamps"),
    flag<&O::copytb>("copytb", S::Task, "keep the input time base for stream copy"),
    flag<&O::shortest>("shortest", S::Task, "end with the shortest stream"),
    real<&O::dtsDeltaThreshold>("dts_delta_threshold", S::Task, "time-stamp jump in seconds taken as a discontinuity"),
    integer<&O::programId>("programid", S::NextInput, "program to read from the next input"),
    flag<&O::xerror>("xerror", S::Task, "end the task on a decoding error"),
    flag<&O::copyinkf>("copyinkf", S::Task, "copy frames before the first key frame too"),
    // video
    field<VE<&VO::videoBitrate>>("b", K::Structured, S::NextOutput,
                            [](Impl &d, const std::string &v) { bitRate<false>(d, v, "b"); }, "video bit rate"),
    field<VE<&VO::videoBitrate>>("vb", K::Structured, S::NextOutput,
                            [](Impl &d, const std::string &v) { bitRate<false>(d, v, "vb"); }, "video bit rate"),
    action("vframes", K::Integer64, &setInt64<VS<&SO::maxFrames>>, "number of video frames to write"),
    action("r", K::Structured, &frameRate, "frame rate (25, 30000/1001, ntsc, ...)"),
    field<VE<&VO::width>, VE<&VO::height>>("s", K::Structured, S::NextOutput, &frameSize, "frame size (320x240, vga, ...)"),
    field<VE<&VO::aspect>, &O::aspectSet>("aspect", K::Structured, S::NextOutput, &aspect, "display aspect (4:3 or 1.3333)"),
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
    flag<&O::vn>("vn", S::NextOutput, "no video"),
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
    tag<VS<&SO::tag>>("vtag", "video codec tag: 4 characters or a number"),
    action("newvideo", K::None, &newStream<AVMEDIA_TYPE_VIDEO>, "one more video stream in the last output"),
    text<VS<&SO::language>>("vlang", S::NextOutput, "language of the video stream"),
    flag<&O::qphist>("qphist", S::Task, "log the quantiser histogram"),
    flag<VE<&VO::forceFps>>("force_fps", S::Task, "keep the frame rate even where the encoder lists others"),
    field<&O::streamIds>("streamid", K::Structured, S::NextOutput, &streamId, "index:value: stream id of an output stream"),
    text<VE<&VO::forceKeyFrames>>("force_key_frames", S::NextOutput, "times of forced key frames"),
    // audio
    field<AE<&AO::audioBitrate>>("ab", K::Structured, S::NextOutput,
                            [](Impl &d, const std::string &v) { bitRate<true>(d, v, "ab"); }, "audio bit rate"),
    action("aframes", K::Integer64, &setInt64<AS<&SO::maxFrames>>, "number of audio frames to write"),
    real<AE<&AO::audioQscale>>("aq", S::NextOutput, "fixed audio quality"),
    action("ar", K::Integer, [](Impl &d, const std::string &v) { if (int r = toInt(v); r > 0) d.opt.audio.sampleRate = r; },
           "sample rate (ignored when not positive)"),
    action("ac", K::Integer, [](Impl &d, const std::string &v) { if (int c = toInt(v); c > 0) d.opt.audio.channels = c; },
           "channel count (ignored when not positive)"),
    flag<&O::an>("an", S::NextOutput, "no audio"),
    text<AS<&SO::codecName>>("acodec", S::NextFile, "audio codec of the next file, or copy"),
    tag<AS<&SO::tag>>("atag", "audio codec tag: 4 characters or a number"),
    integer<AE<&AO::volume>>("vol", S::NextOutput, "audio volume (256 keeps it)"),
    action("newaudio", K::None, &newStream<AVMEDIA_TYPE_AUDIO>, "one more audio stream in the last output"),
    text<AS<&SO::language>>("alang", S::NextOutput, "language of the audio stream"),
    action("sample_fmt", K::Structured, &sampleFormat, "sample format, or list"),
    // subtitles
    flag<&O::sn>("sn", S::NextOutput, "no subtitles"),
    text<SS<&SO::codecName>>("scodec", S::NextFile, "subtitle codec of the next file, or copy"),
    action("newsubtitle", K::None, &newStream<AVMEDIA_TYPE_SUBTITLE>, "one more subtitle stream in the last output"),
    text<SS<&SO::language>>("slang", S::NextOutput, "language of the subtitle stream"),
    tag<SS<&SO::tag>>("stag", "subtitle codec tag: 4 characters or a number"),
    // grab devices and muxing
    text<&O::vc>("vc", S::NextInput, "video channel of a grab device"),
    text<&O::tvstd>("tvstd", S::NextInput, "TV standard of a grab device"),
    flag<&O::isync>("isync", S::Task, "sync the inputs to each other"),
    real<&O::muxDelay>("muxdelay", S::NextOutput, "maximum mux delay in seconds"),
    real<&O::muxPreload>("muxpreload", S::NextOutput, "mux preload in seconds"),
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

std::span<const OptionRow> OptionRows() { return kRows; }

const OptionRow *FindOptionRow(const std::string &name)
{
    static const auto index = [] {
        std::unordered_map<std::string_view, const OptionRow *> m;
        for (const OptionRow &row : kRows)
            m.emplace(row.name, &row);
        return m;
    }();
    auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
}

namespace {
void resetScopes(TaskOptionState &options, S scope)
{
    for (const OptionRow &row : kRows)
        if (row.reset && (row.scope == scope || row.scope == S::NextFile))
            row.reset(options);
}
} // namespace

void ResetAfterInput(TaskOptionState &options) { resetScopes(options, S::NextInput); }
void ResetAfterOutput(TaskOptionState &options) { resetScopes(options, S::NextOutput); }

} // namespace quillor
