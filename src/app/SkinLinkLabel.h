// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A label or picture that acts on a click, shown with the pointing hand.

#include <QLabel>

namespace quillor {

class SkinLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit SkinLinkLabel(QWidget *parent = nullptr)
        : QLabel(parent)
    {
        setCursor(Qt::PointingHandCursor);
    }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    // With the keyboard's focus (a link that opts in with Qt::TabFocus),
    // Space and Enter act as a click.
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quillor
