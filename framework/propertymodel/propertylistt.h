/*
 * Puts a class check in front of the untyped list and hands its items back as T. Adds that take
 * any property run checkClass before the base list stores the item, while adds that take a T need
 * no check, as the compiler has made it. Reads by index cast again at each call, because the item
 * may have come in unchecked through the inherited setters.
 */
#ifndef PROPERTYLISTT_H
#define PROPERTYLISTT_H

#include "error.h"
#include "propertylist.h"

#include <QCoreApplication>

// A list that admits items of one class only. The inherited setItems forms take any property;
// the typed reads then report a foreign item.
template<typename T>
class PropertyListT : public PropertyList
{
public:
    PropertyListT(GProject *project, bool sorted, const QString &itemTag)
        : PropertyList(project, sorted, itemTag)
    {
    }

    using PropertyList::add;
    using PropertyList::addWithoutUndo;
    using PropertyList::setItemsWithoutUndo;

    void add(Property *item, const QString &undoText) override
    {
        // The check runs before a shared pointer takes the item, so after a throw a plain pointer
        // still belongs to the caller. A null item fails the cast and is refused as well.
        checkClass(item);
        addShared(QSharedPointer<Property>(item), undoText);
    }
    void add(const QSharedPointer<Property> &item, const QString &undoText) override
    {
        checkClass(item.data());
        addShared(item, undoText);
    }
    void addWithoutUndo(Property *item) override
    {
        checkClass(item);
        addSharedWithoutUndo(QSharedPointer<Property>(item));
    }
    void addWithoutUndo(const QSharedPointer<Property> &item) override
    {
        checkClass(item.data());
        addSharedWithoutUndo(item);
    }

    void add(T *item, const QString &undoText)
    {
        addShared(QSharedPointer<Property>(item), undoText);
    }
    void add(const QSharedPointer<T> &item, const QString &undoText)
    {
        addShared(item.template staticCast<Property>(), undoText);
    }

    QString tagForItem(const Property *item) const override
    {
        // This only passes the call on, but it has to be declared here: an explicit
        // specialisation, like the one for PropertyPresetCollection, can replace only a member of
        // this template.
        return PropertyList::tagForItem(item);
    }

    T *at(int index) const { return typedAt(index); }
    QSharedPointer<T> itemAt(int index) const
    {
        // Called only for its check: it throws before the static cast below, which would accept an
        // item of another class without notice.
        typedAt(index);
        return PropertyList::itemAt(index).template staticCast<T>();
    }
    // Unlike the reads by index this does not throw: an item of another class under the key gives
    // null, just as a missing one does.
    T *find(const QString &key) const { return dynamic_cast<T *>(PropertyList::find(key)); }

    void setItemsWithoutUndo(const QList<QSharedPointer<T>> &items)
    {
        Items converted;
        converted.reserve(items.size());
        for (const QSharedPointer<T> &item : items)
            converted.append(item.template staticCast<Property>());
        // The base stores the items in the order given, so a sorted list has to be ordered here,
        // or the binary search in find could miss items.
        if (isSorted())
            sortByText(converted);
        PropertyList::setItemsWithoutUndo(converted);
    }

protected:
    void checkClass(const Property *item) const
    {
        if (!dynamic_cast<const T *>(item))
            throw ErrorTypeConflict(
                QCoreApplication::translate(
                    "QObject", "cannot add property to list (expected item tag '%1'): wrong type")
                    .arg(itemTag()));
    }

private:
    T *typedAt(int index) const
    {
        T *item = dynamic_cast<T *>(PropertyList::at(index));
        if (!item)
            throw ErrorTypeConflict(
                QCoreApplication::translate(
                    "QObject", "element at index %1 in list (expected item tag '%2') has wrong type")
                    .arg(QString::number(index), itemTag()));
        return item;
    }
};

#endif
