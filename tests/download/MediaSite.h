// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Starts media_site_sim.py over a folder of sites (one subfolder per host
// name) and makes it the HTTP proxy of this process, so that addresses
// with ordinary host names reach it. It ends with the object.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace quillor::test {

class MediaSite {
public:
    explicit MediaSite(const QString &root);
    ~MediaSite();
    int port() const { return port_; }
    QString proxy() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    // The request lines served so far (absolute addresses, " range=..."
    // when a Range header came).
    QStringList requests() const;

private:
    QProcess process_;
    int port_ = 0;
};

// Runs a program (ffmpeg, openssl) to make a fixture; false and the
// program's words in *said when it fails.
bool RunTool(const QString &program, const QStringList &arguments, QString *said = nullptr);
// Writes bytes to a file, making its folder.
bool WriteFile(const QString &path, const QByteArray &bytes);

} // namespace quillor::test
