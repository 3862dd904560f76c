// SPDX-License-Identifier: GPL-3.0-or-later
#include "FFTaskOptions.h"

#include <cctype>

namespace quillor {

void InitInputOptions(TInputOptions &options)
{
    options = TInputOptions{};
}

void InitOutputOptions(TOutputOptions &options)
{
    options = TOutputOptions{};
}

const char *StreamChoiceOption(TStreamChoice choice)
{
    // Entries are indexed by the TStreamChoice value, so their order must match the enum's:
    // AudioCodec is 0 and gives "acodec", VideoFilters is 7 and gives "vf".
    static const char *const kNames[kStreamChoiceCount] = {"acodec", "vcodec", "scodec", "apre",
                                                           "vpre",   "spre",   "s",      "vf"};
    return kNames[static_cast<int>(choice)];
}

namespace {
// The cast to unsigned char keeps UTF-8 bytes (0x80 and above) from counting as blank.
bool isBlank(char c)
{
    // Control characters and spaces, as a trim of typed text expects.
    return static_cast<unsigned char>(c) <= ' ';
}

std::string lowerAscii(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
} // namespace

std::vector<TExtOption> ParseExtOptions(const std::string &text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    // Trimming happens before line breaks are normalised, so a leading or trailing CR or LF never
    // yields an empty first or last line.
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;

    // Normalise every line break to LF, and the written-out "<CRLF>" too
    // (preset tables keep multi-line option blocks on one line that way).
    std::string body;
    body.reserve(last - first);
    static const std::string kCrLfToken = "<CRLF>";
    for (std::size_t i = first; i < last;) {
        if (text[i] == '\r') {
            body += '\n';
            // A CR LF pair becomes one break: "a\r\nb" gives "a\nb".
            i += (i + 1 < last && text[i + 1] == '\n') ? 2 : 1;
        } else if (text.compare(i, kCrLfToken.size(), kCrLfToken) == 0 && i + kCrLfToken.size() <= last) {
            body += '\n';
            i += kCrLfToken.size();
        } else {
            body += text[i++];
        }
    }

    std::vector<TExtOption> lines;
    std::size_t pos = 0;
    // The loop stops once pos passes the end of body, so empty text gives no lines. "a\n\nb" gives
    // three lines, the middle one ("", "").
    while (pos < body.size()) {
        std::size_t end = body.find('\n', pos);
        if (end == std::string::npos)
            end = body.size();
        const std::string line = body.substr(pos, end - pos);
        // Only the first '=' splits the line, so "vf=scale=320:240" gives ("vf", "scale=320:240").
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            lines.emplace_back(lowerAscii(line), std::string());
        else
            lines.emplace_back(lowerAscii(line.substr(0, eq)), line.substr(eq + 1));
        pos = end + 1;
    }
    return lines;
}

} // namespace quillor
