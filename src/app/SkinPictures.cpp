// SPDX-License-Identifier: GPL-3.0-or-later
#include "SkinPictures.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace quillor {

namespace {
// The context of this file's texts in the translations.
class PictureText {
    // Gives PictureText a tr() whose translations sit under this context.
    Q_DECLARE_TR_FUNCTIONS(quillor::SkinPictures)
};
} // namespace

bool loadSkinPicture(const QString &folder, const QString &fileName, QImage *image,
                     QString *error)
{
    const QString path = QDir(folder).filePath(fileName);
    const QFileInfo info(path);
    // Existence is checked first, so a missing file gets its own message instead of the reader's
    // error.
    if (!info.exists()) {
        if (error)
            *error = PictureText::tr("The picture \"%1\" is missing.").arg(QDir::toNativeSeparators(path));
        return false;
    }
    QImageReader reader(path);
    QImage result = reader.read();
    if (result.isNull()) {
        if (error)
            *error = PictureText::tr("The picture \"%1\" cannot be read: %2.")
                         .arg(QDir::toNativeSeparators(path), reader.errorString());
        return false;
    }
    *image = result;
    return true;
}

bool SkinPictures::load(const QString &folder, QString *error)
{
    QImage image;
    // One image buffer is reused for each picture. The error comes from the first picture that
    // fails.
    auto pixmap = [&](const QString &name, QPixmap *out) {
        if (!loadSkinPicture(folder, name, &image, error))
            return false;
        *out = QPixmap::fromImage(image);
        return true;
    };
    // Loading stops at the first failure; pictures read before it stay set in the struct.
    if (!pixmap(QStringLiteral("toplogo.png"), &topLogo)
        || !pixmap(QStringLiteral("leftlogo.png"), &leftLogo)
        || !pixmap(QStringLiteral("downloadyoutube.png"), &downloadVideo)
        || !pixmap(QStringLiteral("youtubeconvert.png"), &convertVideo))
        return false;
    // Kept as a QImage because skinShapeMask builds the window shape from it.
    if (!loadSkinPicture(folder, QStringLiteral("main.bmp"), &main, error))
        return false;
    // Three pictures each for minimise and close: normal, hover, down.
    for (int i = 0; i < 3; ++i) {
        if (!pixmap(QStringLiteral("min_%1.bmp").arg(i + 1), &minimise[i])
            || !pixmap(QStringLiteral("close_%1.bmp").arg(i + 1), &close[i]))
            return false;
    }
    for (int i = 0; i < 4; ++i) {
        if (!pixmap(QStringLiteral("bottom_%1.bmp").arg(i + 1), &bottom[i]))
            return false;
    }
    return true;
}

QBitmap skinShapeMask(const QImage &skin)
{
    // For a pixmap, MaskInColor makes the matching pixels the transparent ones.
    return QPixmap::fromImage(skin.convertToFormat(QImage::Format_RGB32))
        .createMaskFromColor(QColor(255, 0, 255), Qt::MaskInColor);
}

} // namespace quillor
