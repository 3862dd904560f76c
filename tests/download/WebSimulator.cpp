// SPDX-License-Identifier: GPL-3.0-or-later
#include "WebSimulator.h"

#include <QFile>
#include <QUrl>

namespace quillor::test {

WebSimulator::WebSimulator(const QJsonObject &routes)
    : standIn_(QStringLiteral(QUILLOR_WEB_SIMULATOR),
               {WriteStandInConfig(dir_, QStringLiteral("routes.json"), QJsonObject{{QStringLiteral("routes"), routes}})},
               "the web stand-in")
{
}

QByteArray generatedBody(qint64 size, int seed)
{
    QByteArray body(size, Qt::Uninitialized);
    // With seed 0 the bytes run 0, 7, 14, …; i = 36 gives 252 % 251 = 1, so no byte exceeds 250.
    for (qint64 i = 0; i < size; ++i)
        body[i] = static_cast<char>((i * 7 + seed) % 251);
    return body;
}

} // namespace quillor::test
