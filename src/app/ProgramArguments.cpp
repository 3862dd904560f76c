// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramArguments.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace quillor {

namespace {

// The toolkit's own options. Those in the second list take the next
// argument as their value (or "=value").
constexpr std::array<std::string_view, 12> kToolkitFlags = {
    "reverse", "nograb", "dograb", "sync", "widgetcount", "testability",
    "qmljsdebugger", "graphicssystem", "visual", "ncols", "cmap", "inputstyle"};
constexpr std::array<std::string_view, 19> kToolkitValueOptions = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry",
    "qwindowicon", "icon", "qwindowtitle", "title", "session", "display", "name", "style",
    "stylesheet", "fn", "font", "bg", "fg"};

// A linear search; names must match exactly, case included.
template <std::size_t N>
bool listed(const std::array<std::string_view, N> &list, std::string_view name)
{
    for (std::string_view entry : list)
        if (entry == name)
            return true;
    return false;
}

} // namespace

// Scans from index 1 up to "--"; later arguments are never looked at. Help and version answer at
// the first such argument, so "--help --bogus" shows help while "--bogus --help" is refused.
ProgramArgumentsResult readProgramArguments(const std::vector<std::string> &arguments)
{
    ProgramArgumentsResult result;
    // Arguments that are neither help, version nor a listed toolkit option stop the scan at once,
    // so only the first unknown option is reported.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string_view arg = arguments[i];
        if (arg == "--")
            break;
        if (arg.size() < 2 || arg[0] != '-')
            continue; // a file, or "-"
        if (arg == "--help" || arg == "-h" || arg == "-?") {
            result.action = ProgramArgumentsAction::ShowHelp;
            return result;
        }
        if (arg == "--version" || arg == "-v") {
            result.action = ProgramArgumentsAction::ShowVersion;
            return result;
        }
        // The toolkit takes its options with one dash or two.
        std::string_view name = arg.substr(arg[1] == '-' ? 2 : 1);
        const auto equals = name.find('=');
        const bool inlineValue = equals != std::string_view::npos;
        if (inlineValue)
            name = name.substr(0, equals);
        if (listed(kToolkitFlags, name))
            continue;
        if (listed(kToolkitValueOptions, name)) {
            // Skips the value: for "-style Fusion" the loop resumes after "Fusion"; when the
            // option is the last argument, i passes the end and the loop simply ends.
            if (!inlineValue)
                ++i; // its value
            continue;
        }
        result.action = ProgramArgumentsAction::Refuse;
        // The whole argument is quoted, any "=value" included, e.g. "unknown option '--foo=1'".
        result.problem = "unknown option '" + std::string(arg) + "'";
        return result;
    }
    return result;
}

std::string programUsage()
{
    return "usage: quillor [OPTION]... [--] [FILE]...\n"
           "\n"
           "Converts audio and video files and downloads videos, in one wizard window.\n"
           "The FILEs (paths or file:// addresses) are added to the list of files to\n"
           "convert when the window opens.\n"
           "\n"
           "  -h, --help      show this help and exit\n"
           "  -v, --version   show the version and exit\n"
           "  --              end of the options: every later argument is a file\n"
           "\n"
           "The toolkit's own options are accepted too, for example\n"
           "-platform wayland, -platform xcb or -style NAME.\n"
           "The same engine without the window: quillor-cli --help.\n";
}

// StartWindow prints nothing; the other three actions print their text and return the exit status
// for main.
int answerProgramArguments(const ProgramArgumentsResult &result, const char *version)
{
    switch (result.action) {
    case ProgramArgumentsAction::StartWindow:
        return -1;
    case ProgramArgumentsAction::ShowHelp:
        std::fputs(programUsage().c_str(), stdout);
        return 0;
    case ProgramArgumentsAction::ShowVersion:
        std::printf("quillor %s\n", version);
        return 0;
    case ProgramArgumentsAction::Refuse:
        // The problem line and a pointer to --help both go to standard error, keeping standard
        // output empty.
        std::fprintf(stderr, "quillor: %s\nTry 'quillor --help' for more information.\n", result.problem.c_str());
        return 2;
    }
    // A value outside the four enumerators is answered like a refused option.
    return 2;
}

} // namespace quillor
