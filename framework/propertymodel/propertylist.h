#ifndef PROPERTYLIST_H
#define PROPERTYLIST_H

#include "property.h"

#include <QList>
#include <QSharedPointer>

// An ordered list of child properties, optionally kept sorted by their text. Items are shared
// with the undo commands, so an item removed by an undoable step lives on for its undo; every
// undo step replaces the whole item list.
class PropertyList : public Property
{
public:
    using Items = QList<QSharedPointer<Property>>;

    PropertyList(GProject *project, bool sorted, const QString &itemTag);
    ~PropertyList() override;

    void accept(PropertyVisitor *visitor) override;
    bool valueEquals(const Property *other) const override;

    // The plain-pointer forms take ownership of the item.
    virtual void add(Property *item, const QString &undoText);
    virtual void add(const QSharedPointer<Property> &item, const QString &undoText);
    virtual void addWithoutUndo(Property *item);
    virtual void addWithoutUndo(const QSharedPointer<Property> &item);
    virtual void removeAt(int index, const QString &undoText);
    virtual void remove(Property *item, const QString &undoText);
    virtual void removeAtWithoutUndo(int index);
    virtual void clear(const QString &undoText);
    virtual QString tagForItem(const Property *item) const;

    void setItems(const Items &items, const QString &undoText);
    void setItemsWithoutUndo(const Items &items);
    void sort();
    Property *find(const QString &key) const;

    // Indexes must lie in 0 to count() - 1.
    Property *at(int index) const { return m_items.at(index).data(); }
    QSharedPointer<Property> itemAt(int index) const { return m_items.at(index); }
    Items items() const { return m_items; }
    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.isEmpty(); }
    QString itemTag() const { return m_itemTag; }
    bool isSorted() const { return m_sorted; }

protected:
    // The list's own add, without any check a subclass puts in front of it.
    void addShared(const QSharedPointer<Property> &item, const QString &undoText);
    void addSharedWithoutUndo(const QSharedPointer<Property> &item);
    static void sortByText(Items &items);

private:
    void insert(Items &items, const QSharedPointer<Property> &item) const;
    void pushItems(const Items &newItems, const QString &undoText);

    bool m_sorted;
    QString m_itemTag;
    Items m_items;
};

#endif
