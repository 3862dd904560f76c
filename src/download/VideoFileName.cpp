// SPDX-License-Identifier: GPL-3.0-or-later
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

// Characters that show nothing by themselves: spaces of every width,
// zero-width spaces and joiners, the byte-order mark, soft hyphens, tags,
// and the fillers that fonts draw blank.
bool isBlank(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Format:
    case QChar::Other_Control:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        break;
    }
    return c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0 || c == 0x2800;
}

// Something a reader can see: not blank, and not a combining mark (or
// variation selector) that has nothing to sit on.
bool hasVisible(const QString &text)
{
    for (const char32_t c : text.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (!isBlank(c) && category != QChar::Mark_NonSpacing && category != QChar::Mark_Enclosing)
            return true;
    }
    return false;
}

// text without blanks at both ends (marks stay: they belong to the
// character before them).
QString trimBlanks(const QString &text)
{
    const QList<uint> chars = text.toUcs4();
    qsizetype first = 0, last = chars.size();
    while (first < last && isBlank(chars[first]))
        ++first;
    while (last > first && isBlank(chars[last - 1]))
        --last;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData()) + first, last - first);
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
        if (c == U'\t' || c == U'\n' || c == U'\r' || c == 0x2028 || c == 0x2029)
            out += QLatin1Char(' '); // it stood between words
        else if (!isControl(c))
            out += QString::fromUcs4(&c, 1);
    }
    return trimBlanks(out);
}

QString VideoFileBaseName(const QString &title, const QString &videoId)
{
    QString base = CleanVideoTitle(title);
    while (!base.isEmpty() && base[0] == QLatin1Char('.'))
        base = trimBlanks(base.mid(1));
    base = trimBlanks(cutToBytes(base, kMaxBaseBytes));
    if (hasVisible(base))
        return base;
    const QString id = trimBlanks(cutToBytes(CleanVideoTitle(videoId), kMaxBaseBytes - 6));
    return hasVisible(id) ? QStringLiteral("video_") + id : QStringLiteral("video");
}

} // namespace quillor
