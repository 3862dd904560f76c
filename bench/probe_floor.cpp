// SPDX-License-Identifier: GPL-3.0-or-later
// The floor for probing files with thumbnails: the fewest library calls
// that do what the input list does for a file, on as many threads as the
// machine has cores, each thread taking the next file.
//
// Per file: open it, read its stream information, and for a file with a
// picture seek to the middle, decode one picture and scale it into the
// thumbnail's box (128 x 88, aspect kept) as packed BGR. Nothing else: no
// logging, no names made safe, no rows, no window.
//
// usage: probe_floor FILE...
// Prints "files=N thumbnails=M threads=T wall_s=... cpu_s=...".
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kBoxWidth = 128, kBoxHeight = 88;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One picture from the middle of the open file's stream `index`, scaled
// into the box; true when one was made.
bool thumbnail(AVFormatContext *format, int index)
{
    AVStream *stream = format->streams[index];
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return false;
    AVCodecContext *decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, stream->codecpar);
    decoder->thread_count = 0;
    decoder->thread_type = FF_THREAD_SLICE;
    bool made = false;
    if (avcodec_open2(decoder, codec, nullptr) == 0) {
        if (format->duration > 0)
            av_seek_frame(format, -1, format->duration / 2, AVSEEK_FLAG_BACKWARD);
        AVPacket *packet = av_packet_alloc();
        AVFrame *frame = av_frame_alloc();
        bool decoded = false;
        while (!decoded && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0)
                decoded = avcodec_receive_frame(decoder, frame) == 0;
            av_packet_unref(packet);
        }
        if (!decoded && avcodec_send_packet(decoder, nullptr) >= 0)
            decoded = avcodec_receive_frame(decoder, frame) == 0;
        if (decoded && frame->width > 0 && frame->height > 0) {
            const double scale = std::min(double(kBoxWidth) / frame->width, double(kBoxHeight) / frame->height);
            const int w = std::max(1, int(frame->width * scale)), h = std::max(1, int(frame->height * scale));
            SwsContext *scaler = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), w, h,
                                                AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
            // The scaler writes whole blocks past the pixels: a frame the
            // library allocates has the room.
            AVFrame *small = av_frame_alloc();
            small->format = AV_PIX_FMT_BGR24;
            small->width = w;
            small->height = h;
            if (scaler && av_frame_get_buffer(small, 0) == 0)
                made = sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, small->data,
                                 small->linesize) == h;
            av_frame_free(&small);
            sws_freeContext(scaler);
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    avcodec_free_context(&decoder);
    return made;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: probe_floor FILE...\n");
        return 2;
    }
    av_log_set_level(AV_LOG_QUIET);
    const int files = argc - 1;
    const int threads = std::max(1, std::min<int>(files, int(std::thread::hardware_concurrency())));
    std::atomic<int> next{0}, thumbnails{0}, failed{0};
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int i = next++; i < files; i = next++) {
                AVFormatContext *format = nullptr;
                if (avformat_open_input(&format, argv[i + 1], nullptr, nullptr) < 0) {
                    ++failed;
                    continue;
                }
                if (avformat_find_stream_info(format, nullptr) >= 0) {
                    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
                    if (video >= 0 && thumbnail(format, video))
                        ++thumbnails;
                } else {
                    ++failed;
                }
                avformat_close_input(&format);
            }
        });
    for (std::thread &w : workers)
        w.join();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("files=%d thumbnails=%d failed=%d threads=%d wall_s=%.3f cpu_s=%.3f\n", files, thumbnails.load(),
                failed.load(), threads, wall, cpuSeconds() - cpuStart);
    return failed > 0 ? 1 : 0;
}
