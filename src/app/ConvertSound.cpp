// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConvertSound.h"

#include <QApplication>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace quillor {

namespace {

void playWithSoundEffect(const QString &file)
{
    if (!QFileInfo(file).isFile()) {
        QApplication::beep();
        return;
    }
    // One effect for the process: a new sound replaces the one playing.
    static QSoundEffect *effect = nullptr;
    if (!effect)
        effect = new QSoundEffect(qApp);
    // Stopping first lets a new sound cut off the one still playing instead of queueing behind it.
    effect->stop();
    effect->setSource(QUrl::fromLocalFile(file));
    effect->play();
}

SoundPlayer &player()
{
    static SoundPlayer p;
    return p;
}

} // namespace

SoundPlayer setSoundPlayer(SoundPlayer next)
{
    // The current player is moved out before the next one goes in, so the caller gets back exactly
    // what was replaced.
    SoundPlayer previous = std::move(player());
    player() = std::move(next);
    return previous;
}

void PlaySoundFile(const QString &file)
{
    // An empty player falls back to the shared sound effect.
    if (player())
        player()(file);
    else
        playWithSoundEffect(file);
}

} // namespace quillor
