// SPDX-License-Identifier: GPL-3.0-or-later
// Adding files to the input list through the window against probing them
// one after another in one thread, in the same process and run.
//
// usage: add_files_bench PROGRAM_DIR ROUNDS FILE...
// Prints the best wall time of each side, their ratio and the longest gap
// between two event-loop turns while the window added the files.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "BatchProbe.h"
#include "ConvertFlow.h"
#include "FFDecode.h"
#include "FormMain.h"
#include "InputList.h"
#include "InputPage.h"
#include "MainThreadPump.h"

using namespace quillor;

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: add_files_bench PROGRAM_DIR ROUNDS FILE...\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installMainThreadPump();
    const QString programDir = QString::fromLocal8Bit(argv[1]);
    const int rounds = std::max(1, std::atoi(argv[2]));
    QStringList paths;
    for (int i = 3; i < argc; ++i)
        paths << QString::fromLocal8Bit(argv[i]);

    TFormMain window(programDir);
    ConvertFlow flow(window);
    if (!window.formCreate()) {
        std::fprintf(stderr, "add_files_bench: %s\n", qPrintable(window.startupError()));
        return 2;
    }
    window.show();
    flow.inputPage().showFailedFiles = [](const QStringList &) {};

    double serialBest = 1e9, windowBest = 1e9;
    qint64 longestGap = 0;
    for (int r = 0; r < rounds; ++r) {
        // The peer: one probe, one thread, the same work per file (values,
        // seek to the middle, one picture).
        {
            TFFDecoder probe;
            InputList list;
            QElapsedTimer t;
            t.start();
            list.AddMediaFiles(probe, paths);
            serialBest = std::min(serialBest, t.nsecsElapsed() / 1e9);
            if (list.Count() == 0) {
                std::fprintf(stderr, "add_files_bench: no file could be probed\n");
                return 2;
            }
        }
        // Ours: the input page, rows and thumbnails included.
        flow.inputPage().ActionClearExecute();
        QElapsedTimer clock;
        qint64 last = 0;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, clock.elapsed() - last);
            last = clock.elapsed();
        });
        clock.start();
        ticker.start();
        flow.inputPage().AddMediaFiles(paths);
        ticker.stop();
        windowBest = std::min(windowBest, clock.nsecsElapsed() / 1e9);
        flow.inputPage().ActionClearExecute();
    }
    std::printf("files=%lld rounds=%d workers=%d\n", static_cast<long long>(paths.size()), rounds,
                BatchProbe::DefaultThreads(paths.size()));
    std::printf("window_s=%.3f serial_s=%.3f\n", windowBest, serialBest);
    std::printf("ratio=%.3f (goal <= 1.0)\n", windowBest / serialBest);
    std::printf("longest_gap_ms=%lld (goal < 100)\n", static_cast<long long>(longestGap));
    return 0;
}
