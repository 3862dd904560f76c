// SPDX-License-Identifier: GPL-3.0-or-later
// The task's option handler: one name/value pair at a time, looked up in
// the option table (FFOptionTable.cpp). Names the table does not know fall
// back to the libraries' named options (AVOptions). Also the presets and
// the targets that rows of the table load.

#include "FFOptionTable.h"
#include "FFPresets.h"
#include "FFUtils.h"
#include "FFmpegImpl.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quillor {

namespace {

// Takes options one name/value pair at a time through handleOption, which runs the matching table
// row's apply callback or, for names the table lacks, falls back to libraryOption. libraryOption
// probes the libraries' codec, format and scaler classes and collects accepted pairs in
// opt.libOptions or opt.formatLibOptions. On refusal it leaves the reason in lastLibOptionMessage,
// which callers raise only when strict is set. Presets read key=value lines from a built-in table
// or a file and feed each one through libraryOption, except codec keys, which set the stream codec
// names directly. Targets work out a TV norm and replay a fixed list of options through
// handleOption, so they take the same path as user options.
[[noreturn]] void raise(const std::string &text) { throw FFmpegException(text); }

std::string lower(std::string s)
{
    // Lowercases byte by byte; the unsigned char cast keeps negative char values away from
    // tolower, where they are undefined.
    for (auto &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Strips one pair of quotes around a value ("rc_eq='...'").
std::string unquote(const std::string &v)
{
    // Only a matching pair is stripped: 'abc" comes back unchanged, and so does a lone quote
    // character of size 1.
    if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

} // namespace

int64_t ParseTime(const std::string &optName, const std::string &value, bool isDuration)
{
    int64_t us = 0;
    // av_parse_time gives microseconds; isDuration picks duration rather than date syntax, and any
    // negative return becomes an exception that names the option.
    if (ff().av_parse_time(&us, value.c_str(), isDuration ? 1 : 0) < 0)
        throw FFmpegException(FormatText("Invalid %s specification for %s: %s", isDuration ? "duration" : "date",
                                     optName.c_str(), value.c_str()));
    return us;
}

// "128000", "64k", "4M", "1.5M": bits per second.
int64_t ParseBitrate(const std::string &value, bool &ok)
{
    std::string t = TrimBlanks(value);
    char *end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    // ok is false for an empty text or one that does not start with a number; strtod reads "1.5M"
    // as 1.5 and leaves end at "M".
    ok = !t.empty() && end != t.c_str();
    if (!ok)
        return 0;
    // The rest must be exactly one suffix letter. Only k takes both cases, so "1.5M" gives 1500000
    // and "64K" gives 64000.
    std::string suffix = end;
    double mul = 1;
    if (suffix == "k" || suffix == "K")
        mul = 1e3;
    else if (suffix == "M")
        mul = 1e6;
    else if (suffix == "G")
        mul = 1e9;
    else if (!suffix.empty())
        ok = false;
    return static_cast<int64_t>(std::llround(v * mul));
}

void TCustomFFmpeg::Impl::log(TLogLevel level, const char *fmt, ...)
{
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    // A message longer than the 2048-byte buffer is cut off by vsnprintf; it never overflows the
    // buffer.
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    GetLogger().LogMessage(self, level, buf);
}

void TCustomFFmpeg::Impl::handleOption(const std::string &name, const std::string &value)
{
    // A table row wins over any library option of the same name; a row without apply still counts
    // as handled and is only logged.
    if (const OptionRow *row = FindOptionRow(name)) {
        if (row->apply)
            row->apply(*this, value);
        else
            log(llInfo, "Do nothing: option - %s", name.c_str());
        return;
    }
    // Names the table does not know go to the libraries. A refusal raises only in strict mode;
    // otherwise the option is dropped and its reason stays in lastLibOptionMessage.
    if (!libraryOption(name, value) && strict)
        raise(lastLibOptionMessage);
}

// Both record types are forwarded to free functions that work on the Impl behind d_.
void TCustomFFmpeg::TakeInputRecord(const TInputOptions &record) { quillor::TakeInputRecord(*d_, record); }
void TCustomFFmpeg::TakeOutputRecord(const TOutputOptions &record) { quillor::TakeOutputRecord(*d_, record); }

void TCustomFFmpeg::SetStreamChoice(TStreamChoice choice, const std::string &value)
{
    // The choice is turned into an option name, so it takes the same path as a typed option, table
    // rows first.
    d_->handleOption(StreamChoiceOption(choice), value);
}

void TCustomFFmpeg::SetFrameSize(TFrameSize size) { quillor::SetFrameSize(*d_, size); }

// ---------------------------------------------------------------------------
// Library fallback

namespace {

// An option of the codec context itself, or of one codec's private class.
const AVOption *findCodecOption(const std::string &name, bool *privateOnly)
{
    const AVClass *cls = ff().avcodec_get_class();
    // AV_OPT_SEARCH_FAKE_OBJ lets av_opt_find search a class without an instance; the generic
    // codec context class is tried first.
    const AVOption *o = ff().av_opt_find(&cls, name.c_str(), nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
    if (o) {
        *privateOnly = false;
        return o;
    }
    // Next come the private classes of all registered codecs, in iteration order. The first match
    // wins, and privateOnly tells the caller that no generic context can test the value.
    void *it = nullptr;
    while (const AVCodec *c = ff().av_codec_iterate(&it)) {
        if (!c->priv_class)
            continue;
        const AVClass *pc = c->priv_class;
        if ((o = ff().av_opt_find(&pc, name.c_str(), nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ))) {
            *privateOnly = true;
            return o;
        }
    }
    return nullptr;
}

const AVOption *findFormatOption(const std::string &name)
{
    const AVClass *cls = ff().avformat_get_class();
    if (const AVOption *o = ff().av_opt_find(&cls, name.c_str(), nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ))
        return o;
    void *it = nullptr;
    // Only muxers' private classes are searched after the generic format class; demuxers are not
    // looked at.
    while (const AVOutputFormat *f = ff().av_muxer_iterate(&it)) {
        if (!f->priv_class)
            continue;
        const AVClass *pc = f->priv_class;
        if (const AVOption *o = ff().av_opt_find(&pc, name.c_str(), nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ))
            return o;
    }
    return nullptr;
}

} // namespace

bool TCustomFFmpeg::Impl::libraryOption(const std::string &rawName, const std::string &rawValue)
{
    std::string name = TrimBlanks(rawName);
    // Quotes come off the value only, and blanks off the name only.
    std::string value = unquote(rawValue);
    if (name.empty()) {
        lastLibOptionMessage = FormatText("Unrecognized option \"%s\"", rawName.c_str());
        return false;
    }
    // Names in the legacy set are stored at once with no lookup or value check.
    if (IsLegacyCodecOption(name)) {
        opt.libOptions.emplace_back(name, value);
        return true;
    }

    // A generic codec option is test-set on a throwaway context so that a bad value is refused
    // now. A private one is stored as given, because it cannot be tested without its codec.
    auto tryCodec = [&](const std::string &n) -> int { // 1 ok, 0 unknown, -1 refused
        bool privateOnly = false;
        const AVOption *o = findCodecOption(n, &privateOnly);
        if (!o)
            return 0;
        if (!privateOnly) {
            AVCodecContext *probe = ff().avcodec_alloc_context3(nullptr);
            // If the probe context cannot be allocated, r stays 0 and the value is accepted
            // unchecked.
            int r = probe ? ff().av_opt_set(probe, n.c_str(), value.c_str(), 0) : 0;
            int64_t debug = 0;
            // debug is read back as a number after av_opt_set has parsed it; any nonzero result
            // raises the logger to debug level.
            if (r >= 0 && n == "debug")
                ff().av_opt_get_int(probe, "debug", 0, &debug);
            ff().avcodec_free_context(&probe);
            if (r < 0)
                return -1;
            if (debug)
                GetLogger().SetLogLevel(llDebug);
        }
        opt.libOptions.emplace_back(n, value);
        return 1;
    };

    int r = tryCodec(name);
    // Format options are tried only when no codec option matched. Any failure of the probe other
    // than not-found makes r -1.
    if (r == 0 && findFormatOption(name)) {
        AVFormatContext *probe = ff().avformat_alloc_context();
        int s = ff().av_opt_set(probe, name.c_str(), value.c_str(), 0);
        ff().avformat_free_context(probe);
        // private muxer options cannot be checked without their muxer
        r = (s >= 0 || s == AVERROR_OPTION_NOT_FOUND) ? 1 : -1;
        if (r == 1)
            opt.formatLibOptions.emplace_back(name, value);
    }
    if (r == 0) {
        // Scaler options are matched by name only, with no value check, and are stored among the
        // codec options.
        const AVClass *sws = ff().sws_get_class();
        if (ff().av_opt_find(&sws, name.c_str(), nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ)) {
            opt.libOptions.emplace_back(name, value);
            r = 1;
        }
    }
    // This is the last resort for a name that none of the three classes know. A leading a, v or s
    // is dropped and the rest is tried as a codec option, so "vfoo" is tried as "foo" and the pair
    // is stored under "foo".
    if (r == 0 && name.size() > 1 && (name[0] == 'a' || name[0] == 'v' || name[0] == 's'))
        r = tryCodec(name.substr(1));
    if (r == 1)
        return true;
    // r 0 means no class knew the name; r -1 means a probe refused the value.
    lastLibOptionMessage = r == 0 ? FormatText("Unrecognized option \"%s\"", name.c_str())
                                  : FormatText("Invalid value \"%s\" for option \"%s\"", value.c_str(), name.c_str());
    return false;
}

// ---------------------------------------------------------------------------
// Presets

void TCustomFFmpeg::Impl::loadPreset(const std::string &kind, const std::string &name)
{
    std::string text;
    const TOptionsPreset *p = nullptr;
    // Every kind except fpre tries the built-in table, first by name and then by codec-name. For
    // example, vpre "fast" with video codec "libx264" also tries "libx264-fast"; any kind other
    // than apre or vpre uses the subtitle codec.
    if (kind != "fpre") {
        p = FindBuiltinPreset(name);
        const std::string &codec = kind == "apre"   ? opt.audioStream.codecName
                                    : kind == "vpre" ? opt.videoStream.codecName
                                                     : opt.subtitleStream.codecName;
        if (!p && !codec.empty())
            p = FindBuiltinPreset(codec + "-" + name);
    }
    if (p) {
        text = p->Text;
    } else {
        // Without a built-in match, the name is read as a file path; binary mode keeps CR bytes
        // for the loop below.
        std::ifstream in(name, std::ios::binary);
        if (!in)
            raise(FormatText("Preset \"%s\" not found", name.c_str()));
        std::ostringstream ss;
        ss << in.rdbuf();
        text = ss.str();
    }
    // normalise line breaks to LF
    std::string norm;
    // CRLF and a lone CR both become LF: "a\r\nb\rc" turns into "a\nb\nc".
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            norm += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            norm += text[i];
        }
    }
    std::istringstream lines(TrimBlanks(norm));
    std::string line;
    while (std::getline(lines, line)) {
        line = TrimBlanks(line);
        // Blank lines and lines starting with # are skipped.
        if (line.empty() || line[0] == '#')
            continue;
        size_t eq = line.find('=');
        // Only the first '=' splits, so a value may contain '='. A line without '=' gets an empty
        // value, which the next check rejects as invalid syntax.
        std::string key = eq == std::string::npos ? line : TrimBlanks(line.substr(0, eq));
        std::string val = eq == std::string::npos ? std::string() : TrimBlanks(line.substr(eq + 1));
        if (key.empty() || val.empty())
            raise(FormatText("%s: Invalid syntax: \"%s\"", name.c_str(), line.c_str()));
        // Codec keys match in any case and set the stream codec directly, without libraryOption.
        // All other keys go on as written; in non-strict mode a refused line is skipped.
        std::string lk = lower(key);
        if (lk == "acodec")
            opt.audioStream.codecName = val;
        else if (lk == "vcodec")
            opt.videoStream.codecName = val;
        else if (lk == "scodec")
            opt.subtitleStream.codecName = val;
        else if (!libraryOption(key, val) && strict)
            raise(FormatText("%s\r\n%s: Invalid option or argument: \"%s\", parsed as \"%s\" = \"%s\"",
                         lastLibOptionMessage.c_str(), name.c_str(), line.c_str(), key.c_str(), val.c_str()));
    }
}

// ---------------------------------------------------------------------------
// Targets

void TCustomFFmpeg::Impl::applyTargetOption(const std::string &value)
{
    // A "pal-", "ntsc-" or "film-" prefix fixes the norm: "pal-dvd" calls applyTarget("dvd",
    // "pal", ...). Without a prefix the norm is "auto", which applyTarget works out from frame
    // rates.
    for (const char *prefix : {"pal", "ntsc", "film"}) {
        std::string p = std::string(prefix) + "-";
        if (value.rfind(p, 0) == 0) {
            applyTarget(value.substr(p.size()), prefix, "ntsc");
            return;
        }
    }
    applyTarget(value, "auto", "ntsc");
}

void TCustomFFmpeg::Impl::applyTarget(const std::string &target, const std::string &normText,
                                      const std::string &fallbackNorm)
{
    // Any normText other than pal, ntsc or film, such as "auto", leaves UNKNOWN and starts
    // detection.
    enum Norm { PAL, NTSC, FILM, UNKNOWN } norm = UNKNOWN;
    if (normText == "pal")
        norm = PAL;
    else if (normText == "ntsc")
        norm = NTSC;
    else if (normText == "film")
        norm = FILM;
    if (norm == UNKNOWN) {
        auto classify = [&](AVRational r) -> Norm {
            if (r.den == 0)
                raise("frame_rate is invalid.");
            // Rates are compared in thousandths. 25/1 gives 25000, which is PAL. 30000/1001 gives
            // 29970, and film's 24000/1001 gives 23976; both count as NTSC.
            long fr = std::lround(1000.0 * r.num / r.den);
            if (fr == 25000)
                return PAL;
            if (fr == 29970 || fr == 23976)
                return NTSC;
            return UNKNOWN;
        };
        // An explicitly set output rate is tried first, then each input video stream with a
        // nonzero denominator, until one classifies.
        if (opt.video.frameRate.num)
            norm = classify(opt.video.frameRate);
        for (size_t i = 0; norm == UNKNOWN && i < inputs.size(); ++i)
            for (const TaskInputStream &st : inputs[i].streams)
                if (norm == UNKNOWN && st.type == AVMEDIA_TYPE_VIDEO && st.frameRate.den)
                    norm = classify(st.frameRate);
        // classify never returns FILM, so the log line only has to name PAL or NTSC.
        if (norm != UNKNOWN && verbosity > 0)
            log(llInfo, "Assuming %s for target.", norm == PAL ? "PAL" : "NTSC");
        // Used only when nothing classified; any fallback text other than film or ntsc means PAL.
        if (norm == UNKNOWN)
            norm = fallbackNorm == "film" ? FILM : fallbackNorm == "ntsc" ? NTSC : PAL;
    }
    // Film takes NTSC frame sizes and GOP lengths but keeps its own 24000/1001 rate.
    const bool ntscLike = norm == NTSC || norm == FILM;
    const char *rate = norm == PAL ? "25" : norm == NTSC ? "30000/1001" : "24000/1001";
    // Each setting goes through handleOption, so table rows and library checks apply. In strict
    // mode a refusal raises partway through, and settings already made stay in place.
    auto set = [&](const char *n, const char *v) { handleOption(n, v); };
    auto assumeAspect = [&](const char *a) {
        // The aspect is only assumed while opt.aspectSet is false.
        if (!opt.aspectSet) {
            log(llInfo, "Assuming %s for aspect ratio", a);
            set("aspect", a);
        }
    };
    if (target == "vcd") {
        set("vcodec", "mpeg1video");
        set("acodec", "mp2");
        set("f", "vcd");
        set("s", ntscLike ? "352x240" : "352x288");
        set("r", rate);
        set("g", ntscLike ? "18" : "15");
        set("b", "1150000");
        set("maxrate", "1150000");
        set("minrate", "1150000");
        set("bufsize", "327680");
        set("ab", "224000");
        // Sample rate and channels are written straight into opt, without going through the table.
        opt.audio.sampleRate = 44100;
        opt.audio.channels = 2;
        set("packetsize", "2324");
        set("muxrate", "1411200");
        // Assigned directly as well, with no option lookup.
        opt.muxPreload = 0.44f;
        assumeAspect("4:3");
    } else if (target == "svcd") {
        set("vcodec", "mpeg2video");
        set("acodec", "mp2");
        set("f", "svcd");
        set("s", ntscLike ? "480x480" : "480x576");
        set("r", rate);
        set("g", ntscLike ? "18" : "15");
        set("b", "2040000");
        set("maxrate", "2516000");
        set("minrate", "0");
        set("bufsize", "1835008");
        set("flags", "+scan_offset");
        set("ab", "224000");
        opt.audio.sampleRate = 44100;
        set("packetsize", "2324");
        // Only mono is raised to stereo; other channel counts are kept, whereas vcd forces 2.
        if (opt.audio.channels == 1)
            opt.audio.channels = 2;
        assumeAspect("4:3");
    } else if (target == "dvd") {
        set("vcodec", "mpeg2video");
        set("acodec", "ac3");
        set("f", "dvd");
        set("s", ntscLike ? "720x480" : "720x576");
        set("r", rate);
        set("g", ntscLike ? "18" : "15");
        set("b", "6000000");
        set("maxrate", "9000000");
        set("minrate", "0");
        set("bufsize", "1835008");
        set("packetsize", "2048");
        set("muxrate", "10080000");
        set("ab", "448000");
        opt.audio.sampleRate = 48000;
        if (opt.audio.channels == 1)
            opt.audio.channels = 2;
        assumeAspect("16:9");
    } else if (target == "dv" || target == "dv50") {
        set("f", "dv");
        set("s", ntscLike ? "720x480" : "720x576");
        set("pix_fmt", target == "dv50" ? "yuv422p" : ntscLike ? "yuv411p" : "yuv420p");
        set("r", rate);
        opt.audio.sampleRate = 48000;
        opt.audio.channels = 2;
    } else {
        // Reached only after norm detection, so the "Assuming" log line may appear before this
        // error.
        raise("Unknown target type");
    }
}

} // namespace quillor
