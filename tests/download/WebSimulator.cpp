// SPDX-License-Identifier: GPL-3.0-or-later
#include "WebSimulator.h"

#include <QFile>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

namespace quillor::test {

WebSimulator::WebSimulator(const QJsonObject &routes)
{
    const QString config = dir_.filePath(QStringLiteral("routes.json"));
    QFile f(config);
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(QJsonObject{{QStringLiteral("routes"), routes}}).toJson());
    f.close();
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("python3"), {QStringLiteral(QUILLOR_WEB_SIMULATOR), config});
    if (process_.waitForReadyRead(10000)) {
        const QByteArray line = process_.readLine().trimmed();
        if (line.startsWith("PORT "))
            port_ = line.mid(5).toInt();
    }
    EXPECT_GT(port_, 0) << "the web stand-in did not start";
    qputenv("http_proxy", proxy().toLatin1());
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
}

WebSimulator::~WebSimulator()
{
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000))
        process_.kill();
    qunsetenv("http_proxy");
}

QByteArray WebSimulator::control(const QString &pathAndQuery) const
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port_));
    if (!socket.waitForConnected(3000))
        return {};
    socket.write("GET " + pathAndQuery.toUtf8() + " HTTP/1.0\r\nHost: sim\r\n\r\n");
    QByteArray answer;
    while (socket.waitForReadyRead(3000))
        answer += socket.readAll();
    answer += socket.readAll();
    return answer.mid(answer.indexOf("\r\n\r\n") + 4);
}

QStringList WebSimulator::requests() const
{
    return QString::fromUtf8(control(QStringLiteral("/__log"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray generatedBody(qint64 size, int seed)
{
    QByteArray body(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        body[i] = static_cast<char>((i * 7 + seed) % 251);
    return body;
}

} // namespace quillor::test
