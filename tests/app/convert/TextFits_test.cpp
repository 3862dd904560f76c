// SPDX-License-Identifier: GPL-3.0-or-later
// Every text of the window fits its control, with the contents the flows
// put there (file rows, a long preference caption, each format class with
// a chosen format), at the scale the environment sets; ctest runs this at
// scale 1 and again with QT_SCALE_FACTOR=2.
#include <QHeaderView>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>

#include "ConvertWindow.h"
#include "DownloadFlow.h"
#include "ElidedLabel.h"
#include "InputList.h"
#include "FormFailedAddFile.h"
#include "SkinButton.h"
#include "UserSettings.h"

using namespace quillor;
using namespace quillor::testing;

namespace {

// What a caption with a mnemonic shows.
QString shown(QString text)
{
    // A doubled ampersand is a literal one, so it is parked as \x01 before single mnemonic markers
    // are removed and then restored; "Save && &Quit" comes out as "Save & Quit".
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// One failure line: the widget's object name, the quoted text, the width or height it needs and
// the room it has.
QString describe(const QWidget *w, const QString &text, int need, int room)
{
    return QStringLiteral("%1 \"%2\" needs %3 px, has %4").arg(w->objectName(), text).arg(need).arg(room);
}

// The texts under `root` wider (or taller) than the room their control
// gives them, as the style lays the control out.
QStringList overflowing(QWidget *root)
{
    QStringList out;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        // isVisibleTo judges visibility relative to root, so controls on the current page count
        // even before the window itself is shown, and those on hidden pages are skipped.
        if (!w->isVisibleTo(root))
            continue;
        const QFontMetrics fm = w->fontMetrics();
        if (auto *e = qobject_cast<ElidedLabel *>(w)) {
            // Shortened to fit; then the whole text is its tooltip.
            const int room = e->contentsRect().width() - 2 * e->margin() - e->indent();
            // The text actually drawn, whether whole or elided, must itself fit the contents width
            // minus margins and indent.
            if (const int need = fm.horizontalAdvance(e->shownText()); need > room)
                out << describe(e, e->shownText(), need, room);
            // Once the label elides, its tooltip must hold the whole text, or the rest of the text
            // could not be read at all.
            if (e->isElided() && e->tipText() != e->text())
                out << describe(e, e->text(), fm.horizontalAdvance(e->text()), room) + QStringLiteral(" (no tooltip)");
        } else if (auto *l = qobject_cast<QLabel *>(w)) {
            // Rich text is laid out by the text engine rather than measured by plain advance, so
            // it is skipped along with empty labels.
            if (l->text().isEmpty() || Qt::mightBeRichText(l->text()))
                continue;
            const QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
            // A wrapping label cannot overflow sideways, so only its height is checked:
            // heightForWidth at the current width against the height it got.
            if (l->wordWrap()) {
                const int need = l->heightForWidth(l->width());
                if (need > l->height())
                    out << describe(l, l->text(), need, l->height()) + QStringLiteral(" (height)");
                continue;
            }
            // Each line is measured on its own, without the mnemonic markers, against the contents
            // width inside the margin.
            const QStringList lines = shown(l->text()).split(QLatin1Char('\n'));
            for (const QString &line : lines)
                if (const int need = fm.horizontalAdvance(line); need > room.width())
                    out << describe(l, line, need, room.width());
        } else if (auto *b = qobject_cast<QPushButton *>(w)) {
            // The option is filled the way the button paints itself, so the style returns the same
            // contents rectangle the text is drawn in.
            QStyleOptionButton option;
            option.initFrom(b);
            option.text = b->text();
            const QRect room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
            const QStringList lines = shown(b->text()).split(QLatin1Char('\n'));
            for (const QString &line : lines)
                if (const int need = fm.horizontalAdvance(line) + 4; need > room.width())
                    out << describe(b, line, need, room.width());
            // Height is lines times line spacing; one leading of slack is allowed because the last
            // line's leading is not drawn, so two lines at spacing 17 need 34.
            if (const int need = int(lines.size()) * fm.lineSpacing(); need > room.height() + fm.leading())
                out << describe(b, b->text(), need, room.height()) + QStringLiteral(" (height)");
        } else if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
            // For check boxes and radio buttons the size hint already includes the indicator and
            // its spacing, so it is compared with the width directly.
            if (w->sizeHint().width() > w->width())
                out << describe(w, static_cast<QAbstractButton *>(w)->text(), w->sizeHint().width(), w->width());
        } else if (auto *s = qobject_cast<SkinButton *>(w)) {
            // A SkinButton is measured against its whole width, with 8 px slack added to the text.
            if (const int need = fm.horizontalAdvance(shown(s->text())) + 8; need > s->width())
                out << describe(s, s->text(), need, s->width());
        } else if (auto *tree = qobject_cast<QTreeWidget *>(w)) {
            QHeaderView *header = tree->header();
            // A hidden header draws no captions, so there is nothing to fit.
            if (header->isHidden())
                continue;
            // The header margin sits on both sides of each caption.
            const int padding = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin);
            for (int c = 0; c < tree->columnCount(); ++c) {
                const QString text = tree->headerItem()->text(c);
                const int need = header->fontMetrics().horizontalAdvance(text) + padding;
                // Hidden sections are not checked, however narrow they are.
                if (!header->isSectionHidden(c) && need > header->sectionSize(c))
                    out << describe(tree, text, need, header->sectionSize(c)) + QStringLiteral(" column %1").arg(c);
            }
        }
    }
    return out;
}

ConfigKeys everyFormatOffered()
{
    // The convert configuration with every format flag set to "True", so the output page shows
    // every class and every format button.
    ConfigKeys keys = convertConfigKeys();
    for (const char *flag : {"AVI", "MP4", "FLV", "SWF", "MPEG", "RM", "WMV", "MOV", "3GP", "IPOD", "IPHONE",
                             "APPLETV", "PSP", "BLACKBERRY", "MOBILEPHONE", "IPAD", "ANDROID", "WAV", "MP3",
                             "WMA", "OGG", "AAC", "M4A", "FLAC", "MP2"})
        keys[flag] = "True";
    return keys;
}

} // namespace

TEST_F(ConvertWindow, EveryTextFitsItsControl)
{
    start(everyFormatOffered());
    // The download flow lives until the end of the test, so the download pages are filled when
    // they are reached.
    DownloadFlow download(*window);
    // Turns on the long preference caption whose shortening is checked near the end.
    window->settings().PreferYouTubeQuality = true;
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 5000));
    // When this variable names a folder, each checked state is also saved there as a picture, with
    // spaces in its name turned into dashes.
    const QString pictures = qEnvironmentVariable("QUILLOR_TEXT_FITS_PICTURES");
    auto check = [&](QWidget *top, const QString &where) {
        // Pending layout and paint events run first, so sizes are final before they are measured.
        QApplication::processEvents();
        if (!pictures.isEmpty())
            top->grab().save(QDir(pictures).filePath(QString(where).replace(QLatin1Char(' '), QLatin1Char('-')) + ".png"));
        const QStringList cut = overflowing(top);
        EXPECT_TRUE(cut.isEmpty()) << where.toStdString() << " at scale " << top->devicePixelRatioF() << ":\n  "
                                   << cut.join(QStringLiteral("\n  ")).toStdString();
    };

    // One file, so the input page has a row to lay out.
    flow->inputPage().AddMediaFiles({clip(test::AudioOnlyMp3(), QStringLiteral("a.mp3"))});
    for (int i = 0; i < kWizardPageCount; ++i) {
        const auto page = static_cast<WizardPage>(i);
        if (page == WizardPage::Step5) {
            // The way a user comes there, so the flow fills the page.
            window->wizard().showPage(WizardPage::Mode);
            window->modeControls().radioDownload->setChecked(true);
            window->wizard().next();
            ASSERT_EQ(window->wizard().page(), WizardPage::Step5);
        }
        window->wizard().showPage(page);
        // Every page except the output page is checked once as it stands; the output page is
        // checked once for each format.
        if (page != WizardPage::Step2) {
            check(window.get(), wizardPageName(page));
            continue;
        }
        // Each class with each of its formats chosen (bold).
        for (int c = 0; c < kFormatClassCount; ++c) {
            // The class button comes first so that its formats page is the one showing when a
            // format is clicked.
            flow->outputPage().classButton(c)->click();
            for (const OutputFormat &format : FormatsOfClass(static_cast<FormatClass>(c))) {
                flow->outputPage().formatButton(format)->click();
                check(window.get(), wizardPageName(page) + QStringLiteral(" ") + QString::fromLatin1(format.Name.data(), int(format.Name.size())));
            }
        }
    }

    // The long values are shortened with their whole text as tooltip.
    auto *quality = child<ElidedLabel>("LabelYouTubeQuality");
    // The caption is wider than its label, so it must be shown shortened.
    EXPECT_TRUE(quality->isElided());
    EXPECT_TRUE(quality->text().startsWith(QStringLiteral("Prefer: ")));

    // The failed-file form is a separate top-level window and is checked on its own.
    TFormFailedAddFile failed({QStringLiteral("/media/clip.xyz")}, QStringLiteral("https://help.example/support"));
    failed.show();
    check(&failed, failed.objectName());
}

// The slides' value lines as the list speaks them (and draws them): the
// codec by its common name, and a missing value said once.
TEST_F(ConvertWindow, StreamLinesShowPlainValues)
{
    start();
    flow->inputPage().AddMediaFiles(
        {clip(test::AudioOnlyMp3(), QStringLiteral("a.mp3")), clip(test::RawH264(), QStringLiteral("b.h264"))});
    QAbstractItemModel *rows = flow->inputPage().grid()->model();
    ASSERT_EQ(rows->rowCount(), 2);
    // The accessible text is what a screen reader speaks for the row.
    const QString audio = rows->index(0, 0).data(Qt::AccessibleTextRole).toString();
    EXPECT_TRUE(audio.contains(QStringLiteral("Audio Encoder: mp3"))) << audio.toStdString();
    // No parenthesis may appear in the audio row, so the codec is named without anything added in
    // brackets.
    EXPECT_FALSE(audio.contains(QLatin1Char('('))) << audio.toStdString();
    const QString raw = rows->index(1, 0).data(Qt::AccessibleTextRole).toString();
    // A stream without a bit rate says so once; the following checks make sure the field name is
    // not repeated in front of the message.
    EXPECT_TRUE(raw.contains(QStringLiteral("Bit rate is not preseted"))) << raw.toStdString();
    EXPECT_FALSE(raw.contains(QStringLiteral("Bit rate: Bit rate"))) << raw.toStdString();
    EXPECT_FALSE(raw.contains(QStringLiteral("Duration: Duration"))) << raw.toStdString();
}
