// SPDX-License-Identifier: GPL-3.0-or-later
#include "Shutdown.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <cstdio>
#include <utility>

namespace quillor {

namespace {

bool callLogind(const char *method)
{
    // Calls a method of the logind Manager on the system bus, with the single boolean argument
    // added below.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QString::fromLatin1(method));
    // Interactive: the desktop may ask the user to authorise the action.
    call << true;
    // send only queues the message, so true means it was sent, not that the machine acted on it.
    return QDBusConnection::systemBus().send(call);
}

bool defaultShutdown(ShutdownKind kind)
{
    // Quit skips the dry-run check and reports success even when no application object exists.
    if (kind == ShutdownKind::Quit) {
        if (QCoreApplication::instance())
            QCoreApplication::quit();
        return true;
    }
    // A safety catch for test and benchmark runs: never touch the machine.
    if (!qEnvironmentVariableIsEmpty("QUILLOR_SHUTDOWN_DRY_RUN")) {
        std::fprintf(stderr, "quillor: shutdown %d suppressed (QUILLOR_SHUTDOWN_DRY_RUN)\n", static_cast<int>(kind));
        return false;
    }
    switch (kind) {
    case ShutdownKind::PowerOffShutdown:
    // Kinds 1 and 2 both power off.
    case ShutdownKind::PowerOff: return callLogind("PowerOff");
    case ShutdownKind::Reboot: return callLogind("Reboot");
    case ShutdownKind::Hibernate: return callLogind("Hibernate");
    case ShutdownKind::Suspend: return callLogind("Suspend");
    // Listed so the switch names every kind; Quit has already returned above.
    case ShutdownKind::Quit: break;
    }
    return false;
}

ShutdownBackend &shutdownBackend()
{
    static ShutdownBackend backend;
    return backend;
}

} // namespace

ShutdownBackend setShutdownBackend(ShutdownBackend backend)
{
    return std::exchange(shutdownBackend(), std::move(backend));
}

bool ShutdownComputer(int kind)
{
    // Checked before the cast so the enum only ever holds a defined kind; 6 or -1 returns false
    // without reaching a backend.
    if (kind < 0 || kind > 5)
        return false;
    const auto k = static_cast<ShutdownKind>(kind);
    // An installed backend replaces all of the default, Quit included.
    if (const ShutdownBackend &b = shutdownBackend())
        return b(k);
    return defaultShutdown(k);
}

} // namespace quillor
