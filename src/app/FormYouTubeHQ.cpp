// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormYouTubeHQ.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quillor {

// preference is held by reference and must outlive the dialog. OK, Default and Best Available
// write to it directly, so Cancel does not undo Default or Best Available.
TFormYouTubeHQ::TFormYouTubeHQ(QualityPreference &preference, QWidget *parent)
    : QDialog(parent), preference_(preference)
{
    setObjectName(QStringLiteral("FormYouTubeHQ"));
    setWindowTitle(tr("Prefer YouTube high quality"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    // The dialog is not deleted when it closes; whoever created it owns it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("ListViewYouTubeHQ"));
    list_->setAccessibleName(tr("Qualities in order of preference"));
    list_->setAccessibleDescription(tr("A download takes the first quality of this list that the video offers"));
    list_->setHeaderLabels({tr("Type"), tr("Format"), tr("Video"), tr("Audio")});
    for (int c = 0; c < 4; ++c)
        list_->setColumnWidth(c, 80);
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setMinimumSize(340, 200);

    auto *buttons = new QVBoxLayout;
    // The captions are marked with QT_TR_NOOP and translated here, in this class's context.
    // autoDefault is off on every button, so Enter goes only to OK, which is set as the default.
    const auto add = [&](const char *name, const char *caption, void (TFormYouTubeHQ::*slot)()) {
        auto *b = new QPushButton(tr(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    add("ButtonUp", QT_TR_NOOP("&Up"), &TFormYouTubeHQ::ButtonUpClick);
    add("ButtonDown", QT_TR_NOOP("&Down"), &TFormYouTubeHQ::ButtonDownClick);
    add("ButtonBestAvailable", QT_TR_NOOP("&Best Available"), &TFormYouTubeHQ::ButtonBestAvailableClick);
    add("ButtonDefault", QT_TR_NOOP("&Default"), &TFormYouTubeHQ::ButtonDefaultClick);
    buttons->addStretch();
    add("ButtonOK", QT_TR_NOOP("&OK"), &TFormYouTubeHQ::ButtonOKClick)->setDefault(true);
    add("ButtonCancel", QT_TR_NOOP("&Cancel"), &QDialog::reject);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    FillList();
}

void TFormYouTubeHQ::FillList()
{
    list_->clear();
    // Values with no known kind are skipped. The list can then have fewer rows than Places has
    // entries.
    for (std::uint8_t value : preference_.Places) {
        const QualityKind *k = QualityKindOf(value);
        if (!k)
            continue;
        list_->addTopLevelItem(new QTreeWidgetItem(
            QStringList{QString::fromLatin1(k->ShortLabel), QString::fromLatin1(k->Format),
                        QString::fromLatin1(k->Video), QString::fromLatin1(k->Audio)}));
    }
}

void TFormYouTubeHQ::moveSelected(int delta)
{
    QTreeWidgetItem *item = list_->currentItem();
    // Without a current item that is also selected, row is -1 and nothing moves; focus still
    // returns to the list.
    const int row = item && item->isSelected() ? list_->indexOfTopLevelItem(item) : -1;
    const int target = row + delta;
    // A move past either end is ignored. For example, row 0 with delta -1 gives target -1.
    if (row >= 0 && target >= 0 && target < list_->topLevelItemCount()) {
        list_->takeTopLevelItem(row);
        list_->insertTopLevelItem(target, item);
        list_->setCurrentItem(item);
        item->setSelected(true);
        list_->scrollToItem(item);
    }
    list_->setFocus();
}

void TFormYouTubeHQ::ButtonUpClick() { moveSelected(-1); }
void TFormYouTubeHQ::ButtonDownClick() { moveSelected(+1); }

void TFormYouTubeHQ::ButtonDefaultClick()
{
    // Places is overwritten at once, not only on OK, and the list is rebuilt from it.
    preference_.Places = QualityPreference::kDefaultOrder;
    FillList();
}

void TFormYouTubeHQ::ButtonBestAvailableClick()
{
    preference_.Places = QualityPreference::kBestAvailableOrder;
    FillList();
}

void TFormYouTubeHQ::ButtonOKClick()
{
    // At most 8 rows are written back. If the list is shorter, the later Places entries keep their
    // old values. Each row is turned back into a value through its Type text in column 0.
    const int rows = std::min(list_->topLevelItemCount(), 8);
    for (int i = 0; i < rows; ++i)
        preference_.Places[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(QualityValueOfLabel(list_->topLevelItem(i)->text(0)));
    accept();
}

} // namespace quillor
