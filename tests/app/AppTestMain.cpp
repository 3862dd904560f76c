// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the GoogleTest cases of the application shell inside a QApplication
// on the offscreen platform, with QStandardPaths pointed at test folders so
// no test touches the user's own settings.
#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "MessageSeam.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // QUILLOR_TEST_SCREEN=WIDTHxHEIGHT gives the offscreen platform a screen
    // of that size instead of its own 800 x 600 (the pictures of the
    // documentation want room beside the window).
    QByteArray platform = "offscreen";
    QTemporaryFile screens;
    const QList<QByteArray> size = qgetenv("QUILLOR_TEST_SCREEN").split('x');
    if (size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 0 && screens.open()) {
        screens.write(R"({"screens": [{"name": "Test", "x": 0, "y": 0, "width": )" + size[0] + R"(, "height": )" +
                      size[1] + R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        screens.flush();
        platform += ":configfile=" + screens.fileName().toLocal8Bit();
    }
    qputenv("QT_QPA_PLATFORM", platform);
    qputenv("QUILLOR_SHUTDOWN_DRY_RUN", "1");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // A modal box would wait forever for a click that never comes: a
    // message no test expected fails that test and is answered as
    // dismissed. Tests that expect messages install their own handler.
    quillor::MessageSeam::setHandler([](const quillor::MessageRequest &r) {
        ADD_FAILURE() << "unexpected message \"" << r.text.toStdString() << "\"";
        if (r.buttons.contains(quillor::MessageButton::Cancel))
            return quillor::MessageButton::Cancel;
        if (r.buttons.contains(quillor::MessageButton::No))
            return quillor::MessageButton::No;
        return quillor::MessageButton::OK;
    });
    return RUN_ALL_TESTS();
}
