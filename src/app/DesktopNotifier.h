// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Desktop notifications through the org.freedesktop.Notifications service
// of the session bus.
//
// Every call is asynchronous and best effort: without a bus or a service
// the notification is simply not shown. A click on a notification that this
// object sent (its default action) is reported as activated().

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>

namespace quillor {

class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    // `desktopEntry` is the id of the menu entry (without ".desktop"); the
    // notification server takes the icon and the application's name from it.
    explicit DesktopNotifier(const QDBusConnection &bus, const QString &desktopEntry, QObject *parent = nullptr);

    void notify(const QString &summary, const QString &body);

signals:
    // The user clicked one of our notifications.
    void activated();

private slots:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QDBusConnection bus_;
    QString desktopEntry_;
    QSet<uint> shown_; // ids of our notifications still on screen
};

} // namespace quillor
