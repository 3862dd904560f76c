// SPDX-License-Identifier: GPL-3.0-or-later
#include "AudioConversion.h"

#include "AudioSync.h"
#include "Encoding.h"
#include "Progress.h"
#include "Transcode.h"

#include <algorithm>

namespace quillor::transcode {

namespace {

// Failure texts of the audio output step (conversion, FIFO, encoding),
// worded as this program has always reported them; users' logs and the
// window's messages carry them as they stand. They name the routines of
// the classic transcoder this step descends from, not functions here:
// each constant's name says what failed.
constexpr char kAudioBufferAllocFailed[] = "Out of memory in do_audio_out";
constexpr char kAudioBufferTooLarge[] = "Buffer sizes too large in do_audio_out";
constexpr char kAudioFifoWriteFailed[] = "av_fifo_realloc2() failed";
constexpr char kAudioConvertFailed[] = "av_audio_convert() failed";

} // namespace

bool AudioConverter::open(const AVCodecContext *enc, int frameSize)
{
    enc_ = enc;
    frameSize_ = frameSize;
    fifo_.reset(ff().av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, 1024));
    frame_.reset(ff().av_frame_alloc());
    return fifo_ && frame_;
}

bool AudioConverter::changes(const AVFrame *f) const
{
    return !swr_ || f->sample_rate != rate_ || f->format != format_ ||
           ff().av_channel_layout_compare(&f->ch_layout, &layout_.get()) != 0;
}

bool AudioConverter::reconfigure(const AVFrame *f, int volume)
{
    if (swr_) {
        convert(nullptr, 0); // keep what the old converter still holds
        swr_.reset();
    }
    AVChannelLayout inLayout{};
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        ff().av_channel_layout_default(&inLayout, f->ch_layout.nb_channels);
    else
        ff().av_channel_layout_copy(&inLayout, &f->ch_layout);
    SwrContext *swr = nullptr;
    int r = ff().swr_alloc_set_opts2(&swr, const_cast<AVChannelLayout *>(&enc_->ch_layout), enc_->sample_fmt, enc_->sample_rate, &inLayout,
                                     AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
    swr_.reset(swr);
    ff().av_channel_layout_uninit(&inLayout);
    if (r >= 0 && volume != 256)
        ff().av_opt_set_double(swr, "rematrix_volume", volume / 256.0, 0);
    if (r < 0 || ff().swr_init(swr) < 0)
        return false;
    rate_ = f->sample_rate;
    format_ = f->format;
    layout_.assign(f->ch_layout);
    return true;
}

bool AudioConverter::passesAsDecoded(const AVFrame *f, int volume) const
{
    if ((frameSize_ != 0 && f->nb_samples != frameSize_) || volume != 256 || f->format != enc_->sample_fmt || f->sample_rate != enc_->sample_rate)
        return false;
    if (ff().av_channel_layout_compare(&f->ch_layout, &enc_->ch_layout) == 0)
        return true;
    // channels of no stated order are taken in the default order for
    // their count, as reconfigure() sets the resampler up
    if (f->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
        return false;
    AVChannelLayout usual{};
    ff().av_channel_layout_default(&usual, f->ch_layout.nb_channels);
    const bool same = ff().av_channel_layout_compare(&usual, &enc_->ch_layout) == 0;
    ff().av_channel_layout_uninit(&usual);
    return same;
}

void AudioConverter::convert(const uint8_t **in, int inSamples, int skip)
{
    SwrContext *swr = swr_.get();
    int cap = ff().swr_get_out_samples(swr, inSamples);
    if (cap <= 0)
        cap = inSamples + 256;
    if (cap > convertedCapacity_) {
        if (!converted_.allocate(enc_->ch_layout.nb_channels, cap, enc_->sample_fmt))
            raise(kAudioBufferTooLarge);
        convertedCapacity_ = cap;
    }
    uint8_t **out = converted_.planes();
    int n = ff().swr_convert(swr, out, convertedCapacity_, in, inSamples);
    if (n < 0)
        raise(kAudioConvertFailed);
    skip = std::min(skip, std::max(n, 0));
    if (n - skip <= 0)
        return;
    void *planes[AV_NUM_DATA_POINTERS] = {};
    const bool planar = ff().av_sample_fmt_is_planar(enc_->sample_fmt);
    const int channels = enc_->ch_layout.nb_channels;
    const int step = ff().av_get_bytes_per_sample(enc_->sample_fmt) * (planar ? 1 : channels);
    for (int p = 0; p < (planar ? std::min(channels, AV_NUM_DATA_POINTERS) : 1); ++p)
        planes[p] = out[p] + size_t(skip) * step;
    if (ff().av_audio_fifo_write(fifo_.get(), planes, n - skip) < n - skip)
        raise(kAudioFifoWriteFailed);
}

AVFrame *AudioConverter::convertToFrame(const uint8_t **in, int inSamples)
{
    if (!direct_) {
        direct_.reset(ff().av_frame_alloc());
        if (!direct_)
            raise(kAudioBufferAllocFailed);
    }
    SwrContext *swr = swr_.get();
    int cap = ff().swr_get_out_samples(swr, inSamples);
    if (cap <= 0)
        cap = inSamples + 256;
    AVFrame *f = direct_.get();
    // the encoder may still hold the last frame's samples: those are its
    // own, and this frame gets new ones
    if (!f->buf[0] || cap > directCapacity_ || !ff().av_frame_is_writable(f)) {
        ff().av_frame_unref(f);
        f->format = enc_->sample_fmt;
        f->sample_rate = enc_->sample_rate;
        ff().av_channel_layout_copy(&f->ch_layout, &enc_->ch_layout);
        f->nb_samples = std::max(cap, directCapacity_);
        if (ff().av_frame_get_buffer(f, 0) < 0)
            raise(kAudioBufferAllocFailed);
        directCapacity_ = f->nb_samples;
    }
    const int n = ff().swr_convert(swr, f->extended_data, directCapacity_, in, inSamples);
    if (n < 0)
        raise(kAudioConvertFailed);
    f->nb_samples = n;
    return n > 0 ? f : nullptr;
}

void AudioConverter::prepareSilence(int samples)
{
    // a second at most: a long gap is added in pieces
    const int chunk = std::max(1, std::min(samples, enc_->sample_rate));
    if (chunk <= silenceCapacity_)
        return;
    if (!silence_.allocate(enc_->ch_layout.nb_channels, chunk, enc_->sample_fmt))
        raise(kAudioBufferAllocFailed);
    ff().av_samples_set_silence(silence_.planes(), 0, chunk, enc_->ch_layout.nb_channels, enc_->sample_fmt);
    silenceCapacity_ = chunk;
}

int AudioConverter::silenceChunk() const { return silenceCapacity_; }

void AudioConverter::appendSilence(int n)
{
    if (ff().av_audio_fifo_write(fifo_.get(), reinterpret_cast<void **>(silence_.planes()), n) < n)
        raise(kAudioFifoWriteFailed);
}

bool AudioConverter::takeBuffer(AVFrame *f, int samples)
{
    f->format = enc_->sample_fmt;
    f->sample_rate = enc_->sample_rate;
    ff().av_channel_layout_copy(&f->ch_layout, &enc_->ch_layout);
    f->nb_samples = samples;
    const int channels = enc_->ch_layout.nb_channels;
    if (channels > AV_NUM_DATA_POINTERS)
        return ff().av_frame_get_buffer(f, 0) >= 0;
    // Samples come from a pool: an encoder on its own thread gives each
    // frame's samples back when it is done with them, and the next frame
    // takes them again, in place of an allocation per frame.
    int linesize = 0;
    const int size = ff().av_samples_get_buffer_size(&linesize, channels, samples, enc_->sample_fmt, 0);
    if (size < 0)
        return false;
    if (!pool_ || size != poolSize_) {
        pool_.reset(ff().av_buffer_pool_init(size_t(size), nullptr));
        poolSize_ = size;
    }
    f->buf[0] = pool_ ? ff().av_buffer_pool_get(pool_.get()) : nullptr;
    if (!f->buf[0])
        return false;
    if (ff().av_samples_fill_arrays(f->data, &linesize, f->buf[0]->data, channels, samples, enc_->sample_fmt, 0) < 0)
        return false;
    f->linesize[0] = linesize;
    f->extended_data = f->data;
    return true;
}

AVFrame *AudioConverter::nextFrame(bool final, bool smallLastFrame)
{
    const FifoRead read = DecideFifoRead(queued(), frameSize_, final, smallLastFrame);
    if (!read.encode)
        return nullptr;
    AVFrame *f = frame_.get();
    const int capacity = FifoFrameCapacity(frameSize_);
    // the encoder may still hold the last frame's samples: those are
    // its own, and this frame gets others (nothing is copied over)
    if (!f->buf[0] || !ff().av_frame_is_writable(f)) {
        ff().av_frame_unref(f);
        if (!takeBuffer(f, capacity))
            raise(kAudioBufferAllocFailed);
    }
    f->nb_samples = capacity;
    ff().av_audio_fifo_read(fifo_.get(), reinterpret_cast<void **>(f->extended_data), read.read);
    if (read.silence > 0)
        ff().av_samples_set_silence(f->extended_data, read.read, read.silence, enc_->ch_layout.nb_channels,
                                    enc_->sample_fmt);
    f->nb_samples = read.samples;
    return f;
}

namespace {

void drainFifo(TranscodeContext &t, OutStream &o, bool final)
{
    AudioConverter &a = o.audio;
    const bool smallLast = o.codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
    while (AVFrame *f = a.nextFrame(final, smallLast)) {
        f->pts = a.nextSample;
        a.nextSample += f->nb_samples;
        Encode(t, o, f);
        ++o.frames;
        if (o.frames >= o.plan->maxFrames) {
            o.finished = true;
            return;
        }
    }
}

// Encodes a frame that did not go through the FIFO (a decoded frame, or
// one converted straight for the encoder) as drainFifo encodes a frame
// of the FIFO.
void encodeAsDecoded(TranscodeContext &t, OutStream &o, AVFrame *f)
{
    if (o.finished)
        return;
    AudioConverter &a = o.audio;
    const int64_t pts = f->pts;
    f->pts = a.nextSample;
    a.nextSample += f->nb_samples;
    Encode(t, o, f);
    f->pts = pts; // other outputs of this input still see the decoder's
    if (++o.frames >= o.plan->maxFrames)
        o.finished = true;
}

// Appends silence to the stream's FIFO, a second at a time, encoding as
// it goes: a long gap neither fills the memory nor keeps a stop request
// or the progress waiting.
void fillSilence(TranscodeContext &t, OutStream &o, int samples)
{
    AudioConverter &a = o.audio;
    a.prepareSilence(samples);
    const int chunk = a.silenceChunk();
    for (int left = samples; left > 0 && !o.finished;) {
        const int n = std::min(left, chunk);
        a.appendSilence(n);
        left -= n;
        if (left > 0) {
            drainFifo(t, o, false);
            if (t.d.stopRequested)
                break;
            ReportWhenDue(t);
        }
    }
}

} // namespace

void AudioFrameOut(TranscodeContext &t, OutStream &o, InStream &is, AVFrame *f, int64_t us)
{
    if (o.finished)
        return;
    TCustomFFmpeg::Impl &d = t.d;
    const AVCodecContext *e = o.enc();
    AudioConverter &a = o.audio;
    if (a.changes(f)) {
        if (a.hasResampler())
            d.log(llInfo, "Input stream #%d.%d frame changed from rate:%d fmt:%s ch:%d to rate:%d fmt:%s ch:%d",
                  is.file, is.st->index, a.inputRate(), ff().av_get_sample_fmt_name(AVSampleFormat(a.inputFormat())),
                  a.inputLayout().nb_channels, f->sample_rate,
                  ff().av_get_sample_fmt_name(AVSampleFormat(f->format)), f->ch_layout.nb_channels);
        if (!a.reconfigure(f, o.plan->volume))
            raise(FormatText("Can not resample %d channels @ %d Hz to %d channels @ %d Hz", f->ch_layout.nb_channels,
                             f->sample_rate, e->ch_layout.nb_channels, e->sample_rate));
    }
    const bool hasTime = us != AV_NOPTS_VALUE;
    if (a.nextSample == AV_NOPTS_VALUE)
        a.nextSample = FirstSamplePosition(us, hasTime, e->sample_rate);
    if (a.resync && hasTime) {
        // an input without sound in between: keep the sound in step with
        // the pictures by filling the gap with silence
        a.resync = false;
        const int gap =
            JoinGapSamples(ff().av_rescale(us, e->sample_rate, AV_TIME_BASE), a.nextSample + a.queued(), e->sample_rate);
        if (gap > 0) {
            fillSilence(t, o, gap);
            if (d.verbosity > 2)
                d.log(llVerbose, "adding %d audio samples of silence", gap);
        }
    }
    int drop = 0;
    if (t.opt.async != 0 && hasTime) {
        // keep the sound on the input's clock
        AudioSyncInput in;
        in.method = t.opt.async;
        in.driftThreshold = t.opt.adriftThreshold;
        in.started = a.syncStarted;
        in.frameUs = us;
        in.queuedEnd = a.nextSample + a.queued();
        in.outRate = e->sample_rate;
        in.frameSamples = f->nb_samples;
        in.frameRate = f->sample_rate;
        const AudioSyncAction act = DecideAudioSync(in);
        switch (act.kind) {
        case AudioSyncAction::Drop:
            drop = act.samples;
            if (d.verbosity > 2)
                d.log(llVerbose, "discarding %d audio samples", drop);
            break;
        case AudioSyncAction::AddSilence:
            fillSilence(t, o, act.samples);
            if (d.verbosity > 2)
                d.log(llVerbose, "adding %d audio samples of silence", act.samples);
            break;
        case AudioSyncAction::Compensate:
            a.compensate(act.samples, e->sample_rate);
            if (d.verbosity > 2)
                d.log(llVerbose, "compensating audio timestamp drift:%f compensation:%d in:%d", act.delta,
                      act.samples, f->nb_samples);
            break;
        case AudioSyncAction::None:
            break;
        }
        a.syncStarted = true;
    }
    if (drop == 0 && t.opt.async == 0 && a.passesAsDecoded(f, o.plan->volume)) {
        // the resampler would only copy the samples (and, made for this
        // very shape, holds none back); silence added above goes first
        drainFifo(t, o, false);
        // a frame of a fixed size must not overtake the rest of one
        if (a.frameSize() == 0 || a.queued() == 0) {
            encodeAsDecoded(t, o, f);
            return;
        }
    }
    if (drop == 0 && a.frameSize() == 0 && a.queued() == 0) {
        // any frame size does: the converted samples go to the encoder as
        // they come, not through the FIFO (a copy in and a copy out)
        if (AVFrame *converted = a.convertToFrame(const_cast<const uint8_t **>(f->extended_data), f->nb_samples))
            encodeAsDecoded(t, o, converted);
        return;
    }
    a.convert(const_cast<const uint8_t **>(f->extended_data), f->nb_samples, drop);
    drainFifo(t, o, false);
}

void FlushAudio(TranscodeContext &t, OutStream &o)
{
    if (o.audio.hasResampler())
        o.audio.convert(nullptr, 0);
    drainFifo(t, o, true);
}

} // namespace quillor::transcode
