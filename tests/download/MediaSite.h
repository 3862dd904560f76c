// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Starts media_site_sim.py over a folder of sites (one subfolder per host
// name) and makes it the HTTP proxy of this process, so that addresses
// with ordinary host names reach it. It ends with the object.

#include "ProxyStandIn.h"

namespace quillor::test {

class MediaSite {
public:
    explicit MediaSite(const QString &root);
    int port() const { return standIn_.port(); }
    QString proxy() const { return standIn_.proxy(); }
    // The request lines served so far (absolute addresses, " range=..."
    // when a Range header came).
    QStringList requests() const { return standIn_.requests(); }

private:
    ProxyStandIn standIn_;
};

// Runs a program (ffmpeg, openssl) to make a fixture; false and the
// program's words in *said when it fails.
bool RunTool(const QString &program, const QStringList &arguments, QString *said = nullptr);
// Writes bytes to a file, making its folder.
bool WriteFile(const QString &path, const QByteArray &bytes);

} // namespace quillor::test
