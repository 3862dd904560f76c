#include "VideoFileName.h"

#include <QList>

namespace quillor {

namespace {

// Bytes of UTF-8 a base name may take: the file system allows 255 for the
// whole name, and an extension and a "(n)" of the unique name still follow.
constexpr qsizetype kMaxBaseBytes = 200;

bool isDirectionControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

QString cutToBytes(QString text, qsizetype bytes)
{
    while (text.toUtf8().size() > bytes) {
        text.chop(1);
        if (!text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

} // namespace

QString CleanVideoTitle(const QString &title)
{
    QString out;
    out.reserve(title.size());
    for (const char32_t c : title.toUcs4()) {
        if (isDirectionControl(c))
            continue;
        if (c == U'\t' || c == U'\n' || c == U'\r')
            out += QLatin1Char(' '); // it stood between words
        else if (!isControl(c))
            out += QString::fromUcs4(&c, 1);
    }
    return out.trimmed();
}

QString VideoFileBaseName(const QString &title, const QString &videoId)
{
    QString base = CleanVideoTitle(title);
    qsizetype lead = 0;
    while (lead < base.size() && (base[lead] == QLatin1Char('.') || base[lead] == QLatin1Char(' ')))
        ++lead;
    base = cutToBytes(base.mid(lead), kMaxBaseBytes).trimmed();
    if (!base.isEmpty())
        return base;
    const QString id = cutToBytes(CleanVideoTitle(videoId), kMaxBaseBytes - 6);
    return id.isEmpty() ? QStringLiteral("video") : QStringLiteral("video_") + id;
}

} // namespace quillor
