// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShellOpen.h"

#include "FileNames.h"
#include "ProgramConfig.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <utility>

namespace quillor {

namespace {
// The context of this file's texts in the translations.
class ShellText {
    // Gives ShellText a tr() whose translations sit under this context.
    Q_DECLARE_TR_FUNCTIONS(quillor::Shell)
};
} // namespace

QUrl ShellTargetUrl(const QString &target, const QString &dataDir)
{
    const QString t = target.trimmed();
    if (t.isEmpty())
        return QUrl();
    // Any text not starting with '/' is first tried as a URL, then treated as relative to the data
    // folder.
    if (!t.startsWith(QLatin1Char('/'))) {
        // "https:", "mailto:", "file:" and the like; a single letter before
        // the colon is not a scheme worth handing to the desktop.
        const QUrl parsed(t, QUrl::StrictMode);
        // "notes.txt" parses as valid with an empty scheme, so it is treated as a relative path;
        // "mailto:" has a six-letter scheme and is passed on as it is.
        if (parsed.isValid() && parsed.scheme().size() > 1)
            return parsed;
        return QUrl::fromLocalFile(EnsureTrailingBackslash(dataDir) + t);
    }
    return QUrl::fromLocalFile(t);
}

namespace {

// Function-local statics, created on first use and holding an empty function until a setter
// installs one.
ShellOpener &shellOpener()
{
    static ShellOpener opener;
    return opener;
}

ShellFailureReport &shellFailureReport()
{
    static ShellFailureReport report;
    return report;
}

// What xdg-open's exit status says, in the user's words.
QString xdgOpenReason(int exitCode, const QString &errorText)
{
    // Codes 2 to 4 are xdg-open's documented failures. Anything else uses the first line of its
    // standard error, or the status number when that is empty.
    switch (exitCode) {
    case 2: return ShellText::tr("the file does not exist");
    case 3: return ShellText::tr("no program on this desktop opens it");
    case 4: return ShellText::tr("the program that opens it failed");
    default:
        return errorText.isEmpty() ? ShellText::tr("the desktop refused it (status %1)").arg(exitCode)
                                   : errorText;
    }
}

void defaultShellOpen(const QUrl &url, std::function<void(const QString &)> failed)
{
    // xdg-open, not QDesktopServices: only its exit status tells whether a
    // handler took the target.
    auto *process = new QProcess(QCoreApplication::instance());
    process->setProgram(QStringLiteral("xdg-open"));
    process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString()});
    // Standard output is discarded; standard error is kept to explain a failure.
    process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
        // Only a failed start is reported here. A crash also leads to finished(), which reports
        // it.
        if (error == QProcess::FailedToStart) {
            failed(ShellText::tr("xdg-open could not be started"));
            process->deleteLater();
        }
    });
    QObject::connect(process, &QProcess::finished, process, [process, failed](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0) {
            const QString text = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
            // A crash passes -1, which falls to the default reason.
            failed(xdgOpenReason(status == QProcess::NormalExit ? code : -1, text.section(QLatin1Char('\n'), 0, 0)));
        }
        process->deleteLater();
    });
    process->start();
}

} // namespace

QString ShellFailureLine(const QString &target, const QString &reason)
{
    return ShellText::tr("Cannot open %1: %2").arg(target, reason);
}

ShellOpener setShellOpener(ShellOpener opener)
{
    // Installs the new opener and returns the old one. An empty opener brings back the default,
    // because OpenWithShell tests it for emptiness.
    return std::exchange(shellOpener(), std::move(opener));
}

ShellFailureReport setShellFailureReport(ShellFailureReport report)
{
    return std::exchange(shellFailureReport(), std::move(report));
}

void OpenWithShell(const QString &target)
{
    const QUrl url = ShellTargetUrl(target, dataFolder());
    // A blank target returns here, before any opener runs or any failure is reported.
    if (url.isEmpty())
        return;
    // Captures target by value, so an opener may call it after OpenWithShell has returned.
    auto failed = [target](const QString &reason) {
        const QString line = ShellFailureLine(target, reason);
        if (const ShellFailureReport &report = shellFailureReport())
            report(line);
        else
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    };
    if (const ShellOpener &opener = shellOpener())
        opener(url, failed);
    else
        defaultShellOpen(url, failed);
}

} // namespace quillor
