// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Starts web_sim.py with a set of routes (full addresses with ordinary
// host names) and makes it the HTTP proxy of this process. It ends with
// the object.

#include "ProxyStandIn.h"

namespace quillor::test {

class WebSimulator {
public:
    explicit WebSimulator(const QJsonObject &routes);
    QString proxy() const { return standIn_.proxy(); }
    // "GET URL [range=...] [if-range=...]" for every request served.
    QStringList requests() const { return standIn_.requests(); }
    // Answers of the stand-in's own paths (/__set?...).
    QByteArray control(const QString &pathAndQuery) const { return standIn_.control(pathAndQuery); }

private:
    QTemporaryDir dir_; // before the stand-in: it holds the stand-in's configuration
    ProxyStandIn standIn_;
};

// The body the stand-in generates for a route of that size and seed.
QByteArray generatedBody(qint64 size, int seed = 0);

} // namespace quillor::test
