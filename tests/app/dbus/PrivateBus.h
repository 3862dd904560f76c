// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A private D-Bus session bus for one test, started from the bus
// configuration in the build folder and stopped with the test.

#include <QByteArray>
#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QUuid>

#include <sys/prctl.h>

#include <csignal>

namespace quillor::testing {

class PrivateBus {
public:
    PrivateBus()
    {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--config-file=" QUILLOR_TEST_BUS_CONFIG), QStringLiteral("--nofork"),
                              QStringLiteral("--print-address=1")});
        // A test that crashes or is killed takes its bus with it.
        daemon_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        daemon_.start();
        if (!daemon_.waitForStarted(5000))
            return;
        // The address is the first line the daemon prints.
        QByteArray line;
        while (!line.contains('\n') && daemon_.waitForReadyRead(5000))
            line += daemon_.readAllStandardOutput();
        address_ = QString::fromUtf8(line).trimmed();
    }
    ~PrivateBus()
    {
        for (const QString &name : names_)
            QDBusConnection::disconnectFromBus(name);
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool isValid() const { return !address_.isEmpty(); }
    QString address() const { return address_; }

    // A new connection of this process to the bus; each acts as a separate
    // peer (a stand-in service on one, the program on another).
    QDBusConnection connect()
    {
        const QString name = QStringLiteral("test-bus-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

} // namespace quillor::testing
