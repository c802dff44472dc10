#ifndef GHELPITEMPROVIDER_H
#define GHELPITEMPROVIDER_H

#include "ghelpitem.h"

#include <QObject>

// A source of help notices: publishes the complete current list of its category; an empty list
// withdraws them all. A help zone that adopts a provider owns it.
class GHelpItemProvider : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void updateHelpItems(const QString &category, const QList<GHelpItem> &items);
};

// A document's own list of dismissed notice ids.
class IProjectIgnoreList
{
public:
    virtual ~IProjectIgnoreList() = default;
    virtual bool contains(const QString &id) const = 0;
    virtual void add(const QString &id) = 0;
};

#endif
