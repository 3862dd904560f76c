// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormAbout.h"

#include <QDate>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "Globals.h"
#include "ProgramConfig.h"
#include "ShellOpen.h"
#include "SkinLinkLabel.h"

namespace quillor {

QString TFormAbout::rightsLine(int year, const QString &copyright)
{
    return QStringLiteral("Copyright \u00A9 %1 %2").arg(year).arg(copyright).trimmed();
}

// The three links are copied into members so that click handlers capturing `this` can read them
// later. Every child is placed with fixed pixel geometry, and the dialog's final size is worked
// out from that geometry at the end.
TFormAbout::TFormAbout(const ProgramConfig &config, const QPixmap &leftPicture, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , webLink_(config.HelpHomePageLink)
    , supportLink_(config.HelpSupportLink)
    , updatesLink_(config.HelpCheckForUpdatesLink)
{
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(tr("About "));

    const int margin = 10;
    // Skin 3 hides the picture panel; every other skin shows it.
    const bool showPicture = config.Skin != 3;

    auto *picturePanel = new QFrame(this);
    picturePanel->setObjectName(QStringLiteral("PanelLeft"));
    picturePanel->setFrameShape(QFrame::Panel);
    picturePanel->setFrameShadow(QFrame::Raised);
    picturePanel->setAutoFillBackground(true);
    QPalette white = picturePanel->palette();
    white.setColor(QPalette::Window, Qt::white);
    picturePanel->setPalette(white);
    auto *image = new SkinLinkLabel(picturePanel);
    image->setObjectName(QStringLiteral("ImageLeft"));
    // This fallback size applies when the picture is hidden or null, so the panel and the layout
    // below still have a size to work from.
    QSize pictureSize(120, 230);
    if (showPicture && !leftPicture.isNull()) {
        image->setPixmap(leftPicture);
        // Device-independent size keeps the layout in logical pixels: a 240x460 pixmap with device
        // pixel ratio 2 gives 120x230.
        pictureSize = leftPicture.deviceIndependentSize().toSize();
    }
    image->setGeometry(2, 2, pictureSize.width(), pictureSize.height());
    // The panel is 4 pixels larger than the picture in each direction, with the picture inset by 2
    // on every side inside the raised frame.
    picturePanel->setGeometry(margin, margin, pictureSize.width() + 4, pictureSize.height() + 4);
    connect(image, &SkinLinkLabel::clicked, this, [this] { OpenWithShell(updatesLink_); });

    auto *pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("PageControl"));
    pages->setAccessibleName(tr("About"));
    const QSize pagesSize(330, 230);

    // "About" page.
    auto *about = new QWidget;
    const QString version = config.Version;
    auto *title = new QLabel(QStringLiteral("%1 %2").arg(applicationTitle(), version), about);
    title->setObjectName(QStringLiteral("LabalTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    title->setFont(bold);
    title->setGeometry(12, 12, 300, 24);
    auto *rights = new QLabel(rightsLine(QDate::currentDate().year(), config.Copyright), about);
    rights->setObjectName(QStringLiteral("LabelCopyright"));
    rights->setGeometry(12, 44, 300, 18);
    auto *webCaption = new QLabel(tr("Web site:"), about);
    webCaption->setGeometry(12, 80, 90, 18);
    auto *web = new SkinLinkLabel(about);
    web->setObjectName(QStringLiteral("LabelWeb"));
    web->setText(config.HelpHomePageLink);
    web->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    web->setGeometry(104, 80, 214, 18);
    webCaption->setBuddy(web);
    // This label opens its own displayed text, which is HelpHomePageLink.
    connect(web, &SkinLinkLabel::clicked, this, [web] { OpenWithShell(web->text()); });
    auto *supportCaption = new QLabel(tr("Support:"), about);
    supportCaption->setGeometry(12, 104, 90, 18);
    auto *support = new SkinLinkLabel(about);
    support->setObjectName(QStringLiteral("LabelSupportEmail"));
    support->setText(config.HelpSupportLink);
    support->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    support->setGeometry(104, 104, 214, 18);
    supportCaption->setBuddy(support);
    connect(support, &SkinLinkLabel::clicked, this, [this] { OpenWithShell(supportLink_); });
    pages->addTab(about, tr("About"));

    // "Update" page.
    auto *update = new QWidget;
    auto *check = new QLabel(tr("Check for update"), update);
    // This reuses the title's font, which is bold and 2 points larger.
    check->setFont(bold);
    check->setGeometry(12, 12, 300, 20);
    auto *hint = new QLabel(tr("To ensure you're using the latest version, click on the \n"
                               "Updates button below."),
                            update);
    hint->setGeometry(12, 34, 314, 46);
    hint->setWordWrap(true); // a third line where a language needs it
    auto *updates = new QPushButton(tr("&Updates..."), update);
    updates->setObjectName(QStringLiteral("ButtonUpdates"));
    // With auto-default off, Enter keeps going to OK while this button has the focus.
    updates->setAutoDefault(false);
    updates->setGeometry(12, 82, 130, 25);
    connect(updates, &QPushButton::clicked, this, [this] { OpenWithShell(updatesLink_); });
    auto *info = new QGroupBox(tr("Product information"), update);
    info->setGeometry(12, 116, 300, 60);
    auto *versionLabel = new QLabel(QStringLiteral("%s"), info);
    versionLabel->setObjectName(QStringLiteral("LabelVersion"));
    // The label is created with "%s" and then has it replaced, so its text ends up being the
    // version string alone.
    versionLabel->setText(versionLabel->text().replace(QLatin1String("%s"), version));
    versionLabel->setGeometry(12, 26, 270, 18);
    pages->addTab(update, tr("Update"));

    auto *ok = new QPushButton(tr("&OK"), this);
    ok->setObjectName(QStringLiteral("ButtonOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // With a 120-wide picture, the panel runs from x 10 to right() 133, so the pages start at 133
    // + 1 + 10 = 144.
    if (showPicture) {
        pages->setGeometry(picturePanel->geometry().right() + 1 + margin, margin, pagesSize.width(),
                           pagesSize.height());
    } else {
        picturePanel->hide();
        pages->setGeometry(10, margin, pagesSize.width(), pagesSize.height());
    }
    const int pagesRight = pages->geometry().right() + 1;
    // Bottom edges are inclusive. The pages end at 10 + 230 - 1 = 239 and the panel at 10 + 234 -
    // 1 = 243, so bottom is 243 + 1 = 244, and a hidden panel counts as 0.
    const int bottom = qMax(pages->geometry().bottom(), picturePanel->isVisible()
                                                            ? picturePanel->geometry().bottom()
                                                            : 0)
        + 1;
    // OK is right-aligned with the pages: with pagesRight 474 it sits at x 399, y 252. The dialog
    // then becomes 489 by 287 (276 + 1 + 10).
    ok->setGeometry(pagesRight - 75, bottom + 8, 75, 25);
    setFixedSize(pagesRight + 15, ok->geometry().bottom() + 1 + margin);
}

void TFormAbout::showAbout(const ProgramConfig &config, const QPixmap &leftPicture, QWidget *owner)
{
    // The dialog lives on the stack, so it is destroyed when exec() returns.
    TFormAbout dialog(config, leftPicture, owner);
    // Without an owner no move is made, and the window system places the dialog. For a top-level
    // owner the geometry is in screen coordinates.
    if (owner)
        dialog.move(owner->geometry().center() - dialog.rect().center());
    dialog.exec();
}

} // namespace quillor
