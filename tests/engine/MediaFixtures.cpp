// SPDX-License-Identifier: GPL-3.0-or-later
#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "FFLoad.h"

namespace fs = std::filesystem;

namespace quillor::test {

namespace {

// Gives the folder for one recipe: std::hash of the recipe, printed as 16 hex digits, names a
// subfolder of a per-user folder under the system temporary folder. Users never share files, and a
// changed recipe lands in a new folder. The folder is created here, so callers can write into it
// at once; create_directories throws if it cannot.
fs::path cacheFolder(const std::string &recipe)
{
    // A 64-bit hash prints as exactly 16 hex digits, so 32 bytes leave room for them and the
    // terminator.
    char hash[32];
    std::snprintf(hash, sizeof hash, "%016zx", std::hash<std::string>{}(recipe));
    const fs::path folder = fs::temp_directory_path() / ("quillor-media-fixtures-" + std::to_string(::getuid())) / hash;
    fs::create_directories(folder);
    return folder;
}

// The process id in the suffix lets two processes build the same fixture at once without writing
// to one file; each renames its own finished copy into place.
std::string temporaryName(const fs::path &final)
{
    return final.string() + ".part-" + std::to_string(::getpid());
}

// Shared by H264AacMp4 and CyrillicMp4. Three 2 s colour inputs are concatenated into 6 s of
// video, and a 6 s sine gives the sound. -g 12 puts a key frame every 12 frames, that is every
// 0.48 s at 25 fps. The file name is part of the cache key, so the two fixtures still get separate
// folders.
const char kColourClip[] =
    "-f lavfi -i color=c=red:s=160x120:r=25:d=2 -f lavfi -i color=c=green:s=160x120:r=25:d=2 "
    "-f lavfi -i color=c=blue:s=160x120:r=25:d=2 -f lavfi -i sine=f=440:sample_rate=44100:d=6 "
    "-filter_complex [0:v][1:v][2:v]concat=n=3:v=1:a=0,format=yuv420p[v] -map [v] -map 3:a "
    "-c:v libx264 -preset ultrafast -g 12 -c:a aac -b:a 96k -ac 2";

} // namespace

// /bin/sh allows no escape inside single quotes, so each quote in the text becomes '\'' (close,
// escaped quote, reopen). For example, it's becomes 'it'\''s'.
std::string ShellQuote(const std::string &text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// ffmpeg scales the first picture to 1x1 and writes it as raw rgb24 to standard output, with its
// messages dropped. A decodable file gives three bytes; a popen failure or no output gives an
// empty vector.
std::vector<int> FirstPictureColour(const std::string &path)
{
    const std::string command = "ffmpeg -nostdin -v error -i " + ShellQuote(path) +
                                " -frames:v 1 -vf scale=1:1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null";
    std::vector<int> rgb;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        // fgetc returns each byte as an unsigned char widened to int, so the values stay in 0..255
        // and only EOF ends the loop.
        for (int c; (c = std::fgetc(pipe)) != EOF;)
            rgb.push_back(c);
        ::pclose(pipe);
    }
    return rgb;
}

// The cache key joins the name and the arguments with a newline, so the same arguments under
// another name get another folder. A file already there is returned without checking its content.
std::string MediaFixture(const std::string &fileName, const std::string &ffmpegArgs)
{
    const fs::path path = cacheFolder(fileName + '\n' + ffmpegArgs) / fs::path(fileName);
    if (fs::exists(path))
        return path.string();
    const std::string part = temporaryName(path);
    // The muxer is chosen from the final name's extension.
    const std::string ext = path.extension().string();
    // The real extension follows the part suffix so ffmpeg still picks the right muxer: for
    // example, audio.mp3.part-4242.mp3 is written as MP3.
    const std::string partWithExt = part + ext;
    const std::string command = "ffmpeg -nostdin -v error -y " + ffmpegArgs + " " + ShellQuote(partWithExt);
    // A non-zero exit status and a missing output both count as failure. ADD_FAILURE marks the
    // calling test failed but lets it continue, so callers get "" and must cope with it.
    if (std::system(command.c_str()) != 0 || !fs::exists(partWithExt)) {
        ADD_FAILURE() << "could not make the fixture: " << command;
        return {};
    }
    // The rename happens within one folder, so another process's exists check sees either no file
    // or the complete one.
    fs::rename(partWithExt, path);
    return path.string();
}

std::string BytesFixture(const std::string &fileName, const std::string &bytes)
{
    // The bytes themselves are part of the cache key, so new content never reuses an old file.
    const fs::path path = cacheFolder(fileName + '\n' + bytes) / fs::path(fileName);
    if (!fs::exists(path)) {
        const std::string part = temporaryName(path);
        // The temporary stream is flushed and closed at the end of this statement, before the
        // rename below.
        std::ofstream(part, std::ios::binary) << bytes;
        fs::rename(part, path);
    }
    return path.string();
}

std::string AudioOnlyMp3()
{
    return MediaFixture("audio.mp3", "-f lavfi -i sine=f=440:sample_rate=44100:d=2 -ac 2 -c:a libmp3lame -b:a 128k");
}

std::string H264AacMp4()
{
    return MediaFixture("colours.mp4", kColourClip);
}

std::string Mpeg4Mp3Avi()
{
    return MediaFixture("clip.avi", "-f lavfi -i testsrc=s=176x144:r=25:d=2 -f lavfi -i sine=f=330:d=2 "
                                    "-c:v mpeg4 -q:v 5 -c:a libmp3lame -b:a 64k");
}

std::string MkvWithSubtitle()
{
    // The subtitle file is its own fixture, quoted into the recipe as input 2. The maps take video
    // from input 0, sound from input 1 and the subtitle from input 2, so the streams come out in
    // that order.
    const std::string srt = BytesFixture("caption.srt", "1\n00:00:00,000 --> 00:00:01,500\nHello\n\n");
    return MediaFixture("subtitled.mkv", "-f lavfi -i testsrc=s=128x96:r=25:d=2 -f lavfi -i sine=f=550:d=2 -i " +
                                             ShellQuote(srt) +
                                             " -map 0:v -map 1:a -map 2:s -c:v libx264 -preset ultrafast "
                                             "-c:a libvorbis -c:s srt -metadata:s:s:0 language=eng");
}

std::string StillPng()
{
    return MediaFixture("still.png", "-f lavfi -i testsrc=s=64x48:r=1:d=1 -frames:v 1");
}

std::string RawH264()
{
    return MediaFixture("raw.h264", "-f lavfi -i testsrc=s=160x120:r=25:d=2 -c:v libx264 -preset ultrafast -g 12");
}

std::string CyrillicMp4()
{
    return MediaFixture("Видео — тест.mp4", kColourClip);
}

// On failure the loader's last error text goes to *error; a null pointer skips it.
bool LoadEngineLibraries(std::string *error)
{
    if (FFLoader().LoadLibrarySet(EncoderLibraries))
        return true;
    if (error)
        *error = FFLoader().LastLoadError();
    return false;
}

// Each flat line is key=value. Lines without '=' are skipped, and trailing newlines and carriage
// returns are stripped. One pair of surrounding double quotes is removed, so
// streams.stream.0.codec_name="h264" maps that key to h264. A repeated key keeps its last value,
// and a popen failure gives an empty map.
std::map<std::string, std::string> ProbeWithFFprobe(const std::string &path)
{
    std::map<std::string, std::string> values;
    const std::string command = "ffprobe -v error -show_format -show_streams -of flat " + ShellQuote(path);
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return values;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const auto eq = text.find('=');
        if (eq == std::string::npos)
            continue;
        std::string value = text.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        values[text.substr(0, eq)] = value;
    }
    ::pclose(pipe);
    return values;
}

// stderr is folded into the pipe (2>&1), so the text read is ffmpeg's own messages. -xerror stops
// at the first error, and -f null decodes without writing anything.
std::string DecodeErrors(const std::string &path)
{
    const std::string command =
        "ffmpeg -nostdin -hide_banner -v error -xerror -i " + ShellQuote(path) +
        " -fps_mode passthrough -enc_time_base -1 -f null - 2>&1";
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return "cannot run ffmpeg";
    std::string said;
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, pipe))
        said += buffer;
    // Any text ffmpeg printed is returned whatever the exit status. The note is used only for a
    // failing exit with no text, so "" means a clean decode.
    const int status = ::pclose(pipe);
    if (status != 0 && said.empty())
        said = "ffmpeg failed to decode " + path;
    return said;
}

} // namespace quillor::test

namespace quillor::test {

// The upright clip is built once. Each angle is remuxed from it with -c copy, so the pixels are
// identical and only the rotate tag differs. Each angle has its own name and recipe, and the
// recipe holds the upright clip's path.
std::string RotatedClip(int degrees)
{
    const std::string upright =
        MediaFixture("stored-160x90.mp4",
                     "-f lavfi -i color=c=black:s=160x90:r=25:d=1,drawbox=x=0:y=0:w=40:h=20:color=white:t=fill "
                     "-f lavfi -i sine=f=440:sample_rate=44100:d=1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
                     "-c:a aac -ac 2");
    // No remux is made for 0: the upright file itself is returned, with no rotate tag.
    if (degrees == 0)
        return upright;
    return MediaFixture("rotated-" + std::to_string(degrees) + ".mp4",
                        "-i " + ShellQuote(upright) + " -c copy -metadata:s:v rotate=" + std::to_string(degrees));
}

std::string Mp3WithCover()
{
    return MediaFixture("cover.mp3", "-f lavfi -i sine=f=440:d=2 -f lavfi -i color=c=blue:s=64x48:d=1 "
                                     "-map 0:a -map 1:v -c:a libmp3lame -c:v png -frames:v 1 "
                                     "-disposition:v attached_pic -id3v2_version 3");
}

// A fatal failure in SetUp keeps the test body from running. The folder name combines the prefix,
// pid and test name, for example quillor-rows-4242-MetadataAndChapterMaps, so parallel processes
// and tests never share one.
void EngineFolderTest::SetUp()
{
    std::string error;
    ASSERT_TRUE(LoadEngineLibraries(&error)) << error;
    dir_ = fs::temp_directory_path() / (prefix_ + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
}

// The error_code overload keeps TearDown from throwing when the folder is already gone or cannot
// be removed.
void EngineFolderTest::TearDown()
{
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

} // namespace quillor::test
