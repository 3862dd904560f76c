// SPDX-License-Identifier: GPL-3.0-or-later
#include "TranscodeSupport.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "FFmpeg.h"

namespace quillor::test {

// Opens the inputs, sets the output options, runs on the calling thread.
Result Convert(const std::vector<std::string> &inputs, const std::string &output, const Options &outputOptions, bool join)
{
    // Every field of r is written only by the OnTerminate lambda below, which holds r by
    // reference; the tests read finished, exception, message and terminates after Convert returns
    // and expect terminates to be exactly 1.
    Result r;
    TCustomFFmpeg task(20);
    task.SetStrictOptions(true);
    task.SetVerbosity(0);
    task.OnTerminate = [&](TCustomFFmpeg *t) {
        ++r.terminates;
        r.finished = t->Finished();
        r.exception = t->Exception();
        r.message = t->ExceptionMsg();
    };
    // These are EXPECTs rather than ASSERTs, so a failed open is reported but the function still
    // goes on and returns a Result.
    for (auto &in : inputs)
        EXPECT_TRUE(task.OpenInputFile(in)) << task.LastError();
    for (auto &[n, v] : outputOptions)
        task.HandleOption(n, v);
    // OpenOutputFile gives a count of at least 1 on success and -1 on failure; with join set,
    // SetupJoin is called only after the output is open.
    EXPECT_GE(task.OpenOutputFile(output, join), 1) << task.LastError();
    if (join)
        task.SetupJoin();
    // TotalDuration is read before Start, in microseconds; JoinsThreeInputsOneAfterAnother
    // compares it to the summed input durations divided by 1e6.
    r.total = task.TotalDuration();
    // Start(false) returns no worker thread, so by the next line the conversion has ended and
    // OnTerminate has filled r.
    EXPECT_EQ(task.Start(false), nullptr);
    return r;
}

double Seconds(const std::map<std::string, std::string> &p, const std::string &key)
{
    auto it = p.find(key);
    // Gives -1 when the key is missing or ffprobe printed "N/A"; "6.016" gives 6.016. Any other
    // non-numeric text makes std::stod throw.
    return it == p.end() || it->second == "N/A" ? -1 : std::stod(it->second);
}

std::string Value(const std::map<std::string, std::string> &p, const std::string &key)
{
    auto it = p.find(key);
    // A missing key and an empty value both give "", which lets tests check that a stream is
    // absent.
    return it == p.end() ? "" : it->second;
}

std::string LongClip()
{
    // A 30 s, 320x240, 25 fps test picture with a 440 Hz tone, long enough that a test can stop or
    // limit the task well before the end.
    return MediaFixture("long-30s.mp4", "-f lavfi -i testsrc=size=320x240:rate=25:duration=30 "
                                        "-f lavfi -i sine=frequency=440:duration=30 -c:v libx264 -preset ultrafast "
                                        "-c:a aac -shortest");
}

// 16-bit samples of a canonical PCM WAV file.
std::vector<int16_t> WavSamples(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Samples start 8 bytes after the first "data" match, past the tag and its 4-byte size. The
    // size itself is not read, so everything up to the end of the file is taken as samples.
    size_t pos = bytes.find("data");
    std::vector<int16_t> out;
    if (pos == std::string::npos)
        return out;
    // The i + 1 bound drops a trailing odd byte instead of reading past the end.
    for (size_t i = pos + 8; i + 1 < bytes.size(); i += 2)
        out.push_back(int16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
    return out;
}

// "video.width": the value of the first stream of that type.
std::string StreamValue(const std::map<std::string, std::string> &p, const std::string &key)
{
    // For "video.width", type is "video" and key.substr(type.size()) is ".width", so the lookup is
    // "streams.stream.N.width". Only streams 0 to 7 are searched.
    const std::string type = key.substr(0, key.find('.'));
    for (int i = 0; i < 8; ++i)
        if (Value(p, "streams.stream." + std::to_string(i) + ".codec_type") == type)
            return Value(p, "streams.stream." + std::to_string(i) + key.substr(type.size()));
    return "";
}

} // namespace quillor::test
