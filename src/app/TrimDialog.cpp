// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrimDialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillor {

namespace {

QString timeText(std::int64_t us)
{
    return QString::fromStdString(TimeTextOf(us));
}

// What a field holds: unset when empty, the time, or nothing it can read.
struct FieldTime {
    // The default, readable with us -1, is what an empty field gives; -1 is the value TrimLineOf
    // treats as an unset end.
    bool readable = true;
    std::int64_t us = -1;
};

FieldTime fieldTime(const QLineEdit *edit)
{
    const QString text = edit->text().trimmed();
    if (text.isEmpty())
        return {};
    const std::optional<std::int64_t> us = ParseTimeText(text.toStdString());
    // Text that ParseTimeText rejects gives readable false, which problem() reports before any
    // range test.
    return us ? FieldTime{true, *us} : FieldTime{false, -1};
}

} // namespace

QString TrimLineOf(const TrimRange &trim, std::int64_t durationUs)
{
    if (!trim.IsSet())
        return QString();
    // The end text is the stored end when it is set, else the file's duration when known, else the
    // words "the end".
    const QString end = trim.EndUs >= 0 ? timeText(trim.EndUs)
                        : durationUs > 0 ? timeText(durationUs)
                                         : TrimDialog::tr("the end");
    return TrimDialog::tr("Cut: %1 to %2").arg(timeText(trim.Start()), end);
}

TrimDialog::TrimDialog(const QString &fileName, std::int64_t durationUs, const TrimRange &trim, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , duration_(durationUs > 0 ? durationUs : 0)
{
    setObjectName(QStringLiteral("FormTrim"));
    setWindowTitle(tr("Trim"));
    auto *layout = new QVBoxLayout(this);
    auto *name = new QLabel(QFileInfo(fileName).fileName(), this);
    name->setObjectName(QStringLiteral("LabelTrimFile"));
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(name);
    auto *length = new QLabel(duration_ > 0 ? tr("Duration: %1").arg(timeText(duration_))
                                            : tr("The duration of this file is not known."),
                              this);
    length->setObjectName(QStringLiteral("LabelTrimDuration"));
    layout->addWidget(length);

    auto *form = new QFormLayout;
    start_ = new QLineEdit(this);
    start_->setObjectName(QStringLiteral("EditTrimStart"));
    start_->setPlaceholderText(timeText(0));
    end_ = new QLineEdit(this);
    end_->setObjectName(QStringLiteral("EditTrimEnd"));
    // The end placeholder shows the file's length only when it is known; otherwise the empty field
    // stays blank.
    if (duration_ > 0)
        end_->setPlaceholderText(timeText(duration_));
    for (QLineEdit *edit : {start_, end_}) {
        edit->setClearButtonEnabled(true);
        edit->setToolTip(tr("Seconds (90.5) or hours, minutes and seconds (1:02:03.250); empty: the file's own"));
    }
    // A start of 0 leaves the field empty, showing its placeholder, so an untrimmed start and a
    // zero start look alike.
    if (trim.StartUs > 0)
        start_->setText(timeText(trim.StartUs));
    if (trim.EndUs >= 0)
        end_->setText(timeText(trim.EndUs));
    auto *startLabel = new QLabel(tr("&Start:"), this);
    startLabel->setBuddy(start_);
    auto *endLabel = new QLabel(tr("&End:"), this);
    endLabel->setBuddy(end_);
    form->addRow(startLabel, start_);
    form->addRow(endLabel, end_);
    layout->addLayout(form);
    start_->setAccessibleName(tr("Start"));
    end_->setAccessibleName(tr("End"));

    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("LabelTrimProblem"));
    problem_->setWordWrap(true);
    layout->addWidget(problem_);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, [this] {
        // OK is already disabled while problem() is non-empty; this re-check keeps accept() from
        // closing the dialog with fields that trim() would reject.
        if (this->trim())
            accept();
    });
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Every edit in either field re-runs check(), so the message and the OK button follow the
    // typing.
    connect(start_, &QLineEdit::textChanged, this, &TrimDialog::check);
    connect(end_, &QLineEdit::textChanged, this, &TrimDialog::check);
    setMinimumWidth(360);
    // Run once so the message and OK match the prefilled fields before the user types anything.
    check();
    start_->setFocus();
}

std::optional<TrimRange> TrimDialog::trim() const
{
    if (!problem().isEmpty())
        return std::nullopt;
    // An empty field gives -1 in the range it returns.
    return TrimRange{fieldTime(start_).us, fieldTime(end_).us};
}

QString TrimDialog::problem() const
{
    const FieldTime start = fieldTime(start_), end = fieldTime(end_);
    // The checks run in order and the first that fails is the message: an unreadable start, an
    // unreadable end, the order of the two, then the file's bounds.
    if (!start.readable)
        return tr("The start is not a time: type seconds (90.5) or hours, minutes and seconds (1:02:03.250).");
    if (!end.readable)
        return tr("The end is not a time: type seconds (90.5) or hours, minutes and seconds (1:02:03.250).");
    const TrimRange range{start.us, end.us};
    // An end equal to the start fails too: a start of 30 s and an end of 30 s would be an empty
    // range.
    if (range.EndUs >= 0 && range.EndUs <= range.Start())
        return tr("The end must come after the start.");
    // These bounds apply only when the duration is known. With 60 s, a start of 60 s fails, while
    // an end of exactly 60 s passes.
    if (duration_ > 0 && range.Start() >= duration_)
        return tr("The start must come before the end of the file (%1).").arg(timeText(duration_));
    if (duration_ > 0 && range.EndUs > duration_)
        return tr("The end cannot be past the end of the file (%1).").arg(timeText(duration_));
    return QString();
}

void TrimDialog::check()
{
    const QString why = problem();
    problem_->setText(why);
    problem_->setVisible(!why.isEmpty());
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(why.isEmpty());
    // Resizes the dialog as the message label shows or hides.
    adjustSize();
}

} // namespace quillor
