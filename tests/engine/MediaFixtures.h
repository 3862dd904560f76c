// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small media files for the engine tests, made with Debian's ffmpeg command.
//
// A fixture is made on first use and kept in a cache folder under the
// system's temporary folder, in a subfolder named after a hash of its
// recipe, so every test process (ctest runs each test case on its own)
// reuses it and a changed recipe makes a new file. Files are written under
// a temporary name and renamed, so parallel test processes never see half
// a file.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quillor::test {

// A fixture made by `ffmpeg -v error -y <ffmpegArgs> <output>` (the output
// path is appended). Fails the calling test (and returns "") when ffmpeg
// fails.
std::string MediaFixture(const std::string &fileName, const std::string &ffmpegArgs);

// A fixture with the given bytes.
std::string BytesFixture(const std::string &fileName, const std::string &bytes);

// The common fixtures (all short and small).
std::string AudioOnlyMp3();   // 2 s sine, 44.1 kHz stereo MP3
std::string H264AacMp4();     // 6 s 160x120 25 fps: 2 s red, 2 s green, 2 s blue; AAC audio; key frame every 12 frames
std::string Mpeg4Mp3Avi();    // 2 s 176x144 MPEG-4 part 2 with MP3 audio
std::string MkvWithSubtitle(); // 2 s H.264 + Vorbis + one SubRip subtitle stream
std::string StillPng();       // one 64x48 picture
std::string RawH264();        // elementary H.264 stream: no container duration
std::string CyrillicMp4();    // H264AacMp4's recipe under a Cyrillic name
// A phone-style clip: 160x90 stored pixels, black with a white 40x20 box in
// the stored picture's top-left corner, 1 s at 25 fps with AAC sound,
// remuxed so that its display matrix turns it by `degrees` (the mov
// muxer's "rotate" tag: 90, 180 or 270; 0 gives the clip without one).
std::string RotatedClip(int degrees);
std::string Mp3WithCover();   // 2 s MP3 with an attached 64x48 blue PNG cover

// Loads the system's FFmpeg libraries for the engine (the set the encoder
// loads); false with the loader's text in *error.
bool LoadEngineLibraries(std::string *error = nullptr);

// ffprobe's flat output for a file: "format.duration" -> "6.000000",
// "streams.stream.0.width" -> "160" (quotes removed).
std::map<std::string, std::string> ProbeWithFFprobe(const std::string &path);

// Decodes every stream of a file to its end with the ffmpeg command line,
// keeping the frames' own times, stopping at the first error: empty when
// the file plays cleanly, else what ffmpeg said (or a note that it failed
// without a word).
std::string DecodeErrors(const std::string &path);

// The first picture of a file shrunk to one pixel: its red, green and blue
// (empty when ffmpeg cannot decode one). The colour clip of H264AacMp4
// tells by it where a cut starts.
std::vector<int> FirstPictureColour(const std::string &path);
inline bool Reddish(const std::vector<int> &rgb) { return rgb.size() == 3 && rgb[0] > 150 && rgb[1] < 80; }
inline bool Greenish(const std::vector<int> &rgb) { return rgb.size() == 3 && rgb[1] > 80 && rgb[0] < 80; }

// Single-quotes a path for /bin/sh.
std::string ShellQuote(const std::string &text);

// A test with the engine's libraries loaded and a folder of its own, named
// after the prefix, the process and the test, and removed after the test.
class EngineFolderTest : public ::testing::Test {
protected:
    explicit EngineFolderTest(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override;
    void TearDown() override;
    std::string out(const std::string &name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;

private:
    std::string prefix_;
};

} // namespace quillor::test
