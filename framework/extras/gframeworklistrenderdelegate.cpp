/*
 * Paints header rows as a centred caption between two lines and makes them one text line high,
 * leaving other rows to QStyledItemDelegate; both overrides ask isHeader, so drawing and size
 * agree.
 */
#include "gframeworklistrenderdelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

namespace {

const QString headerMark = QStringLiteral("---");

bool isHeader(const QModelIndex &index)
{
    return index.data(Qt::DisplayRole).toString().startsWith(headerMark);
}

} // namespace

GFrameworkListRenderDelegate::~GFrameworkListRenderDelegate() = default;

void GFrameworkListRenderDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    if (!isHeader(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QString text = index.data(Qt::DisplayRole).toString().remove(headerMark);
    const QFontMetrics metrics(option.font);
    // Gives the caption's size; its centre is then moved to the row's. In a row from x 0 to 199, a
    // caption 80 wide covers 60 to 139, so the lines run from 0 to 50 and from 149 to 199.
    QRect textRect = metrics.boundingRect(text);
    textRect.moveCenter(QPoint(option.rect.center().x(), option.rect.center().y()));
    painter->save();
    QPen pen(QApplication::palette().color(QPalette::Dark));
    // Keeps the line width unchanged under a scaled painter.
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setFont(option.font);
    painter->drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text);
    const int y = option.rect.center().y();
    painter->drawLine(option.rect.left(), y, textRect.left() - 10, y);
    painter->drawLine(textRect.right() + 10, y, option.rect.right(), y);
    painter->restore();
}

QSize GFrameworkListRenderDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (isHeader(index))
        return QSize(4, QFontMetrics(option.font).height());
    return QStyledItemDelegate::sizeHint(option, index);
}
