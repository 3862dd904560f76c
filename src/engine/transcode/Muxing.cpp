// SPDX-License-Identifier: GPL-3.0-or-later
#include "Muxing.h"

#include "Decoding.h"
#include "StreamMapping.h"
#include "Transcode.h"

#include <cstring>
#include <vector>

namespace quillor::transcode {

namespace {

// What may wait for a file's header: enough for the sound and the copied
// streams of the seconds a video encoder may take to see its first
// picture, not enough to fill the memory when it never does.
constexpr int64_t kMuxQueueLimit = int64_t(64) << 20;

} // namespace

struct MuxStream {
    BitstreamFilterPtr bsf;
    bool ready = false;
    bool copyStarted = false;
    int64_t endUs = 0;
    int64_t bytes = 0;
};

// The packets of one output file that came before its header.
struct MuxQueue {
    struct Entry {
        PacketPtr packet;
        AVRational timeBase;
        int stream; // index into the output streams
    };
    std::vector<Entry> entries;
    int64_t bytes = 0;
};

struct MuxFiles {
    std::vector<MuxQueue> waiting; // per output file, until its header
};

void FreeMuxStream(MuxStream *state) { delete state; }
void FreeMuxFiles(MuxFiles *state) { delete state; }

int64_t MuxedEndUs(const OutStream &o) { return o.mux ? o.mux->endUs : 0; }
int64_t MuxedBytes(const OutStream &o) { return o.mux ? o.mux->bytes : 0; }
bool MuxReady(const OutStream &o) { return o.mux && o.mux->ready; }

namespace {

MuxStream &muxOf(OutStream &o)
{
    if (!o.mux)
        o.mux.reset(new MuxStream);
    return *o.mux;
}

MuxQueue &waitingOf(TranscodeContext &t, int file)
{
    if (!t.muxFiles)
        t.muxFiles.reset(new MuxFiles);
    auto &waiting = t.muxFiles->waiting;
    if (waiting.size() < t.d.outputs.size())
        waiting.resize(t.d.outputs.size());
    return waiting[file];
}

void mux(TranscodeContext &t, OutStream &o, AVPacket *p)
{
    const TaskOutputFile &out = t.d.outputs[o.file];
    AVFormatContext *oc = out.ctx;
    p->stream_index = o.st->index;
    if (p->pts != AV_NOPTS_VALUE) {
        int64_t end = ff().av_rescale_q(p->pts + p->duration, o.st->time_base, AV_TIME_BASE_Q);
        muxOf(o).endUs = std::max(muxOf(o).endUs, end);
    }
    muxOf(o).bytes += p->size;
    int r = ff().av_interleaved_write_frame(oc, p);
    if (r < 0)
        raise(LibraryErrorText("av_interleaved_write_frame()", r));
    // writes go through a buffer: a failed write shows up here first
    if (oc->pb && oc->pb->error < 0)
        raise(LibraryErrorText(out.name, oc->pb->error));
}

// Through the stream's bitstream filters, if any, to the file.
void writeOut(TranscodeContext &t, OutStream &o, AVPacket *p)
{
    AVBSFContext *bsf = muxOf(o).bsf.get();
    if (!bsf) {
        mux(t, o, p);
        return;
    }
    int r = ff().av_bsf_send_packet(bsf, p);
    while (r >= 0) {
        r = ff().av_bsf_receive_packet(bsf, p);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return;
        if (r >= 0) {
            mux(t, o, p);
            ff().av_packet_unref(p);
        }
    }
    std::string text = FormatText("%s failed for stream %d, codec %s: ", bsf->filter->name, o.st->index,
                                  o.copy ? "copy" : o.codec->name) +
                       AvErrorString(r);
    if (t.opt.xerror)
        raise(text);
    t.d.log(llError, "%s", text.c_str());
}

const OutStream &firstNotReady(const TranscodeContext &t, int file)
{
    for (const auto &o : t.ost)
        if (o.file == file && !MuxReady(o))
            return o;
    return t.ost.front();
}

} // namespace

void RaiseNoData(const OutStream &o)
{
    raise(FormatText("Output stream #%d.%d (%s) received no data: its input could not be read or decoded", o.file,
                     o.index, TypeName(o.plan->type)));
}

void CopySideData(const AVStream *from, AVStream *to, int type)
{
    for (int i = 0; i < from->nb_side_data; ++i) {
        const AVPacketSideData &sd = from->side_data[i];
        if (type >= 0 && sd.type != type)
            continue;
        uint8_t *dst = ff().av_stream_new_side_data(to, sd.type, sd.size);
        if (!dst)
            raise("av_mallocz fail");
        std::memcpy(dst, sd.data, sd.size);
    }
}

void CreateOutputStream(TranscodeContext &t, OutStream &o)
{
    o.st = ff().avformat_new_stream(t.d.outputs[o.file].ctx, nullptr);
    if (!o.st)
        raise("Could not alloc stream");
    if (o.plan->streamId >= 0)
        o.st->id = o.plan->streamId;
    if (o.plan->sourceStream >= 0) {
        // one of many tracks: what tells it apart from the others comes along
        const AVStream *from = t.ist[FirstSource(o)].st;
        for (const char *key : {"language", "title"})
            if (const AVDictionaryEntry *e = ff().av_dict_get(from->metadata, key, nullptr, 0))
                ff().av_dict_set(&o.st->metadata, key, e->value, 0);
        o.st->disposition = from->disposition & ~AV_DISPOSITION_ATTACHED_PIC;
    }
    if (!o.plan->language.empty())
        ff().av_dict_set(&o.st->metadata, "language", o.plan->language.c_str(), 0);
}

void SetupStreamCopy(TranscodeContext &t, OutStream &o)
{
    TCustomFFmpeg::Impl &d = t.d;
    const InStream &is = t.ist[FirstSource(o)];
    AVMediaType type = o.plan->type;
    if (type == AVMEDIA_TYPE_AUDIO && o.plan->volume != 256)
        raise("-acodec copy and -vol are incompatible (frames are not decoded)");
    if (type == AVMEDIA_TYPE_AUDIO && d.self->OnAudioHook)
        raise("-acodec copy and AudioHook are incompatible (frames are not decoded)");
    // (a cover is no picture of the run: the hooks and the preview never see it)
    const bool pictures = type == AVMEDIA_TYPE_VIDEO && !o.plan->attachedPicture;
    if (pictures && (d.self->OnVideoInputHook || d.self->OnVideoOutputHook || !t.opt.vhooks.empty()))
        raise("-vcodec copy and VideoHook are incompatible (frames are not decoded)");
    if (pictures && d.previewFlags)
        raise("-vcodec copy and PostHooks are incompatible (frames are not decoded)");
    // The program's long-standing text, after the field of the
    // classic transcoder that held the input's extradata size.
    if (is.st->codecpar->extradata_size > (1 << 28))
        raise("icodec.extradata_size is invalid (too large)");
    CreateOutputStream(t, o);
    ff().avcodec_parameters_copy(o.st->codecpar, is.st->codecpar);
    o.st->codecpar->codec_tag = o.plan->tag;
    o.st->time_base = is.st->time_base;
    o.st->sample_aspect_ratio = is.st->sample_aspect_ratio;
    o.st->avg_frame_rate = is.st->avg_frame_rate;
    // the packets stay as they are, so do the hints on how to show them
    // (the display matrix among them)
    CopySideData(is.st, o.st, -1);
    // a cover stays a cover, with its title and picture kind ("comment")
    if (o.plan->attachedPicture) {
        o.st->disposition = AV_DISPOSITION_ATTACHED_PIC;
        ff().av_dict_copy(&o.st->metadata, is.st->metadata, AV_DICT_DONT_OVERWRITE);
    }
}

void TakeEncoderParameters(TranscodeContext &t, OutStream &o)
{
    const AVCodecContext *e = o.enc();
    ff().avcodec_parameters_from_context(o.st->codecpar, e);
    // keep the tag the encoder chose unless one was asked for: raw
    // pictures carry their layout in it (I420 and the like)
    if (o.plan->tag)
        o.st->codecpar->codec_tag = o.plan->tag;
    o.st->time_base = e->time_base;
    if (o.plan->type == AVMEDIA_TYPE_VIDEO) {
        o.st->avg_frame_rate = e->framerate;
        o.st->sample_aspect_ratio = e->sample_aspect_ratio;
        // pictures kept as stored still need the player to turn them;
        // upright ones must not be turned again
        const InStream &src = t.ist[FirstSource(o)];
        if (!t.d.inputs[src.file].autorotate)
            CopySideData(src.st, o.st, AV_PKT_DATA_DISPLAYMATRIX);
    }
}

void StreamReady(TranscodeContext &, OutStream &o)
{
    if (!o.plan->bitstreamFilters.empty()) {
        std::string chain;
        for (auto &b : o.plan->bitstreamFilters)
            chain += (chain.empty() ? "" : ",") + b;
        AVBSFContext *bsf = nullptr;
        int r = ff().av_bsf_list_parse_str(chain.c_str(), &bsf);
        muxOf(o).bsf.reset(bsf);
        if (r >= 0) {
            ff().avcodec_parameters_copy(bsf->par_in, o.st->codecpar);
            bsf->time_base_in = o.st->time_base;
            r = ff().av_bsf_init(bsf);
        }
        if (r < 0)
            raise(FormatText("Unknown bitstream filter %s", chain.c_str()));
        ff().avcodec_parameters_copy(o.st->codecpar, bsf->par_out);
    }
    muxOf(o).ready = true;
}

void WriteHeaderWhenReady(TranscodeContext &t, int file)
{
    TaskOutputFile &out = t.d.outputs[file];
    if (out.headerWritten)
        return;
    for (const auto &o : t.ost)
        if (o.file == file && !MuxReady(o))
            return;
    if (ff().avformat_write_header(out.ctx, nullptr) < 0)
        raise(FormatText("Could not write header for output file #%d (incorrect codec parameters ?)", file));
    out.headerWritten = true;
    // the muxer may have chosen other time bases meanwhile
    MuxQueue &q = waitingOf(t, file);
    std::vector<MuxQueue::Entry> entries = std::move(q.entries);
    q.entries.clear();
    q.bytes = 0;
    for (auto &e : entries) {
        OutStream &o = t.ost[e.stream];
        ff().av_packet_rescale_ts(e.packet.get(), e.timeBase, o.st->time_base);
        writeOut(t, o, e.packet.get());
    }
}

void WritePacket(TranscodeContext &t, OutStream &o, AVPacket *p, AVRational timeBase)
{
    if (t.d.outputs[o.file].headerWritten) {
        ff().av_packet_rescale_ts(p, timeBase, o.st->time_base);
        writeOut(t, o, p);
        return;
    }
    // where the stream stands counts what waits too: the input to read
    // next is chosen by it, and reading only what feeds the queue would
    // never reach the picture that opens the header
    if (p->pts != AV_NOPTS_VALUE)
        muxOf(o).endUs = std::max(muxOf(o).endUs, ff().av_rescale_q(p->pts + p->duration, timeBase, AV_TIME_BASE_Q));
    MuxQueue &q = waitingOf(t, o.file);
    q.bytes += p->size;
    if (q.bytes > kMuxQueueLimit)
        RaiseNoData(firstNotReady(t, o.file));
    PacketPtr waiting(ff().av_packet_alloc());
    if (!waiting || ff().av_packet_ref(waiting.get(), p) < 0)
        raise("av_mallocz fail");
    q.entries.push_back({std::move(waiting), timeBase, o.number});
}

namespace {

// A copied packet goes out as it came, but for its place in the input file.
void writeCopy(TranscodeContext &t, OutStream &o, InStream &is, const AVPacket *p)
{
    AVPacket *c = t.opkt.get();
    if (ff().av_packet_ref(c, p) < 0)
        raise("av_mallocz fail");
    c->pos = -1;
    WritePacket(t, o, c, is.st->time_base);
    ff().av_packet_unref(c);
}

} // namespace

void CopyPacket(TranscodeContext &t, OutStream &o, InStream &is, AVPacket *p, int64_t us)
{
    if (o.finished)
        return;
    if (o.plan->attachedPicture) {
        // One picture, without time stamps: the demuxer hands it over again
        // after a seek, and a muxer keeps only the first.
        writeCopy(t, o, is, p);
        o.finished = true;
        return;
    }
    if (!muxOf(o).copyStarted && !(p->flags & AV_PKT_FLAG_KEY) && !t.opt.copyinkf)
        return;
    // what comes before a requested start is cut; a file that merely
    // starts late (an MP3's encoder delay) keeps its first packets
    if (t.d.inputs[is.file].requestedStart > 0 && us != AV_NOPTS_VALUE && us < 0)
        return;
    muxOf(o).copyStarted = true;
    writeCopy(t, o, is, p);
    if (o.plan->type == AVMEDIA_TYPE_VIDEO)
        ++o.frames;
}

void FinishOutputs(TranscodeContext &t)
{
    for (auto &o : t.ost)
        if (o.mux && o.mux->bsf && t.d.outputs[o.file].headerWritten) {
            ff().av_bsf_send_packet(muxOf(o).bsf.get(), nullptr);
            AVPacket *p = t.opkt.get();
            while (ff().av_bsf_receive_packet(muxOf(o).bsf.get(), p) >= 0) {
                mux(t, o, p);
                ff().av_packet_unref(p);
            }
        }
    for (auto &out : t.d.outputs)
        if (out.headerWritten) {
            out.headerWritten = false;
            int r = ff().av_write_trailer(out.ctx);
            if (r < 0)
                raise(LibraryErrorText("av_write_trailer()", r));
            // a file that could not be written completely is a failure,
            // never a finished conversion
            if (out.ctx->pb) {
                ff().avio_flush(out.ctx->pb);
                if (out.ctx->pb->error < 0)
                    raise(LibraryErrorText(out.name, out.ctx->pb->error));
            }
            // nor is one whose name no longer leads to what was written
            // (its folder was removed, or another file took its place)
            if (out.fileOpened && !out.stillOurFile())
                raise(FormatText("%s: the output file was removed while it was being written", out.name.c_str()));
        }
}

} // namespace quillor::transcode
