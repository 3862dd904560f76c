// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "Globals.h"

namespace quillor {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action key sent with every notification. onActionInvoked reports a click only when the
// signal carries this key, which the Notifications specification uses for a click on the
// notification itself.
const QString kDefaultAction = QStringLiteral("default");
} // namespace

DesktopNotifier::DesktopNotifier(const QDBusConnection &bus, const QString &desktopEntry, QObject *parent)
    : QObject(parent)
    , bus_(bus)
    , desktopEntry_(desktopEntry)
{
    // Without a bus no signal is subscribed, so activated() never fires, and notify() returns
    // early on the same check.
    if (!bus_.isConnected())
        return;
    // Signals from whichever process owns the service name.
    bus_.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString)));
    bus_.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(onNotificationClosed(uint, uint)));
}

void DesktopNotifier::notify(const QString &summary, const QString &body)
{
    if (!bus_.isConnected())
        return;
    // A replaces_id of 0 asks the server for a new notification rather than replacing one. An
    // expire_timeout of -1 leaves the display time to the server.
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    // The desktop-entry hint repeats the entry id so that the server can match the notification to
    // the application's menu entry.
    hints.insert(QStringLiteral("desktop-entry"), desktopEntry_);
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
    call << applicationTitle() << uint(0) << desktopEntry_ << summary << body
         << QStringList{kDefaultAction, tr("Show")} << hints << int(-1);
    // The call does not block. The watcher belongs to this object, and the id from the reply joins
    // shown_ only when the server answers without error, so a click on a notification whose reply
    // failed is never reported.
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<uint> reply = *w;
        if (!reply.isError())
            shown_.insert(reply.value());
        w->deleteLater();
    });
}

void DesktopNotifier::onActionInvoked(uint id, const QString &actionKey)
{
    // Other programs' notifications share the signal; only ours count.
    if (shown_.contains(id) && actionKey == kDefaultAction)
        emit activated();
}

void DesktopNotifier::onNotificationClosed(uint id, uint)
{
    // The closed id leaves the set, so shown_ holds only notifications still open and does not
    // grow over a long session.
    shown_.remove(id);
}

} // namespace quillor
