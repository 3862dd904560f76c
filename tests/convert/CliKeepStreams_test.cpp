// SPDX-License-Identifier: GPL-3.0-or-later
// The presets that keep what the input holds, through quillor-cli: the
// copying ones write every packet as it came (ffprobe's checksums of the
// packet data are compared stream by stream), with the tracks' languages,
// default flags and the chapters; MP4 encodes only the tracks it cannot
// hold; "original audio" picks the file type of the sound's codec; and an
// HDR source keeps its depth, colours and mastering data where the codec
// can carry them, and is tone-mapped where it cannot (H.264).

#include "MediaFixtures.h"
#include "RunCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using quillor::test_support::CommandResult;
using quillor::test_support::runCommand;

namespace {

// H.264, AAC (English, default), Vorbis (French), SubRip (English) and two
// chapters: a camera or download file with more than one sound track.
std::string ManyTracksMkv()
{
    const std::string srt = quillor::test::BytesFixture(
        "two-lines.srt", "1\n00:00:00,000 --> 00:00:00,900\nHello\n\n2\n00:00:01,000 --> 00:00:01,900\nWorld\n");
    const std::string chapters = quillor::test::BytesFixture(
        "two-chapters.txt", ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=One\n"
                            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Two\n");
    return quillor::test::MediaFixture(
        "many-tracks.mkv",
        "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi -i sine=frequency=440:duration=2 "
        "-f lavfi -i sine=frequency=880:duration=2 -i " + srt + " -i " + chapters +
            " -map 0 -map 1 -map 2 -map 3 -map_chapters 4 -c:v libx264 -g 12 -c:a:0 aac -c:a:1 libvorbis -c:s srt "
            "-metadata:s:a:0 language=eng -metadata:s:a:1 language=fra -metadata:s:s:0 language=eng "
            "-disposition:a:0 default -disposition:a:1 0");
}

// 10-bit H.265 in PQ / BT.2020 with mastering display and light levels.
std::string HdrMkv()
{
    return quillor::test::MediaFixture(
        "hdr10.mkv",
        "-f lavfi -i testsrc2=size=160x90:rate=25:duration=1 -vf format=yuv420p10le -c:v libx265 "
        "-x265-params 'log-level=error:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:"
        "master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,50):max-cll=1000,400' "
        "-color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc");
}

struct Track {
    std::string type, codec, tag, language, pixFmt, primaries, transfer, matrix;
    bool isDefault = false;
    bool mastering = false;
};

// The video, audio and subtitle streams (MP4's chapter text track is none).
std::vector<Track> Tracks(const fs::path &file)
{
    const CommandResult r = runCommand(
        {"ffprobe", "-v", "error", "-show_entries",
         "stream=codec_type,codec_name,codec_tag_string,pix_fmt,color_primaries,color_transfer,color_space:"
         "stream_tags=language:stream_disposition=default:stream_side_data=side_data_type",
         "-of", "compact=nk=0", file.string()},
        false);
    std::vector<Track> tracks;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("stream|", 0) == 0) {
            tracks.emplace_back();
        } else if (line.rfind("side_data|", 0) != 0 || tracks.empty()) {
            continue;
        }
        Track &t = tracks.back();
        std::istringstream parts(line);
        std::string part;
        while (std::getline(parts, part, '|')) {
            const auto eq = part.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = part.substr(0, eq), value = part.substr(eq + 1);
            if (key == "codec_type") t.type = value;
            else if (key == "codec_name") t.codec = value;
            else if (key == "codec_tag_string") t.tag = value;
            else if (key == "tag:language") t.language = value;
            else if (key == "disposition:default") t.isDefault = value == "1";
            else if (key == "pix_fmt") t.pixFmt = value;
            else if (key == "color_primaries") t.primaries = value;
            else if (key == "color_transfer") t.transfer = value;
            else if (key == "color_space") t.matrix = value;
            else if (key == "side_data_type" && value == "Mastering display metadata") t.mastering = true;
        }
    }
    std::erase_if(tracks, [](const Track &t) { return t.type != "video" && t.type != "audio" && t.type != "subtitle"; });
    return tracks;
}

// The checksum of every packet's data of one stream, in file order.
std::vector<std::string> PacketHashes(const fs::path &file, int stream)
{
    const CommandResult r = runCommand({"ffprobe", "-v", "error", "-select_streams", std::to_string(stream),
                                        "-show_packets", "-show_data_hash", "crc32", "-show_entries",
                                        "packet=data_hash", "-of", "csv=p=0", file.string()},
                                       false);
    // side data (skip samples, metadata updates) is the container's say,
    // printed on lines of its own: only the checksums count
    std::vector<std::string> hashes;
    for (size_t at = r.output.find("CRC32:"); at != std::string::npos; at = r.output.find("CRC32:", at + 1))
        hashes.push_back(r.output.substr(at, 14));
    return hashes;
}

int Chapters(const fs::path &file)
{
    const CommandResult r = runCommand(
        {"ffprobe", "-v", "error", "-show_chapters", "-of", "csv=p=0", file.string()}, false);
    return int(std::count(r.output.begin(), r.output.end(), '\n'));
}

class CliKeepStreams : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(quillor::test::LoadEngineLibraries(&error)) << error;
        dir_ = fs::temp_directory_path() / ("quillor-cli-keep-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // The one output of converting `input` with the preset, in a folder of its own.
    fs::path Convert(const std::string &input, const char *cls, const char *format, const char *preset)
    {
        const fs::path out = dir_ / (std::string(format) + preset + "-" + fs::path(input).stem().string());
        const CommandResult r = runCommand({QUILLOR_CLI, "convert", "--class", cls, "--format", format, "--preset",
                                            preset, "--out", out.string(), input});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        if (!fs::is_directory(out) || fs::is_empty(out))
            return {};
        return fs::directory_iterator(out)->path();
    }

    fs::path dir_;
};

} // namespace

TEST_F(CliKeepStreams, CopyPresetsWriteEveryTrackPacketForPacket)
{
    const std::string input = ManyTracksMkv();
    ASSERT_FALSE(input.empty());
    const struct {
        const char *name, *format, *preset, *extension;
        std::vector<std::string> codecs;
        std::vector<int> copied; // streams whose packets must be the input's
    } cases[] = {
        {"MKV keeps every stream", "MKV", "3", ".mkv", {"h264", "aac", "vorbis", "subrip"}, {0, 1, 2, 3}},
        // Vorbis and SubRip have no place in an MP4 that players read
        {"MP4 keeps what it can hold", "MP4", "24", ".mp4", {"h264", "aac", "aac", "mov_text"}, {0, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path output = Convert(input, "video", c.format, c.preset);
        ASSERT_EQ(output.extension(), c.extension);
        const std::vector<Track> tracks = Tracks(output);
        ASSERT_EQ(tracks.size(), c.codecs.size());
        for (size_t i = 0; i < tracks.size(); ++i)
            EXPECT_EQ(tracks[i].codec, c.codecs[i]) << "stream " << i;
        // every sound track keeps its language and whether it plays first
        EXPECT_EQ(tracks[1].language, "eng");
        EXPECT_TRUE(tracks[1].isDefault);
        EXPECT_EQ(tracks[2].language, "fra");
        EXPECT_FALSE(tracks[2].isDefault);
        EXPECT_EQ(tracks[3].language, "eng");
        EXPECT_EQ(Chapters(output), 2);
        for (int s : c.copied) {
            const std::vector<std::string> in = PacketHashes(input, s);
            ASSERT_FALSE(in.empty());
            EXPECT_EQ(PacketHashes(output, s), in) << "stream " << s;
        }
    }
}

TEST_F(CliKeepStreams, OriginalAudioKeepsTheSoundInTheFileTypeOfItsCodec)
{
    const struct {
        const char *name;
        std::string input;
        const char *extension, *codec;
    } cases[] = {
        {"AAC in MP4", quillor::test::H264AacMp4(), ".m4a", "aac"},
        {"MP3", quillor::test::AudioOnlyMp3(), ".mp3", "mp3"},
        {"Vorbis in MKV", quillor::test::MkvWithSubtitle(), ".ogg", "vorbis"},
        {"Opus in WebM", quillor::test::MediaFixture("opus.webm", "-f lavfi -i sine=duration=1 -c:a libopus"),
         ".opus", "opus"},
        {"AC-3 beside a picture", quillor::test::MediaFixture("ac3.mkv", "-f lavfi -i testsrc=size=64x48:duration=1 "
                                                                         "-f lavfi -i sine=duration=1 -c:v mpeg4 -c:a ac3"),
         ".ac3", "ac3"},
        {"PCM big-endian has no file type of its own",
         quillor::test::MediaFixture("pcm-be.mov", "-f lavfi -i sine=duration=1 -c:a pcm_s16be"), ".mka", "pcm_s16be"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.input.empty());
        const fs::path output = Convert(c.input, "audio", "Opus", "4");
        EXPECT_EQ(output.extension(), c.extension);
        const std::vector<Track> tracks = Tracks(output);
        ASSERT_EQ(tracks.size(), 1u);
        EXPECT_EQ(tracks[0].codec, c.codec);
        // the sound is the input's first audio stream, packet for packet
        const std::vector<Track> in = Tracks(c.input);
        const int audio = int(std::find_if(in.begin(), in.end(), [](const Track &t) { return t.type == "audio"; }) -
                              in.begin());
        EXPECT_EQ(PacketHashes(output, 0), PacketHashes(c.input, audio));
    }
}

TEST_F(CliKeepStreams, HdrKeepsTenBitsAndItsColoursOrIsToneMappedForH264)
{
    const std::string input = HdrMkv();
    ASSERT_FALSE(input.empty());
    const struct {
        const char *name, *format, *preset;
        Track want;
    } cases[] = {
        {"H.265 MKV", "MKV", "1", {"video", "hevc", "", "", "yuv420p10le", "bt2020", "smpte2084", "bt2020nc", false, true}},
        {"H.265 MP4 for Apple", "MP4", "22",
         {"video", "hevc", "hvc1", "", "yuv420p10le", "bt2020", "smpte2084", "bt2020nc", false, true}},
        {"AV1 MKV", "MKV", "2", {"video", "av1", "", "", "yuv420p10le", "bt2020", "smpte2084", "bt2020nc", false, true}},
        {"H.264 MKV", "MKV", "0", {"video", "h264", "", "", "yuv420p", "bt709", "bt709", "bt709", false, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Track> tracks = Tracks(Convert(input, "video", c.format, c.preset));
        ASSERT_EQ(tracks.size(), 1u);
        const Track &t = tracks[0];
        EXPECT_EQ(t.codec, c.want.codec);
        if (!c.want.tag.empty()) {
            EXPECT_EQ(t.tag, c.want.tag);
        }
        EXPECT_EQ(t.pixFmt, c.want.pixFmt);
        EXPECT_EQ(t.primaries, c.want.primaries);
        EXPECT_EQ(t.transfer, c.want.transfer);
        EXPECT_EQ(t.matrix, c.want.matrix);
        EXPECT_EQ(t.mastering, c.want.mastering);
    }
}
