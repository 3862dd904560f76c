// SPDX-License-Identifier: GPL-3.0-or-later
// The Quillor desktop program: one wizard window and its log window.
#include <QApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "ConvertFlow.h"
#include "DesktopIntegration.h"
#include "DesktopNotifier.h"
#include "DownloadFlow.h"
#include "FormLog.h"
#include "FormMain.h"
#include "Globals.h"
#include "MainThreadPump.h"
#include "MessageSeam.h"
#include "ProgramArguments.h"
#include "ProcessMemory.h"
#include "ProgramConfig.h"
#include "SleepInhibitor.h"
#include "StartupFiles.h"
#include "Translations.h"

namespace {

// Milliseconds since this process was started by the system, from the
// start time the kernel keeps for it (clock ticks since boot).
long long millisecondsSinceProcessStart()
{
    std::ifstream stat("/proc/self/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses.
    const auto close = content.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(content.substr(close + 2));
    std::string field;
    // Field 22 (starttime) is the 20th after the command name.
    for (int i = 3; i <= 22 && rest >> field; ++i) {
    }
    const double ticks = std::strtod(field.c_str(), nullptr);
    const double startSeconds = ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowSeconds = static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
    return static_cast<long long>((nowSeconds - startSeconds) * 1000.0);
}

} // namespace

int main(int argc, char **argv)
{
    // --help, --version and mistakes need no window, so no display either.
    const int answered = quillor::answerProgramArguments(
        quillor::readProgramArguments(std::vector<std::string>(argv, argv + argc)), QUILLOR_VERSION);
    if (answered >= 0)
        return answered;
    quillor::UseSmallPagesOnly();
    // A file-size limit (RLIMIT_FSIZE) makes the write that crosses it fail
    // with EFBIG, which the task reports; the signal would kill the program
    // and leave its files half-written.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    // Questions and notices show as message boxes from here on.
    quillor::MessageSeam::setDisplay(&quillor::MessageSeam::showMessageBox);
    QApplication::setApplicationDisplayName(quillor::applicationTitle());
    QGuiApplication::setDesktopFileName(QStringLiteral(QUILLOR_APP_ID));
    // The installed icon theme's icon, else the one in the program folder.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(QUILLOR_APP_ID),
                                                 QIcon(quillor::dataFolder() + QStringLiteral("quillor.png"))));
    quillor::installMainThreadPump();
    // Before any widget exists, so every text is made in the user's language.
    quillor::installTranslations(QLocale::system());

    quillor::TFormMain main;
    // The convert flow takes over the window's page hooks before start-up runs them.
    quillor::ConvertFlow convertFlow(main);
    // The download flow takes over the link page, the download run and its summary.
    quillor::DownloadFlow downloadFlow(main);
    if (!main.formCreate()) {
        quillor::MessageRequest request;
        request.type = quillor::MessageType::Error;
        request.caption = quillor::applicationTitle();
        request.text = main.startupError();
        request.buttons = {quillor::MessageButton::OK};
        std::fprintf(stderr, "quillor: %s\n", qPrintable(main.startupError()));
        quillor::MessageSeam::show(request);
        return 1;
    }
    quillor::TFormLog log;
    main.setLogWindow(&log);

    // The desktop hears of runs: no sleep while one goes, a notification
    // when one ends out of sight.
    quillor::DesktopNotifier notifier(QDBusConnection::sessionBus(), QStringLiteral(QUILLOR_APP_ID));
    quillor::SleepInhibitor inhibitor(quillor::SleepInhibitor::defaultBus());
    quillor::DesktopIntegration desktop(main, notifier, inhibitor);
    desktop.watchConversion(convertFlow);
    desktop.watchDownload(downloadFlow.run());

    // Files named on the command line, once the window is up.
    const QStringList files = quillor::startupFiles(QCoreApplication::arguments());
    if (!files.isEmpty())
        QTimer::singleShot(0, &main, [&main, files] { quillor::openStartupFiles(main, files); });

    if (qEnvironmentVariableIsSet("QUILLOR_BENCH_FIRST_PAINT")) {
        main.onFirstPagePaint([] {
            std::printf("first-paint-ms=%lld\n", millisecondsSinceProcessStart());
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }
    return app.exec();
}
