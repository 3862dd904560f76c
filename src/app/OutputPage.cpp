// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputPage.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStackedWidget>

#include <algorithm>

#include "FileNames.h"
#include "FormMain.h"
#include "GridCell.h"
#include "ProgramConfig.h"
#include "UserSettings.h"
#include "WindowKeyboard.h"

namespace quillor {

// The array index is the format ordinal that LayoutFormatButtons reads, so each flag has to sit at
// the same position as its format in the kFields table of PresetSetting.
std::array<bool, kOutputFormatCount> OfferedFormats(const ProgramConfig &c)
{
    // by format ordinal: video, device, audio, each in button order
    return {c.AVI,  c.MP4,    c.FLV,     c.SWF, c.MPEG,       c.RM,          c.WMV,  c.MOV,     c._3GP, c.MKV,
            c.WEBM, c.IPOD,   c.IPHONE,  c.APPLETV, c.PSP,    c.BLACKBERRY,  c.MOBILEPHONE, c.IPAD, c.ANDROID,
            c.WAV,  c.MP3,    c.WMA,     c.OGG, c.AAC,        c.M4A,         c.FLAC, c.MP2,     c.OPUS};
}

// Pointers to members, indexed by ordinal, let one function reach each format's preset field. The
// result is a reference, so callers read it and also assign through it, as commitOutputPage does.
int &PresetSetting(UserSettings &s, const OutputFormat &format)
{
    // By format ordinal: video, device, audio, each in table order.
    static constexpr int UserSettings::*kFields[kOutputFormatCount] = {
        &UserSettings::OutputAVIPreset,        &UserSettings::OutputMP4Preset,
        &UserSettings::OutputFLVPreset,        &UserSettings::OutputSWFPreset,
        &UserSettings::OutputMPEGPreset,       &UserSettings::OutputRMPreset,
        &UserSettings::OutputWMVPreset,        &UserSettings::OutputMOVPreset,
        &UserSettings::Output3GPPreset,        &UserSettings::OutputMKVPreset,
        &UserSettings::OutputWebMPreset,       &UserSettings::OutputiPodPreset,
        &UserSettings::OutputiPhonePreset,     &UserSettings::OutputAppleTVPreset,
        &UserSettings::OutputPSPPreset,        &UserSettings::OutputBlackBerryPreset,
        &UserSettings::OutputMobilePhonePreset, &UserSettings::OutputiPadPreset,
        &UserSettings::OutputAndroidPreset,    &UserSettings::OutputWAVPreset,
        &UserSettings::OutputMP3Preset,        &UserSettings::OutputWMAPreset,
        &UserSettings::OutputOGGPreset,        &UserSettings::OutputAACPreset,
        &UserSettings::OutputM4APreset,        &UserSettings::OutputFLACPreset,
        &UserSettings::OutputMP2Preset,        &UserSettings::OutputOpusPreset,
    };
    // Ordinal() is used as the index as it stands, so it has to be below kOutputFormatCount.
    return s.*kFields[format.Ordinal()];
}

FormatSelection SelectionFromSettings(const UserSettings &settings)
{
    // Needed only because PresetSetting takes a non-const reference; this function only reads
    // through it.
    UserSettings &s = const_cast<UserSettings &>(settings);
    FormatSelection selection;
    selection.Class = s.OutputFormatClass;
    // One remembered index per class, in the order video, device, audio, the same order
    // formatSetting uses.
    selection.FormatIndex = {s.OutputVideoFormat, s.OutputDeviceFormat, s.OutputAudioFormat};
    for (const OutputFormat &format : AllFormats())
        selection.SetPresetOf(format, PresetSetting(s, format));
    // The folder as the settings keep it, which after commitOutputPage ends in a backslash.
    selection.OutputFolder = s.OutputFileDir.toStdString();
    return selection;
}

namespace {
// Fixed cell sizes in pixels; the format cell width is also the room that formatCaption measures
// against.
constexpr int kFormatCellWidth = 62, kFormatCellHeight = 57;
constexpr int kClassCellWidth = 171, kClassCellHeight = 32;

// The caption of a format's button: its name, or, when the name is wider
// than the cell (in bold, as the chosen format shows it), the name on two
// lines broken before its second word ("Mobile" / "Phone").
QString formatCaption(const QString &name, const QPushButton *button)
{
    QFont bold = button->font();
    bold.setBold(true);
    const QStyle *style = button->style();
    // The room is the cell width less the button margin and a frame on each side; for example, a
    // margin of 6 and a frame of 2 leave 62 - 6 - 4 = 52 pixels.
    const int room = kFormatCellWidth - style->pixelMetric(QStyle::PM_ButtonMargin)
        - 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth);
    if (QFontMetrics(bold).horizontalAdvance(name) <= room)
        return name;
    // An empty match between a lowercase and an uppercase letter; only the first one breaks the
    // line. A name with no such step comes back unchanged, even when it is too wide.
    static const QRegularExpression secondWord(QStringLiteral("(?<=[a-z])(?=[A-Z])"));
    const QRegularExpressionMatch m = secondWord.match(name);
    return m.hasMatch() ? name.left(m.capturedStart()) + QLatin1Char('\n') + name.mid(m.capturedStart()) : name;
}

std::uint8_t &formatSetting(UserSettings &s, int formatClass)
{
    // Gives the settings field that remembers the chosen format of a class; any class other than 0
    // or 1 falls to audio.
    switch (formatClass) {
    case 0: return s.OutputVideoFormat;
    case 1: return s.OutputDeviceFormat;
    default: return s.OutputAudioFormat;
    }
}
} // namespace

// Builds the widgets only: it takes the controls from the window, wires the class buttons, and
// makes one button and one hidden preset box per format on its class sheet. Placement and filling
// wait for LayoutAndFill.
OutputPage::OutputPage(TFormMain &window, QObject *parent)
    : QObject(parent)
    , window_(window)
{
    const OutputPageControls &controls = window_.outputControls();
    formatPages_ = controls.formatPages;
    outputDir_ = controls.outputDir;
    QWidget *page = formatPages_->parentWidget();
    // Ties the controls' class-button array to the class count, so the loop below stays in range.
    static_assert(std::tuple_size_v<decltype(controls.classButtons)> == kFormatClassCount);
    for (int c = 0; c < kFormatClassCount; ++c) {
        classButtons_[c] = controls.classButtons[c];
        // c is captured by value, so each button passes its own class.
        connect(classButtons_[c], &QPushButton::clicked, this, [this, c] { ClassButtonClick(c); });
    }
    // The folder line sits above the format choice.
    const std::pair<QWidget *, QRect> folderLine[] = {{controls.outputDirLabel, QRect(18, 24, 116, 26)},
                                                      {controls.outputDir, QRect(134, 24, 300, 26)},
                                                      {controls.selectDir, QRect(440, 23, 106, 28)}};
    for (auto [widget, rect] : folderLine)
        widget->setGeometry(rect);
    auto *hint = new QLabel(tr("Choose the output format:"), page);
    hint->setObjectName(QStringLiteral("LabelOutputFormat"));
    hint->setGeometry(18, 100, 300, 24);

    for (const OutputFormat &format : AllFormats()) {
        // The sheet index is the class number, so formatPages needs one page per class, in class
        // order.
        QWidget *sheet = formatPages_->widget(static_cast<int>(format.Class));
        const QString name = QString::fromLatin1(format.Name.data(), int(format.Name.size()));
        auto *button = new QPushButton(name, sheet);
        button->setObjectName(QStringLiteral("ButtonFormat") + name);
        // Set after construction because formatCaption measures with the font and style the button
        // actually has.
        button->setText(formatCaption(name, button));
        // Keeps the unbroken name, which eventFilter measures again.
        button->setAccessibleName(name);
        button->setAccessibleDescription(tr("Converts into %1").arg(name));
        button->resize(kFormatCellWidth, kFormatCellHeight);
        // The desktop's font may come, or change, after this: the caption
        // is measured again with the font the button ends up with.
        button->installEventFilter(this);
        // format is captured by reference, so the catalogue entry has to outlive the button's
        // connection.
        connect(button, &QPushButton::clicked, this, [this, &format] { FormatButtonClick(format); });
        formatButtons_[format.Ordinal()] = button;

        auto *box = new QComboBox(sheet);
        box->setObjectName(QStringLiteral("ImageComboBox") + name + QStringLiteral("Presets"));
        box->setGeometry(10, 150, 530, 26);
        box->setAccessibleName(tr("%1 presets").arg(name));
        box->setAccessibleDescription(tr("The quality and size of the converted files"));
        // Stays hidden until its format is chosen; FormatButtonClick then shows only that box
        // within its class.
        box->hide();
        presetBoxes_[format.Ordinal()] = box;
    }
    classChoice_ = new ButtonChoice(this);
    classChoice_->setButtons(QList<QPushButton *>(classButtons_.begin(), classButtons_.end()));
    for (int c = 0; c < kFormatClassCount; ++c) {
        QList<QPushButton *> formats;
        // Each class's choice holds only the buttons of its own formats, so choosing a video
        // format leaves the device and audio choices alone.
        for (const OutputFormat &format : FormatsOfClass(static_cast<FormatClass>(c)))
            formats << formatButtons_[format.Ordinal()];
        formatChoices_[c] = new ButtonChoice(this);
        formatChoices_[c]->setButtons(formats);
    }
    for (int c = 0; c < kFormatClassCount; ++c) {
        // One label per class sheet; FormatButtonClick points its buddy at whichever box is
        // showing.
        auto *label = new QLabel(tr("Presets:"), formatPages_->widget(c));
        label->setObjectName(QStringLiteral("LabelPresets%1").arg(c));
        label->setGeometry(10, 126, 200, 22);
        presetCaptions_[c] = label;
    }
}

bool OutputPage::eventFilter(QObject *watched, QEvent *event)
{
    // The caption is built again from the accessible name, since the button text may already hold
    // a line break.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        auto *button = qobject_cast<QPushButton *>(watched);
        if (button && std::find(formatButtons_.begin(), formatButtons_.end(), button) != formatButtons_.end()) {
            const QString caption = formatCaption(button->accessibleName(), button);
            // Compared first, so a caption that has not changed is not set again.
            if (caption != button->text())
                button->setText(caption);
        }
    }
    // The event is always passed on, never filtered out.
    return QObject::eventFilter(watched, event);
}

void OutputPage::LayoutAndFill()
{
    // The layout gives a slot per format and per class, negative for one not offered, plus the top
    // edge of the format pages.
    const FormatButtonLayout layout = LayoutFormatButtons(OfferedFormats(window_.config()));
    const int sheetWidth = formatPages_->width();
    for (const OutputFormat &format : AllFormats()) {
        QPushButton *button = formatButtons_[format.Ordinal()];
        const int slot = layout.FormatSlot[format.Ordinal()];
        if (slot < 0) {
            button->hide();
            continue;
        }
        // The slot becomes a cell of a grid across the sheet's width.
        const GridRect cell = GridCellRect(sheetWidth, 5, 10, slot, kFormatCellWidth, kFormatCellHeight, 3, 2);
        button->move(cell.left, cell.top);
        button->show();
    }
    QWidget *page = formatPages_->parentWidget();
    for (int c = 0; c < kFormatClassCount; ++c) {
        const int slot = layout.ClassSlot[c];
        if (slot < 0) {
            classButtons_[c]->hide();
            continue;
        }
        const GridRect cell = GridCellRect(page->width(), 135, 18, slot, kClassCellWidth, kClassCellHeight, 0, 0);
        classButtons_[c]->setGeometry(cell.left, cell.top, kClassCellWidth, kClassCellHeight);
        classButtons_[c]->show();
    }
    // The stack fills the page from the layout's top edge down to the bottom.
    formatPages_->setGeometry(0, layout.FormatPagesTop, page->width(), page->height() - layout.FormatPagesTop);
    // Hidden buttons are no Tab stops.
    classChoice_->updateTabStop();
    for (ButtonChoice *choice : formatChoices_)
        choice->updateTabStop();

    for (const OutputFormat &format : AllFormats()) {
        QComboBox *box = presetBoxes_[format.Ordinal()];
        // Cleared first, so a second call does not add every preset again.
        box->clear();
        for (std::string_view text : format.Presets)
            box->addItem(QString::fromUtf8(text.data(), int(text.size())));
        // The stored index passes through SelectablePreset before it becomes the current one.
        box->setCurrentIndex(SelectablePreset(format, PresetSetting(window_.settings(), format)));
    }
}

void OutputPage::ClassButtonClick(int c)
{
    // Also guards against a class number that does not fit classButtons_.
    if (c < 0 || c >= kFormatClassCount)
        return;
    // The chosen button stays enabled, so it never looks like one that
    // cannot be used.
    classChoice_->choose(classButtons_[c]);
    // The page index equals the class number, as in the constructor.
    formatPages_->setCurrentIndex(c);
    // Stored at once, not only on commit.
    window_.settings().OutputFormatClass = static_cast<std::uint8_t>(c);
}

void OutputPage::FormatButtonClick(const OutputFormat &format)
{
    formatChoices_[static_cast<int>(format.Class)]->choose(formatButtons_[format.Ordinal()]);
    for (const OutputFormat &other : FormatsOfClass(format.Class))
        presetBoxes_[other.Ordinal()]->setVisible(&other == &format);
    // Every box of a sheet has the same geometry, so the one that is shown is raised over the
    // others.
    presetBoxes_[format.Ordinal()]->raise();
    // "Presets:" names the list that shows, and Alt with its letter reaches it.
    presetCaptions_[static_cast<int>(format.Class)]->setBuddy(presetBoxes_[format.Ordinal()]);
    // Stores the index within the class, not the ordinal.
    formatSetting(window_.settings(), static_cast<int>(format.Class)) = static_cast<std::uint8_t>(format.Index);
}

void OutputPage::showOutputPage()
{
    UserSettings &s = window_.settings();
    outputDir_->setText(s.OutputFileDir);
    // With a stored class out of range, the current page stays as it is.
    if (s.OutputFormatClass < kFormatClassCount)
        ClassButtonClick(s.OutputFormatClass);
    const std::pair<int, int> remembered[] = {
        {2, s.OutputAudioFormat}, {0, s.OutputVideoFormat}, {1, s.OutputDeviceFormat}};
    for (auto [c, index] : remembered)
        if (const OutputFormat *format = FindFormat(c, index))
            FormatButtonClick(*format);
    // Runs after the clicks above and resets every box from the settings, so preset changes that
    // were not committed are dropped.
    for (const OutputFormat &format : AllFormats())
        presetBoxes_[format.Ordinal()]->setCurrentIndex(SelectablePreset(format, PresetSetting(s, format)));
}

void OutputPage::commitOutputPage()
{
    UserSettings &s = window_.settings();
    // The folder is stored with a trailing backslash ensured.
    s.OutputFileDir = EnsureTrailingBackslash(outputDir_->text());
    for (const OutputFormat &format : AllFormats())
        PresetSetting(s, format) = presetBoxes_[format.Ordinal()]->currentIndex();
}

QString OutputPage::outputFolder() const
{
    // Reads the settings, so text typed in the folder box shows here only after commitOutputPage.
    return window_.settings().OutputFileDir;
}

} // namespace quillor
