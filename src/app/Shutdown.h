// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shutting the machine down when a run has finished.

#include <functional>

namespace quillor {

// kind 0 quits the application, 1 and 2 power off, 3 reboots, 4
// hibernates, 5 suspends; other kinds do nothing. The work goes through a
// replaceable backend so that tests never power a machine off; the default
// asks systemd-logind over D-Bus.
enum class ShutdownKind { Quit = 0, PowerOffShutdown = 1, PowerOff = 2, Reboot = 3, Hibernate = 4, Suspend = 5 };
using ShutdownBackend = std::function<bool(ShutdownKind)>;
// Returns the previous backend; an empty one restores the default.
ShutdownBackend setShutdownBackend(ShutdownBackend backend);
bool ShutdownComputer(int kind);

} // namespace quillor
