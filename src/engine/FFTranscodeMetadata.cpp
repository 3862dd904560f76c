// SPDX-License-Identifier: GPL-3.0-or-later
#include "FFTranscodeMetadata.h"

#include <algorithm>

namespace quillor {

namespace {

// Every error raised in this file goes out as an FFmpegException carrying the given text.
[[noreturn]] void raise(const std::string &text) { throw FFmpegException(text); }

void copyChapters(const TaskInputFile &in, TaskOutputFile &out, bool withMetadata)
{
    AVFormatContext *is = in.ctx, *os = out.ctx;
    if (!is->nb_chapters)
        return;
    // The array is grown once, to room for every input chapter, so the loop can append without
    // reallocating. Chapters that are skipped simply leave slots unused.
    auto **grown = static_cast<AVChapter **>(
        ff().av_realloc_array(os->chapters, size_t(os->nb_chapters) + is->nb_chapters, sizeof(AVChapter *)));
    if (!grown)
        raise("av_mallocz fail");
    os->chapters = grown;
    for (unsigned i = 0; i < is->nb_chapters; ++i) {
        const AVChapter *c = is->chapters[i];
        // the output's time 0 is the input's read position
        const int64_t offset = ff().av_rescale_q(-in.tsOffset, AV_TIME_BASE_Q, c->time_base);
        const int64_t length = out.recordingTime == kNoLimit
                                   ? INT64_MAX
                                   : ff().av_rescale_q(out.recordingTime, AV_TIME_BASE_Q, c->time_base);
        // Chapters that end before the output's time 0 are dropped.
        if (c->end < offset)
            continue;
        // The first chapter that starts past the end of the recorded span ends the loop, so no
        // later chapter is looked at.
        if (length != INT64_MAX && c->start > length + offset)
            break;
        auto *copy = static_cast<AVChapter *>(ff().av_mallocz(sizeof(AVChapter)));
        if (!copy)
            raise("av_mallocz fail");
        copy->id = c->id;
        copy->time_base = c->time_base;
        // A chapter that began before the offset is cut to start at 0. Its end is capped at the
        // recording length, which is INT64_MAX when there is no limit.
        copy->start = std::max<int64_t>(0, c->start - offset);
        copy->end = std::min(length, c->end - offset);
        if (withMetadata)
            ff().av_dict_copy(&copy->metadata, c->metadata, 0);
        os->chapters[os->nb_chapters++] = copy;
    }
}

// Resolves a metadata-map specifier to the dictionary it names: 's' is a stream, 'c' a chapter,
// 'p' a program. Any other letter means the file's global metadata, and the index is then ignored.
// Indexes are range-checked and throw when out of range. Programs are accepted only on the input
// side.
AVDictionary **metadataOf(AVFormatContext *ctx, char type, int index, bool input)
{
    auto invalid = [&](const char *what) {
        raise(FormatText("Invalid %s index %d while processing metadata maps", what, index));
    };
    switch (type) {
    case 's':
        if (index < 0 || unsigned(index) >= ctx->nb_streams)
            invalid("stream");
        return &ctx->streams[index]->metadata;
    case 'c':
        if (index < 0 || unsigned(index) >= ctx->nb_chapters)
            invalid("chapter");
        return &ctx->chapters[index]->metadata;
    case 'p':
        if (!input || index < 0 || unsigned(index) >= ctx->nb_programs)
            invalid("program");
        return &ctx->programs[index]->metadata;
    default:
        return &ctx->metadata;
    }
}

} // namespace

// For each output, chapters are copied first and global metadata second. After all outputs are
// done, the explicit metadata maps are applied.
void CopyMetadataAndChapters(TCustomFFmpeg::Impl &d)
{
    TaskOptionState &opt = d.opt;
    for (size_t f = 0; f < d.outputs.size(); ++f) {
        TaskOutputFile &out = d.outputs[f];
        // chapters first: metadata maps may name them
        bool mapped = false, chapterMetadataMapped = false;
        for (auto &m : opt.metadataMaps)
            chapterMetadataMapped |= m.outFile == int(f) && m.outType == 'c';
        for (auto &[o, i] : opt.chapterMaps) {
            if (o != int(f))
                continue;
            mapped = true;
            // A chapter map with a negative input index still counts as mapped. It copies nothing,
            // and it also turns off the default copy below.
            if (i < 0)
                continue;
            if (i >= int(d.inputs.size()))
                raise(FormatText("Invalid input file index %d in chapter mapping.", i));
            copyChapters(d.inputs[i], out, !chapterMetadataMapped);
        }
        // With no chapter map and no joining, chapters come only from the first input that has
        // any.
        if (!mapped && !d.joining)
            for (auto &in : d.inputs)
                if (in.ctx->nb_chapters) {
                    copyChapters(in, out, !chapterMetadataMapped);
                    break;
                }

        bool globalMapped = false;
        for (auto &m : opt.metadataMaps)
            globalMapped |= m.outFile == int(f) && m.outType == 'g';
        // the task's own "metadata" entries are set already and win
        if (!globalMapped && !d.inputs.empty())
            ff().av_dict_copy(&out.ctx->metadata, d.inputs[0].ctx->metadata, AV_DICT_DONT_OVERWRITE);
    }
    // The maps run after every output's chapters exist, so a 'c' index can name a chapter copied
    // above. AV_DICT_DONT_OVERWRITE keeps keys that are already set.
    for (auto &m : opt.metadataMaps) {
        if (m.outFile < 0 || m.outFile >= int(d.outputs.size()))
            raise(FormatText("Invalid output file index %d in metadata mapping.", m.outFile));
        if (m.inFile < 0 || m.inFile >= int(d.inputs.size()))
            raise(FormatText("Invalid input file index %d in metadata mapping.", m.inFile));
        AVDictionary **to = metadataOf(d.outputs[m.outFile].ctx, m.outType, m.outIndex, false);
        AVDictionary **from = metadataOf(d.inputs[m.inFile].ctx, m.inType, m.inIndex, true);
        ff().av_dict_copy(to, *from, AV_DICT_DONT_OVERWRITE);
    }
}

} // namespace quillor
