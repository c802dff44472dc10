/*
 * Orders two rows by running naturalCompare on their display texts; an index without a model
 * compares as empty text.
 */
#include "numberawaresortmodel.h"

#include "naturalcompare.h"

bool NumberAwareSortModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QString a = left.model() ? left.data(Qt::DisplayRole).toString() : QString();
    const QString b = right.model() ? right.data(Qt::DisplayRole).toString() : QString();
    return naturalCompare(a, b) < 0;
}
