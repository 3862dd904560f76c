// SPDX-License-Identifier: GPL-3.0-or-later
#include "StreamMapping.h"

#include "Decoding.h"
#include "Transcode.h"

namespace quillor::transcode {

namespace {

// Files are searched in order, from fileFrom up to fileTo-1. The result is the global index of the
// first usable best stream: the file's firstStream plus the local index. For example, file 1 with
// firstStream 3 and best stream 2 gives 5. A discarded best stream moves the search on to the next
// file, not to another stream of the same file. The result is -1 when nothing is found.
int bestStream(TranscodeContext &t, int fileFrom, int fileTo, AVMediaType type)
{
    for (int f = fileFrom; f < fileTo; ++f) {
        const TaskInputFile &in = t.d.inputs[f];
        int s = ff().av_find_best_stream(in.ctx, type, -1, -1, nullptr, 0);
        if (s >= 0 && in.ctx->streams[s]->discard != AVDISCARD_ALL)
            return in.firstStream + s;
    }
    return -1;
}

void addInputStreams(TranscodeContext &t)
{
    TCustomFFmpeg::Impl &d = t.d;
    for (size_t f = 0; f < d.inputs.size(); ++f) {
        TaskInputFile &in = d.inputs[f];
        // t.ist numbers the streams of all inputs in a row, so firstStream is the running count.
        // For example, files with 2 and 3 streams get firstStream 0 and 2.
        in.firstStream = int(t.ist.size());
        in.streamCount = int(in.ctx->nb_streams);
        for (int s = 0; s < in.streamCount; ++s) {
            InStream is;
            is.st = in.ctx->streams[s];
            is.file = int(f);
            // Only video streams of inputs with autorotate set get an orientation. The others keep
            // the default orientation and an empty chain.
            if (in.autorotate && is.st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                is.orientation = StreamOrientation(is.st);
                is.orientationChain = is.orientation.FilterChain();
                if (!is.orientation.Identity() && d.verbosity > 0)
                    d.log(llVerbose, "Input stream #%d.%d is shown %s: turning its pictures upright", int(f), int(s),
                          is.orientation.Description().c_str());
            }
            t.ist.push_back(std::move(is));
        }
    }
}

} // namespace

void MapStreams(TranscodeContext &t)
{
    TCustomFFmpeg::Impl &d = t.d;
    const TaskOptionState &opt = t.opt;
    addInputStreams(t);
    int totalPlans = 0;
    for (size_t f = 0; f < d.outputs.size(); ++f) {
        if (d.outputs[f].plans.empty())
            raise(FormatText("Output file #%d does not contain any stream", int(f)));
        totalPlans += int(d.outputs[f].plans.size());
    }
    // The count must equal all plans, yet only plans without a cover or a fixed source consume a
    // map, in order, through mapIndex.
    if (!opt.maps.empty() && int(opt.maps.size()) != totalPlans)
        raise("Number of stream maps must match number of output streams");
    t.ost.reserve(size_t(totalPlans));
    int mapIndex = 0;
    for (size_t f = 0; f < d.outputs.size(); ++f) {
        TaskOutputFile &out = d.outputs[f];
        for (size_t k = 0; k < out.plans.size(); ++k) {
            OutStream o;
            o.plan = &out.plans[k];
            o.file = int(f);
            o.index = int(k);
            o.number = int(t.ost.size());
            o.copy = o.plan->copy;
            AVMediaType type = o.plan->type;
            if (o.plan->attachedPicture) {
                // the cover was found when the output was opened; when
                // joining, only the first input's is carried
                const int s = d.inputs[o.plan->pictureFile].firstStream + o.plan->pictureStream;
                // When joining, there is one slot per input and only the cover's own file is
                // filled. Otherwise there is a single slot.
                o.sourceOf.assign(d.joining ? d.inputs.size() : 1, -1);
                o.sourceOf[d.joining ? o.plan->pictureFile : 0] = s;
            } else if (o.plan->sourceStream >= 0) {
                // made for one stream of the first input when the output was opened
                o.sourceOf.push_back(d.inputs[0].firstStream + o.plan->sourceStream);
            } else if (!opt.maps.empty()) {
                const TaskStreamMap &m = opt.maps[mapIndex++];
                // Both the mapped stream and its sync stream must exist in their files, or mapping
                // stops.
                if (m.file < 0 || m.file >= int(d.inputs.size()) || m.stream < 0 ||
                    m.stream >= int(d.inputs[m.file].ctx->nb_streams))
                    raise(FormatText("Could not find input stream #%d.%d", m.file, m.stream));
                if (m.syncFile < 0 || m.syncFile >= int(d.inputs.size()) || m.syncStream < 0 ||
                    m.syncStream >= int(d.inputs[m.syncFile].ctx->nb_streams))
                    raise(FormatText("Could not find sync stream #%d.%d", m.syncFile, m.syncStream));
                AVMediaType it = d.inputs[m.file].ctx->streams[m.stream]->codecpar->codec_type;
                // The input stream's media type must match the plan's; e.g. mapping audio onto a
                // video plan raises.
                if (it != type)
                    raise(FormatText("Codec type mismatch for mapping #%d.%d (%s) -> #%d.%d (%s)", m.file, m.stream,
                                     TypeName(it), int(f), int(k), TypeName(type)));
                o.sourceOf.push_back(d.inputs[m.file].firstStream + m.stream);
            } else if (d.joining) {
                // Joining: each input gets its own best stream, or -1. Mapping fails only when no
                // input has one, and an input without one feeds nothing while it plays.
                bool any = false;
                for (size_t i = 0; i < d.inputs.size(); ++i) {
                    int s = bestStream(t, int(i), int(i) + 1, type);
                    o.sourceOf.push_back(s);
                    any = any || s >= 0;
                }
                if (o.sourceOf[0] < 0 && !any)
                    raise(FormatText("Could not find input stream matching output stream #%d.%d (%s)", int(f),
                                     int(k), TypeName(type)));
            } else {
                // Without joining, the first input in file order that has a matching stream
                // supplies it.
                int s = bestStream(t, 0, int(d.inputs.size()), type);
                if (s < 0)
                    raise(FormatText("Could not find input stream matching output stream #%d.%d (%s)", int(f),
                                     int(k), TypeName(type)));
                o.sourceOf.push_back(s);
            }
            t.ost.push_back(std::move(o));
        }
    }
    // These are the reverse links: each input stream lists every output stream it feeds, possibly
    // several. Empty (-1) slots are skipped.
    for (size_t i = 0; i < t.ost.size(); ++i)
        for (int s : t.ost[i].sourceOf)
            if (s >= 0)
                t.ist[s].outs.push_back(int(i));
}

void LogStreamMapping(TranscodeContext &t)
{
    if (t.d.verbosity < 0)
        return;
    t.d.log(llInfo, "Stream mapping:");
    for (auto &o : t.ost) {
        const InStream &is = t.ist[FirstSource(o)];
        t.d.log(llInfo, "  Stream #%d.%d -> #%d.%d (%s)", is.file, is.st->index, o.file, o.index,
                o.copy ? "copy" : o.codec->name);
    }
}

int FirstSource(const OutStream &o)
{
    for (int s : o.sourceOf)
        if (s >= 0)
            return s;
    return -1;
}

bool SourceIsCurrent(const TranscodeContext &t, const OutStream &o, int istIndex)
{
    if (!t.d.joining)
        return true;
    // An output stream with a single slot, as made for a map or a fixed source, counts as fed only
    // while currentInput is 0.
    return t.currentInput < int(o.sourceOf.size()) && o.sourceOf[t.currentInput] == istIndex;
}

} // namespace quillor::transcode
