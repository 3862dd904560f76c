// SPDX-License-Identifier: GPL-3.0-or-later
// quillor-cli download --out DIR [--prefer|--no-prefer] LINK...
//
// Runs the window's download flow without the window: the links go through
// the link list's rules (the service's links and any public http or https
// address are taken; a refused link is reported on stderr and skipped),
// each video is fetched with the user's stored quality order (the defaults
// when there are no stored settings), every saved file's path is printed as
// it is saved, why each step failed goes to stderr, and a last line gives
// the counts:
//   total=3 succeeded=2 failed=1
// Control characters in printed paths and reasons are written as escapes
// (\n, \x1b, ...), so no name can break a line or drive the terminal.
// The exit code is 0 when every link was saved, 1 when some failed, 2 for
// bad arguments. Ctrl+C (SIGINT) or SIGTERM cancels the run like the
// window's Cancel. The transfers use the environment's http_proxy.
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "CliReport.h"
#include "DownloadRun.h"
#include "DownloadShared.h"
#include "FileNames.h"
#include "Globals.h"
#include "MainThreadPump.h"
#include "ProgramConfig.h"
#include "UserFolders.h"
#include "Utf8Text.h"
#include "VideoLinks.h"

namespace quillor::cli {

namespace {

std::atomic<bool> g_cancel{false};

void onSignal(int) { g_cancel = true; }

int usage()
{
    std::fputs("usage: quillor-cli download --out DIR [--prefer|--no-prefer] LINK...\n", stderr);
    return 2;
}

// Text for a terminal: control characters as escapes.
std::string printable(const QString &text)
{
    return PrintableText(text.toStdString());
}

// One failure or step of the run on stderr, as the window writes it to
// its log.
void printFailure(int, const QString &message)
{
    std::fprintf(stderr, "quillor-cli download: %s\n", printable(message).c_str());
    std::fflush(stderr);
}

UserSettings storedSettings()
{
    UserSettings settings; // the download fields start at their defaults
    const QString file = userSettingsFile(
        applicationDataFolder(GetShellFolder(QStringLiteral("AppData")), applicationTitle()));
    // Read only when present: the command never writes the user's settings.
    if (QFileInfo::exists(file))
        LoadUserSettings(settings, file);
    return settings;
}

} // namespace

int download(const std::vector<std::string> &args)
{
    QString folder;
    int prefer = -1;
    std::vector<std::string> links;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--out" && i + 1 < args.size())
            folder = QString::fromStdString(args[++i]);
        else if (a == "--prefer")
            prefer = 1;
        else if (a == "--no-prefer")
            prefer = 0;
        else if (a == "--") {
            links.insert(links.end(), args.begin() + long(i) + 1, args.end());
            break;
        } else if (a.size() > 1 && a[0] == '-')
            return usage();
        else
            links.push_back(a);
    }
    if (folder.isEmpty() || links.empty())
        return usage();

    int argc = 1;
    char name[] = "quillor-cli";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    installMainThreadPump();

    TVideoLinkList list;
    list.OnRefused = [](const QString &message) {
        std::fprintf(stderr, "quillor-cli download: %s\n",
                     printable(QString(message).replace(QStringLiteral("\n\r\n\r"), QStringLiteral(": "))).c_str());
        return true;
    };
    for (const std::string &link : links)
        list.AddVideoLink(QString::fromStdString(link));
    if (list.Count() == 0)
        return usage();

    folder = EnsureTrailingBackslash(folder);
    if (!EnsureOutputFolder(folder)) {
        std::fputs("quillor-cli download: Fail to create directory! Please check if output folder have the "
                   "right format!\n",
                   stderr);
        return 1;
    }

    TDownloadRun run(ShellDownloadFileNaming());
    const UserSettings settings = storedSettings();
    run.Preference() = PreferenceFromSettings(settings);
    ApplyWebSettings(settings, run);
    if (prefer >= 0)
        run.Preference().Prefer = prefer == 1;

    reportDownloadRun(run);
    QObject::connect(&run, &TDownloadRun::fileSaved, [&run](const QString &path) {
        downloadedFilesList() << path;
        report().output(run.Current(), path.toStdString(), printable(path));
    });
    QObject::connect(&run, &TDownloadRun::failureReason, &printFailure);
    QObject::connect(&run, &TDownloadRun::stepReported, &printFailure);
    int failed = 0;
    QObject::connect(&run, &TDownloadRun::finished, [&failed](int total, int succeeded) {
        failed = total - succeeded;
        report().runEnd(total, succeeded,
                        "total=" + std::to_string(total) + " succeeded=" + std::to_string(succeeded) +
                            " failed=" + std::to_string(failed));
        QCoreApplication::quit();
    });

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    QTimer cancelPoll;
    QObject::connect(&cancelPoll, &QTimer::timeout, [&run] {
        if (g_cancel.exchange(false))
            run.Cancel();
    });
    cancelPoll.start(100);

    run.StartDownloadRun(list.Links(), folder);
    app.exec();
    return failed == 0 ? 0 : 1;
}

} // namespace quillor::cli
