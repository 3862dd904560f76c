// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A loopback stand-in server (one of the python scripts beside the tests)
// made the HTTP proxy of this process, so that addresses with ordinary host
// names reach it. The script prints "PORT n" once it listens and ends when
// its standard input closes; the proxy setting ends with the object.

#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace quillor::test {

class ProxyStandIn {
public:
    // `what` names the stand-in in the failure when it does not start.
    ProxyStandIn(const QString &script, const QStringList &arguments, const char *what);
    ~ProxyStandIn();
    ProxyStandIn(const ProxyStandIn &) = delete;
    ProxyStandIn &operator=(const ProxyStandIn &) = delete;

    int port() const { return port_; }
    QString proxy() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    // The body of the stand-in's answer to one of its own paths (/__log,
    // /__set?...), asked for directly rather than through the proxy.
    QByteArray control(const QString &pathAndQuery) const;
    // Its /__log: one line per request served so far.
    QStringList requests() const;

private:
    QProcess process_;
    int port_ = 0;
};

// Writes `json` as the file `name` into `dir` for a stand-in to read;
// returns its path.
QString WriteStandInConfig(const QTemporaryDir &dir, const QString &name, const QJsonObject &json);

} // namespace quillor::test
