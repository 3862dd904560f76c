// SPDX-License-Identifier: GPL-3.0-or-later
#include "BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace quillor {

namespace {

int &busyCounter()
{
    static int counter = 0;
    return counter;
}

} // namespace

void BeginBusy()
{
    // Only the outermost Begin sets the wait cursor, and only in a GUI application; the count
    // still rises without one.
    if (busyCounter()++ == 0 && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void EndBusy()
{
    // An unpaired End leaves the count at zero instead of letting it go negative.
    if (busyCounter() == 0)
        return;
    if (--busyCounter() == 0 && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
}

int busyDepth()
{
    return busyCounter();
}

} // namespace quillor
