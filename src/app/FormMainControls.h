// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The controls of the main window's pages that the flows fill and listen
// to, one record a page. The window creates them and hands the records
// out; the flows keep the pointers, so a control that is renamed or
// replaced is a compile error, not a null pointer at run time. The
// controls keep their object names for the tests and the accessibility
// tools that look them up.

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableView;
class QTreeWidget;

namespace quillor {

class SkinLinkLabel;

struct ModePageControls {
    QRadioButton *radioDownload = nullptr;
    QRadioButton *radioConvert = nullptr;
    SkinLinkLabel *imageDownload = nullptr;
    SkinLinkLabel *imageConvert = nullptr;
};

struct InputPageControls {
    QTableView *grid = nullptr;
    QPushButton *add = nullptr;
    QPushButton *remove = nullptr;
    QPushButton *clear = nullptr;
    QPushButton *moveUp = nullptr;
    QPushButton *moveDown = nullptr;
    QPushButton *play = nullptr;
};

struct OutputPageControls {
    // By format class: video, device, audio.
    std::array<QPushButton *, 3> classButtons{};
    // One sheet a format class, in the same order.
    QStackedWidget *formatPages = nullptr;
    QLabel *outputDirLabel = nullptr;
    QLineEdit *outputDir = nullptr;
    QPushButton *selectDir = nullptr;
};

struct ConvertProgressControls {
    QTreeWidget *tasks = nullptr;
    QLabel *currentFileTitle = nullptr;
    QLabel *currentFile = nullptr;
    QLabel *estimated = nullptr;
    QLabel *elapsed = nullptr;
    QLabel *timeLeft = nullptr;
    QProgressBar *progressBar = nullptr;
    QLabel *progressPercent = nullptr;
    QCheckBox *playSound = nullptr;
    QCheckBox *shutdown = nullptr;
    QCheckBox *preview = nullptr;
    // "Automatic", then 1, 2, ...: how many files convert at once.
    QComboBox *filesAtOnce = nullptr;
};

struct ConvertSummaryControls {
    QLabel *title1 = nullptr;
    QLabel *title2 = nullptr;
    QLabel *totalFiles = nullptr;
    QLabel *succeeded = nullptr;
    QLabel *failed = nullptr;
    QPlainTextEdit *errorLog = nullptr;
    SkinLinkLabel *openFolder = nullptr;
};

struct LinkPageControls {
    QTreeWidget *links = nullptr;
    QPushButton *paste = nullptr;
    QPushButton *remove = nullptr;
    QPushButton *empty = nullptr;
    QCheckBox *preferQuality = nullptr;
    QPushButton *qualityConfig = nullptr;
    QLabel *qualityCaption = nullptr;
    QLineEdit *outputDir = nullptr;
    QPushButton *selectDir = nullptr;
};

struct DownloadProgressControls {
    QTreeWidget *downloads = nullptr;
    QLabel *currentFile = nullptr;
    QLabel *status = nullptr;
    QLabel *speed = nullptr;
    QLabel *elapsed = nullptr;
    QLabel *timeLeft = nullptr;
    QLabel *quality = nullptr;
    QProgressBar *progressBar = nullptr;
    QLabel *progressPercent = nullptr;
};

struct DownloadSummaryControls {
    QLabel *title1 = nullptr;
    QLabel *title2 = nullptr;
    QLabel *totalFiles = nullptr;
    QLabel *succeeded = nullptr;
    QLabel *failed = nullptr;
    QPushButton *convertDownloaded = nullptr;
    SkinLinkLabel *openFolder = nullptr;
};

} // namespace quillor
