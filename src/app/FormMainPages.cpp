// SPDX-License-Identifier: GPL-3.0-or-later
// The widgets of the main window: the chrome around the pages, the eight
// pages with the controls that later work fills, and the actions.
#include "FormMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStringListModel>
#include <QTableView>
#include <QTreeWidget>

#include <tuple>

#include "ElidedLabel.h"
#include "FormLog.h"
#include "ShellOpen.h"
#include "SkinButton.h"
#include "SkinLinkLabel.h"
#include "TasksAtOnce.h"

namespace quillor {

namespace {
// Creates a push button owned by `parent`, so Qt deletes it with the page. It is placed at a fixed
// rectangle in the page's designed coordinates. The object name is the key that tests and
// accessibility tools look the control up by, so each call passes the name the flows and tools
// expect.
QPushButton *pushButton(QWidget *parent, const QString &name, const QString &text, const QRect &g)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(g);
    return b;
}

// A value of any length beside its caption: cut with an ellipsis, whole
// in its tooltip.
QLabel *valueLabel(QWidget *parent, const QString &name, const QRect &g, Qt::TextElideMode mode = Qt::ElideRight)
{
    // ElidedLabel takes the elide mode from the caller. The placeholder "..." stays until a flow
    // writes a real value.
    auto *l = new ElidedLabel(parent, mode);
    l->setObjectName(name);
    l->setText(QStringLiteral("..."));
    l->setGeometry(g);
    return l;
}

// Builds a flat list for rows without children. Hiding the root decoration removes the empty
// branch indentation, whole rows are selected, and no cell opens an editor. setHeaderLabels also
// sets the column count to the number of captions: for example, {"File", "Status"} gives two
// columns.
QTreeWidget *listView(QWidget *parent, const QString &name, const QStringList &columns,
                      const QRect &g)
{
    auto *v = new QTreeWidget(parent);
    v->setObjectName(name);
    v->setGeometry(g);
    v->setRootIsDecorated(false);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setHeaderLabels(columns);
    return v;
}
} // namespace

// Same pattern as pushButton, but for a caption or value label. It sets the text, the object name
// and the fixed geometry, and leaves the parent as the owner.
QLabel *TFormMain::label(QWidget *parent, const QString &name, const QString &text,
                         const QRect &geometry)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(geometry);
    return l;
}

// Builds the frame around the page area at fixed positions in the window's designed size.
// createPages fills pageControl_, and createActions connects buttonBack_, buttonNext_ and
// buttonExit_, so this must run before both. Otherwise they would dereference or connect null
// pointers.
void TFormMain::createChrome()
{
    imageTopLogo_ = new QLabel(this);
    imageTopLogo_->setObjectName(QStringLiteral("ImageTopLogo"));
    imageTopLogo_->move(16, 6);
    // Sends the logo's events to TFormMain::eventFilter before the label sees them. The other logo
    // below is watched the same way.
    imageTopLogo_->installEventFilter(this);
    imageTopLogo_->setAccessibleName(tr("Logo"));
    imageLeftLogo_ = new QLabel(this);
    imageLeftLogo_->setObjectName(QStringLiteral("ImageLeftLogo"));
    imageLeftLogo_->move(16, 80);
    imageLeftLogo_->installEventFilter(this);
    imageLeftLogo_->setAccessibleName(tr("Logo"));

    labelTitle_ = label(this, QStringLiteral("LabelTitle"), QString(), QRect(24, 43, 720, 22));
    QFont bold = labelTitle_->font();
    bold.setBold(true);
    labelTitle_->setFont(bold);

    labelVersion_ = label(this, QStringLiteral("LabelVersion"), QString(), QRect(24, 470, 170, 16));
    labelMoreTools_ = new SkinLinkLabel(this);
    labelMoreTools_->setObjectName(QStringLiteral("LabelMoreTools"));
    labelMoreTools_->setText(tr("more free tools..."));
    labelMoreTools_->setGeometry(24, 486, 170, 16);
    // The lambda reads config_ when the link is clicked, not when it is connected. The link loaded
    // later by formCreate() is therefore the one opened.
    connect(labelMoreTools_, &SkinLinkLabel::clicked, this,
            [this] { OpenWithShell(config_.HelpMoreFreeToolsLink); });

    // The page area is 560 by 430 at (203, 74). Only the current wizard page is visible in the
    // stack.
    pageControl_ = new QStackedWidget(this);
    pageControl_->setObjectName(QStringLiteral("PageControlMain"));
    pageControl_->setGeometry(203, 74, 560, 430);

    // Every chrome button starts at 90 by 26 with its top-left corner at `at`. Callers that need
    // another size resize it afterwards, which keeps that corner in place.
    auto button = [this](const QString &name, const QString &text, QPoint at) {
        auto *b = new SkinButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setGeometry(QRect(at, QSize(90, 26)));
        return b;
    };
    // Minimise and Close sit in the top-right corner at 24 by 20, so they are shrunk right after
    // creation.
    buttonMin_ = button(QStringLiteral("ButtonMin"), QString(), {696, 4});
    buttonMin_->resize(24, 20);
    buttonClose_ = button(QStringLiteral("ButtonClose"), QString(), {728, 4});
    buttonClose_->resize(24, 20);
    // Pictures only: a screen reader needs their names.
    buttonMin_->setAccessibleName(tr("Minimise"));
    buttonClose_->setAccessibleName(tr("Close"));
    buttonClose_->setAccessibleDescription(tr("Closes the window; asks first while a run goes"));
    buttonHelp_ = button(QStringLiteral("ButtonHelp"), tr("&Help"), {40, 510});
    buttonLog_ = button(QStringLiteral("ButtonLog"), tr("&Log"), {138, 510});
    buttonBack_ = button(QStringLiteral("ButtonBack"), tr("Back"), {426, 510});
    buttonNext_ = button(QStringLiteral("ButtonNext"), tr("Next"), {522, 510});
    buttonExit_ = button(QStringLiteral("ButtonExit"), tr("Exit"), {672, 510});
    buttonHelp_->setAccessibleDescription(tr("Opens the help menu"));
    buttonLog_->setAccessibleDescription(tr("Shows the log window"));
    // The bottom row is on the keyboard's way: Tab reaches it.
    for (SkinButton *b : {buttonHelp_, buttonLog_, buttonBack_, buttonNext_, buttonExit_})
        b->setFocusPolicy(Qt::TabFocus);

    // Minimising goes straight to the window, not through the wizard.
    connect(buttonMin_, &SkinButton::clicked, this, &QWidget::showMinimized);
    // The close button closes; while a run goes the close asks first.
    connect(buttonClose_, &SkinButton::clicked, this, &QWidget::close);
    // Help and Log open the menu and the log window through the same methods the window's actions
    // use.
    connect(buttonHelp_, &SkinButton::clicked, this, &TFormMain::actionHelpExecute);
    connect(buttonLog_, &SkinButton::clicked, this, &TFormMain::actionLogExecute);
}

// Creates one parentless QWidget for each WizardPage value from 0 up to kWizardPageCount - 1.
// addWidget reparents each page to the stack, which then owns it. Because the pages are added in
// enum order, the stack index equals the enum value, and pages_[page] and pageWidget(page) agree.
// Requires pageControl_ from createChrome.
void TFormMain::createPages()
{
    for (int i = 0; i < kWizardPageCount; ++i) {
        auto *page = new QWidget;
        page->setObjectName(wizardPageName(static_cast<WizardPage>(i)));
        pages_[i] = page;
        pageControl_->addWidget(page);
    }

    // Mode page.
    QWidget *modePage = pages_[static_cast<int>(WizardPage::Mode)];
    // The records are filled through references so the member fields get the new pointers the
    // accessors hand out.
    ModePageControls &mode = mode_;
    mode.radioDownload = new QRadioButton(tr("&Download video from YouTube"), modePage);
    mode.radioDownload->setObjectName(QStringLiteral("RadioButtonDownloadVideo"));
    mode.radioDownload->setGeometry(40, 40, 480, 24);
    // The two radio buttons share the mode page as parent, so Qt keeps them mutually exclusive.
    // Download is the initial choice.
    mode.radioDownload->setChecked(true);
    mode.imageDownload = new SkinLinkLabel(modePage);
    mode.imageDownload->setObjectName(QStringLiteral("ImageDownloadVideo"));
    mode.imageDownload->setGeometry(60, 70, 440, 120);
    mode.imageDownload->setAccessibleName(tr("Download video from YouTube"));
    mode.radioConvert = new QRadioButton(
        tr("&Convert audio/video (previously downloaded) from file"), modePage);
    mode.radioConvert->setObjectName(QStringLiteral("RadioButtonConvertVideo"));
    mode.radioConvert->setGeometry(40, 220, 480, 24);
    mode.imageConvert = new SkinLinkLabel(modePage);
    mode.imageConvert->setObjectName(QStringLiteral("ImageConvertVideo"));
    mode.imageConvert->setGeometry(60, 250, 440, 120);
    mode.imageConvert->setAccessibleName(tr("Convert audio/video from file"));
    // Each picture works as a larger click target for its choice. It checks the matching radio
    // button and moves focus to it, so the keyboard continues from the chosen option.
    connect(mode.imageDownload, &SkinLinkLabel::clicked, this, [this] {
        mode_.radioDownload->setChecked(true);
        mode_.radioDownload->setFocus();
    });
    connect(mode.imageConvert, &SkinLinkLabel::clicked, this, [this] {
        mode_.radioConvert->setChecked(true);
        mode_.radioConvert->setFocus();
    });

    // Input files; the convert flow sets its list on the grid.
    QWidget *step1 = pages_[static_cast<int>(WizardPage::Step1)];
    InputPageControls &input = input_;
    input.grid = new QTableView(step1);
    input.grid->setObjectName(QStringLiteral("NextGrid"));
    input.grid->setGeometry(0, 0, 560, 380);
    // The last column takes whatever width the earlier columns leave in the 560-pixel grid.
    input.grid->horizontalHeader()->setStretchLastSection(true);
    input.grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    input.grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    input.grid->setAccessibleName(tr("Files to convert"));
    input.grid->setAccessibleDescription(tr("The files are converted in this order"));
    int x = 0;
    // Each row holds the record field to fill, the object name and the caption. QT_TR_NOOP only
    // marks the caption for translation extraction; tr(text) in the loop translates it at run
    // time. Writing through the slot pointer stores the new button in input_.
    const std::tuple<QPushButton **, const char *, const char *> inputButtons[] = {
        {&input.add, "ButtonAdd", QT_TR_NOOP("&Add...")},
        {&input.remove, "ButtonDelete", QT_TR_NOOP("&Remove")},
        {&input.clear, "ButtonClear", QT_TR_NOOP("&Clear")},
        {&input.moveUp, "ButtonMoveUp", QT_TR_NOOP("&Move Up")},
        {&input.moveDown, "ButtonMoveDown", QT_TR_NOOP("M&ove Down")},
        {&input.play, "ButtonPlay", QT_TR_NOOP("&Play")}};
    // The buttons run left to right, 86 wide with an 8-pixel gap. x takes the values 0, 94, 188,
    // 282, 376 and 470, so the last button ends at 556, inside the page's 560.
    for (auto [slot, name, text] : inputButtons) {
        *slot = pushButton(step1, QString::fromLatin1(name), tr(text), QRect(x, 392, 86, 28));
        x += 94;
    }

    // Output folder and format.
    QWidget *step2 = pages_[static_cast<int>(WizardPage::Step2)];
    OutputPageControls &output = output_;
    x = 0;
    // The names follow the order of classButtons (video, device, audio), so button c and format
    // sheet c belong to the same class.
    const std::pair<const char *, const char *> classButtons[] = {
        {"ButtonToFormatVideo", QT_TR_NOOP("&Video")},
        {"ButtonToFormatDevice", QT_TR_NOOP("&Device")},
        {"ButtonToFormatAudio", QT_TR_NOOP("A&udio")}};
    // The class buttons are 120 wide, 6 apart, at x = 0, 126 and 252.
    for (std::size_t c = 0; c < output.classButtons.size(); ++c) {
        output.classButtons[c] = pushButton(step2, QString::fromLatin1(classButtons[c].first),
                                            tr(classButtons[c].second), QRect(x, 0, 120, 30));
        x += 126;
    }
    output.formatPages = new QStackedWidget(step2);
    output.formatPages->setObjectName(QStringLiteral("RzPageControlToFormat"));
    output.formatPages->setGeometry(0, 36, 560, 300);
    // The sheets are added in the same class order, so an index into classButtons is also a valid
    // index into formatPages. The sheets start empty; other parts of the program fill them.
    for (const char *name : {"TabSheetToFormatVideo", "TabSheetToFormatDevice", "TabSheetToFormatAudio"}) {
        auto *sheet = new QWidget;
        sheet->setObjectName(QString::fromLatin1(name));
        output.formatPages->addWidget(sheet);
    }
    output.outputDirLabel = label(step2, QStringLiteral("LabelOutputDir"), tr("&Output folder:"),
                                  QRect(0, 356, 100, 24));
    output.outputDir = new QLineEdit(step2);
    output.outputDir->setObjectName(QStringLiteral("EditOutputDir"));
    // The buddy makes the caption's Alt+O mnemonic move focus to the folder field.
    output.outputDirLabel->setBuddy(output.outputDir);
    output.outputDir->setGeometry(100, 356, 360, 26);
    output.outputDir->setAccessibleName(tr("Output folder"));
    output.outputDir->setAccessibleDescription(tr("The converted files are saved in this folder"));
    output.selectDir = pushButton(step2, QStringLiteral("ButtonSelectDir"), tr("&Select..."),
                                  QRect(470, 355, 90, 28));
    output.selectDir->setAccessibleDescription(tr("Chooses the output folder"));
    // The convert page's Select button goes to buttonSelectDirClick. Nothing here connects the
    // download page's Select button.
    connect(output.selectDir, &QPushButton::clicked, this, &TFormMain::buttonSelectDirClick);

    // Conversion progress.
    QWidget *step3 = pages_[static_cast<int>(WizardPage::Step3)];
    ConvertProgressControls &progress = convertProgress_;
    // The list has two columns, the file and its status, and the flow fills it row by row.
    progress.tasks = listView(step3, QStringLiteral("ListViewConverting"),
                              {tr("File"), tr("Status")}, QRect(0, 0, 560, 200));
    progress.tasks->setAccessibleName(tr("Files being converted"));
    // Each caption-and-value line is 22 pixels below the previous one. The four lines sit at y =
    // 210, 232, 254 and 276, and the progress row at 300 follows them.
    int y = 210;
    const std::tuple<QLabel **, const char *, const char *> progressLines[] = {
        {&progress.currentFile, "LabelCurrentFile", QT_TR_NOOP("Current file:")},
        {&progress.estimated, "LabelEstimated", QT_TR_NOOP("Estimated overall time:")},
        {&progress.elapsed, "LabelElapsed", QT_TR_NOOP("Elapsed time:")},
        {&progress.timeLeft, "LabelTimeLeft", QT_TR_NOOP("Time left:")}};
    for (auto [slot, name, caption] : progressLines) {
        // The caption's object name is the value's name with "Title" appended, for example
        // LabelElapsedTitle beside LabelElapsed.
        QLabel *title = label(step3, QString::fromLatin1(name) + QStringLiteral("Title"),
                              tr(caption), QRect(0, y, 150, 20));
        // Only the current file's caption is kept in the record, in currentFileTitle. The other
        // captions can be reached only through their object names.
        if (slot == &progress.currentFile)
            progress.currentFileTitle = title;
        // Paths keep their start and the file name.
        *slot = valueLabel(step3, QString::fromLatin1(name), QRect(160, y, 400, 20),
                           slot == &progress.currentFile ? Qt::ElideMiddle : Qt::ElideRight);
        // The buddy links each caption to its value label.
        title->setBuddy(*slot); // the caption names the value beside it
        y += 22;
    }
    QLabel *progressTitle = label(step3, QStringLiteral("LabelProgressTitle"), tr("Overall Progress:"),
                                  QRect(0, 300, 150, 20));
    progress.progressBar = new QProgressBar(step3);
    progressTitle->setBuddy(progress.progressBar);
    progress.progressBar->setAccessibleName(tr("Overall progress"));
    progress.progressBar->setObjectName(QStringLiteral("ProgressBar"));
    // A range of 0 to 100 makes the value a percentage. The bar's own text is hidden because
    // progressPercent shows the number beside it.
    progress.progressBar->setRange(0, 100);
    progress.progressBar->setValue(0);
    progress.progressBar->setTextVisible(false);
    progress.progressBar->setGeometry(160, 300, 340, 20);
    progress.progressPercent = label(step3, QStringLiteral("LabelProgress"), QStringLiteral("0%"),
                                     QRect(508, 300, 52, 20));
    progress.playSound = new QCheckBox(tr("&Play a sound when conversion is finished"), step3);
    progress.playSound->setObjectName(QStringLiteral("CheckBoxPlayASound"));
    progress.playSound->setGeometry(0, 336, 420, 22);
    progress.shutdown = new QCheckBox(tr("&Shut down the computer after all tasks are finished"),
                                      step3);
    progress.shutdown->setObjectName(QStringLiteral("CheckBoxShutdown"));
    progress.shutdown->setGeometry(0, 360, 420, 22);
    progress.preview = new QCheckBox(tr("Pre&view"), step3);
    progress.preview->setObjectName(QStringLiteral("CheckBoxPreview"));
    progress.preview->setGeometry(440, 336, 120, 22);
    progress.preview->setAccessibleDescription(tr("Shows the pictures being converted in a window of their own"));
    // clicked fires only on a user click, not on setChecked. A flow can therefore show stored
    // settings in the check boxes without writing them back.
    connect(progress.playSound, &QCheckBox::clicked, this,
            [this](bool on) { settings_.PlayASoundWhenFinished = on; });
    connect(progress.shutdown, &QCheckBox::clicked, this,
            [this](bool on) { settings_.ShutDownWhenFinished = on; });
    QLabel *atOnceTitle = label(step3, QStringLiteral("LabelFilesAtOnceTitle"), tr("Files at &once:"),
                                QRect(0, 392, 150, 22));
    progress.filesAtOnce = new QComboBox(step3);
    progress.filesAtOnce->setObjectName(QStringLiteral("ComboBoxFilesAtOnce"));
    progress.filesAtOnce->setGeometry(160, 390, 120, 26);
    // Item 0 is "Automatic" and item n is the number n. The index therefore equals the file count,
    // with 0 meaning automatic: index 3 is "3". There are kMaxTasksAtOnce + 1 items in all.
    progress.filesAtOnce->addItem(tr("Automatic"));
    for (int n = 1; n <= kMaxTasksAtOnce; ++n)
        progress.filesAtOnce->addItem(QString::number(n));
    progress.filesAtOnce->setAccessibleName(tr("Files at once"));
    progress.filesAtOnce->setAccessibleDescription(
        tr("How many files convert at the same time; Automatic chooses by the processor and the format"));
    atOnceTitle->setBuddy(progress.filesAtOnce);
    // activated fires only when the user picks an item, not on setCurrentIndex. The index is
    // stored as it is, so FilesAtOnce == 0 means Automatic.
    connect(progress.filesAtOnce, &QComboBox::activated, this, [this](int index) { settings_.FilesAtOnce = index; });

    // Conversion summary.
    QWidget *step4 = pages_[static_cast<int>(WizardPage::Step4)];
    ConvertSummaryControls &summary = convertSummary_;
    // Both titles start empty. The text they show is written after a run.
    summary.title1 = label(step4, QStringLiteral("LabelFinishTitle1"), QString(), QRect(0, 0, 560, 22));
    // Two lines where a language needs them.
    summary.title2 = label(step4, QStringLiteral("LabelFinishTitle2"), QString(), QRect(0, 22, 560, 36));
    summary.title2->setWordWrap(true);
    // The summary lines start at y = 60, just below the second title, which ends at 58. They sit
    // at 60, 82 and 104, and the error log starts below them at 132.
    y = 60;
    const std::tuple<QLabel **, const char *, const char *> summaryLines[] = {
        {&summary.totalFiles, "LabelFinishTotalFiles", QT_TR_NOOP("Total files:")},
        {&summary.succeeded, "LabelFinishSuccessed", QT_TR_NOOP("Successed:")},
        {&summary.failed, "LabelFinishFailed", QT_TR_NOOP("Failed:")}};
    // Each value label starts at "0" and its caption is named like the value with "Title"
    // appended.
    for (auto [slot, name, caption] : summaryLines) {
        QLabel *title = label(step4, QString::fromLatin1(name) + QStringLiteral("Title"), tr(caption),
                              QRect(0, y, 120, 20));
        *slot = label(step4, QString::fromLatin1(name), QStringLiteral("0"), QRect(130, y, 100, 20));
        title->setBuddy(*slot);
        y += 22;
    }
    summary.errorLog = new QPlainTextEdit(step4);
    summary.errorLog->setObjectName(QStringLiteral("MemoErrorLog"));
    // The error list is shown but never edited by the user.
    summary.errorLog->setReadOnly(true);
    summary.errorLog->setGeometry(0, 132, 560, 230);
    summary.errorLog->setAccessibleName(tr("Errors"));
    summary.errorLog->setAccessibleDescription(tr("Why files could not be converted"));
    // The link is only created here; nothing in this file connects its click.
    summary.openFolder = new SkinLinkLabel(step4);
    summary.openFolder->setObjectName(QStringLiteral("LabelOpenFolder"));
    summary.openFolder->setText(tr("Open output folder"));
    summary.openFolder->setGeometry(0, 372, 200, 20);

    // Video links and download folder.
    QWidget *step5 = pages_[static_cast<int>(WizardPage::Step5)];
    LinkPageControls &links = links_;
    // The list has a single column, one row per link.
    links.links = listView(step5, QStringLiteral("ListViewInputURL"), {tr("Link")},
                           QRect(0, 0, 560, 280));
    links.links->setAccessibleName(tr("Video links"));
    links.links->setAccessibleDescription(tr("The videos to download; paste links with Ctrl+V"));
    x = 0;
    const std::tuple<QPushButton **, const char *, const char *> linkButtons[] = {
        {&links.paste, "ButtonURLPaste", QT_TR_NOOP("Paste")},
        {&links.remove, "ButtonURLRemove", QT_TR_NOOP("Remove")},
        {&links.empty, "ButtonURLEmpty", QT_TR_NOOP("Empty")}};
    // The three buttons are 90 wide, 8 apart, at x = 0, 98 and 196.
    for (auto [slot, name, text] : linkButtons) {
        *slot = pushButton(step5, QString::fromLatin1(name), tr(text), QRect(x, 288, 90, 28));
        x += 98;
    }
    links.preferQuality = new QCheckBox(tr("Prefer quality"), step5);
    links.preferQuality->setObjectName(QStringLiteral("CheckBoxYouTubeQuality"));
    links.preferQuality->setGeometry(0, 324, 244, 22);
    links.qualityConfig = pushButton(step5, QStringLiteral("ButtonYouTubeQualityConfig"),
                                     tr("Quality..."), QRect(250, 322, 96, 26));
    links.qualityConfig->setAccessibleDescription(tr("Chooses the order of the preferred qualities"));
    // The value label's "..." placeholder is cleared at once, so the quality caption is empty
    // until a flow sets it.
    links.qualityCaption = valueLabel(step5, QStringLiteral("LabelYouTubeQuality"), QRect(354, 324, 206, 22));
    links.qualityCaption->clear();
    links.qualityCaption->setBuddy(links.preferQuality);
    QLabel *urlOutput = label(step5, QStringLiteral("LabelURLOutput"), tr("Output folder:"), QRect(0, 358, 116, 24));
    links.outputDir = new QLineEdit(step5);
    links.outputDir->setObjectName(QStringLiteral("EditURLOutput"));
    urlOutput->setBuddy(links.outputDir);
    links.outputDir->setAccessibleName(tr("Download folder"));
    links.outputDir->setAccessibleDescription(tr("The downloaded videos are saved in this folder"));
    links.outputDir->setGeometry(116, 358, 332, 26);
    links.selectDir = pushButton(step5, QStringLiteral("ButtonURLSelect"), tr("Select..."),
                                 QRect(454, 357, 106, 28));
    links.selectDir->setAccessibleDescription(tr("Chooses the download folder"));

    // Download progress.
    QWidget *step6 = pages_[static_cast<int>(WizardPage::Step6)];
    DownloadProgressControls &download = downloadProgress_;
    // The list has two columns, like the conversion list: the link and its status.
    download.downloads = listView(step6, QStringLiteral("ListViewURLDownload"),
                                  {tr("Link"), tr("Status")}, QRect(0, 0, 560, 220));
    download.downloads->setAccessibleName(tr("Videos being downloaded"));
    // Six lines from y = 228 in steps of 22 leave y at 360 after the loop. The progress bar and
    // its percent label are then placed at 366.
    y = 228;
    const std::tuple<QLabel **, const char *, const char *> downloadLines[] = {
        {&download.currentFile, "LabelURLCurrentFile", QT_TR_NOOP("Current file:")},
        {&download.status, "LabelURLStatus", QT_TR_NOOP("Status:")},
        {&download.speed, "LabelSpeed", QT_TR_NOOP("Speed:")},
        {&download.elapsed, "LabelURLElapsedTime", QT_TR_NOOP("Elapsed time:")},
        {&download.timeLeft, "LabelURLTimeLeft", QT_TR_NOOP("Time left:")},
        {&download.quality, "LabelQuality", QT_TR_NOOP("Quality:")}};
    for (auto [slot, name, caption] : downloadLines) {
        QLabel *title = label(step6, QString::fromLatin1(name) + QStringLiteral("Title"), tr(caption),
                              QRect(0, y, 120, 20));
        *slot = valueLabel(step6, QString::fromLatin1(name), QRect(130, y, 430, 20),
                           slot == &download.currentFile ? Qt::ElideMiddle : Qt::ElideRight);
        title->setBuddy(*slot);
        y += 22;
    }
    // The bar's range is 0 to 100, the same as the conversion bar, and its text is hidden in
    // favour of progressPercent.
    download.progressBar = new QProgressBar(step6);
    download.progressBar->setObjectName(QStringLiteral("ProgressBarDownload"));
    download.progressBar->setRange(0, 100);
    download.progressBar->setTextVisible(false);
    download.progressBar->setGeometry(0, y + 6, 490, 20);
    download.progressBar->setAccessibleName(tr("Download progress"));
    download.progressPercent = label(step6, QStringLiteral("LabelProgressBarDownload"), QStringLiteral("0%"),
                                     QRect(500, y + 6, 60, 20));

    // Download summary.
    QWidget *step7 = pages_[static_cast<int>(WizardPage::Step7)];
    DownloadSummaryControls &done = downloadSummary_;
    done.title1 = label(step7, QStringLiteral("LabelFinishedDownloading1"), QString(), QRect(0, 0, 560, 22));
    done.title2 = label(step7, QStringLiteral("LabelFinishedDownloading2"), QString(), QRect(0, 22, 560, 36));
    done.title2->setWordWrap(true);
    y = 60;
    const std::tuple<QLabel **, const char *, const char *> doneLines[] = {
        {&done.totalFiles, "LabelURLTotalFiles", QT_TR_NOOP("Total files:")},
        {&done.succeeded, "LabelURLSucedded", QT_TR_NOOP("Successed:")},
        {&done.failed, "LabelURLFailed", QT_TR_NOOP("Failed:")}};
    // The three count lines end at 124, so the button below at 140 clears them.
    for (auto [slot, name, caption] : doneLines) {
        QLabel *title = label(step7, QString::fromLatin1(name) + QStringLiteral("Title"), tr(caption),
                              QRect(0, y, 120, 20));
        *slot = label(step7, QString::fromLatin1(name), QStringLiteral("0"), QRect(130, y, 100, 20));
        title->setBuddy(*slot);
        y += 22;
    }
    done.convertDownloaded = pushButton(step7, QStringLiteral("ButtonConvertDownloaded"),
                                        tr("Convert the downloaded file(s) now! "),
                                        QRect(0, 140, 380, 32));
    done.convertDownloaded->setAccessibleDescription(tr("Adds the downloaded files to the files to convert"));
    // The click goes straight to the wizard, not through any window method.
    connect(done.convertDownloaded, &QPushButton::clicked, &wizard_, &WizardController::convertDownloaded);
    // As on the conversion summary, nothing here connects the folder link's click.
    done.openFolder = new SkinLinkLabel(step7);
    done.openFolder->setObjectName(QStringLiteral("LabelURLOpenFolder"));
    done.openFolder->setText(tr("Open download folder"));
    done.openFolder->setGeometry(0, 184, 200, 20);
}

// The Back, Next and Exit buttons each trigger their action, and each action drives the wizard. A
// click and a shortcut therefore take the same path into WizardController. Requires the buttons
// from createChrome.
void TFormMain::createActions()
{
    actionBack_ = new QAction(tr("Back"), this);
    actionBack_->setObjectName(QStringLiteral("ActionBack"));
    // Alt+B, Alt+N and Alt+X/Alt+E are the mnemonics of the buttons'
    // captions; a second shortcut on the same keys would make them
    // ambiguous, so the actions keep only the arrows.
    actionBack_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    actionNext_ = new QAction(tr("Next"), this);
    actionNext_->setObjectName(QStringLiteral("ActionNext"));
    actionNext_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    actionExit_ = new QAction(tr("Exit"), this);
    actionExit_->setObjectName(QStringLiteral("ActionExit"));
    // Alt+F4 is bound to the exit action, so that key goes to WizardController::exit like the Exit
    // button.
    actionExit_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    for (QAction *a : {actionBack_, actionNext_, actionExit_}) {
        a->setShortcutContext(Qt::WindowShortcut);
        // A shortcut fires only when its action is added to a visible widget. WindowShortcut makes
        // it fire while any control in this window has focus.
        addAction(a);
    }
    connect(actionBack_, &QAction::triggered, &wizard_, &WizardController::back);
    connect(actionNext_, &QAction::triggered, &wizard_, &WizardController::next);
    connect(actionExit_, &QAction::triggered, &wizard_, &WizardController::exit);
    // The buttons do not call the wizard themselves. Each one triggers its action, which keeps the
    // click and the keyboard on one route.
    connect(buttonBack_, &SkinButton::clicked, actionBack_, &QAction::trigger);
    connect(buttonNext_, &SkinButton::clicked, actionNext_, &QAction::trigger);
    connect(buttonExit_, &SkinButton::clicked, actionExit_, &QAction::trigger);

    helpMenu_ = new QMenu(this);
    helpMenu_->setObjectName(QStringLiteral("PopupMenuHelp"));
    // `link` points to a ProgramConfig field. The lambda reads config_.*link when the entry is
    // chosen, so the values loaded by formCreate() are used. Entries appear in the menu in the
    // order of the calls below.
    auto entry = [this](const QString &name, const QString &text, QString ProgramConfig::*link) {
        auto *a = new QAction(text, this);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, link] { OpenWithShell(config_.*link); });
        helpMenu_->addAction(a);
        return a;
    };
    QAction *content = entry(QStringLiteral("ActionHelpContent"), tr("Help Content"),
                             &ProgramConfig::HelpContectLink);
    // A menu action's shortcut works only while the menu is open. This entry is therefore also
    // added to the window below, so F1 works without opening the menu.
    content->setShortcut(QKeySequence(Qt::Key_F1));
    content->setShortcutContext(Qt::WindowShortcut);
    addAction(content); // F1 anywhere in the window
    // "&&" shows a literal ampersand instead of marking a mnemonic.
    entry(QStringLiteral("ActionHowTosTutorialVideos"), tr("How Tos && Tutorial Videos..."),
          &ProgramConfig::HelpHowTosTutorialVideosLink);
    helpMenu_->addSeparator();
    entry(QStringLiteral("ActionHomePage"), tr("Home Page..."), &ProgramConfig::HelpHomePageLink);
    entry(QStringLiteral("ActionMoreFreeTools"), tr("More Free Tools..."),
          &ProgramConfig::HelpMoreFreeToolsLink);
    helpMenu_->addSeparator();
    entry(QStringLiteral("ActionCheckforUpdates"), tr("Check for Updates..."),
          &ProgramConfig::HelpCheckForUpdatesLink);
    entry(QStringLiteral("ActionContactTechnicalSupport"), tr("Contact Technical Support..."),
          &ProgramConfig::HelpSupportLink);
    helpMenu_->addSeparator();
    // About opens no link. It goes to actionAboutExecute, the same method the window's About
    // action uses.
    auto *about = new QAction(tr("About"), this);
    about->setObjectName(QStringLiteral("ActionAbout"));
    connect(about, &QAction::triggered, this, &TFormMain::actionAboutExecute);
    helpMenu_->addAction(about);
}

} // namespace quillor
