// SPDX-License-Identifier: GPL-3.0-or-later
// How the option records reach a task: the ExtOptions lines as the text
// users typed, the records' fields and the stream choices as typed values,
// each in its place around the opening of the file.
#include "FFEncode.h"

#include <array>
#include <optional>

namespace quillor {

namespace {

bool isOneOf(const std::string &name, std::initializer_list<const char *> names)
{
    for (const char *n : names)
        if (name == n)
            return true;
    return false;
}

bool isNewStreamLine(const std::string &name)
{
    return isOneOf(name, {"newvideo", "newaudio", "newsubtitle"});
}

// The ExtOptions lines that name a stream choice: kept out of the plain
// lines because they belong to a particular stream (the first ones or a
// "new..." one).
std::optional<TStreamChoice> choiceOfLine(const std::string &name)
{
    using C = TStreamChoice;
    static const std::pair<const char *, C> kLines[] = {
        {"acodec", C::AudioCodec},   {"vcodec", C::VideoCodec}, {"scodec", C::SubtitleCodec},
        {"apre", C::AudioPreset},    {"vpre", C::VideoPreset},  {"spre", C::SubtitlePreset},
        {"s", C::FrameSize},         {"vf", C::VideoFilters},   {"vfilters", C::VideoFilters},
    };
    for (const auto &[line, choice] : kLines)
        if (name == line)
            return choice;
    return std::nullopt;
}

} // namespace

void TFFEncoder::ApplyInputOptions(TFFmpeg &task, TInputOptions &options)
{
    for (const auto &[name, value] : ParseExtOptions(options.ExtOptions)) {
        if (isNewStreamLine(name) || isOneOf(name, {"apre", "vpre", "spre", "vfilters", "vf"}))
            continue;
        task.SetOption(name, value);
    }
    task.ApplyInputRecord(options);
}

void TFFEncoder::ApplyOutputOptions(TFFmpeg &task, TOutputOptions &o, StreamChoices &choices)
{
    // The record's frame size goes in with its other fields; a line gives
    // the default size only where the record has none.
    choices.defaults = {o.AudioCodec,  o.VideoCodec,     o.SubtitleCodec, o.AudioPreset,
                        o.VideoPreset, o.SubtitlePreset, std::string(),   o.VideoFilters};
    choices.size = o.FrameSize;
    const std::vector<TExtOption> lines = ParseExtOptions(o.ExtOptions);
    for (const auto &[name, value] : lines) {
        const std::optional<TStreamChoice> choice = choiceOfLine(name);
        if (!choice || value.empty())
            continue;
        std::string &fallback = choices.defaults[static_cast<int>(*choice)];
        if (fallback.empty() && !(*choice == TStreamChoice::FrameSize && choices.size.IsSet()))
            fallback = value;
        choices.pending.emplace_back(*choice, value);
    }

    if (o.Target >= 1 && o.Target <= 3) {
        static const char *const kTargets[] = {"", "vcd", "svcd", "dvd"};
        const char *norm = o.NormType == 1 ? "pal" : o.NormType == 2 ? "ntsc" : "auto";
        task.ApplyTarget(kTargets[o.Target], norm, o.NormDefault == 1 ? "pal" : "ntsc");
    }

    // Encoders and presets before the plain lines, which may then change
    // what a preset set.
    using C = TStreamChoice;
    for (C choice : {C::AudioCodec, C::VideoCodec, C::SubtitleCodec, C::AudioPreset, C::VideoPreset, C::SubtitlePreset})
        if (!choices.of(choice).empty())
            task.ApplyStreamChoice(choice, choices.of(choice));

    for (const auto &[name, value] : lines) {
        if (isNewStreamLine(name) || choiceOfLine(name))
            continue;
        task.SetOption(name, value);
    }

    // The record's own fields come after the lines and win over them.
    task.ApplyOutputRecord(o);

    for (C choice : {C::FrameSize, C::VideoFilters})
        if (!choices.of(choice).empty())
            task.ApplyStreamChoice(choice, choices.of(choice));

    if (o.AudioHook)
        task.OnAudioHook = [this](TCustomFFmpeg *t, int64_t pts, uint8_t *samples, int size, int rate,
                                  int channels, int format) {
            std::lock_guard lock(audioHookLock_);
            if (!OnAudioHook)
                return;
            OnAudioHook(this, tasks_.IndexOf(t), pts, samples, size, rate, channels, format);
        };
    if (o.VideoInputHook)
        task.OnVideoInputHook = [this](TCustomFFmpeg *t, TTaskPicture &picture, int frame, int64_t pts,
                                       bool &update, bool &stopHook) {
            DoVideoInputHook(t, picture, frame, pts, update, stopHook);
        };
    if (o.VideoOutputHook)
        task.OnVideoOutputHook = [this](TCustomFFmpeg *t, TTaskPicture &picture, int frame, int64_t pts,
                                        bool &update, bool &stopHook) {
            DoVideoOutputHook(t, picture, frame, pts, update, stopHook);
        };
    task.SetVideoHookBitsPixel(o.VideoHookBitsPixel);
}

void TFFEncoder::AddPendingStreams(TFFmpeg &task, const TOutputOptions &options, StreamChoices &choices)
{
    using C = TStreamChoice;
    auto take = [&](C choice) {
        auto &pending = choices.pending;
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (it->first == choice) {
                const std::string value = it->second;
                pending.erase(it);
                task.SetOption(StreamChoiceOption(choice), value);
                return;
            }
        }
        if (choice == C::FrameSize && choices.size.IsSet()) {
            task.ApplyFrameSize(choices.size);
            return;
        }
        const std::string &value = choices.of(choice);
        // An unset preset or size means "none", as for the first stream.
        if (value.empty() && choice != C::AudioCodec && choice != C::VideoCodec && choice != C::SubtitleCodec &&
            choice != C::VideoFilters)
            return;
        task.ApplyStreamChoice(choice, value);
    };
    for (const auto &[name, value] : ParseExtOptions(options.ExtOptions)) {
        if (name == "newaudio") {
            take(C::AudioCodec);
            take(C::AudioPreset);
        } else if (name == "newvideo") {
            take(C::VideoCodec);
            take(C::VideoPreset);
            take(C::FrameSize);
            take(C::VideoFilters);
        } else if (name == "newsubtitle") {
            take(C::SubtitleCodec);
            take(C::SubtitlePreset);
        } else {
            continue;
        }
        task.SetOption(name, value);
    }
}

} // namespace quillor
