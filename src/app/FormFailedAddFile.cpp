// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormFailedAddFile.h"

#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QStyle>
#include <QTextLayout>
#include <QTreeWidget>

#include "ShellOpen.h"

#include <algorithm>
#include <cmath>

namespace quillor {

namespace {
// Draws a row's text wrapped to the column's width, between words where it
// can and inside one only when the word alone is wider than the column
// (paths have no spaces), and sizes the row to fit it.
class WrappingDelegate : public QStyledItemDelegate {
public:
    // The list becomes the delegate's QObject parent, so the delegate is deleted together with the
    // list.
    explicit WrappingDelegate(QTreeWidget *list)
        : QStyledItemDelegate(list)
        , list_(list)
    {
    }

    // The text is laid out at the column's width minus padding to find the row height. The height
    // is never less than one font line, plus 4 pixels for the 2-pixel offset above and below.
    // Example: column 380 gives width 374, and three 15-pixel lines give a height of 49.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QTextLayout layout(index.data().toString(), option.font);
        const qreal height = layOut(layout, textWidth(index));
        return {list_->columnWidth(index.column()), std::max(int(std::ceil(height)), option.fontMetrics.height()) + 4};
    }

    // The style draws the row's background, selection and focus with the text removed, so the
    // wrapped text drawn afterwards is the only copy of it.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QString text = o.text;
        o.text.clear();
        list_->style()->drawControl(QStyle::CE_ItemViewItem, &o, painter, list_);
        painter->save();
        // Selected rows use the highlighted text colour so the text stays readable on the
        // selection background.
        painter->setPen(o.palette.color(QPalette::Normal, (o.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                              : QPalette::Text));
        QTextLayout layout(text, o.font);
        // Painting wraps at the row rectangle's width, while sizeHint wraps at the column's width.
        // The line breaks match only when the two widths are equal.
        layOut(layout, o.rect.width() - 2 * kPadding);
        layout.draw(painter, o.rect.topLeft() + QPointF(kPadding, 2));
        painter->restore();
    }

private:
    // Lines of `width` from the top; returns their height.
    static qreal layOut(QTextLayout &layout, int width)
    {
        QTextOption option(Qt::AlignLeft | Qt::AlignTop);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal height = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
        return height;
    }
    static constexpr int kPadding = 3;
    // The floor of 40 keeps a very narrow column from producing a zero or negative wrap width.
    int textWidth(const QModelIndex &index) const { return std::max(40, list_->columnWidth(index.column()) - 2 * kPadding); }

    QTreeWidget *list_;
};
} // namespace

TFormFailedAddFile::TFormFailedAddFile(const QStringList &entries, const QString &supportLink,
                                       QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
    , supportLink_(supportLink)
{
    setObjectName(QStringLiteral("FormFailedAddFile"));
    setWindowTitle(tr("Failed to Add Files"));
    setFixedSize(425, 290);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("ImageIcon"));
    icon->setGeometry(12, 12, 48, 48);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));

    auto *title = new QLabel(this);
    title->setObjectName(QStringLiteral("LabelTitle"));
    title->setWordWrap(true);
    title->setGeometry(70, 10, 345, 70);
    title->setText(tr(
        "Failed to add the following files. The converter might not support the file type or "
        "might not support the codec that was used to compress the file. Click \"More "
        "Information\" to view a list of supported file types and releavant codecs."));

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("ListViewFiles"));
    list_->setAccessibleName(tr("Files not added"));
    title->setBuddy(list_); // the explanation belongs to the list
    list_->setGeometry(12, 86, 401, 158);
    list_->setColumnCount(1);
    list_->setHeaderLabels({tr("File")});
    // The column is 21 pixels narrower than the list, leaving room for the frame and a vertical
    // scroll bar.
    list_->setColumnWidth(0, 380);
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Reasons are often longer than the column: each row wraps, and its
    // tooltip holds the whole text as well.
    list_->setUniformRowHeights(false);
    list_->setItemDelegate(new WrappingDelegate(list_));
    // Rows follow the order of `entries`, and duplicate entries each get their own row.
    for (const QString &entry : entries) {
        auto *item = new QTreeWidgetItem(QStringList{entry});
        item->setToolTip(0, entry);
        list_->addTopLevelItem(item);
    }

    auto *more = new QPushButton(tr("More Information..."), this);
    more->setObjectName(QStringLiteral("ButtonMoreInfo"));
    // Auto-default is off so that Enter reaches Close, the default button.
    more->setAutoDefault(false);
    more->setGeometry(12, 254, 170, 25);
    connect(more, &QPushButton::clicked, this, [this] { OpenWithShell(supportLink_); });

    auto *close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("ButtonClose"));
    close->setDefault(true);
    close->setGeometry(338, 254, 75, 25);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

// The top-level rows are returned in list order. No code here adds, removes or edits rows after
// construction, so this equals the `entries` passed in.
QStringList TFormFailedAddFile::listedFiles() const
{
    QStringList out;
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        out << list_->topLevelItem(i)->text(0);
    return out;
}

} // namespace quillor
