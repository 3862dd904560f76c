// SPDX-License-Identifier: GPL-3.0-or-later
#include "MediaSite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace quillor::test {

MediaSite::MediaSite(const QString &root)
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("python3"), {QStringLiteral(QUILLOR_MEDIA_SITE_SIMULATOR), root});
    if (process_.waitForReadyRead(10000)) {
        const QByteArray line = process_.readLine().trimmed();
        if (line.startsWith("PORT "))
            port_ = line.mid(5).toInt();
    }
    EXPECT_GT(port_, 0) << "the media site stand-in did not start";
    qputenv("http_proxy", proxy().toLatin1());
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
}

MediaSite::~MediaSite()
{
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000))
        process_.kill();
    qunsetenv("http_proxy");
}

QStringList MediaSite::requests() const
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port_));
    if (!socket.waitForConnected(3000))
        return {};
    socket.write("GET /__log HTTP/1.0\r\nHost: site\r\n\r\n");
    QByteArray answer;
    while (socket.waitForReadyRead(3000))
        answer += socket.readAll();
    answer += socket.readAll();
    const qsizetype body = answer.indexOf("\r\n\r\n");
    return QString::fromUtf8(answer.mid(body + 4)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool RunTool(const QString &program, const QStringList &arguments, QString *said)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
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
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace quillor::test
