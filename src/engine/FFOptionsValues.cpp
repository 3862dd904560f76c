// SPDX-License-Identifier: GPL-3.0-or-later
// The values of the option table's rows that have a syntax of their own:
// numbers, codec tags, quantiser matrices, stream and metadata maps,
// frame rates and sizes, formats. Each handler reads the text the user
// typed into the setting its row fills (FFOptionTable.cpp).

#include "FFOptionValues.h"

#include "FFVideoHook.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

extern "C" {
#include <libavutil/parseutils.h>
}

namespace quillor::optionvalues {

namespace {
// Handlers report a value they cannot use by throwing FFmpegException with this message, and each
// one throws before it changes any setting.
[[noreturn]] void raise(const std::string &text) { throw FFmpegException(text); }
} // namespace

// Decimal text; anything else is the standard conversion error.
int64_t toInt64(const std::string &value)
{
    std::string t = TrimBlanks(value);
    // Cleared first so that an ERANGE left behind by an earlier call is not taken for an overflow
    // of this one.
    errno = 0;
    char *end = nullptr;
    long long v = std::strtoll(t.c_str(), &end, 10);
    // The whole trimmed text must be consumed, so "12" gives 12, while "12x" stops at 'x' and is
    // rejected, as is a number beyond the long long range.
    if (t.empty() || *end != '\0' || errno == ERANGE)
        raise("'" + value + "' is not a valid integer value");
    return v;
}

int toInt(const std::string &value)
{
    int64_t v = toInt64(value);
    // A value such as "3000000000" passes toInt64 but lies above the int range, so it is rejected
    // here with the same message.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        raise("'" + value + "' is not a valid integer value");
    return static_cast<int>(v);
}

double toDouble(const std::string &value)
{
    std::string t = TrimBlanks(value);
    char *end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    // strtod accepts "inf", "nan" and overflowing text, so the finiteness test rejects them along
    // with empty or trailing text.
    if (t.empty() || *end != '\0' || !std::isfinite(v))
        raise("'" + value + "' is not a valid floating point value");
    return v;
}

// Only the exact text "0" is false, so "", "false" and " 0" all give true.
bool toFlag(const std::string &value) { return value != "0"; }

// Decimal text is taken as the tag's number, so "1234" gives 1234. Any other text must be exactly
// four characters, which MKTAG packs with the first in the lowest byte: in "avc1" strtol stops at
// 'a', so the text is packed.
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
        // atoi gives 0 for an item that is not a number, so only a missing item is an error.
        m[i] = static_cast<uint16_t>(std::atoi(item.c_str()));
        // Fewer than 64 items fail at the first coefficient that has no comma after it, so "8,16"
        // fails at coeff 1. Text after the 64th item is ignored.
        if (comma == std::string::npos && i < 63)
            raise(FormatText("Syntax error in matrix \"%s\" at coeff %d", text.c_str(), i));
        pos = comma + 1;
    }
    return m;
}

void streamMap(Impl &d, const std::string &v)
{
    // file.stream[:syncfile.syncstream]; any single separator between numbers
    TaskStreamMap m;
    const char *p = v.c_str();
    char *end = nullptr;
    // strtol stops at any non-digit and the next line skips exactly one character, so "0:1", "0.1"
    // and "0,1" all give file 0, stream 1.
    m.file = static_cast<int>(std::strtol(p, &end, 10));
    if (*end)
        ++end;
    m.stream = static_cast<int>(std::strtol(end, &end, 10));
    // Without a sync part the stream syncs to itself, while "0.1:1.0" syncs to file 1, stream 0.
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
    // Parses one side and leaves p just after it, so the second call starts where the first
    // stopped. A side without a comma is global ('g') with index 0, and only the types s, c and p
    // read an index. For example, "0,s1:1" gives output 0, type s, index 1, and input 1, global.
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
    // Without a colon the input file is 0.
    int in = *end == ':' ? static_cast<int>(std::strtol(end + 1, nullptr, 10)) : 0;
    d.opt.chapterMaps.emplace_back(out, in);
}

void inputTsScale(Impl &d, const std::string &v)
{
    size_t colon = v.find(':');
    int idx = toInt(v.substr(0, colon));
    // "1:0.5" scales stream 1 by 0.5, while a bare "1" keeps a scale of 1.0.
    double scale = colon == std::string::npos ? 1.0 : toDouble(v.substr(colon + 1));
    if (idx >= kMaxStreams)
        raise(FormatText("stream index over MAX_STREAMS(%d)", kMaxStreams));
    d.opt.tsScale.emplace_back(idx, scale);
}

void metadata(Impl &d, const std::string &v)
{
    // The key ends at the first '=', so "title=a=b" stores the value "a=b". An empty value is
    // kept, but an empty key is rejected.
    size_t eq = v.find('=');
    if (eq == std::string::npos)
        raise("Missing =");
    if (eq == 0)
        raise("wrong parameter of metadata");
    d.opt.metadata.emplace_back(v.substr(0, eq), v.substr(eq + 1));
}

void frameRate(Impl &d, const std::string &v)
{
    AVRational r;
    // The library accepts a ratio such as "30000/1001", a plain number, or one of its named rates.
    if (ff().av_parse_video_rate(&r, v.c_str()) < 0)
        raise("Incorrect frame rate");
    d.opt.video.frameRate = r;
}

void frameSize(Impl &d, const std::string &v)
{
    int w = 0, h = 0;
    // Accepts "WIDTHxHEIGHT" or one of the library's named sizes; the width and height are stored
    // only when parsing succeeds.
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
        // "16:9" gives about 1.778. A zero or negative divisor yields 0, which is rejected below,
        // and text after either number is ignored.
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
    // "list" only logs every pixel format name and leaves the setting as it was.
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
        // Starting at -1 makes the library write its header line before the format names.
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
    // Accepts values above 0 up to and including 255.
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

void videoStats(Impl &d, const std::string &v)
{
    d.opt.vstats = true;
    d.opt.vstatsFile = v;
}

void videoHook(Impl &d, const std::string &v)
{
    std::string reason;
    // Load returns nothing on failure and puts its explanation in reason, which becomes the
    // message.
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
    // The colon test comes first, so e2 is read only after strtol has set it. The index must end
    // exactly at the colon and the value must run to the end, so "1:256" gives (1, 256), while
    // "1x:2" and "1:2x" are rejected.
    if (colon == std::string::npos || e1 != v.c_str() + colon || *e2 || idx < 0 || idx >= kMaxStreams)
        raise(FormatText("Invalid value \"%s\" for option \"%s\", required syntax is \"index:value\"", v.c_str(),
                         "streamid"));
    d.opt.streamIds.emplace_back(static_cast<int>(idx), static_cast<int>(val));
}

} // namespace quillor::optionvalues
