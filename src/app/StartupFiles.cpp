// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartupFiles.h"

#include <QDir>
#include <QUrl>

#include "FormMain.h"

namespace quillor {

QStringList startupFiles(const QStringList &arguments)
{
    QStringList files;
    bool options = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        // Only the first "--" is special; a later one is taken as a file name.
        if (options && arg == QLatin1String("--")) {
            options = false;
            continue;
        }
        // Before "--" a lone "-" is skipped too; after it, an argument such as "-x" counts as a
        // file.
        if (arg.isEmpty() || (options && arg.startsWith(QLatin1Char('-'))))
            continue;
        if (arg.startsWith(QLatin1String("file:"))) {
            // Only this machine's files: file://host/... names another one.
            const QUrl url(arg);
            if (url.isLocalFile() && (url.host().isEmpty() || url.host() == QLatin1String("localhost")))
                files << url.toLocalFile();
            continue;
        }
        // "a.mp3" given while the current folder is /tmp becomes "/tmp/a.mp3".
        files << QDir::current().absoluteFilePath(arg);
    }
    return files;
}

void openStartupFiles(TFormMain &window, const QStringList &files)
{
    // Without a drop hook the files are ignored.
    if (files.isEmpty() || !window.startupHooks().filesDropped)
        return;
    if (window.wizard().page() == WizardPage::Mode)
        window.wizard().showPage(WizardPage::Step1);
    window.startupHooks().filesDropped(files);
}

} // namespace quillor
