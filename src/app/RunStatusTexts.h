// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The conversion and download runs keep their rows' states as English
// texts (the tests and the log read them); the window shows them in the
// user's language.

#include <QString>

namespace quillor {

// `status` in the user's language when it is one of the runs' fixed
// states, also with a reason in parentheses after it ("Failed. (no
// stream)"); any other text as it is.
QString translatedRunStatus(const QString &status);

} // namespace quillor
