// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Starts web_sim.py with a set of routes (full addresses with ordinary
// host names) and makes it the HTTP proxy of this process. It ends with
// the object.

#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace quillor::test {

class WebSimulator {
public:
    explicit WebSimulator(const QJsonObject &routes);
    ~WebSimulator();
    QString proxy() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    // "GET URL [range=...] [if-range=...]" for every request served.
    QStringList requests() const;
    // Answers of the stand-in's own paths (/__set?...).
    QByteArray control(const QString &pathAndQuery) const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

// The body the stand-in generates for a route of that size and seed.
QByteArray generatedBody(qint64 size, int seed = 0);

} // namespace quillor::test
