// SPDX-License-Identifier: GPL-3.0-or-later
// Outputs that play on what their presets name, made from the kinds of files
// people have today: pictures in other colour formats than a player takes
// (an animated GIF, 4:4:4, 10-bit HDR, 4:2:2 10-bit, a cover picture),
// interlaced video, other picture shapes than a fixed-size frame, and sound
// with other channel counts than a preset asks for. Each case converts a
// short clip with quillor-cli and reads the result with ffprobe and the
// ffmpeg command line.

#include "Catalogue.h"
#include "MediaFixtures.h"
#include "Presets.h"
#include "RunCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quillor;
using quillor::test::MediaFixture;
using quillor::test::ShellQuote;
using quillor::test_support::CommandResult;
using quillor::test_support::runCommand;

namespace {

// --- fixtures ------------------------------------------------------------------

std::string gifClip()
{
    return MediaFixture("animated.gif", "-f lavfi -i testsrc=s=160x120:r=10:d=1");
}

std::string yuv444Clip()
{
    return MediaFixture("yuv444.mp4", "-f lavfi -i testsrc2=s=160x120:r=25:d=1 -f lavfi -i sine=d=1 "
                                      "-c:v libx264 -preset ultrafast -pix_fmt yuv444p -c:a aac");
}

// 10-bit HEVC as phones record HDR: the test picture's BT.709 colours
// carried over to BT.2020 and the PQ or HLG curve, with the stream's tags.
std::string hdrClip(const std::string &transfer)
{
    return MediaFixture("hdr-" + transfer + ".mp4",
                        "-f lavfi -i testsrc2=s=320x180:r=25:d=1 -f lavfi -i sine=d=1 -vf zscale=tin=709:pin=709:"
                        "min=709:t=" +
                            transfer +
                            ":p=2020:m=2020_ncl:npl=100,format=yuv420p10le -c:v libx265 -x265-params "
                            "log-level=error:colorprim=bt2020:transfer=" +
                            transfer + ":colormatrix=bt2020nc -tag:v hvc1 -c:a aac");
}

std::string proRes422Clip()
{
    return MediaFixture("prores422.mov", "-f lavfi -i testsrc2=s=160x120:r=25:d=1 -f lavfi -i sine=d=1 "
                                         "-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le -c:a pcm_s16le");
}

// A DVD-style clip: 50 moving pictures a second woven into 25 frames of
// two fields each, top field first, coded as fields.
std::string interlacedClip()
{
    return MediaFixture("interlaced-tff.mpg",
                        "-f lavfi -i testsrc2=s=320x240:r=50:d=2 -f lavfi -i sine=d=2 "
                        "-vf tinterlace=mode=interleave_top,setfield=tff -c:v mpeg2video -flags +ilme+ildct -top 1 "
                        "-b:v 3M -c:a mp2");
}

// White pictures, so that the picture's place in the output frame shows
// against the black bars.
std::string landscape43Clip()
{
    return MediaFixture("white-4x3.mp4", "-f lavfi -i color=c=white:s=320x240:r=25:d=1 -c:v libx264 "
                                         "-preset ultrafast -pix_fmt yuv420p");
}

// Stored 320x180, shown 180x320 through its display matrix.
std::string portraitClip()
{
    const std::string stored = MediaFixture("white-320x180.mp4", "-f lavfi -i color=c=white:s=320x180:r=25:d=1 "
                                                                 "-c:v libx264 -preset ultrafast -pix_fmt yuv420p");
    return MediaFixture("white-portrait.mp4", "-i " + ShellQuote(stored) + " -c copy -metadata:s:v rotate=90");
}

// A FLAC file whose cover is a JPEG picture (the MP3 fixture's is PNG).
std::string flacWithCover()
{
    // (named apart from the MP3 fixture: outputs are named by their input)
    return MediaFixture("jpeg-cover.flac", "-f lavfi -i sine=f=440:d=0.5 -f lavfi -i testsrc=s=64x48:d=1 "
                                           "-map 0:a -map 1:v -c:a flac -c:v mjpeg -frames:v 1 "
                                           "-disposition:v attached_pic");
}

std::string monoClip()
{
    return MediaFixture("mono.wav", "-f lavfi -i sine=f=440:sample_rate=48000:d=1 -ac 1");
}

std::string surroundClip()
{
    return MediaFixture("surround-7.1.wav", "-f lavfi -i sine=f=440:sample_rate=48000:d=1 -af " +
                                                ShellQuote("pan=7.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0|c6=c0|c7=c0"));
}

// --- running and reading ---------------------------------------------------------

const OutputFormat &formatNamed(const std::string &name)
{
    for (const OutputFormat &f : AllFormats())
        if (f.Name == name)
            return f;
    throw std::runtime_error("no format " + name);
}

std::string className(const OutputFormat &f)
{
    std::string cls(FormatClassName(static_cast<int>(f.Class)));
    for (char &c : cls)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return cls;
}

// One stream's ffprobe fields, "pix_fmt" -> "yuv420p".
using Fields = std::map<std::string, std::string>;

Fields streamOf(const std::string &file, const std::string &type)
{
    const auto all = quillor::test::ProbeWithFFprobe(file);
    for (int i = 0;; ++i) {
        const std::string prefix = "streams.stream." + std::to_string(i) + ".";
        const auto t = all.find(prefix + "codec_type");
        if (t == all.end())
            return {};
        if (t->second != type)
            continue;
        Fields fields;
        for (const auto &[key, value] : all)
            if (key.rfind(prefix, 0) == 0)
                fields[key.substr(prefix.size())] = value;
        return fields;
    }
}

// Every stream's fields, in the file's order.
std::vector<Fields> streamsOf(const std::string &file)
{
    const auto all = quillor::test::ProbeWithFFprobe(file);
    std::vector<Fields> streams;
    for (int i = 0;; ++i) {
        const std::string prefix = "streams.stream." + std::to_string(i) + ".";
        if (all.find(prefix + "codec_type") == all.end())
            return streams;
        Fields fields;
        for (const auto &[key, value] : all)
            if (key.rfind(prefix, 0) == 0)
                fields[key.substr(prefix.size())] = value;
        streams.push_back(std::move(fields));
    }
}

std::string get(const Fields &f, const std::string &key)
{
    const auto it = f.find(key);
    return it == f.end() ? std::string() : it->second;
}

// What a filter of the ffmpeg command line says about the file's first
// video stream (its log lines).
std::string filterSays(const std::string &file, const std::string &filter)
{
    return runCommand({"ffmpeg", "-nostdin", "-hide_banner", "-i", file, "-map", "0:v:0", "-vf", filter, "-f", "null",
                       "-"})
        .output;
}

// The mean luma (0..255) of the file's pictures, after `filter`.
double meanLuma(const std::string &file, const std::string &filter = "null")
{
    const std::string said =
        runCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-map", "0:v:0", "-vf",
                    filter + ",signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-", "-f", "null", "-"},
                   false)
            .output;
    std::istringstream lines(said);
    std::string line;
    double sum = 0;
    int n = 0;
    while (std::getline(lines, line)) {
        const auto eq = line.find("YAVG=");
        if (eq != std::string::npos) {
            sum += std::atof(line.c_str() + eq + 5);
            ++n;
        }
    }
    return n ? sum / n : -1;
}

class PlayableOutputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(quillor::test::LoadEngineLibraries(&error)) << error;
        dir_ = fs::temp_directory_path() / ("quillor-playable-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // The output of one input through one preset, or "" (with the test
    // failed) when quillor-cli did not write it.
    std::string convert(const std::string &formatName, int preset, const std::string &input)
    {
        const OutputFormat &format = formatNamed(formatName);
        const fs::path out = dir_ / (formatName + std::to_string(preset) + "-" + fs::path(input).stem().string());
        fs::create_directories(out);
        const CommandResult r = runCommand({QUILLOR_CLI, "convert", "--class", className(format), "--format",
                                            formatName, "--preset", std::to_string(preset), "--out", out.string(),
                                            input});
        const fs::path file = out / (fs::path(input).stem().string() + std::string(format.Extension));
        if (r.exitCode != 0 || !fs::exists(file)) {
            ADD_FAILURE() << formatName << " " << preset << " from " << input << ":\n" << r.output;
            return {};
        }
        return file.string();
    }

    fs::path dir_;
};

// --- colour formats and profiles --------------------------------------------------

struct Preset {
    std::string format;
    int preset;
};

// Every preset that encodes H.264, from the preset table: rows of one
// format share container and encoder options but differ in size, rate,
// level and bit rate, and each must come out in a profile its target takes.
std::vector<Preset> h264Presets()
{
    std::vector<Preset> list;
    for (const OutputFormat &f : AllFormats()) {
        if (f.Class == FormatClass::Audio)
            continue;
        const PresetParams &shared = PresetsOf(f).Shared;
        for (int i = 0; i < f.PresetCount(); ++i) {
            const PresetParams *row = PresetRow(f, i);
            if (row && (row->VideoCodec.empty() ? shared.VideoCodec : row->VideoCodec) == "libx264")
                list.push_back({std::string(f.Name), i});
        }
    }
    return list;
}

bool needsSound(const Preset &p)
{
    const OutputFormat &f = formatNamed(p.format);
    const PresetParams *row = PresetRow(f, p.preset);
    return (row && row->FileFormat == "psp") || PresetsOf(f).Shared.FileFormat == "psp";
}

// The other encoders whose players take 8-bit 4:2:0 only: MPEG-4 part 2,
// MPEG-2, WMV, Sorenson (FLV), H.263, MJPEG, RealVideo.
const Preset kOtherEncoders[] = {{"AVI", 3}, {"MPEG", 5}, {"WMV", 2}, {"FLV", 2},
                                 {"3GP", 0}, {"MOV", 3},  {"RM", 0}};

const std::set<std::string> kPlayableH264Profiles = {"Constrained Baseline", "Baseline", "Main", "High"};

// Devices that decode less than High: the iPod, the first iPhones and
// Android phones take Baseline only, the PSP Main at most.
const std::set<std::string> &profilesTakenBy(const std::string &format)
{
    static const std::set<std::string> baseline = {"Constrained Baseline", "Baseline"};
    static const std::set<std::string> main = {"Constrained Baseline", "Baseline", "Main"};
    if (format == "iPod" || format == "iPhone" || format == "Android")
        return baseline;
    if (format == "PSP")
        return main;
    return kPlayableH264Profiles;
}

// Everything wrong with an output that must be 8-bit 4:2:0 and decode.
std::string unplayable(const std::string &file, const std::set<std::string> &h264Profiles = kPlayableH264Profiles)
{
    if (file.empty())
        return "no output\n";
    std::string wrong;
    const Fields video = streamOf(file, "video");
    const std::string codec = get(video, "codec_name");
    const std::string pixFmt = get(video, "pix_fmt");
    if (pixFmt != (codec == "mjpeg" ? "yuvj420p" : "yuv420p"))
        wrong += codec + " in " + pixFmt + "\n";
    if (codec == "h264" && !h264Profiles.count(get(video, "profile")))
        wrong += "H.264 profile " + get(video, "profile") + "\n";
    const std::string errors = quillor::test::DecodeErrors(file);
    if (!errors.empty())
        wrong += "does not decode cleanly: " + errors;
    return wrong;
}

struct ColourSource {
    const char *name;
    std::string (*clip)();
    bool hasSound;             // the PSP layout refuses a file without
    bool throughOtherEncoders; // the H.264 presets always
};

const ColourSource kColourSources[] = {
    {"AnimatedGif", gifClip, false, true},
    {"Yuv444", yuv444Clip, true, true},
    {"Hevc10BitPq", [] { return hdrClip("smpte2084"); }, true, false},
    {"ProRes422_10Bit", proRes422Clip, true, true},
    {"Mp3WithCover", quillor::test::Mp3WithCover, true, false},
};

// The H.264 presets of a source are split into shards, one test each, so
// that ctest -j spreads them over the cores.
constexpr int kShards = 3;

struct ColourCase {
    const ColourSource *source;
    int shard;
};

std::vector<ColourCase> colourCases()
{
    std::vector<ColourCase> cases;
    for (const ColourSource &source : kColourSources)
        for (int shard = 0; shard < kShards; ++shard)
            cases.push_back({&source, shard});
    return cases;
}

void PrintTo(const ColourCase &c, std::ostream *out)
{
    *out << c.source->name << " shard " << c.shard;
}

class PlayableColours : public PlayableOutputs, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(PlayableColours, VideoPresetsWrite8Bit420)
{
    const ColourSource &source = *GetParam().source;
    const int shard = GetParam().shard;
    const std::string clip = source.clip();
    ASSERT_FALSE(clip.empty());
    const std::vector<Preset> all = h264Presets();
    ASSERT_GT(all.size(), 40u) << "the preset table has fewer H.264 presets than it should";
    std::vector<Preset> presets;
    for (size_t i = shard; i < all.size(); i += kShards)
        presets.push_back(all[i]);
    if (source.throughOtherEncoders && shard == 0)
        presets.insert(presets.end(), std::begin(kOtherEncoders), std::end(kOtherEncoders));
    for (const Preset &p : presets) {
        if (!source.hasSound && needsSound(p))
            continue;
        SCOPED_TRACE(p.format + " " + std::to_string(p.preset));
        EXPECT_EQ(unplayable(convert(p.format, p.preset, clip), profilesTakenBy(p.format)), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, PlayableColours, ::testing::ValuesIn(colourCases()),
                         [](const ::testing::TestParamInfo<ColourCase> &info) {
                             return std::string(info.param.source->name) + "_" + std::to_string(info.param.shard);
                         });

// --- HDR to SDR ---------------------------------------------------------------------

TEST_F(PlayableOutputs, HdrIsToneMappedForAn8BitOutput)
{
    const std::string reference = "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=709,"
                                  "tonemap=tonemap=hable:desat=0,zscale=t=709:m=709:r=limited,format=yuv420p";
    for (const char *transfer : {"smpte2084", "arib-std-b67"}) {
        SCOPED_TRACE(transfer);
        const std::string clip = hdrClip(transfer);
        ASSERT_FALSE(clip.empty());
        const double wanted = meanLuma(clip, reference);
        const double untouched = meanLuma(clip, "format=yuv420p");
        // what the check below tells apart
        ASSERT_GT(std::abs(wanted - untouched), 10) << "the fixture shows no difference";

        const std::string out = convert("iPhone", 0, clip);
        ASSERT_FALSE(out.empty());
        const Fields video = streamOf(out, "video");
        EXPECT_EQ(get(video, "color_transfer"), "bt709");
        EXPECT_EQ(get(video, "color_primaries"), "bt709");
        EXPECT_EQ(get(video, "color_space"), "bt709");
        EXPECT_NEAR(meanLuma(out), wanted, 4) << "untouched: " << untouched;
    }
}

// --- interlaced sources ---------------------------------------------------------------

// idet's count of the frames it takes for interlaced (both field orders)
// and of all it decided on.
std::pair<int, int> interlacedFrames(const std::string &file)
{
    const std::string said = filterSays(file, "idet");
    const auto at = said.find("Multi frame detection:");
    int tff = 0, bff = 0, progressive = 0;
    if (at == std::string::npos ||
        std::sscanf(said.c_str() + at, "Multi frame detection: TFF: %d BFF: %d Progressive: %d", &tff, &bff,
                    &progressive) != 3)
        return {-1, -1};
    return {tff + bff, tff + bff + progressive};
}

TEST_F(PlayableOutputs, InterlacedSourcesAreDeinterlaced)
{
    const std::string clip = interlacedClip();
    ASSERT_FALSE(clip.empty());
    const auto [combedIn, allIn] = interlacedFrames(clip);
    ASSERT_GT(combedIn, allIn * 9 / 10) << "the fixture is not interlaced";

    const struct {
        Preset preset;
        const char *fieldOrder; // what the file says; MPEG-4 in AVI says nothing
    } cases[] = {
        {{"iPhone", 0}, "progressive"},
        {{"AVI", 3}, "unknown"},
        {{"MPEG", 5}, "progressive"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.preset.format + " " + std::to_string(c.preset.preset));
        const std::string out = convert(c.preset.format, c.preset.preset, clip);
        ASSERT_FALSE(out.empty());
        const auto [combed, all] = interlacedFrames(out);
        EXPECT_GT(all, 40);
        EXPECT_LT(combed, all / 10 + 1) << combed << " of " << all << " frames are combed";
        EXPECT_EQ(get(streamOf(out, "video"), "field_order"), c.fieldOrder);
    }
}

// --- picture shapes ----------------------------------------------------------------------

struct Box {
    int width = 0, height = 0;
};

// Where the picture lies in the output frame, found by cropdetect against
// the black bars.
Box pictureArea(const std::string &file)
{
    const std::string said = filterSays(file, "cropdetect=limit=0.2:round=2:reset=0");
    const auto at = said.rfind("crop=");
    Box b;
    if (at != std::string::npos)
        std::sscanf(said.c_str() + at, "crop=%d:%d", &b.width, &b.height);
    return b;
}

TEST_F(PlayableOutputs, FixedSizePresetsKeepThePictureShape)
{
    const struct {
        const char *name;
        std::string (*clip)();
        double aspect; // the source's display aspect
    } sources[] = {
        {"4:3", landscape43Clip, 4.0 / 3},
        {"portrait phone clip", portraitClip, 9.0 / 16},
    };
    const struct {
        Preset preset;
        int width, height;
    } frames[] = {{{"AVI", 0}, 1280, 720}, {{"AVI", 1}, 1920, 1080}};
    for (const auto &source : sources) {
        const std::string clip = source.clip();
        ASSERT_FALSE(clip.empty());
        for (const auto &frame : frames) {
            SCOPED_TRACE(std::string(source.name) + " through " + frame.preset.format + " " +
                         std::to_string(frame.preset.preset));
            const std::string out = convert(frame.preset.format, frame.preset.preset, clip);
            ASSERT_FALSE(out.empty());
            const Fields video = streamOf(out, "video");
            EXPECT_EQ(get(video, "width") + "x" + get(video, "height"),
                      std::to_string(frame.width) + "x" + std::to_string(frame.height));
            EXPECT_EQ(get(video, "display_aspect_ratio"), "16:9");
            const Box area = pictureArea(out);
            ASSERT_GT(area.height, 0);
            EXPECT_NEAR(double(area.width) / area.height, source.aspect, source.aspect * 0.03)
                << "picture " << area.width << "x" << area.height;
        }
    }
}

// --- sound ----------------------------------------------------------------------------------

TEST_F(PlayableOutputs, AudioPresetsWriteTheRateAndChannelsTheyName)
{
    const struct {
        const char *format;
        int preset;
        std::string (*clip)();
        int rate, channels;
    } cases[] = {
        {"WAV", 4, monoClip, 44100, 2}, // "Uncompressed (CD Audio Quality)"
        {"OGG", 0, surroundClip, 11025, 1},
        {"OGG", 1, surroundClip, 22050, 1},
        {"OGG", 2, monoClip, 22050, 2},
        {"OGG", 3, surroundClip, 44100, 2},
        {"OGG", 4, monoClip, 48000, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.preset));
        const std::string out = convert(c.format, c.preset, c.clip());
        ASSERT_FALSE(out.empty());
        const Fields audio = streamOf(out, "audio");
        EXPECT_EQ(get(audio, "sample_rate"), std::to_string(c.rate));
        EXPECT_EQ(get(audio, "channels"), std::to_string(c.channels));
        EXPECT_EQ(quillor::test::DecodeErrors(out), "");
    }
}

// --- cover pictures -------------------------------------------------------------------------

// A sound file's cover stays a cover in the containers that hold one, as
// it is (no video stream is made of it), and the sound decodes.
TEST_F(PlayableOutputs, AudioPresetsKeepTheCoverPicture)
{
    const struct {
        const char *name;
        std::string (*clip)();
        const char *coverCodec;
    } sources[] = {
        {"MP3 with a PNG cover", quillor::test::Mp3WithCover, "png"},
        {"FLAC with a JPEG cover", flacWithCover, "mjpeg"},
    };
    const struct {
        Preset preset;
        bool holdsCover; // ADTS and this Ogg muxer have no place for one
    } targets[] = {
        {{"MP3", 2}, true}, {{"FLAC", 5}, true}, {{"M4A", 0}, true}, {{"AAC", 3}, false}, {{"OGG", 3}, false},
    };
    for (const auto &source : sources) {
        const std::string clip = source.clip();
        ASSERT_FALSE(clip.empty());
        for (const auto &target : targets) {
            SCOPED_TRACE(std::string(source.name) + " through " + target.preset.format + " " +
                         std::to_string(target.preset.preset));
            const std::string out = convert(target.preset.format, target.preset.preset, clip);
            ASSERT_FALSE(out.empty());
            std::string audio, covers, pictures;
            for (const Fields &st : streamsOf(out)) {
                if (get(st, "codec_type") == "audio")
                    audio += get(st, "codec_name") + " ";
                else if (get(st, "codec_type") == "video" && get(st, "disposition.attached_pic") == "1")
                    covers += get(st, "codec_name") + " ";
                else
                    pictures += get(st, "codec_type") + ":" + get(st, "codec_name") + " ";
            }
            EXPECT_EQ(audio.empty(), false);
            EXPECT_EQ(covers, target.holdsCover ? std::string(source.coverCodec) + " " : "");
            EXPECT_EQ(pictures, "") << "streams that are not sound or a cover";
            EXPECT_EQ(quillor::test::DecodeErrors(out), "");
        }
    }
}

} // namespace
