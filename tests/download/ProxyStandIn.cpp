// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProxyStandIn.h"

#include <QFile>
#include <QJsonDocument>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace quillor::test {

ProxyStandIn::ProxyStandIn(const QString &script, const QStringList &arguments, const char *what)
{
    // Only standard error is forwarded, leaving standard output free for the PORT line.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("python3"), QStringList{script} + arguments);
    // Just the first output line is read; if it is not "PORT n" within 10 s, port_ stays 0 and the
    // expectation below fails without stopping construction.
    if (process_.waitForReadyRead(10000)) {
        const QByteArray line = process_.readLine().trimmed();
        if (line.startsWith("PORT "))
            port_ = line.mid(5).toInt();
    }
    EXPECT_GT(port_, 0) << what << " did not start";
    qputenv("http_proxy", proxy().toLatin1());
    // Clearing both spellings of no_proxy means no host skips the proxy.
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
}

ProxyStandIn::~ProxyStandIn()
{
    // Closing standard input is the script's signal to end; after 5 s it is killed.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000))
        process_.kill();
    qunsetenv("http_proxy");
}

QByteArray ProxyStandIn::control(const QString &pathAndQuery) const
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port_));
    if (!socket.waitForConnected(3000))
        return {};
    // HTTP/1.0 makes the server close after answering, so reading until 3 s of silence collects
    // the whole reply.
    socket.write("GET " + pathAndQuery.toUtf8() + " HTTP/1.0\r\nHost: stand-in\r\n\r\n");
    QByteArray answer;
    while (socket.waitForReadyRead(3000))
        answer += socket.readAll();
    answer += socket.readAll();
    return answer.mid(answer.indexOf("\r\n\r\n") + 4);
}

QStringList ProxyStandIn::requests() const
{
    // An empty log or a failed connection gives an empty list.
    return QString::fromUtf8(control(QStringLiteral("/__log"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString WriteStandInConfig(const QTemporaryDir &dir, const QString &name, const QJsonObject &json)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(QJsonDocument(json).toJson());
    return path;
}

} // namespace quillor::test
