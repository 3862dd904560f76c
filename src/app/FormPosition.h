// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The saved positions of the main window ("Form") and the log window
// ("FormLog"), kept in the user settings file beside section "System".

#include <QString>

class QWidget;

namespace quillor {

// A stored window position kept on the primary screen: width and height are
// limited to the screen, then x and y are pulled back so that the window
// fits, then raised to 0.
struct WindowPlacement {
    int x = 0;
    int y = 0;
    bool maximized = false;
};
WindowPlacement clampWindowPlacement(int x, int y, int width, int height, bool maximized, int screenWidth,
                                     int screenHeight);

// Places `window` from `section` of `file` (blank: the settings file). The
// window's size is not changed. Always true.
bool RestoreFormPosition(const QString &section, QWidget *window, const QString &file = QString());

// Writes x, y, height, width and maximized of `window` into `section`.
// On a refused write: the notice "Unable to write to <file>" and false.
// The size last saved for a window that can be resized, within the
// screen and not below the window's smallest size.
void RestoreFormSize(const QString &section, QWidget *window, const QString &file = QString());
bool SaveFormPosition(const QString &section, QWidget *window, const QString &file = QString());

} // namespace quillor
