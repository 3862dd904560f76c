// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Starts video_service_sim.py with a set of videos and makes it the HTTP
// proxy of this process. It ends with the object.

#include "ProxyStandIn.h"

namespace quillor::test {

class ServiceSimulator {
public:
    explicit ServiceSimulator(const QJsonObject &videos);
    int port() const { return standIn_.port(); }
    QString proxy() const { return standIn_.proxy(); }
    // The request lines served so far (absolute addresses).
    QStringList requests() const { return standIn_.requests(); }
    // Only the stream requests, as "itag" numbers.
    QStringList streamRequests() const;

private:
    QTemporaryDir dir_; // before the stand-in: it holds the stand-in's configuration
    ProxyStandIn standIn_;
};

// The body the simulator sends for a stream.
QByteArray expectedBody(int itag, qint64 size);
// The watch address of a simulated video.
QString watchLink(const QString &id);

} // namespace quillor::test
