// SPDX-License-Identifier: GPL-3.0-or-later
#include "MediaSite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quillor::test {

// Runs the simulator script the build names, with root as its sole argument; the label appears in
// the failure if it announces no port.
MediaSite::MediaSite(const QString &root)
    : standIn_(QStringLiteral(QUILLOR_MEDIA_SITE_SIMULATOR), {root}, "the media site stand-in")
{
}

bool RunTool(const QString &program, const QStringList &arguments, QString *said)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    // Waits at most 60 s; a tool still running then is killed and counts as failed.
    const bool finished = p.waitForFinished(60000);
    if (!finished)
        p.kill();
    if (said)
        *said = QString::fromLocal8Bit(p.readAll());
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A short write counts as failure, as does a file that cannot be opened.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace quillor::test
