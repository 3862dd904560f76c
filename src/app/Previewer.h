// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The preview window of a conversion run: a small tool window beside the
// main window that shows the frames the engine is about to encode, with the
// frame's time stamp as its caption. One window serves the whole run, task
// after task; closing it ends the preview of the task it shows. It never
// takes the focus and is not kept above other windows, so the main
// window's questions come up over it.

#include <QImage>
#include <QMargins>
#include <QRect>
#include <QWidget>

#include <cstdint>

namespace quillor {

struct TTaskPicture;

// "hh:mm:ss.zzz" of a time stamp in microseconds, "N/A" when unknown.
QString PreviewCaption(std::int64_t pts);

// The largest size of the preview: the picture's, scaled down with its
// aspect kept to at most a quarter of the screen's free area.
QSize PreviewSize(const QSize &picture, const QRect &available);

// Where the preview window goes (its client rectangle; `frame` is what
// the title bar and borders add). Beside the main window (`main`, frame
// included) where there is room, right, left, below or above, shrunk to
// that room if need be but not below half its size or 320 pixels wide; else in the
// corner of the screen that covers the least of the main window and none
// of `keepClear` (the buttons of the progress page), smaller still if no
// corner can.
QRect PreviewPlacement(const QSize &picture, const QRect &available, const QRect &main, const QRect &keepClear,
                       const QMargins &frame);

class TPreviewer : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewer(int taskIndex, QWidget *parent = nullptr);

    int taskIndex() const { return taskIndex_; }
    // The run goes on with another task: the window stays where it is and
    // shows that task's frames, even after the user closed the last one's.
    void setTaskIndex(int taskIndex);
    // Where the window goes when it first shows, as screen rectangles.
    void setMainWindowArea(const QRect &main, const QRect &keepClear)
    {
        mainArea_ = main;
        keepClear_ = keepClear;
    }
    int framesShown() const { return framesShown_; }
    bool closedByUser() const { return closedByUser_; }

    // Copies the picture (it belongs to the engine) and shows it; the
    // window appears with the first frame, placed by PreviewPlacement()
    // beside the main window area it was given, and keeps that place for
    // the rest of the run. Escape or the close box closes it.
    void ShowFrame(const TTaskPicture &picture, int frameNumber, std::int64_t pts);
    // Closes the window without counting it as the user's close.
    void CloseByProgram()
    {
        closingByProgram_ = true;
        close();
    }

signals:
    // The user closed the window.
    void closed(int taskIndex);

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int taskIndex_;
    QImage frame_;
    int framesShown_ = 0;
    bool closedByUser_ = false;
    bool closingByProgram_ = false;
    bool placed_ = false;
    QRect mainArea_;
    QRect keepClear_;

};

} // namespace quillor
