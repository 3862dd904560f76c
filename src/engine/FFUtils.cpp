// SPDX-License-Identifier: GPL-3.0-or-later
#include "FFUtils.h"

#include <sys/stat.h>

#include <cstdio>

#include "FFLoad.h"

namespace quillor {

std::string FormatTextV(const char *format, va_list args)
{
    // The va_list is copied for each vsnprintf call, since a list consumed once cannot be read
    // again. The first call only measures the length.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A zero length, or an encoding error (negative), gives an empty string.
    if (n <= 0)
        return {};
    // One extra byte is allocated for the terminator vsnprintf writes; the resize then drops it.
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    va_copy(copy, args);
    std::vsnprintf(out.data(), out.size(), format, copy);
    va_end(copy);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string FormatText(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = FormatTextV(format, args);
    va_end(args);
    return out;
}

// Strips spaces, tabs, CR, LF, VT and FF from both ends. Input that is empty or all blanks yields
// an empty string.
std::string TrimBlanks(const std::string &text)
{
    const char *blanks = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Maps a stat mode to one of the engine's own error codes. Regular files and directories give 0,
// meaning no error here.
int SpecialInputError(unsigned mode)
{
    if (S_ISREG(mode) || S_ISDIR(mode))
        return 0;
    if (S_ISFIFO(mode))
        return kErrorFifoInput;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return kErrorDeviceInput;
    if (S_ISSOCK(mode))
        return kErrorSocketInput;
    return kErrorSpecialInput;
}

// The engine's own special-file codes get fixed texts. Any other code goes to av_strerror when
// that function is loaded, and falls back to the bare number otherwise.
std::string LibraryErrorText(const std::string &name, int code)
{
    switch (code) {
    case kErrorFifoInput:
        return name + ": is a FIFO (named pipe), not a media file; it is not read";
    case kErrorDeviceInput:
        return name + ": is a device, not a media file; it is not read";
    case kErrorSocketInput:
        return name + ": is a socket, not a media file; it is not read";
    case kErrorSpecialInput:
        return name + ": is not a regular file; it is not read";
    default:
        break;
    }
    char text[AV_ERROR_MAX_STRING_SIZE * 2] = {};
    if (!ff().av_strerror || ff().av_strerror(code, text, sizeof text) < 0)
        std::snprintf(text, sizeof text, "Error number %d occurred", code);
    return name + ": " + text;
}

// Preference order: decoder name plus its trimmed long name, then a fixed name for id 0x20000,
// then the codec's own name, then the tag. Example: decoder "abc" with long name " Long " gives
// "abc(Long)".
std::string CodecNameFromParts(const char *decoderName, const char *decoderLongName, int codecId,
                               const char *codecOwnName, std::uint32_t codecTag)
{
    if (decoderName) {
        const std::string longName = TrimBlanks(decoderLongName ? decoderLongName : "");
        return longName.empty() ? std::string(decoderName) : FormatText("%s(%s)", decoderName, longName.c_str());
    }
    if (codecId == 0x20000)
        return "mpeg2ts";
    const std::string own = TrimBlanks(codecOwnName ? codecOwnName : "");
    if (!own.empty())
        return own;
    // The tag is read low byte first. For example 0x64636261 gives "abcd / 0x64636261". If any
    // byte falls outside printable ASCII, only the hex is shown.
    char tag[4];
    bool printable = true;
    for (int i = 0; i < 4; ++i) {
        tag[i] = static_cast<char>((codecTag >> (8 * i)) & 0xFF);
        printable = printable && tag[i] >= 32 && tag[i] <= 126;
    }
    if (printable)
        return FormatText("%c%c%c%c / 0x%04X", tag[0], tag[1], tag[2], tag[3], codecTag);
    return FormatText("0x%04x", codecTag);
}

} // namespace quillor
