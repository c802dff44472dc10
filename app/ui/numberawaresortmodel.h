#ifndef NUMBERAWARESORTMODEL_H
#define NUMBERAWARESORTMODEL_H

#include <QSortFilterProxyModel>

// Sorts the body list so that sprite2 comes before sprite10; owned by the list panel.
class NumberAwareSortModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};

#endif
