// SPDX-License-Identifier: GPL-3.0-or-later
#include "TaskBuilder.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "FFDecode.h"
#include "FFEncode.h"
#include "FileNameFit.h"
#include "OutputReservation.h"
#include "Presets.h"

namespace quillor {
namespace {

// The file name part of a path.
std::string fileNameOf(const std::string &path)
{
    // Only '/' counts as a separator, so "a/b/c.mp4" gives "c.mp4", a path without any slash comes
    // back whole, and a path ending in '/' gives "".
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Position of the extension's dot in a file name, or npos.
std::string::size_type extensionDot(const std::string &fileName)
{
    // The last dot is taken, so "clip.final.mp4" keeps "clip.final" as its stem; a name like
    // ".mp4" gives position 0, which MakeOutputPath handles on its own.
    return fileName.find_last_of('.');
}

// The path is plain concatenation, so `folder` must already end in '/'; UniqueOutputName passes
// the result of WithTrailingSlash.
bool existsOrClaimed(const std::string &folder, const std::string &name, const OutputNames &names)
{
    const std::string path = folder + name;
    // A dangling link still names something we must not write through, and
    // a name whose hidden file another program is writing is that
    // program's; a hidden file left by a program that died is not.
    return names.Claimed(path) || OutputNameTaken(path);
}

// An empty preset value means "not set" and leaves whatever an earlier layer or InitOutputOptions
// put there, so no preset can clear a text field.
void setText(std::string &field, std::string_view value)
{
    if (!value.empty())
        field = value;
}

// -1 is the "not set" marker; every other value, 0 included, overwrites the field.
void setNumber(int &field, int value)
{
    if (value != -1)
        field = value;
}

// Called in layers, first with the format's shared row and then with the chosen preset's row, so a
// row's set values win over the shared ones and its unset values keep them.
void applyParams(TOutputOptions &o, const PresetParams &p, int inputAudioBitrate)
{
    setText(o.FileFormat, p.FileFormat);
    setText(o.VideoCodec, p.VideoCodec);
    setText(o.VideoTag, p.VideoTag);
    setText(o.VideoPreset, p.VideoPreset);
    if (p.FrameSize.IsSet())
        o.FrameSize = p.FrameSize;
    if (p.FrameRate.IsSet())
        o.FrameRate = p.FrameRate;
    if (p.AspectRatio.IsSet())
        o.AspectRatio = p.AspectRatio;
    setNumber(o.VideoBitrate, p.VideoBitrate);
    setNumber(o.VideoMinRate, p.VideoMinRate);
    setNumber(o.VideoMaxRate, p.VideoMaxRate);
    setNumber(o.VideoBufferSize, p.VideoBufferSize);
    // NormType is taken only together with a non-zero Target; a row that sets NormType alone
    // changes nothing.
    if (p.Target != 0) {
        o.Target = p.Target;
        o.NormType = p.NormType;
    }
    setText(o.AudioCodec, p.AudioCodec);
    setNumber(o.AudioChannels, p.AudioChannels);
    setNumber(o.AudioSampleRate, p.AudioSampleRate);
    // This marker asks for the input's own rate; when that is unknown (-1 or 0) the earlier value
    // stays.
    if (p.AudioBitrate == kAudioBitrateOfInput) {
        if (inputAudioBitrate > 0)
            o.AudioBitrate = inputAudioBitrate;
    } else {
        setNumber(o.AudioBitrate, p.AudioBitrate);
    }
    setText(o.ExtOptions, p.ExtOptions);
    setText(o.VideoFilters, p.VideoFilters);
    setText(o.SubtitleCodec, p.SubtitleCodec);
    // The flag is only ever turned on, so a later layer cannot turn off what the shared row set.
    if (p.AllStreams)
        o.AllStreams = true;
    // A target sets its own audio rate, and the DVD rate (448 kbit/s) is
    // one that MPEG layer-2 audio, which these presets ask for, cannot
    // code: the task would fail. The preset's own rate goes over the
    // target's.
    if (p.Target != 0 && p.AudioBitrate > 0)
        o.AudioBitrateOverTarget = true;
}

} // namespace

std::string WithTrailingSlash(const std::string &folder)
{
    // "out" gives "out/" and "out/" is returned as is; an empty folder falls through to the append
    // and gives "/".
    if (!folder.empty() && folder.back() == '/')
        return folder;
    return folder + '/';
}

std::string UniqueOutputName(const std::string &name, const std::string &folder, const OutputNames &names)
{
    const std::string dir = WithTrailingSlash(folder);
    // Room is left for the hidden name the output is written under.
    const std::size_t limit = FileNameLimit(dir);
    // The room for the hidden name is taken off only when more than 16 characters are left
    // afterwards; below that the whole limit is passed, which also keeps the unsigned subtraction
    // from wrapping. The lambda checks each candidate against the disk and the run's claims.
    return UniqueFileNameIn(name, limit > kPartNameExtra + 16 ? limit - kPartNameExtra : limit,
                            [&](const std::string &candidate) { return existsOrClaimed(dir, candidate, names); });
}

std::string MakeOutputPath(const std::string &inputPath, const std::string &folder, const std::string &extension,
                           OutputNames &names)
{
    const std::string input = fileNameOf(inputPath);
    const auto dot = extensionDot(input);
    // "movie.mp4" gives "movie", and "README", which has no dot, stays whole.
    std::string stem = dot == std::string::npos ? input : input.substr(0, dot);
    // An input named only by its extension (".mp4") would give a hidden
    // ".avi" that the user never finds: its extension becomes the stem
    // instead ("mp4.avi"), which still says where the output came from.
    if (stem.empty() && dot != std::string::npos)
        stem = input.substr(dot + 1);
    const std::string dir = WithTrailingSlash(folder);
    // The dot-included `extension` is appended to the stem, so "movie" with ".avi" asks for
    // "movie.avi" and may get "movie(1).avi".
    const std::string path = dir + UniqueOutputName(stem + extension, dir, names);
    // The full path is claimed, so a later call in the same run sees it through existsOrClaimed
    // and picks another name.
    names.Claim(path);
    return path;
}

TOutputOptions BuildOutputOptions(const FormatSelection &selection, const std::string &fileName,
                                  int inputAudioBitrate)
{
    TOutputOptions o;
    // Defaults come first; applyParams then only overlays the values a preset sets.
    InitOutputOptions(o);
    o.FileName = fileName;

    // Classes other than Video and Audio keep the DisableVideo default.
    switch (selection.Class) {
    case static_cast<std::uint8_t>(FormatClass::Video):
        o.DisableVideo = false;
        break;
    case static_cast<std::uint8_t>(FormatClass::Audio):
        // No picture in an audio file, whatever video codec a table names.
        o.DisableVideo = true;
        break;
    default:
        break;
    }

    const OutputFormat *format = selection.ChosenFormat();
    // Without a chosen format only FileName and DisableVideo are set, and FileExt keeps its
    // default.
    if (!format)
        return o;
    o.FileExt = format->Extension;
    const FormatPresets &table = PresetsOf(*format);
    applyParams(o, table.Shared, inputAudioBitrate);
    // A preset with no row in the table leaves only the shared parameters applied.
    if (const PresetParams *row = PresetRow(*format, selection.PresetOf(*format)))
        applyParams(o, *row, inputAudioBitrate);
    return o;
}

ProbedInput ProbedInputOf(TFFDecoder &probe)
{
    ProbedInput p;
    p.OpenedFileName = probe.OpenedFileName();
    p.ForcedFormatName = probe.ForcedFormatName();
    // Without an audio stream the bit rate stays -1 and the codec empty, which BuildTaskOptions
    // turns into ".mka" when it copies the original audio.
    if (probe.FirstAudioStream() >= 0) {
        TAudioStreamInfo audio;
        probe.ReadAudioStreamInfo(probe.FirstAudioStream(), audio);
        p.FirstAudioBitRate = audio.BitRate;
        p.FirstAudioCodec = audio.CodecShortName;
    }
    return p;
}

TInputOptions BuildInputOptions(const ProbedInput &probe)
{
    TInputOptions options;
    InitInputOptions(options);
    options.FileName = probe.OpenedFileName;
    options.FileFormat = probe.ForcedFormatName;
    return options;
}

std::string OriginalAudioExtension(const std::string &codec)
{
    static const struct {
        const char *codec, *extension;
    } kHomes[] = {
        {"aac", ".m4a"},   {"alac", ".m4a"},   {"mp3", ".mp3"},   {"mp2", ".mp2"},   {"opus", ".opus"},
        {"vorbis", ".ogg"}, {"flac", ".flac"}, {"ac3", ".ac3"},   {"eac3", ".eac3"}, {"dts", ".dts"},
        {"wmav1", ".wma"}, {"wmav2", ".wma"},  {"wmapro", ".wma"}, {"amr_nb", ".amr"}, {"pcm_s16le", ".wav"},
        {"pcm_s24le", ".wav"}, {"pcm_s32le", ".wav"}, {"pcm_u8", ".wav"}, {"pcm_f32le", ".wav"},
        {"pcm_alaw", ".wav"}, {"pcm_mulaw", ".wav"},
    };
    // Exact, case-sensitive match on the short codec name; an empty or unlisted codec falls
    // through.
    for (const auto &home : kHomes)
        if (codec == home.codec)
            return home.extension;
    // Matroska's sound-only files hold any codec as it is
    return ".mka";
}

namespace {
bool copiesOriginalAudio(const FormatSelection &selection)
{
    const OutputFormat *format = selection.ChosenFormat();
    const PresetParams *row = format ? PresetRow(*format, selection.PresetOf(*format)) : nullptr;
    // True only when a format is chosen, its preset has a row, and that row asks to keep the
    // original audio.
    return row && row->OriginalAudio;
}
} // namespace

TaskOptions BuildTaskOptions(const FormatSelection &selection, const ProbedInput &probe, OutputNames &names)
{
    std::string extension;
    if (const OutputFormat *format = selection.ChosenFormat())
        extension = format->Extension;
    // The input's first audio codec decides the extension instead of the format, e.g. "opus" gives
    // ".opus" and an input without sound gives ".mka".
    if (copiesOriginalAudio(selection))
        extension = OriginalAudioExtension(probe.FirstAudioCodec);
    const std::string outputPath = MakeOutputPath(probe.OpenedFileName, selection.OutputFolder, extension, names);
    TaskOptions task;
    task.Output = BuildOutputOptions(selection, outputPath, probe.FirstAudioBitRate);
    // BuildOutputOptions set FileExt to the format's extension; this replaces it with the one the
    // path really got.
    task.Output.FileExt = extension;
    task.Input = BuildInputOptions(probe);
    return task;
}

PlannedTask PlanSeparateTask(TFFEncoder &encoder, const FormatSelection &selection, const std::string &inputPath,
                             OutputNames &names)
{
    return PlanSeparateTask(encoder, selection, inputPath, names, TrimRange());
}

PlannedTask PlanSeparateTask(TFFEncoder &encoder, const FormatSelection &selection, const std::string &inputPath,
                             OutputNames &names, const TrimRange &trim)
{
    PlannedTask plan;
    // The encoder's own decoder is the probe; every return after a successful open closes it
    // again.
    TFFDecoder &probe = *encoder.Decoder();
    bool opened = false;
    // An exception from opening becomes the log line, just as a plain failure does below.
    try {
        opened = probe.OpenMediaFile(inputPath, std::string());
    } catch (const std::exception &e) {
        plan.LogLine = std::string(kFileLoadErrorPrefix) + e.what();
        return plan;
    }
    if (!opened) {
        plan.LogLine = kFileLoadErrorPrefix + probe.LastError();
        return plan;
    }
    TFileStreamInfo file;
    probe.ReadFileStreamInfo(file);
    // Checked before an output name is claimed: a refused input takes none.
    if (const std::string problem = TrimProblem(trim, file.Duration); !problem.empty()) {
        plan.LogLine = kTrimErrorPrefix + probe.OpenedFileName() + ": " + problem;
        probe.CloseMediaFile();
        return plan;
    }
    // The output name is claimed here and stays claimed even if adding the task fails below, so
    // later inputs of the run skip it.
    plan.Options = BuildTaskOptions(selection, ProbedInputOf(probe), names);
    ApplyTrim(plan.Options, trim);
    // A negative index means the task was not added.
    const int index = encoder.AddTask(plan.Options.Input.FileName, plan.Options.Input);
    if (index < 0) {
        plan.LogLine = kJoinAddErrorPrefix + encoder.LastError();
    } else if (encoder.SetOutputFile(index, plan.Options.Output.FileName, plan.Options.Output)) {
        plan.Added = true;
        plan.TaskIndex = index;
        // Untrimmed gives the probed duration; trimmed gives the trim's length of it when that is
        // positive, else -1 for unknown.
        plan.DurationUs = !trim.IsSet() ? file.Duration : trim.LengthOf(file.Duration) > 0 ? trim.LengthOf(file.Duration) : -1;
        if (probe.FirstVideoStream() >= 0) {
            TVideoStreamInfo video;
            probe.ReadVideoStreamInfo(-1, video);
            plan.VideoWidth = video.Width;
            plan.VideoHeight = video.Height;
        }
        plan.LogLine = kJoinAddedMessage;
    } else {
        plan.LogLine = kJoinOutputErrorPrefix + encoder.LastError();
        // The task is removed so that no task stays without an output.
        encoder.RemoveTask(index);
    }
    probe.CloseMediaFile();
    return plan;
}

std::string FormatDurationText(int64_t us)
{
    // For example, us = 3723456789 gives seconds = 3723 and the text "01:02:03.456"; the ".2"
    // precision pads each integer to at least two digits, so hours past 99 simply grow.
    const int64_t seconds = us / 1000000;
    char text[48];
    std::snprintf(text, sizeof text, "%.2" PRId64 ":%.2" PRId64 ":%.2" PRId64 ".%.3" PRId64, seconds / 3600,
                  (seconds / 60) % 60, seconds % 60, (us % 1000000) / 1000);
    return text;
}

std::string JoinOutputPath(const FormatSelection &selection, OutputNames &names)
{
    std::string extension;
    if (const OutputFormat *format = selection.ChosenFormat())
        extension = format->Extension;
    // no input is probed here: the one container that takes any sound
    if (copiesOriginalAudio(selection))
        extension = OriginalAudioExtension(std::string());
    // The base name has no dot, so all of it is the stem: "Output_Merge" plus the extension, made
    // unique and claimed once for every row.
    return MakeOutputPath(kJoinOutputBaseName, selection.OutputFolder, extension, names);
}

JoinRow MakeJoinRow(const JoinInput &input, const std::string &outputPath)
{
    JoinRow row;
    row.Caption = fileNameOf(input.Path);
    // Only exactly 0 shows the unknown text; every other value is formatted.
    row.DurationText = input.DurationUs == 0 ? std::string(kDurationUnknownText) : FormatDurationText(input.DurationUs);
    // Audio inputs keep -1 for both sides and show "-1x-1".
    row.SizeText = std::to_string(input.Width) + "x" + std::to_string(input.Height);
    char aspect[32];
    // "%.15g" prints 16/9 as "1.77777777777778" and 0 as "0".
    std::snprintf(aspect, sizeof aspect, "%.15g", input.AspectRatio);
    row.AspectText = aspect;
    row.OutputPath = outputPath;
    return row;
}

} // namespace quillor
