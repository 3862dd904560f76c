// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The part of one input file to convert: a start and an end time, typed
// as seconds or h:mm:ss.ms, checked against the file's duration while
// they are typed. Both empty converts the whole file.

#include <QDialog>
#include <QString>

#include <cstdint>
#include <optional>

#include "TrimRange.h"

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace quillor {

// The line a trimmed row shows under its name; empty without a trim.
QString TrimLineOf(const TrimRange &trim, std::int64_t durationUs);

class TrimDialog : public QDialog {
    Q_OBJECT
public:
    // `durationUs` 0 when the probe could not tell it.
    TrimDialog(const QString &fileName, std::int64_t durationUs, const TrimRange &trim, QWidget *parent = nullptr);

    // The trim as the fields give it; nullopt while a field cannot be read
    // or the times do not fit the file.
    std::optional<TrimRange> trim() const;
    // Why OK cannot be pressed; empty when it can.
    QString problem() const;

    QLineEdit *startEdit() const { return start_; }
    QLineEdit *endEdit() const { return end_; }

private:
    void check();

    std::int64_t duration_;
    QLineEdit *start_;
    QLineEdit *end_;
    QLabel *problem_;
    QDialogButtonBox *buttons_;
};

} // namespace quillor
