// SPDX-License-Identifier: GPL-3.0-or-later
#include "VideoLinks.h"

#include "WebLinks.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace quillor {

QStringList SplitClipboardLines(const QString &text)
{
    QStringList lines;
    const auto isBreak = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && isBreak(text[i]))
            ++i;
        if (i >= n)
            break;
        QString line;
        QChar quote;
        while (i < n) {
            const QChar c = text[i];
            if (quote.isNull()) {
                if (isBreak(c))
                    break;
                if (c == QLatin1Char('"') || c == QLatin1Char('\''))
                    quote = c;
            } else if (c == quote) {
                quote = QChar();
            }
            line += c;
            ++i;
        }
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

namespace {

// The service's hosts whose pages a link may name, compared exactly: a
// host that merely contains or ends in one of them may be anybody's.
const char *const kWatchHosts[] = {"youtube.com", "www.youtube.com", "m.youtube.com", "music.youtube.com"};
constexpr char kShortLinkHost[] = "youtu.be";
constexpr char kShortLinkPageHost[] = "www.youtube.com";

// Identifiers are short runs of letters, digits, "-" and "_"; anything
// else in their place is not an identifier of the service.
bool isVideoId(const QString &id)
{
    if (id.isEmpty() || id.size() > 64)
        return false;
    return std::all_of(id.cbegin(), id.cend(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('_');
    });
}

// The part of path after prefix, without one trailing slash.
QString pathRest(const QString &path, const QString &prefix)
{
    if (!path.startsWith(prefix))
        return QString();
    QString rest = path.mid(prefix.size());
    if (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    return rest;
}

} // namespace

VideoLinkAddress ParseVideoLink(const QString &link)
{
    const QString text = link.trimmed();
    // The authority is looked at as written, too: a user name ("host@other")
    // or a backslash is where parsers disagree on which host is meant.
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    if (schemeEnd <= 0)
        return {};
    qsizetype authorityEnd = text.size();
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = text.indexOf(c, schemeEnd + 3);
        if (at >= 0)
            authorityEnd = std::min(authorityEnd, at);
    }
    const QStringView authority = QStringView(text).mid(schemeEnd + 3, authorityEnd - schemeEnd - 3);
    if (authority.contains(QLatin1Char('@')) || authority.contains(QLatin1Char('\\')))
        return {};

    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {};
    if (!url.userInfo().isEmpty())
        return {};
    if (url.port() != -1 && url.port() != (scheme == QLatin1String("https") ? 443 : 80))
        return {};
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    const QString path = url.path(QUrl::FullyDecoded);

    QString id;
    QString pageHost = host;
    if (host == QLatin1String(kShortLinkHost)) {
        id = pathRest(path, QStringLiteral("/"));
        pageHost = QLatin1String(kShortLinkPageHost);
    } else if (std::any_of(std::begin(kWatchHosts), std::end(kWatchHosts),
                           [&](const char *h) { return host == QLatin1String(h); })) {
        if (path == QLatin1String("/watch") || path == QLatin1String("/watch/"))
            id = QUrlQuery(url).queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
        else
            id = pathRest(path, QStringLiteral("/shorts/"));
    }
    if (!isVideoId(id))
        return {};
    return {id, scheme + QStringLiteral("://") + pageHost + QStringLiteral("/watch?v=") + id};
}

bool IsVideoLink(const QString &link)
{
    return ParseVideoLink(link).IsValid();
}

bool TVideoLinkList::AddVideoLink(const QString &link)
{
    const auto refuse = [&](const char *reason) {
        const QString message = link + QStringLiteral("\n\r\n\r") + QString::fromLatin1(reason);
        return OnRefused ? OnRefused(message) : true;
    };
    // Any web address may lead to a video (a file, a page, what an
    // extractor knows); only what no step can fetch is refused here.
    if (!IsVideoLink(link) && !IsWebLink(link))
        return refuse(kNotVideoLinkText);
    const bool duplicate =
        std::any_of(items_.cbegin(), items_.cend(), [&](const VideoLinkItem &item) { return item.Link == link; });
    if (duplicate)
        return refuse(kDuplicateLinkText);
    items_.append(VideoLinkItem{link});
    return true;
}

void TVideoLinkList::Paste(const QString &clipboardText)
{
    for (const QString &line : SplitClipboardLines(clipboardText))
        if (!AddVideoLink(line))
            break;
}

int TVideoLinkList::Remove(QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    int lowest = -1;
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        if (*it < 0 || *it >= items_.size())
            continue;
        items_.removeAt(*it);
        lowest = *it;
    }
    if (lowest < 0 || items_.isEmpty())
        return -1;
    return std::min(lowest, static_cast<int>(items_.size()) - 1);
}

QStringList TVideoLinkList::Links() const
{
    QStringList links;
    for (const VideoLinkItem &item : items_)
        links << item.Link;
    return links;
}

} // namespace quillor
