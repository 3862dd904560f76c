// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The convert flow of the main window: the input page, the output page, the
// conversion run with its progress and summary pages, and the preview.
//
// It owns the encoder and the widget-free models (InputList,
// ConversionRun) and attaches its pages and its run to the window's wizard,
// so that Back, Next and Exit reach them. Create it right after the window
// and before TFormMain::formCreate(), which runs the start-up hooks it
// installs.

#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>

#include "ConversionRun.h"
#include "FFEncode.h"
#include "InputList.h"
#include "Previewer.h"
#include "WizardPages.h"

class QLabel;
class QProgressBar;
class QTreeWidget;

namespace quillor {

class InputPage;
class OutputPage;
class TFormMain;

class ConvertFlow : public QObject, private WizardConversion {
    Q_OBJECT
public:
    explicit ConvertFlow(TFormMain &window);
    ~ConvertFlow() override;

    TFFEncoder &encoder() { return *encoder_; }
    InputList &inputList() { return inputList_; }
    ConversionRun &run() { return *run_; }
    InputPage &inputPage() { return *inputPage_; }
    OutputPage &outputPage() { return *outputPage_; }
    // The preview window of the run, if one is open.
    TPreviewer *previewer() const { return previewer_; }

    // The steps of a run, as the window reaches them.
    void StartConversion();
    void FinishConversion();
    void ShowConversionSummary();
    void SetPreview(bool on);

    // Loads the media libraries from the first of `folders` that has them,
    // else from the system's own places.
    bool LoadMediaLibraries(const QStringList &folders, QString *error);

signals:
    // The summary page is showing (after the sound and the shutdown offer).
    void conversionFinished();

private:
    void attachToWindow();
    void setupProgressPage();
    // The run as the wizard reaches it.
    void prepareProgressPage() override;
    void startConversion() override;
    void clearConversionTasks() override;
    void stopConversion() override;
    void refreshRows();
    void refreshRow(int row);
    void refreshProgress();
    bool previewFrame(TCustomFFmpeg *task, const TTaskPicture &picture, int frameNumber, std::int64_t pts);
    void closePreview();
    // Screen rectangles the preview keeps clear of: the main window and
    // the buttons of the progress page.
    void placePreview(TPreviewer &preview) const;
    void showStoppedCount();
    void shutdownEncoder();

    TFormMain &window_;
    std::unique_ptr<TFFEncoder> encoder_;
    InputList inputList_;
    std::unique_ptr<ConversionRun> run_;
    InputPage *inputPage_ = nullptr;
    OutputPage *outputPage_ = nullptr;
    QPointer<TPreviewer> previewer_;
    std::set<int> previewClosed_; // tasks whose preview the user closed
    bool stoppedShown_ = false; // a cancelled run's rows have had their moment
    bool shutDown_ = false;     // the window is closing: no summary, sound or countdown
    QLabel *labelStopped_ = nullptr, *labelStoppedTitle_ = nullptr;
    std::shared_ptr<std::atomic<bool>> previewAlive_ = std::make_shared<std::atomic<bool>>(true);

    QTreeWidget *listConverting_ = nullptr;
    QLabel *labelCurrentFile_ = nullptr, *labelCurrentFileTitle_ = nullptr;
    QLabel *labelEstimated_ = nullptr, *labelElapsed_ = nullptr, *labelTimeLeft_ = nullptr;
    QLabel *labelProgress_ = nullptr;
    QProgressBar *progressBar_ = nullptr;
};

} // namespace quillor
