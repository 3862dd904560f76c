// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServiceSimulator.h"

#include <QFile>
#include <QRegularExpression>

namespace quillor::test {

ServiceSimulator::ServiceSimulator(const QJsonObject &videos)
    : standIn_(QStringLiteral(QUILLOR_SERVICE_SIMULATOR),
               {WriteStandInConfig(dir_, QStringLiteral("service.json"), QJsonObject{{QStringLiteral("videos"), videos}})},
               "the service simulator")
{
}

QStringList ServiceSimulator::streamRequests() const
{
    // The greedy ".*" means the digits come from the last "itag=" after "/videoplayback?"; for
    // example, "/videoplayback?itag=18&x=1" yields "18".
    static const QRegularExpression itag(QStringLiteral("/videoplayback\\?.*itag=(\\d+)"));
    QStringList itags;
    for (const QString &r : requests()) {
        const auto m = itag.match(r);
        if (m.hasMatch())
            itags << m.captured(1);
    }
    return itags;
}

QByteArray expectedBody(int itag, qint64 size)
{
    QByteArray body(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        body[i] = static_cast<char>((i + itag) % 251);
    return body;
}

QString watchLink(const QString &id)
{
    return QStringLiteral("http://www.youtube.com/watch?v=") + id;
}

} // namespace quillor::test
