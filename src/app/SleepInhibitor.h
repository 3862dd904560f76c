// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeps the machine awake while a long run is going: a logind inhibitor
// lock ("sleep:idle", mode "block") that lives as long as the file
// descriptor logind hands out.
//
// Taking the lock is asynchronous, so the window never waits on the bus; a
// release that comes before logind's answer closes the descriptor as soon
// as it arrives. Without logind (no system bus, a container) nothing is
// held and nothing fails.

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace quillor {

class SleepInhibitor : public QObject {
    Q_OBJECT
public:
    // The bus logind is on: normally the system bus (see defaultBus()).
    explicit SleepInhibitor(const QDBusConnection &bus, QObject *parent = nullptr);
    ~SleepInhibitor() override;

    // The system bus, or the bus at $QUILLOR_LOGIND_BUS_ADDRESS when that is
    // set (a private bus with a stand-in logind).
    static QDBusConnection defaultBus();

    // Asks for the lock with `why` shown to the user by the desktop; does
    // nothing while a lock is held or asked for.
    void acquire(const QString &why);
    // Lets the lock go (or drops the pending request).
    void release();

    // A lock is held or has been asked for.
    bool wanted() const { return wanted_; }
    // logind has handed out the lock and it is open.
    bool held() const { return fd_ >= 0; }

signals:
    // The lock is now held (after acquire() and logind's answer).
    void lockTaken();

private:
    void closeFd();

    QDBusConnection bus_;
    bool wanted_ = false;
    quint64 request_ = 0; // number of the request whose answer is awaited
    int fd_ = -1;
};

} // namespace quillor
