// SPDX-License-Identifier: GPL-3.0-or-later
#include "FFRemux.h"

#include "UnicodeProtocol.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <limits>
#include <memory>

namespace quillor {

namespace {

// When av_strerror has no text for the code, the bare number is written instead, giving "error -5"
// for example.
std::string errorText(int code)
{
    char text[256] = {0};
    if (ff().av_strerror(code, text, sizeof text) < 0)
        std::snprintf(text, sizeof text, "error %d", code);
    return text;
}

// Only the containers a download can bring. Anything else (a playlist
// served where a segment belongs, say) must not be opened: some demuxers
// open further files or addresses on their own.
constexpr char kInputFormats[] = "mpegts,mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,aac,mp3,ac3,eac3,flac,ogg,flv,wav";

// Holds the state of one input stream. out is the output stream index, or -1 when the stream is
// dropped. offset is added to each timestamp, in timeBase units. lastDts and lastDuration let
// followOn continue the clock.
struct OutTrack {
    int out = -1;
    AVRational timeBase{1, 1};
    std::int64_t offset = 0;
    std::int64_t lastDts = AV_NOPTS_VALUE;
    std::int64_t lastDuration = 0;
};

// The reading end of a GrowingInput: a file descriptor read no further
// than its writer has committed.
struct GrowingReader {
    int fd = -1;
    std::int64_t position = 0;
    std::shared_ptr<GrowingInput> source;

    ~GrowingReader()
    {
        if (fd >= 0)
            ::close(fd);
    }

    // Waits until bytes past position are committed. A -1 from an abandoned writer becomes
    // AVERROR_EXIT, which readNext reports as an unfinished download. A 0 (complete with nothing
    // left) is the end of the file. A read never goes past the committed bytes: with 100 committed
    // beyond position and a size of 32768, only 100 are read.
    static int read(void *opaque, std::uint8_t *buffer, int size)
    {
        auto *r = static_cast<GrowingReader *>(opaque);
        const std::int64_t readable = r->source->WaitReadable(r->position);
        if (readable < 0)
            return AVERROR_EXIT;
        if (readable == 0)
            return AVERROR_EOF;
        const ssize_t n = ::pread(r->fd, buffer, static_cast<std::size_t>(std::min<std::int64_t>(size, readable)),
                                  r->position);
        if (n < 0)
            return AVERROR(errno);
        if (n == 0)
            return AVERROR_EOF;
        r->position += n;
        return static_cast<int>(n);
    }

    // The size is known only once the writer has completed, and until then AVSEEK_SIZE and
    // SEEK_END fail with ENOSYS. A target past the committed bytes is allowed: read then waits for
    // those bytes, or reports the end once the input is complete.
    static std::int64_t seek(void *opaque, std::int64_t offset, int whence)
    {
        auto *r = static_cast<GrowingReader *>(opaque);
        if (whence & AVSEEK_SIZE)
            return r->source->KnownSize() >= 0 ? r->source->KnownSize() : AVERROR(ENOSYS);
        whence &= ~AVSEEK_FORCE;
        // Any other whence leaves the target at -1, which is refused with EINVAL.
        std::int64_t target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? r->position + offset : -1;
        if (whence == SEEK_END) {
            const std::int64_t size = r->source->KnownSize();
            if (size < 0)
                return AVERROR(ENOSYS);
            target = size + offset;
        }
        if (target < 0)
            return AVERROR(EINVAL);
        r->position = target;
        return target;
    }
};

struct Input {
    AVFormatContext *ctx = nullptr;
    std::unique_ptr<GrowingReader> reader;
    AVIOContext *io = nullptr;
    std::vector<OutTrack> tracks; // by input stream index
    AVPacket *pending = nullptr;
    std::int64_t pendingTime = 0; // AV_TIME_BASE units, for interleaving
    bool eof = false;

    // With custom I/O, closing the format context leaves the AVIOContext alone, so its buffer and
    // the context itself are freed here. The reader and its descriptor are destroyed after this
    // body runs, once nothing can call read any more.
    ~Input()
    {
        if (pending)
            ff().av_packet_free(&pending);
        if (io) {
            ff().avformat_close_input(&ctx);
            ff().av_freep(&io->buffer);
            ff().avio_context_free(&io);
        } else {
            CloseInputContext(&ctx);
        }
    }

    // Opens a file that is still being written, as a stream.
    int openGrowing(const std::string &name, std::shared_ptr<GrowingInput> source, AVDictionary **options)
    {
        reader = std::make_unique<GrowingReader>();
        reader->source = std::move(source);
        reader->fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (reader->fd < 0)
            return AVERROR(errno);
        constexpr int kBuffer = 256 * 1024;
        auto *buffer = static_cast<std::uint8_t *>(ff().av_malloc(kBuffer));
        if (!buffer || !(io = ff().avio_alloc_context(buffer, kBuffer, 0, reader.get(), &GrowingReader::read,
                                                        nullptr, &GrowingReader::seek))) {
            ff().av_free(buffer);
            return AVERROR(ENOMEM);
        }
        io->seekable = 0; // a stream: no demuxer looks at its end
        if (!(ctx = ff().avformat_alloc_context()))
            return AVERROR(ENOMEM);
        ctx->pb = io;
        // This flag marks pb as the caller's own, so avformat_open_input uses it instead of
        // opening name, and closing the input does not free it.
        ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
        ctx->interrupt_callback = EngineInterruptCallback();
        return ff().avformat_open_input(&ctx, name.c_str(), nullptr, options);
    }
};

// Makes a packet's times follow on from the stream's last one when they
// jump back, or forward by more than a few seconds: segments after a
// discontinuity start their clock anew.
void followOn(OutTrack &t, AVPacket *pkt)
{
    if (pkt->dts == AV_NOPTS_VALUE)
        pkt->dts = pkt->pts;
    if (pkt->dts == AV_NOPTS_VALUE) {
        if (t.lastDts == AV_NOPTS_VALUE)
            return;
        // A packet with neither dts nor pts is placed one duration (at least one tick) after the
        // last packet, or left untimed before any packet has had a dts. Subtracting offset here
        // cancels the addition below.
        pkt->dts = pkt->pts = t.lastDts + std::max<std::int64_t>(t.lastDuration, 1) - t.offset;
    }
    std::int64_t dts = pkt->dts + t.offset;
    if (t.lastDts != AV_NOPTS_VALUE) {
        const std::int64_t jump = ff().av_rescale_q(10 * AV_TIME_BASE, AVRational{1, AV_TIME_BASE}, t.timeBase);
        // Example: with a time base of 1/90000 the allowed forward jump is 900000 ticks. If
        // lastDts is 1000 and lastDuration is 3000, a packet whose shifted dts is 0 has gone back,
        // so wanted is 4000 and offset grows by 4000. Every later packet of that segment is then
        // shifted by the same amount.
        if (dts <= t.lastDts || dts > t.lastDts + jump) {
            const std::int64_t wanted = t.lastDts + std::max<std::int64_t>(t.lastDuration, 1);
            t.offset += wanted - dts;
            dts = wanted;
        }
    }
    pkt->dts = dts;
    // pts is moved by the same offset, so it keeps its distance from dts.
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts += t.offset;
    t.lastDts = dts;
    // A missing or zero duration keeps the previous one for the next step.
    if (pkt->duration > 0)
        t.lastDuration = pkt->duration;
}

// Reads the next packet of a stream that is copied; false at the end.
bool readNext(Input &in, std::string &error)
{
    // One packet is allocated per input and reused; between calls it holds that input's next
    // packet.
    if (!in.pending && !(in.pending = ff().av_packet_alloc())) {
        error = "out of memory";
        return false;
    }
    for (;;) {
        const int r = ff().av_read_frame(in.ctx, in.pending);
        if (r == AVERROR_EXIT) {
            // The writer of a growing input gave up: what was read is not all.
            error = "the download was not finished";
            in.eof = true;
            return false;
        }
        if (r == AVERROR_EOF) {
            in.eof = true;
            return false;
        }
        if (r < 0) {
            // A damaged tail is the end of what can be copied.
            in.eof = true;
            return false;
        }
        const int index = in.pending->stream_index;
        // Packets of dropped streams are unreferenced and the loop reads on.
        if (index >= 0 && index < static_cast<int>(in.tracks.size()) && in.tracks[index].out >= 0) {
            OutTrack &t = in.tracks[index];
            followOn(t, in.pending);
            // An untimed packet gets the smallest time, so it is written before any other input's
            // packet.
            in.pendingTime = in.pending->dts == AV_NOPTS_VALUE
                                 ? std::numeric_limits<std::int64_t>::min()
                                 : ff().av_rescale_q(in.pending->dts, t.timeBase, AVRational{1, AV_TIME_BASE});
            return true;
        }
        ff().av_packet_unref(in.pending);
    }
}

} // namespace

void GrowingInput::Commit(std::int64_t bytes)
{
    {
        std::lock_guard lock(mutex_);
        // committed_ only ever grows, so a smaller or repeated count changes nothing. Waiters are
        // woken after the lock is released.
        committed_ = std::max(committed_, bytes);
    }
    changed_.notify_all();
}

void GrowingInput::Complete()
{
    {
        std::lock_guard lock(mutex_);
        // Once complete_ is set, waiting readers see the end and KnownSize reports the committed
        // count.
        complete_ = true;
    }
    changed_.notify_all();
}

void GrowingInput::Abandon()
{
    {
        std::lock_guard lock(mutex_);
        // From now on, every current and later WaitReadable returns -1.
        abandoned_ = true;
    }
    changed_.notify_all();
}

std::int64_t GrowingInput::WaitReadable(std::int64_t position)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return abandoned_ || complete_ || position < committed_; });
    // Abandonment is checked before the byte count, so an abandoned input reads as failed even
    // when committed bytes remain.
    if (abandoned_)
        return -1;
    return std::max<std::int64_t>(0, committed_ - position);
}

std::int64_t GrowingInput::KnownSize()
{
    std::lock_guard lock(mutex_);
    // Returns -1 until Complete, because the size of a growing file is not final.
    return complete_ ? committed_ : -1;
}

RemuxResult RemuxWithoutReencoding(const std::vector<std::string> &inputs,
                                   const std::function<std::string(const std::string &extension)> &outputFor,
                                   const std::atomic<bool> *stop,
                                   const std::vector<std::shared_ptr<GrowingInput>> &growing)
{
    RemuxResult result;
    if (!FFLoader().LibrarySetLoaded(RemuxLibraries)) {
        result.error = "the media libraries are not loaded";
        return result;
    }
    std::vector<std::unique_ptr<Input>> ins;
    std::vector<const AVCodecParameters *> kept;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string &name = inputs[i];
        auto in = std::make_unique<Input>();
        AVDictionary *options = nullptr;
        // Each input may only be opened as one of the listed containers.
        ff().av_dict_set(&options, "format_whitelist", kInputFormats, 0);
        // growing pairs with inputs by index. Inputs past its end, or with a null entry, are
        // opened as ordinary files.
        const std::shared_ptr<GrowingInput> source = i < growing.size() ? growing[i] : nullptr;
        const int r = source ? in->openGrowing(name, source, &options)
                             : OpenInputContext(&in->ctx, name, nullptr, &options);
        ff().av_dict_free(&options);
        if (r < 0) {
            result.error = "cannot read " + name + ": " + errorText(r);
            return result;
        }
        if (ff().avformat_find_stream_info(in->ctx, nullptr) < 0) {
            result.error = "cannot read the streams of " + name;
            return result;
        }
        in->tracks.resize(in->ctx->nb_streams);
        for (unsigned i = 0; i < in->ctx->nb_streams; ++i) {
            const AVStream *s = in->ctx->streams[i];
            const AVMediaType type = s->codecpar->codec_type;
            // Kept streams are audio and video with a known codec that are not attached pictures.
            // Their output streams are numbered in the order they are kept, across all inputs.
            if ((type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) || s->codecpar->codec_id == AV_CODEC_ID_NONE ||
                (s->disposition & AV_DISPOSITION_ATTACHED_PIC))
                continue;
            in->tracks[i].out = static_cast<int>(kept.size());
            in->tracks[i].timeBase = s->time_base;
            // The negative start_time moves each input to begin near zero: a start_time of 1.4 s
            // in a 1/90000 base gives an offset of -126000.
            if (in->ctx->start_time != AV_NOPTS_VALUE)
                in->tracks[i].offset =
                    -ff().av_rescale_q(in->ctx->start_time, AVRational{1, AV_TIME_BASE}, s->time_base);
            kept.push_back(s->codecpar);
        }
        ins.push_back(std::move(in));
    }
    if (kept.empty()) {
        result.error = "the download holds no audio or video";
        return result;
    }

    const AVOutputFormat *mp4 = ff().av_guess_format("mp4", nullptr, nullptr);
    bool mp4Holds = mp4 != nullptr;
    // mp4 is used only if it accepts every kept codec (the query returning 1). A single codec it
    // does not take, or a missing mp4 muxer, makes the whole output MPEG-TS.
    for (const AVCodecParameters *p : kept)
        mp4Holds = mp4Holds && ff().avformat_query_codec(mp4, p->codec_id, FF_COMPLIANCE_NORMAL) == 1;
    const char *formatName = mp4Holds ? "mp4" : "mpegts";
    result.extension = mp4Holds ? ".mp4" : ".ts";
    // outputFor is given the extension so it can name the file after the format is chosen.
    result.path = outputFor(result.extension);

    AVFormatContext *out = nullptr;
    if (ff().avformat_alloc_output_context2(&out, nullptr, formatName, nullptr) < 0 || !out) {
        result.error = std::string("cannot make a ") + formatName + " file";
        return result;
    }
    // remove deletes the output file. It is passed as false on failures before the output has been
    // opened.
    const auto closeOutput = [&](bool remove) {
        if (out->pb)
            CloseOutputIO(&out->pb);
        ff().avformat_free_context(out);
        out = nullptr;
        if (remove)
            std::remove(result.path.c_str());
    };
    for (const AVCodecParameters *p : kept) {
        AVStream *s = ff().avformat_new_stream(out, nullptr);
        if (!s || ff().avcodec_parameters_copy(s->codecpar, p) < 0) {
            result.error = "out of memory";
            closeOutput(false);
            return result;
        }
        s->codecpar->codec_tag = 0; // the input container's tags mean nothing here
    }
    int r = OpenOutputIO(&out->pb, result.path, AVIO_FLAG_WRITE);
    if (r < 0) {
        result.error = "cannot write " + result.path + ": " + errorText(r);
        closeOutput(false);
        return result;
    }
    if ((r = ff().avformat_write_header(out, nullptr)) < 0) {
        result.error = "cannot start " + result.path + ": " + errorText(r);
        closeOutput(true);
        return result;
    }

    std::string readError;
    // Each input's first packet is read before the loop, so the earliest one can be chosen.
    for (auto &in : ins)
        readNext(*in, readError);
    for (;;) {
        // The stop flag is checked once per packet, and a cancelled output is deleted.
        if (stop && *stop) {
            result.error = "cancelled";
            closeOutput(true);
            return result;
        }
        // The input whose next packet is earliest goes first, so a separate
        // video and audio file interleave without being held in memory.
        Input *next = nullptr;
        for (auto &in : ins)
            if (!in->eof && (!next || in->pendingTime < next->pendingTime))
                next = in.get();
        if (!next)
            break;
        AVPacket *pkt = next->pending;
        // pkt->stream_index still counts the input's streams here; it is replaced with the output
        // index before writing.
        const OutTrack &t = next->tracks[pkt->stream_index];
        pkt->stream_index = t.out;
        // avformat_write_header fixed the output stream's time base, which may differ from the
        // input's.
        ff().av_packet_rescale_ts(pkt, t.timeBase, out->streams[t.out]->time_base);
        // The byte position refers to the input and means nothing in the output.
        pkt->pos = -1;
        if ((r = ff().av_interleaved_write_frame(out, pkt)) < 0) {
            result.error = "cannot write " + result.path + ": " + errorText(r);
            closeOutput(true);
            return result;
        }
        // A failed read ends only this input. Its message is kept in readError while the other
        // inputs are copied to their ends.
        readNext(*next, readError);
    }
    // readError is set only for an abandoned download or a failed packet allocation. The copy is
    // then incomplete, so the file is deleted rather than kept.
    if (!readError.empty()) {
        result.error = readError;
        closeOutput(true);
        return result;
    }
    if ((r = ff().av_write_trailer(out)) < 0) {
        result.error = "cannot finish " + result.path + ": " + errorText(r);
        closeOutput(true);
        return result;
    }
    // Closing flushes buffered output, so a failure here is a write error and the file is removed.
    r = CloseOutputIO(&out->pb);
    ff().avformat_free_context(out);
    out = nullptr;
    if (r < 0) {
        result.error = "cannot write " + result.path + ": " + errorText(r);
        std::remove(result.path.c_str());
        return result;
    }
    result.ok = true;
    return result;
}

// Decrypts in place with AES-128 in CBC mode, then checks the padding, in which every pad byte
// holds the pad length, and strips it. For 32 bytes ending in five bytes of 5, size becomes 27.
// size must be a positive multiple of 16, and any false return leaves size as it was.
bool DecryptAes128Cbc(const std::uint8_t key[16], const std::uint8_t iv[16], std::uint8_t *data, std::int64_t &size)
{
    if (size <= 0 || size % 16 != 0 || !ff().av_aes_alloc)
        return false;
    struct AesFree {
        void operator()(AVAES *a) const { ff().av_free(a); }
    };
    std::unique_ptr<AVAES, AesFree> aes(ff().av_aes_alloc());
    if (!aes || ff().av_aes_init(aes.get(), key, 128, 1) < 0)
        return false;
    std::uint8_t chain[16];
    std::copy(iv, iv + 16, chain);
    // In blocks, so the chaining value is ours and the data is decrypted in
    // place without a second buffer of its size.
    constexpr int kBlocks = 4096;
    // Each call takes up to 4096 blocks (64 KiB). av_aes_crypt updates chain, so the next call
    // continues the CBC chain: 4375 blocks run as 4096 and then 279.
    for (std::int64_t at = 0; at < size; at += 16 * kBlocks) {
        const int blocks = static_cast<int>(std::min<std::int64_t>(kBlocks, (size - at) / 16));
        ff().av_aes_crypt(aes.get(), data + at, data + at, blocks, chain, 1);
    }
    const int pad = data[size - 1];
    // A pad byte of 0 or above 16 cannot be a valid pad length.
    if (pad < 1 || pad > 16)
        return false;
    for (int i = 1; i <= pad; ++i)
        if (data[size - i] != pad)
            return false;
    size -= pad;
    return true;
}

} // namespace quillor
