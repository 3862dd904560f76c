// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormPosition.h"

#include "MessageSeam.h"
#include "ProfileFile.h"
#include "ProgramConfig.h"
#include "UserSettings.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace quillor {

namespace {
// The notice shares its translation with the settings' own.
class SettingsText {
    // tr() in SettingsText looks strings up under the context quillor::UserSettings, not under a
    // context of its own.
    Q_DECLARE_TR_FUNCTIONS(quillor::UserSettings)
};

// An integer as the profile reader takes it: "0x"/"0X" or "$" for
// hexadecimal; absent or not a number gives the fallback.
int readInteger(const ProfileFile &ini, const QString &section, const QString &key, int fallback)
{
    const QString text = ini.readString(section, key, QString());
    return parseConfigInteger(text).value_or(fallback);
}

QString resolveFile(const QString &file)
{
    // A name that is blank after trimming picks the current user settings file; any other name is
    // used exactly as given, untrimmed.
    return file.trimmed().isEmpty() ? currentUserSettingsFile() : file;
}

} // namespace

// Only x, y and the flag come back; the clamped size serves just to pull the corner in. Example
// with a 1920x1080 screen: x=1800 and width=400 give 2200 > 1920, so x becomes 1520. Width 2500 is
// first cut to 1920, so x becomes 0.
WindowPlacement clampWindowPlacement(int x, int y, int width, int height, bool maximized, int screenWidth,
                                     int screenHeight)
{
    width = std::min(width, screenWidth);
    height = std::min(height, screenHeight);
    if (x + width > screenWidth)
        x = screenWidth - width;
    if (y + height > screenHeight)
        y = screenHeight - height;
    // A negative saved x or y, such as -50, is raised to 0 here. So the top-left corner always
    // lies on the screen.
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    return {x, y, maximized};
}

// A null window returns true without reading the file. Each missing key falls back to the window's
// current frame geometry, so an empty section leaves the window where it is.
bool RestoreFormPosition(const QString &section, QWidget *window, const QString &file)
{
    if (!window)
        return true;
    ProfileFile ini;
    ini.load(resolveFile(file));
    const QRect current = window->frameGeometry();
    const bool maximized = readInteger(ini, section, QStringLiteral("maximized"), 0) != 0;
    const int x = readInteger(ini, section, QStringLiteral("x"), current.x());
    const int y = readInteger(ini, section, QStringLiteral("y"), current.y());
    const int height = readInteger(ini, section, QStringLiteral("height"), current.height());
    const int width = readInteger(ini, section, QStringLiteral("width"), current.width());

    // With no primary screen, the screen is taken as the window's own size. Any positive x or y is
    // then pulled back to 0 (x=100, width 800: 900 > 800).
    QSize screen(width, height);
    if (QScreen *primary = QGuiApplication::primaryScreen())
        screen = primary->geometry().size();
    const WindowPlacement p =
        clampWindowPlacement(x, y, width, height, maximized, screen.width(), screen.height());
    window->move(p.x, p.y);
    const Qt::WindowStates state = window->windowState();
    // Only the maximised bit is changed; other state flags, such as minimised, are kept as they
    // were.
    window->setWindowState(p.maximized ? (state | Qt::WindowMaximized) : (state & ~Qt::WindowMaximized));
    return true;
}

void RestoreFormSize(const QString &section, QWidget *window, const QString &file)
{
    // A window whose minimum and maximum sizes are equal has a fixed size, so it is left alone.
    if (!window || window->minimumSize() == window->maximumSize())
        return;
    ProfileFile ini;
    ini.load(resolveFile(file));
    // Saved with the frame; the frame is not part of the size set here.
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    QSize size(readInteger(ini, section, QStringLiteral("width"), window->frameGeometry().width()),
               readInteger(ini, section, QStringLiteral("height"), window->frameGeometry().height()));
    // resize() sets the size without the frame. A saved 820x640 with a 20x40 frame becomes
    // 800x600.
    size -= frame;
    if (QScreen *primary = QGuiApplication::primaryScreen())
        size = size.boundedTo(primary->availableGeometry().size() - frame);
    window->resize(size.expandedTo(window->minimumSize()));
}

bool SaveFormPosition(const QString &section, QWidget *window, const QString &file)
{
    if (!window)
        return true;
    const QString path = resolveFile(file);
    ProfileFile ini;
    // The existing file is loaded first, so other sections and keys survive the save.
    ini.load(path);
    const bool maximized = window->isMaximized();
    // A maximised window keeps the place it had before it was maximised.
    const QRect r = maximized ? QRect(window->normalGeometry().topLeft(), window->normalGeometry().size())
                              : window->frameGeometry();
    ini.setValue(section, QStringLiteral("x"), QString::number(r.x()));
    ini.setValue(section, QStringLiteral("y"), QString::number(r.y()));
    ini.setValue(section, QStringLiteral("height"), QString::number(r.height()));
    ini.setValue(section, QStringLiteral("width"), QString::number(r.width()));
    // Any nonzero value counts as maximised on restore; "1" and "0" are written.
    ini.setValue(section, QStringLiteral("maximized"), maximized ? QStringLiteral("1") : QStringLiteral("0"));
    if (ini.save(path))
        return true;
    // The path reported is the resolved one, so a blank argument shows the settings file's name.
    MessageSeam::notify(SettingsText::tr("Unable to write to %1").arg(path));
    return false;
}

} // namespace quillor
