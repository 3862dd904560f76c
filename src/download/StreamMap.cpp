// SPDX-License-Identifier: GPL-3.0-or-later
#include "StreamMap.h"

#include "VideoLinks.h"

#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace quillor {

// Reads what the video service's pages and information document say about one video, and keeps the
// stream addresses in a fixed table. The watch page gives the title (ExtractVideoTitle, then
// HtmlDecode) and the identifier that BuildVideoInfoUrl puts into the information address.
// StreamScriptLines embeds the fetched document in a script that echoes a "<itag>[address]<br>..."
// list. ParseStreamList splits that list with SplitText and TextBetween and stores it in a
// StreamTable. The table's slots follow kItags, so an itag's slot never moves, and Clear only
// empties the addresses between videos.
StreamTable::StreamTable()
{
    // Slot i always carries kItags[i]; SlotOf relies on this same order, so the itags are set once
    // here and never changed.
    for (std::size_t i = 0; i < kItags.size(); ++i)
        slots_[i].Itag = kItags[i];
}

void StreamTable::Clear()
{
    // Only the addresses go; each slot keeps its itag, so the table serves the next video with the
    // same shape.
    for (StreamQuality &slot : slots_)
        slot.Address.clear();
}

int StreamTable::SlotOf(int itag)
{
    // A linear search over the nine itags; the index found is the slot, because the constructor
    // filled the slots in this order.
    for (std::size_t i = 0; i < kItags.size(); ++i)
        if (kItags[i] == itag)
            return static_cast<int>(i);
    return -1;
}

QString StreamTable::Address(int itag) const
{
    const int slot = SlotOf(itag);
    // Unknown itags and known ones that the video does not offer both give an empty string.
    return slot < 0 ? QString() : slots_[static_cast<std::size_t>(slot)].Address;
}

void StreamTable::SetAddress(int itag, const QString &address)
{
    const int slot = SlotOf(itag);
    if (slot >= 0)
        slots_[static_cast<std::size_t>(slot)].Address = address;
}

QString ExtractVideoTitle(const QString &page)
{
    static const QString prefix = QStringLiteral("<meta name=\"title\" content=\"");
    // The capture stops before the first '<'. The whole match still holds the prefix and a closing
    // quote and bracket, which the next lines cut away instead of using the captured group.
    static const QRegularExpression re(QRegularExpression::escape(prefix) + QStringLiteral("([^<]+)\">"));
    const QRegularExpressionMatch m = re.match(page);
    if (!m.hasMatch())
        return QString();
    QString whole = m.captured(0);
    whole.remove(whole.indexOf(prefix), prefix.size());
    // The first "> is removed: content="Cats &amp; dogs"> leaves Cats &amp; dogs, still encoded
    // for HtmlDecode.
    const qsizetype close = whole.indexOf(QStringLiteral("\">"));
    if (close >= 0)
        whole.remove(close, 2);
    return whole;
}

QString HtmlDecode(const QString &text)
{
    static const struct {
        const char *name;
        QChar value;
    } kNamed[] = {{"amp;", QLatin1Char('&')}, {"lt;", QLatin1Char('<')},  {"gt;", QLatin1Char('>')},
                  {"nbsp;", QLatin1Char(' ')}, {"quot;", QLatin1Char('"')}};
    QString out;
    out.reserve(text.size());
    // While a reference is read, i sits on its '&'; each decoding branch moves i to the
    // reference's ';', so the loop's ++i goes on after it.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('&')) {
            out += c;
            continue;
        }
        bool decoded = false;
        // Named references must end in their ';'. "&amp;" at i=0 matches "amp;" (4 long), and i
        // becomes 4, the ';'. "&ampx" matches none, and the '&' is kept.
        for (const auto &named : kNamed) {
            const QLatin1String name(named.name);
            if (QStringView(text).mid(i + 1).startsWith(name)) {
                out += named.value;
                i += name.size();
                decoded = true;
                break;
            }
        }
        if (!decoded && i + 1 < text.size() && text[i + 1] == QLatin1Char('#')) {
            // Without a ';' end is -1, the length is 0 and nothing is decoded, so the '&' stays.
            // For "&#x41;" at i=0: end=5, number "x41", base 16, digits "41", code 0x41, which
            // adds 'A'.
            const qsizetype end = text.indexOf(QLatin1Char(';'), i + 2);
            QStringView number = QStringView(text).mid(i + 2, end > i ? end - i - 2 : 0);
            int base = 10;
            if (!number.isEmpty() && (number[0] == QLatin1Char('x') || number[0] == QLatin1Char('X'))) {
                base = 16;
                number = number.mid(1);
            }
            const bool digits = !number.isEmpty() && std::all_of(number.begin(), number.end(), [base](QChar d) {
                const char16_t u = d.unicode();
                return (u >= u'0' && u <= u'9') || (base == 16 && ((u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')));
            });
            if (digits) {
                bool ok = false;
                const uint code = number.toUInt(&ok, base);
                // Any character the title names by its number, not only
                // those of one code page. A number that names no
                // character (0, a surrogate, beyond Unicode) stands for
                // nothing a title could show, and is dropped.
                if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF))
                    out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
                // A reference with valid digits is consumed even when its code is dropped,
                // including one too large for toUInt (ok false).
                i = end;
                decoded = true;
            }
        }
        // An '&' that was not consumed goes out as it is; the characters after it are copied by
        // the following iterations.
        if (!decoded)
            out += c;
    }
    return out;
}

QString VideoIdentifier(const QString &page)
{
    const QString domain = VideoServiceDomain();
    const QString watch = QStringLiteral("/watch?v=");
    // The domain's dots match any character, as in the address pattern
    // the service's pages have always been read with.
    QString pattern = QRegularExpression::escape(domain);
    pattern.replace(QStringLiteral("\\."), QStringLiteral("."));
    // Built once, on the first call, from the domain at that time. The lazy .+? stops at the first
    // quote after the watch path, which with DotMatchesEverythingOption may lie on a later line.
    static const QRegularExpression re(pattern + QRegularExpression::escape(watch) + QStringLiteral(".+?\""),
                                       QRegularExpression::DotMatchesEverythingOption);
    QString id;
    const QRegularExpressionMatch m = re.match(page);
    if (m.hasMatch()) {
        // With domain d, the match d/watch?v=abc" becomes abc: the literal domain and path are
        // removed, then the quote. Where a dot matched another character, the matched text differs
        // from the domain and stays in the identifier.
        id = m.captured(0);
        id.remove(domain + watch);
        id.remove(QLatin1Char('"'));
    }
    return id;
}

QString BuildVideoInfoUrl(const QString &page)
{
    // With no identifier on the page, the address ends in video_id= with nothing after it.
    return QStringLiteral("http://") + VideoServiceDomain() + QStringLiteral("/get_video_info?video_id=") +
           VideoIdentifier(page);
}

QString TextBetween(const QString &text, const QString &startMarker, const QString &endMarker)
{
    qsizetype start = text.indexOf(startMarker);
    // Without the start marker the rest begins where a marker at the very
    // start would have ended, less one: the first character for the
    // one-character markers used here.
    start = start < 0 ? std::max<qsizetype>(0, startMarker.size() - 1) : start + startMarker.size();
    // For "<22>[a]" with the markers < and >, start is 1, rest is "22>[a]" and the result is "22".
    // An end marker missing from the rest gives an empty string.
    const QString rest = text.mid(start);
    const qsizetype end = rest.indexOf(endMarker);
    return end < 0 ? QString() : rest.left(end);
}

QStringList SplitText(const QString &text, const QString &delimiter)
{
    QStringList pieces;
    QString current;
    qsizetype i = 0;
    while (i < text.size()) {
        // An empty delimiter never matches, so the whole text becomes one piece. Each delimiter
        // closes the current piece even when it is empty: "a<br><br>b<br>" gives a, an empty
        // piece, and b.
        if (!delimiter.isEmpty() && QStringView(text).mid(i).startsWith(delimiter)) {
            pieces << current;
            current.clear();
            i += delimiter.size();
        } else {
            current += text[i++];
        }
    }
    // Only an empty last piece is dropped; an empty text gives an empty list.
    if (!current.isEmpty())
        pieces << current;
    return pieces;
}

void ParseStreamList(const QString &text, StreamTable &table)
{
    // Each piece is one stream as the script prints it, "<itag>[address]".
    for (const QString &piece : SplitText(text, QStringLiteral("<br>"))) {
        const QString itagText = TextBetween(piece, QStringLiteral("<"), QStringLiteral(">"));
        const QString address = TextBetween(piece, QStringLiteral("["), QStringLiteral("]"));
        bool ok = false;
        const int itag = itagText.toInt(&ok, 10);
        // An empty or non-numeric itag text stops the whole parse; the addresses set by earlier
        // pieces stay.
        if (!ok)
            throw std::runtime_error("'" + itagText.toStdString() + "' is not a valid integer value");
        // Itags outside kItags are ignored by SetAddress; a repeated itag keeps the later address.
        table.SetAddress(itag, address);
    }
}

QString JavaScriptStringLiteral(const QString &text)
{
    QString out;
    // Room for the quotes and about one escape in eight characters; the string still grows past
    // this when needed.
    out.reserve(text.size() + text.size() / 8 + 2);
    out += QLatin1Char('\'');
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\'': out += QLatin1String("\\'"); break;
        case u'"': out += QLatin1String("\\\""); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        default:
            // Other control characters and the two characters that end a
            // line inside a literal are written as escapes.
            if (u < 0x20 || u == 0x2028 || u == 0x2029 || u == 0x7F)
                out += QStringLiteral("\\u%1").arg(static_cast<int>(u), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('\'');
    return out;
}

QStringList StreamScriptLines(const QString &infoText)
{
    // The document goes in as a complete, escaped literal: the script gets
    // exactly its text, and nothing in it can change the script.
    static const char *const kScript[] = {
        "function getYouTubeUrl(){",
        "  var rdata = %get_video_info;",
        "  var rdataArray = rdata.split('&');",
        "  var succ = 0;",
        "  for(i = 0; i < rdataArray.length; i++){",
        "    r0 = rdataArray[i].substr(0, 26);",
        "    if(r0 == 'url_encoded_fmt_stream_map'){",
        "      r1 = unescape(rdataArray[i].substr(27));",
        "      var temp1 = r1.split(',');",
        "      var fmt = new Array;",
        "      var fmt_url = new Array;",
        "      var fmt_sig = new Array;",
        "      for(j = 0; j < temp1.length; j++){",
        "        var temp2 = temp1[j].split('&');",
        "        for(jj = 0; jj < temp2.length; jj++){",
        "          if(temp2[jj].substr(0, 5) == 'itag='){",
        "            temp_itag = parseInt(temp2[jj].substr(5), 10);",
        "            fmt.push(temp_itag);",
        "          }else if(temp2[jj].substr(0, 4) == 'url='){",
        "            fmt_url.push(temp2[jj].substr(4));",
        "          }else if(temp2[jj].substr(0, 4) == 'sig='){",
        "            fmt_sig.push(temp2[jj].substr(4));",
        "          }else if(temp2[jj].substr(0, 5) == 'type='){",
        "            temp_type = unescape(temp2[jj].substr(5));",
        "          }",
        "        }",
        "      }",
        "      var dllinks = '';",
        "      for(var k in fmt){",
        "        if(fmt[k] == 43 || fmt[k] == 44 || fmt[k] == 45 || fmt[k] == 46 || fmt[k] == 100 || fmt[k] == 101 || fmt[k] == 102){",
        "          continue;",
        "        }",
        "        if(dllinks != ''){",
        "            dllinks += '<br>';",
        "        }",
        "        dllinks += '<' + fmt[k] + '>[' + unescape(fmt_url[k]) + '&signature=' + fmt_sig[k] + ']';",
        "      }",
        "\t  Host.Echo(dllinks);",
        "      succ = 1;",
        "    }",
        "  }",
        "  if(succ == 0){",
        "    var dllinks = '';",
        "\tHost.Echo(dllinks);",
        "  }",
        "}",
        "//add",
        "getYouTubeUrl();",
    };
    // The literal is built once and put in place of each %get_video_info. Only the line that
    // assigns rdata holds that placeholder, so the other lines pass through unchanged.
    const QString literal = JavaScriptStringLiteral(infoText);
    QStringList lines;
    for (const char *line : kScript) {
        QString l = QString::fromLatin1(line);
        l.replace(QStringLiteral("%get_video_info"), literal);
        lines << l;
    }
    return lines;
}

} // namespace quillor
