// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop program's own command line, read before the toolkit starts:
// --help and --version answer on standard output and need no display, an
// unknown option is refused, and everything else (files, the toolkit's own
// options such as -platform or -style) is left for the window.

#include <string>
#include <vector>

namespace quillor {

enum class ProgramArgumentsAction { StartWindow, ShowHelp, ShowVersion, Refuse };

struct ProgramArgumentsResult {
    ProgramArgumentsAction action = ProgramArgumentsAction::StartWindow;
    std::string problem; // for Refuse: what was wrong, one line
};

// arguments[0] is the program. "--" ends the options.
ProgramArgumentsResult readProgramArguments(const std::vector<std::string> &arguments);

// The text --help prints.
std::string programUsage();

// What main does with a result that does not start the window: prints the
// text and gives the exit status (0 for help and version, 2 for a refused
// option). Returns -1 for StartWindow.
int answerProgramArguments(const ProgramArgumentsResult &result, const char *version);

} // namespace quillor
