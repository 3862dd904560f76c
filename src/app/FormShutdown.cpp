// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormShutdown.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "Globals.h"
#include "Shutdown.h"

namespace quillor {

// The window has a fixed size, and its children are placed by absolute geometry. The countdown
// starts in the constructor, not when the dialog is shown.
TFormShutdown::TFormShutdown(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormShutdown"));
    setWindowTitle(tr("Shutdown"));
    setFixedSize(234, 149);

    auto *warning = new QLabel(tr("Warning!"), this);
    warning->setObjectName(QStringLiteral("LabelWarning"));
    QFont bold = warning->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    warning->setFont(bold);
    warning->setGeometry(12, 8, 210, 22);

    description_ = new QLabel(this);
    description_->setObjectName(QStringLiteral("LabelShutdownDescription"));
    description_->setGeometry(12, 32, 210, 50);
    // The "%s" is not an arg() marker. showEvent replaces it with the application title.
    description_->setText(tr("If you don't press cancel now, \n%s\nwill shut down the computer."));

    timeOut_ = new QLabel(this);
    timeOut_->setObjectName(QStringLiteral("LabelTimeOut"));
    timeOut_->setGeometry(12, 86, 210, 18);

    auto *cancel = new QPushButton(tr("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("ButtonCancel"));
    cancel->setDefault(true); // Enter presses it; Esc rejects the dialog too
    cancel->setGeometry(72, 112, 90, 25);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("TimerShutdown"));
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &TFormShutdown::tick);

    // The label is set before the timer starts, so the first text shown is "Time left: 30".
    secondsLeft_ = 30;
    timeOut_->setText(timeOutText());
    timer_->start();
}

QString TFormShutdown::timeOutText() const
{
    return tr("Time left: %1").arg(secondsLeft_);
}

QString TFormShutdown::descriptionText() const
{
    return description_->text();
}

void TFormShutdown::setTickInterval(int milliseconds)
{
    timer_->setInterval(milliseconds);
}

void TFormShutdown::tick()
{
    // The value is decremented before the check. Starting at 30, ticks 1 to 30 show 29 down to 0,
    // and the 31st tick accepts the dialog without updating the label.
    --secondsLeft_;
    if (secondsLeft_ < 0) {
        timer_->stop();
        accept();
        return;
    }
    timeOut_->setText(timeOutText());
}

void TFormShutdown::showEvent(QShowEvent *event)
{
    QString text = description_->text();
    // After the first show the placeholder is gone, so a later show changes nothing.
    text.replace(QLatin1String("%s"), applicationTitle());
    description_->setText(text);
    QDialog::showEvent(event);
}

bool TFormShutdown::runCountdown(QWidget *owner)
{
    TFormShutdown dialog(owner);
    // Centring subtracts the dialog's own centre from the owner's centre. Without an owner, Qt
    // places the dialog.
    if (owner)
        dialog.move(owner->geometry().center() - dialog.rect().center());
    // Cancel, Esc and the close button all reject the dialog. The result is then false, and
    // ShutdownComputer is not called.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    ShutdownComputer(static_cast<int>(ShutdownKind::PowerOffShutdown));
    return true;
}

} // namespace quillor
