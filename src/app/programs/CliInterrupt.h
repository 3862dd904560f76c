// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Ctrl-C and SIGTERM for the commands that stop their work cleanly.
//
// Installed by main before anything else, so that no moment is left in
// which a signal kills a command that has started creating files: for such
// a command an interrupt only raises a flag, which the command polls while
// it sets up and while it runs. Every other command keeps the default
// action (the signal ends it).

namespace quillor::cli {

// Called first in main with its arguments.
void InstallInterruptHandling(int argc, char **argv);

// True once SIGINT or SIGTERM arrived for a command that handles them.
bool InterruptRequested();

} // namespace quillor::cli
