#ifndef GFRAMEWORKLISTRENDERDELEGATE_H
#define GFRAMEWORKLISTRENDERDELEGATE_H

#include <QStyledItemDelegate>

// Draws the framework selector's rows: a row whose text begins with "---" is a group header,
// centred between two lines; every other row is drawn as usual.
class GFrameworkListRenderDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    ~GFrameworkListRenderDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

#endif
