// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the convert flow for the documentation. Runs only when
// QUILLOR_SCREENSHOT_DIR names the folder to write them to; a full HD
// screen gives the preview room beside the window:
//   QUILLOR_TEST_SCREEN=1920x1080 QUILLOR_SCREENSHOT_DIR=docs/screenshots build/bin/convert_flow_tests --gtest_filter='ConvertWindow.Screenshots'
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

#include "Previewer.h"

#include "ConvertWindow.h"

using namespace quillor;
using namespace quillor::testing;

namespace {
// The main window and the preview as they sit on the screen, on a plain
// desktop; the preview with the caption bar a window manager would give it.
QPixmap desktopPicture(QWidget *main, QWidget *preview)
{
    constexpr int kCaption = 26;
    QRect area = main->frameGeometry() | preview->frameGeometry().adjusted(0, -kCaption, 0, 0);
    area.adjust(-16, -16, 16, 16);
    QPixmap picture(area.size());
    picture.fill(QColor(0x34, 0x44, 0x55));
    QPainter p(&picture);
    p.drawPixmap(main->pos() - area.topLeft(), main->grab());
    const QPoint at = preview->pos() - area.topLeft();
    const QRect caption(at - QPoint(0, kCaption), QSize(preview->width(), kCaption));
    p.fillRect(caption, QColor(0x2b, 0x2b, 0x2b));
    p.setPen(Qt::white);
    p.drawText(caption.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, preview->windowTitle());
    p.drawPixmap(at, preview->grab());
    return picture;
}
} // namespace

TEST_F(ConvertWindow, Screenshots)
{
    const QString target = qEnvironmentVariable("QUILLOR_SCREENSHOT_DIR");
    if (target.isEmpty())
        GTEST_SKIP() << "set QUILLOR_SCREENSHOT_DIR to take the pictures";
    QDir().mkpath(target);
    // The shipped configuration and pictures.
    start(convertConfigKeys(), QStringLiteral(QUILLOR_PROGRAM_DIR));
    window->show();
    const QRect screen = window->screen()->availableGeometry();
    window->move(screen.center() - QPoint(window->width() / 2, window->height() / 2));
    if (window->wizard().page() == WizardPage::Mode) {
        window->findChild<QRadioButton *>(QStringLiteral("RadioButtonConvertVideo"))->setChecked(true);
        window->wizard().next();
    }
    auto shoot = [&](const char *name) {
        QApplication::processEvents();
        EXPECT_TRUE(window->grab().save(QDir(target).filePath(QString::fromLatin1(name)))) << name;
    };
    const std::string holiday = test::MediaFixture("holiday-640x480.mp4", "-f lavfi -i testsrc2=size=640x480:rate=25:duration=30 -f lavfi -i sine=duration=30 -c:v libx264 -preset ultrafast -c:a aac");
    flow->inputPage().AddMediaFiles({clip(holiday, QStringLiteral("Holiday clip.mp4")),
                                     clip(test::AudioOnlyMp3(), QStringLiteral("Podcast episode.mp3")),
                                     clip(test::Mpeg4Mp3Avi(), QStringLiteral("Old camera.avi"))});
    flow->inputPage().selectRow(0);
    shoot("input-page.png");

    chooseOutput(0, "MP4", 14, outputDir());
    shoot("output-page.png");

    QSignalSpy finished(flow.get(), &ConvertFlow::conversionFinished);
    // The progress page while the first file converts: its row shows its
    // own figure, the overall bar the whole run's. The preview window of
    // the same moment.
    window->findChild<QCheckBox *>(QStringLiteral("CheckBoxPreview"))->setChecked(true);
    bool shot = false, previewShot = false;
    QObject::connect(&flow->run(), &ConversionRun::progressChanged, [&] {
        if (!previewShot && flow->previewer() && flow->previewer()->framesShown() >= 3) {
            previewShot = true;
            EXPECT_TRUE(flow->previewer()->grab().save(QDir(target).filePath(QStringLiteral("preview-window.png"))));
        }
        if (!shot && previewShot && !flow->run().Rows().empty()
            && flow->run().Rows()[0].Columns[3].chopped(1).toInt() >= 30) {
            shot = true;
            QApplication::processEvents();
            EXPECT_TRUE(desktopPicture(window.get(), flow->previewer())
                            .save(QDir(target).filePath(QStringLiteral("progress-page.png"))));
        }
    });
    window->wizard().next();
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_TRUE(shot);
    EXPECT_TRUE(previewShot);
    window->findChild<QCheckBox *>(QStringLiteral("CheckBoxPreview"))->setChecked(false);
    shoot("summary-page.png");

    // The same files again, cancelled while the second converts.
    window->wizard().next(); // Finish
    if (window->wizard().page() == WizardPage::Mode) {
        window->findChild<QRadioButton *>(QStringLiteral("RadioButtonConvertVideo"))->setChecked(true);
        window->wizard().next();
    }
    flow->inputPage().AddMediaFiles({clip(test::AudioOnlyMp3(), QStringLiteral("again/Podcast episode.mp3")),
                                     clip(holiday, QStringLiteral("again/Holiday clip.mp4")),
                                     clip(test::Mpeg4Mp3Avi(), QStringLiteral("again/Old camera.avi"))});
    chooseOutput(0, "MP4", 14, outputDir());
    bool cancelled = false;
    QObject::connect(&flow->run(), &ConversionRun::rowChanged, [&](int row) {
        if (!cancelled && row == 1 && flow->run().Rows()[1].Columns[3].chopped(1).toInt() >= 20) {
            cancelled = true;
            answers.answers << MessageButton::Yes;
            QTimer::singleShot(0, [&] { window->wizard().exit(); });
        }
    });
    finished.clear();
    window->wizard().next();
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_TRUE(cancelled);
    shoot("summary-cancelled.png");
}
