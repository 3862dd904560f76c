// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormLog.h"

#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include "CommonDialogs.h"
#include "MessageSeam.h"

namespace quillor {

namespace {
// An empty string means the user cancelled, and saveLog treats it as nothing to do. The dialog
// appends the default suffix "log" to a name typed without one.
QString askSaveFileName(QWidget *parent)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("log"));
    dialog.setNameFilters({TFormLog::tr("Log-Files (*.log)"), TFormLog::tr("Text-Files (*.txt)"),
                           TFormLog::tr("All Files (*)")});
    // Turning this option off makes the dialog ask before it replaces an existing file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}
} // namespace

TFormLog::TFormLog(QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormLog"));
    setWindowTitle(tr("Log"));
    // The dialog is non-modal, so the main window stays usable while the log is open.
    setModal(false);
    // Wide enough for a line naming a file and its reason, tall enough for a page of them.
    resize(760, 420);
    setMinimumSize(265, 125);

    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName(QStringLiteral("MemoLog"));
    memo_->setReadOnly(true);
    memo_->setAccessibleName(tr("Log"));
    memo_->setAccessibleDescription(tr("What the program reported during this session"));
    // With no wrapping and both scroll bars always shown, long file lines stay on one row each.
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("PanelBottom"));
    // The 40-pixel panel holds 25-pixel-high buttons placed at y 8.
    panel_->setFixedHeight(40);
    ok_ = new QPushButton(tr("&OK"), panel_);
    ok_->setObjectName(QStringLiteral("ButtonOK"));
    ok_->setDefault(true);
    delete_ = new QPushButton(tr("&Delete Log"), panel_);
    delete_->setObjectName(QStringLiteral("ButtonDelete"));
    delete_->setAutoDefault(false);
    save_ = new QPushButton(tr("&Save Log..."), panel_);
    save_->setObjectName(QStringLiteral("ButtonSave"));
    save_->setAutoDefault(false);
    int x = 8;
    // The buttons are laid out left to right, each at least 75x25, with 8-pixel gaps.
    // layoutButtons later centres the whole row.
    for (QPushButton *b : {ok_, delete_, save_}) {
        b->resize(b->sizeHint().expandedTo(QSize(75, 25)));
        b->move(x, 8);
        x += b->width() + 8;
    }
    // The filter catches the panel's resize events so the buttons are re-centred whenever the
    // window changes width.
    panel_->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(memo_, 1);
    layout->addWidget(panel_);

    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(delete_, &QPushButton::clicked, this, &TFormLog::deleteLog);
    connect(save_, &QPushButton::clicked, this, &TFormLog::saveLog);
    // This is the default way of asking for the save name; anyone holding the dialog can replace
    // it.
    chooseSaveFile = askSaveFileName;
}

void TFormLog::appendLine(const QString &line)
{
    memo_->appendPlainText(line);
}

QStringList TFormLog::lines() const
{
    const QString text = memo_->toPlainText();
    if (text.isEmpty())
        return {};
    // An empty memo returns an empty list rather than one empty string. Each '\n' ends one line.
    return text.split(QLatin1Char('\n'));
}

QString TFormLog::withLogExtension(const QString &fileName)
{
    // An empty name stays empty, and a name that already has a suffix is returned as it is. Only
    // the file name part is checked: "dir.v2/run" becomes "dir.v2/run.log", while "run.txt" is
    // unchanged.
    if (fileName.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + QStringLiteral(".log");
}

bool TFormLog::saveToFile(const QString &fileName, QString *error) const
{
    const QString path = withLogExtension(fileName);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves any existing file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = tr("Cannot create file \"%1\". %2").arg(path, file.errorString());
        return false;
    }
    // Every line, the last one included, is written as UTF-8 followed by CR LF.
    QByteArray data;
    for (const QString &line : lines()) {
        data += line.toUtf8();
        data += "\r\n";
    }
    // A short write and a failed commit are both reported, using the text of the file's last
    // error.
    if (file.write(data) != data.size() || !file.commit()) {
        if (error)
            *error = tr("Cannot create file \"%1\". %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

void TFormLog::deleteLog()
{
    // Only Yes clears the log; No, Cancel or closing the question leaves it as it is.
    if (ShowMessageDialog(tr("Really delete log file?"), tr("Delete log?"),
                          MessageType::Confirmation,
                          {MessageButton::Yes, MessageButton::No, MessageButton::Cancel})
        != MessageButton::Yes)
        return;
    memo_->clear();
    // Once deleted, there is nothing worth saving for the rest of the run.
    save_->setEnabled(false);
}

void TFormLog::saveLog()
{
    // Without a chooser the save does nothing.
    if (!chooseSaveFile)
        return;
    const QString name = chooseSaveFile(this);
    if (name.isEmpty())
        return;
    QString error;
    // The failure is shown through the message seam, with this window's title as the caption.
    if (!saveToFile(name, &error)) {
        MessageRequest request;
        request.type = MessageType::Error;
        request.caption = windowTitle();
        request.text = error;
        request.buttons = {MessageButton::OK};
        request.parent = this;
        MessageSeam::show(request);
    }
}

void TFormLog::layoutButtons()
{
    // g is the span from OK's left edge to Save's right edge. Example: widths 75, 85 and 95 give g
    // = 279 - 8 = 271, so a 760-wide panel puts OK at 380 - 135 = 245, Delete at 328 and Save at
    // 421.
    const int g = save_->geometry().right() + 1 - ok_->x();
    ok_->move(panel_->width() / 2 - g / 2, ok_->y());
    delete_->move(ok_->x() + ok_->width() + 8, delete_->y());
    save_->move(delete_->x() + delete_->width() + 8, save_->y());
}

void TFormLog::showEvent(QShowEvent *event)
{
    // The position is restored before the base show handling, so the window first appears at its
    // saved place.
    if (restorePosition)
        restorePosition(this);
    QDialog::showEvent(event);
    // The panel has its real width once the dialog is shown, so centring happens here.
    layoutButtons();
}

void TFormLog::done(int result)
{
    // OK leads here through accept(), and Escape and the close box lead here through reject(), so
    // the position is saved whichever way the window closes.
    if (savePosition)
        savePosition(this);
    QDialog::done(result);
}

bool TFormLog::eventFilter(QObject *watched, QEvent *event)
{
    // Only the panel's resizes re-centre the buttons, and every event is still passed on to the
    // base handler.
    if (watched == panel_ && event->type() == QEvent::Resize)
        layoutButtons();
    return QDialog::eventFilter(watched, event);
}

} // namespace quillor
