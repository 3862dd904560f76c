// SPDX-License-Identifier: GPL-3.0-or-later
// The input list's probing without the window: the batch probe with the
// worker count the input page uses, each file's values and thumbnail made
// and the thumbnail shrunk on the worker as the page does, every outcome
// handed to this (main) thread in order.
//
// usage: probe_list_bench FILE...
// Prints "files=N thumbnails=M threads=T wall_s=... cpu_s=...".
#include <QGuiApplication>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "BatchProbe.h"
#include "FFDecode.h"
#include "FFLoad.h"
#include "FFmpeg.h"
#include "InputPage.h"
#include "MainThreadQueue.h"

using namespace quillor;

namespace {
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: probe_list_bench FILE...\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    MainThreadQueue &queue = MainThreadQueue::instance();
    queue.bindToCurrentThread();
    // Loading the libraries is start-up, not probing.
    FFLoader().SetLibraryFolder(std::string());
    if (!FFLoader().LoadLibrarySet(EncoderLibraries)) {
        std::fprintf(stderr, "probe_list_bench: %s\n", FFLoader().LastLoadError().c_str());
        return 2;
    }
    QStringList paths;
    for (int i = 1; i < argc; ++i)
        paths << QString::fromLocal8Bit(argv[i]);

    int delivered = 0, thumbnails = 0, failed = 0;
    const int threads = BatchProbe::DefaultThreads(paths.size());
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    {
        BatchProbe batch(
            [&](int, ProbeOutcome &&outcome) {
                ++delivered;
                failed += outcome.Opened ? 0 : 1;
                thumbnails += outcome.Row.Thumbnail.empty() ? 0 : 1;
            },
            threads, [](ProbeOutcome &outcome) { ShrinkThumbnail(outcome.Row.Thumbnail); });
        batch.Add(paths);
        queue.serveUntil([&] { return delivered == paths.size(); }, std::chrono::minutes(10));
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("files=%d thumbnails=%d failed=%d threads=%d wall_s=%.3f cpu_s=%.3f\n", delivered, thumbnails,
                failed, threads, wall, cpuSeconds() - cpuStart);
    return delivered == paths.size() && failed == 0 ? 0 : 1;
}
