// SPDX-License-Identifier: GPL-3.0-or-later
#include "StreamMux.h"

#include "FFEncode.h"

#include <QFile>

namespace quillor {

// Builds one engine task with the video file as its first input and the audio file as a second
// input. Both streams are written as copies into out, and the task runs on the calling thread
// until its end event. A setup step that fails returns its own message with the engine's last
// error attached. A run that did not finish removes whatever file the engine reported and returns
// the engine's message or a fallback.
QString MuxWithoutReencoding(const QString &video, const QString &audio, const QString &out, const QString &format,
                             const QString &libraryFolder)
{
    TFFEncoder encoder;
    // Called off the main thread: the events run where the work does.
    encoder.TriggerEventInMainThread = false;
    // Each setup failure reads the engine's LastError at the moment it is returned.
    const auto failure = [&](const char *what) {
        return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromStdString(encoder.LastError());
    };
    if (!encoder.LoadLibraries(libraryFolder.toStdString()))
        return failure("cannot load the media libraries");
    TInputOptions videoIn, audioIn;
    InitInputOptions(videoIn);
    InitInputOptions(audioIn);
    const int task = encoder.AddTask(QFile::encodeName(video).toStdString(), videoIn);
    if (task < 0)
        return failure("cannot open the video");
    if (!encoder.AddInputFile(task, QFile::encodeName(audio).toStdString(), audioIn))
        return failure("cannot open the audio");
    TOutputOptions o;
    InitOutputOptions(o);
    o.FileFormat = format.toStdString();
    o.VideoCodec = "copy";
    o.AudioCodec = "copy";
    o.DisableSubtitle = true;
    if (!encoder.SetOutputFile(task, QFile::encodeName(out).toStdString(), o))
        return failure("cannot create the output");
    TTerminateInfo result;
    bool ended = false;
    // Events without a task index are ignored; ended stays false unless a task reported its end.
    encoder.OnTerminate = [&](TFFEncoder *, const TTerminateInfo &info) {
        if (info.TaskIndex >= 0) {
            result = info;
            ended = true;
        }
    };
    encoder.StartTask(0); // on this thread, the caller's own
    encoder.ClearTasks();
    QString error;
    // A missing end event, an unfinished run or an exception each count as failure; an empty
    // ExceptionMsg gives the fixed fallback text.
    if (!ended || !result.Finished || result.Exception)
        error = result.ExceptionMsg.empty() ? QStringLiteral("the copy did not finish")
                                            : QString::fromStdString(result.ExceptionMsg);
    const QString kept = QString::fromStdString(result.OutputFileName);
    if (!error.isEmpty()) {
        if (!kept.isEmpty())
            QFile::remove(QFile::decodeName(kept.toLocal8Bit()));
        return error;
    }
    // Should the engine have kept it under another name, it takes the one
    // asked for (which nobody may have taken meanwhile).
    if (!kept.isEmpty() && QFile::decodeName(result.OutputFileName.c_str()) != out &&
        !QFile::rename(QFile::decodeName(result.OutputFileName.c_str()), out))
        return QStringLiteral("the result is not where it was asked to be");
    return QString();
}

} // namespace quillor
