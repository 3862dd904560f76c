// SPDX-License-Identifier: GPL-3.0-or-later
#include "SleepInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <unistd.h>

#include "Globals.h"

namespace quillor {

SleepInhibitor::SleepInhibitor(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , bus_(bus)
{
}

SleepInhibitor::~SleepInhibitor()
{
    closeFd();
}

QDBusConnection SleepInhibitor::defaultBus()
{
    const QString address = qEnvironmentVariable("QUILLOR_LOGIND_BUS_ADDRESS");
    // An empty variable counts as unset and gives the system bus. Qt hands back the open
    // connection when one named "quillor-logind" already exists, so repeated calls share it.
    if (address.isEmpty())
        return QDBusConnection::systemBus();
    return QDBusConnection::connectToBus(address, QStringLiteral("quillor-logind"));
}

void SleepInhibitor::acquire(const QString &why)
{
    if (wanted_)
        return;
    // wanted_ is set before the bus check, so wanted() is true even when nothing could be asked,
    // and a later acquire() stays a no-op until release().
    wanted_ = true;
    if (!bus_.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    // logind's Inhibit takes what, who, why and mode, in that order, and answers with the file
    // descriptor that holds the lock for as long as it stays open.
    call << QStringLiteral("sleep:idle") << applicationTitle() << why << QStringLiteral("block");
    const quint64 request = ++request_;
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, request](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (reply.isError())
            return;
        // A release, or a newer request, came first: this answer is stale.
        if (!wanted_ || request != request_ || fd_ >= 0)
            return;
        // The reply's descriptor is closed with the reply; keep a copy.
        fd_ = ::dup(reply.value().fileDescriptor());
        if (fd_ >= 0)
            emit lockTaken();
    });
}

void SleepInhibitor::release()
{
    wanted_ = false;
    // Bumping the number makes any answer still on its way stale, so it can never open a
    // descriptor after this call.
    ++request_;
    closeFd();
}

void SleepInhibitor::closeFd()
{
    if (fd_ >= 0) {
        ::close(fd_);
        // Reset so held() turns false and the destructor, run after a release, closes nothing a
        // second time.
        fd_ = -1;
    }
}

} // namespace quillor
