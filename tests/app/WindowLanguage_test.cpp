// SPDX-License-Identifier: GPL-3.0-or-later
// The window in the user's language: the translators chosen by the locale,
// every page and dialog with no text cut in each language, and every
// control a screen reader can reach with a name.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <ostream>

#include "ConvertFlow.h"
#include "DownloadFlow.h"
#include "FormAbout.h"
#include "FormFailedAddFile.h"
#include "FormLog.h"
#include "FormMain.h"
#include "FormShutdown.h"
#include "FormYouTubeHQ.h"
#include "MainThreadPump.h"
#include "SkinButton.h"
#include "Translations.h"
#include "TrimDialog.h"
#include "WindowFixture.h"

using namespace quillor;
using namespace quillor::testing;

namespace {

const QString kTranslations = QStringLiteral(QUILLOR_PROGRAM_DIR "/translations/");

// What a caption with a mnemonic shows: "&&" is an ampersand, a single
// "&" only underlines the next letter.
QString shownCaption(QString text)
{
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

QString describe(const QWidget *w, const QString &text)
{
    return QStringLiteral("%1 \"%2\" (%3 px wide)").arg(w->objectName(), text).arg(w->width());
}

// Texts of the shown labels, buttons, group boxes and list headers under
// `root` that do not fit their widgets, each with the widget's name.
QStringList cutTexts(QWidget *root)
{
    QStringList cut;
    // What the style adds around a push button's text (its minimum width
    // aside, which is no part of the text's room).
    const int buttonPadding = root->style()->pixelMetric(QStyle::PM_ButtonMargin)
        + 2 * root->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(root))
            continue;
        const QFontMetrics fm = w->fontMetrics();
        if (auto *l = qobject_cast<QLabel *>(w)) {
            if (l->text().isEmpty() || Qt::mightBeRichText(l->text()))
                continue;
            const QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
            if (l->wordWrap()) {
                if (l->heightForWidth(l->width()) > l->height())
                    cut << describe(l, l->text());
                continue;
            }
            const QStringList lines = (l->buddy() ? shownCaption(l->text()) : l->text()).split(QLatin1Char('\n'));
            for (const QString &line : lines)
                if (fm.horizontalAdvance(line) > room.width())
                    cut << describe(l, line);
            if (lines.size() * fm.lineSpacing() > room.height() + fm.leading())
                cut << describe(l, l->text()) + QStringLiteral(" has too little height");
        } else if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
            if (w->sizeHint().width() > w->width())
                cut << describe(w, static_cast<QAbstractButton *>(w)->text());
        } else if (auto *b = qobject_cast<QPushButton *>(w)) {
            if (fm.size(Qt::TextShowMnemonic, b->text()).width() + buttonPadding > b->width())
                cut << describe(b, b->text());
        } else if (auto *s = qobject_cast<SkinButton *>(w)) {
            if (fm.horizontalAdvance(shownCaption(s->text())) + 4 > s->width())
                cut << describe(s, s->text());
        } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
            if (fm.horizontalAdvance(shownCaption(g->title())) + 16 > g->width())
                cut << describe(g, g->title());
        } else if (auto *tree = qobject_cast<QTreeWidget *>(w)) {
            QHeaderView *header = tree->header();
            if (header->isHidden())
                continue;
            const int padding = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin);
            for (int c = 0; c < tree->columnCount(); ++c) {
                const QString text = tree->headerItem()->text(c);
                if (!header->isSectionHidden(c)
                    && header->fontMetrics().horizontalAdvance(text) + padding > header->sectionSize(c))
                    cut << describe(tree, text) + QStringLiteral(" column %1").arg(c);
            }
        }
    }
    return cut;
}

// The shown controls under `root` that share the letter Alt presses them
// with (button captions and labels of buddies), one line a letter.
QStringList sharedMnemonics(QWidget *root)
{
    QMap<QChar, QStringList> owners;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(root) || !w->isEnabled())
            continue;
        QString text;
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            text = b->text();
        else if (auto *l = qobject_cast<QLabel *>(w); l && l->buddy())
            text = l->text();
        text.replace(QLatin1String("&&"), QString());
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        if (at >= 0 && at + 1 < text.size())
            owners[text.at(at + 1).toLower()] << w->objectName();
    }
    QStringList shared;
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        if (it.value().size() > 1)
            shared << it.value().join(QStringLiteral(", "));
    return shared;
}

QString describe(QAccessibleInterface *iface)
{
    const QObject *o = iface->object();
    QString where = o ? o->objectName() : QString();
    for (QAccessibleInterface *p = iface->parent(); where.isEmpty() && p; p = p->parent())
        if (p->object())
            where = QStringLiteral("inside ") + p->object()->objectName();
    return QStringLiteral("role %1 %2").arg(static_cast<int>(iface->role())).arg(where);
}

// The controls of the accessibility tree under `iface` that a keyboard
// user can reach (focusable and shown) but a screen reader cannot name.
void namelessControls(QAccessibleInterface *iface, QStringList &nameless, int depth = 0)
{
    if (!iface || depth > 30)
        return;
    const QAccessible::State state = iface->state();
    if (state.focusable && !state.invisible && iface->text(QAccessible::Name).trimmed().isEmpty())
        nameless << describe(iface);
    for (int i = 0; i < iface->childCount(); ++i)
        namelessControls(iface->child(i), nameless, depth + 1);
}

QStringList namelessControls(QWidget *top)
{
    QStringList nameless;
    namelessControls(QAccessible::queryAccessibleInterface(top), nameless);
    return nameless;
}

ConfigKeys everyFormatOffered()
{
    ConfigKeys keys = defaultConfigKeys();
    for (const char *flag : {"AVI", "MP4", "FLV", "SWF", "MPEG", "RM", "WMV", "MOV", "3GP", "IPOD", "IPHONE",
                             "APPLETV", "PSP", "BLACKBERRY", "MOBILEPHONE", "IPAD", "ANDROID", "WAV", "MP3",
                             "WMA", "OGG", "AAC", "M4A", "FLAC", "MP2"})
        keys[flag] = "True";
    return keys;
}

// A few texts that show the language is in use: the welcome line, the
// Next button, a page control, and a button text of Qt's own.
struct LanguageCase {
    const char *locale;
    const char *welcome;
    const char *next;
    const char *downloadChoice;
    bool qtTranslated;
};

const LanguageCase kLanguages[] = {
    {"en_US", "Welcome to Quillor! What do you want to do?", "&Next", "&Download video from YouTube", false},
    {"de_DE", "Willkommen bei Quillor! Was möchten Sie tun?", "&Weiter", "&Video von YouTube herunterladen", true},
    {"fr_FR", "Bienvenue dans Quillor ! Que voulez-vous faire ?", "&Suivant",
     "&Télécharger une vidéo depuis YouTube", true},
};

void PrintTo(const LanguageCase &c, std::ostream *os)
{
    *os << c.locale;
}

class WindowLanguage : public ::testing::TestWithParam<LanguageCase> {
protected:
    void SetUp() override
    {
        installMainThreadPump();
        installTranslations(QLocale(QString::fromLatin1(GetParam().locale)), kTranslations);
    }
    void TearDown() override { removeTranslations(); }

    // Every page of the window (each format class of the output page, the
    // joining caption too), then every dialog: `check` runs on the shown
    // top widget of each, with a name for the failure message.
    void walkEverything(const std::function<void(QWidget *, const QString &)> &check)
    {
        ScopedHome home;
        ProgramFolder folder(everyFormatOffered());
        TFormMain window(folder.path());
        ConvertFlow convert(window);
        DownloadFlow download(window);
        ASSERT_TRUE(window.formCreate()) << window.startupError().toStdString();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 5000));

        for (int i = 0; i < kWizardPageCount; ++i) {
            const auto page = static_cast<WizardPage>(i);
            window.wizard().showPage(page);
            QCoreApplication::processEvents();
            if (page == WizardPage::Step2) {
                const OutputPageControls &output = window.outputControls();
                for (QPushButton *c : output.classButtons) {
                    c->click();
                    check(&window, wizardPageName(page) + QStringLiteral(" ") + c->objectName());
                }
                window.wizard().setMergeEnabled(true);
                window.wizard().showPage(page);
                check(&window, wizardPageName(page) + QStringLiteral(" joining"));
                window.wizard().setMergeEnabled(false);
                continue;
            }
            check(&window, wizardPageName(page));
        }
        window.wizard().showPage(WizardPage::Mode);

        ProgramConfig config;
        config.Version = QStringLiteral("9.8.7");
        config.Copyright = QStringLiteral("Quillor Team");
        config.HelpHomePageLink = QStringLiteral("https://quillor.org");
        config.HelpSupportLink = QStringLiteral("https://quillor.org/support");
        TFormAbout about(config, QPixmap());
        about.show();
        auto *tabs = about.findChild<QTabWidget *>();
        for (int t = 0; tabs && t < tabs->count(); ++t) {
            tabs->setCurrentIndex(t);
            check(&about, QStringLiteral("FormAbout tab %1").arg(t));
        }
        TFormLog log;
        log.appendLine(QStringLiteral("a line"));
        TFormFailedAddFile failed({QStringLiteral("/media/clip.xyz")}, config.HelpSupportLink);
        QualityPreference preference;
        TFormYouTubeHQ quality(preference);
        TFormShutdown shutdown;
        // with its longest line, the reason shown under the times
        TrimDialog trim(QStringLiteral("/media/clip.mp4"), 6'000'000, TrimRange{});
        trim.startEdit()->setText(QStringLiteral("1:2:3:4"));
        for (QDialog *dialog : std::initializer_list<QDialog *>{&log, &failed, &quality, &shutdown, &trim}) {
            dialog->show();
            QCoreApplication::processEvents();
            check(dialog, dialog->objectName());
            dialog->hide();
        }
    }
};

} // namespace

TEST(Translations, TheUsersLanguageIsLoadedAndEnglishNeedsNone)
{
    const struct {
        const char *locale;
        bool loaded;
        const char *next; // the Next caption then
    } rows[] = {
        {"de_DE", true, "Weiter"},
        {"de_AT", true, "Weiter"}, // the country falls back to the language
        {"fr_CA", true, "Suivant"},
        {"en_GB", false, "Next"},
        {"ja_JP", false, "Next"}, // no translation: the texts stay English
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.locale);
        EXPECT_EQ(installTranslations(QLocale(QString::fromLatin1(r.locale)), kTranslations), r.loaded);
        WizardController wizard;
        EXPECT_EQ(wizard.captionsFor(WizardPage::Step1).next, QString::fromUtf8(r.next));
        EXPECT_EQ(CaptionWithMnemonic(wizard.captionsFor(WizardPage::Step1).next).remove(QLatin1Char('&')),
                  QString::fromUtf8(r.next));
    }
    removeTranslations();
    EXPECT_EQ(WizardController().captionsFor(WizardPage::Step1).next, QStringLiteral("Next"));
}

TEST_P(WindowLanguage, ShowsTheTranslatedTexts)
{
    ScopedHome home;
    ProgramFolder folder;
    TFormMain window(folder.path());
    ASSERT_TRUE(window.formCreate());
    ASSERT_EQ(window.wizard().page(), WizardPage::Mode);
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("LabelTitle"))->text(), QString::fromUtf8(GetParam().welcome));
    EXPECT_EQ(window.findChild<SkinButton *>(QStringLiteral("ButtonNext"))->text(), QString::fromUtf8(GetParam().next));
    EXPECT_EQ(window.modeControls().radioDownload->text(), QString::fromUtf8(GetParam().downloadChoice));
    // Qt's own dialogs and menus follow the same language.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes") != QLatin1String("&Yes"), GetParam().qtTranslated);
}

TEST_P(WindowLanguage, NoTextIsCut)
{
    walkEverything([](QWidget *top, const QString &where) {
        const QStringList cut = cutTexts(top);
        EXPECT_TRUE(cut.isEmpty()) << where.toStdString() << ":\n  " << cut.join(QStringLiteral("\n  ")).toStdString();
    });
}

// Controls that share an Alt letter take the focus in turn instead of
// being pressed. Some English captions share one already (Up/Down and
// Default of the quality dialog); a translation adds no other pair.
TEST_P(WindowLanguage, TranslationsMakeNoControlsShareAnAltLetter)
{
    QMap<QString, QStringList> english;
    removeTranslations();
    walkEverything([&](QWidget *top, const QString &where) { english[where] = sharedMnemonics(top); });
    installTranslations(QLocale(QString::fromLatin1(GetParam().locale)), kTranslations);
    walkEverything([&](QWidget *top, const QString &where) {
        QStringList added;
        for (const QString &controls : sharedMnemonics(top))
            if (!english.value(where).contains(controls))
                added << controls;
        EXPECT_TRUE(added.isEmpty()) << where.toStdString() << ":\n  "
                                     << added.join(QStringLiteral("\n  ")).toStdString();
    });
}

TEST_P(WindowLanguage, EveryReachableControlHasAnAccessibleName)
{
    walkEverything([](QWidget *top, const QString &where) {
        const QStringList nameless = namelessControls(top);
        EXPECT_TRUE(nameless.isEmpty()) << where.toStdString() << ":\n  "
                                        << nameless.join(QStringLiteral("\n  ")).toStdString();
    });
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowLanguage, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<LanguageCase> &info) {
                             return std::string(info.param.locale);
                         });
