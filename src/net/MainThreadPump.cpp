// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainThreadPump.h"

#include "MainThreadQueue.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace quillor {

void installMainThreadPump()
{
    auto &queue = MainThreadQueue::instance();
    queue.bindToCurrentThread();
    // Each wake queues a call on the application object, so drain runs later on the event loop's
    // thread. Before a QCoreApplication exists, a wake does nothing.
    queue.setWakeHook([] {
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { MainThreadQueue::instance().drain(); },
                                      Qt::QueuedConnection);
    });
}

} // namespace quillor
