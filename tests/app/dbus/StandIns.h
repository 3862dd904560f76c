// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stand-ins for the desktop's services, served on a private bus: a
// notification server that records what it is asked to show and can play a
// click, and a logind that hands out inhibitor locks and can tell which are
// still held.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <poll.h>
#include <unistd.h>

#include <vector>

namespace quillor::testing {

struct ShownNotification {
    uint id;
    QString appName, icon, summary, body;
    QStringList actions;
    QVariantMap hints;
};

class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit NotificationServer(QDBusConnection bus)
        : bus_(bus)
    {
        bus_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots);
        registered = bus_.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

    bool registered = false;
    QList<ShownNotification> shown;

    // What a click on the notification's body sends.
    void click(uint id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        bus_.send(signal);
    }

public slots:
    uint Notify(const QString &appName, uint, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int)
    {
        shown << ShownNotification{nextId_, appName, icon, summary, body, actions, hints};
        return nextId_++;
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

private:
    QDBusConnection bus_;
    uint nextId_ = 7;
};

struct InhibitRequest {
    QString what, who, why, mode;
};

class LogindManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    explicit LogindManager(QDBusConnection bus)
    {
        bus.registerObject(QStringLiteral("/org/freedesktop/login1"), this, QDBusConnection::ExportAllSlots);
        registered = bus.registerService(QStringLiteral("org.freedesktop.login1"));
    }
    ~LogindManager() override
    {
        for (int fd : readEnds_)
            ::close(fd);
    }

    bool registered = false;
    QList<InhibitRequest> requests;

    // Locks whose descriptor some process still holds open: the write end
    // handed out is never written, so the read end turns readable (end of
    // file) only when the last copy of the write end is closed.
    int heldLocks() const
    {
        int held = 0;
        for (int fd : readEnds_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) == 0)
                ++held;
        }
        return held;
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why, const QString &mode)
    {
        requests << InhibitRequest{what, who, why, mode};
        int ends[2];
        if (::pipe(ends) != 0)
            return {};
        readEnds_.push_back(ends[0]);
        QDBusUnixFileDescriptor handed(ends[1]); // keeps a copy of its own
        ::close(ends[1]);
        return handed;
    }

private:
    std::vector<int> readEnds_;
};

} // namespace quillor::testing
