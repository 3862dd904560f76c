// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A one-line label for values of any length (paths, links, preference
// lists): a text wider than the label is shortened with an ellipsis where
// the label says, and the whole text is its tooltip.

#include <QLabel>

namespace quillor {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr, Qt::TextElideMode mode = Qt::ElideRight);

    // What the label draws now.
    QString shownText() const;
    bool isElided() const { return shownText() != text(); }
    // The tooltip's text: the whole text when it is cut, else the label's own tooltip.
    QString tipText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    Qt::TextElideMode mode_;
};

} // namespace quillor
