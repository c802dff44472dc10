/*
 * Keeps child properties in a list of shared pointers and changes it along two paths. The undoable
 * calls build a changed copy of the item list and pass it, with the current one, to an undo
 * command that applies it through setItemsWithoutUndo. The calls without undo work on the stored
 * list directly. Both paths keep each item's parent in step with its membership and then notify
 * the observers. In a sorted list the lookup by text is a binary search, so whoever sets a whole
 * item list there must pass it in order.
 */
#include "propertylist.h"

#include "genericundocommand.h"
#include "gundostack.h"
#include "propertyvisitor.h"

#include <algorithm>

PropertyList::PropertyList(GProject *project, bool sorted, const QString &itemTag)
    : Property(project), m_sorted(sorted), m_itemTag(itemTag)
{
}

PropertyList::~PropertyList()
{
    // Items may live on in undo commands; they must not point to a list that is gone.
    for (const QSharedPointer<Property> &item : qAsConst(m_items))
        item->setParent(nullptr);
}

void PropertyList::accept(PropertyVisitor *visitor)
{
    visitor->visitList(this);
}

bool PropertyList::valueEquals(const Property *other) const
{
    const auto *list = dynamic_cast<const PropertyList *>(other);
    // Equal counts are settled first, so the loop can read both lists by the same index.
    if (!list || list->count() != count())
        return false;
    for (int i = 0; i < count(); ++i) {
        const Property *own = m_items.at(i).data();
        // Items are compared position by position, so the same items in another order do not
        // match. One item that is not comparable, such as a PropertyReference, makes the lists
        // unequal, even when a list is compared with itself.
        if (!own->isComparable() || !own->valueEquals(list->m_items.at(i).data()))
            return false;
    }
    return true;
}

void PropertyList::add(Property *item, const QString &undoText)
{
    // The shared pointer made here becomes the item's owner. An item that a shared pointer already
    // owns must come in through the other overload, or two owners would each delete it.
    addShared(QSharedPointer<Property>(item), undoText);
}

void PropertyList::add(const QSharedPointer<Property> &item, const QString &undoText)
{
    addShared(item, undoText);
}

void PropertyList::addWithoutUndo(Property *item)
{
    addSharedWithoutUndo(QSharedPointer<Property>(item));
}

void PropertyList::addWithoutUndo(const QSharedPointer<Property> &item)
{
    addSharedWithoutUndo(item);
}

void PropertyList::removeAt(int index, const QString &undoText)
{
    // Only the copy changes here; m_items stays as it is until the undo command is applied, so it
    // can still serve as the old state. The index must lie in the list.
    Items changed = m_items;
    changed.removeAt(index);
    pushItems(changed, undoText);
}

void PropertyList::remove(Property *item, const QString &undoText)
{
    Items changed = m_items;
    // Entries are matched by pointer, not by value: an equal but different item stays, and an item
    // listed twice loses both entries. When nothing matches, the list passed on is the same as the
    // current one.
    changed.erase(std::remove_if(changed.begin(), changed.end(),
                                 [item](const QSharedPointer<Property> &entry) {
                                     return entry.data() == item;
                                 }),
                  changed.end());
    pushItems(changed, undoText);
}

void PropertyList::removeAtWithoutUndo(int index)
{
    // The local pointer keeps the item alive until the end of the method. If the list was its last
    // owner, it is destroyed only after the observers have been told.
    const QSharedPointer<Property> item = m_items.takeAt(index);
    item->setParent(nullptr);
    notifyObservers();
}

void PropertyList::clear(const QString &undoText)
{
    pushItems(Items(), undoText);
}

QString PropertyList::tagForItem(const Property *) const
{
    return m_itemTag;
}

void PropertyList::setItems(const Items &items, const QString &undoText)
{
    pushItems(items, undoText);
}

void PropertyList::setItemsWithoutUndo(const Items &items)
{
    // The old parents are cleared before the new ones are set, because an item may be in both
    // lists. Going from a, b to b, c, all of the old items lose their parent and then b and c get
    // this list; in the reverse order b would end up without one.
    for (const QSharedPointer<Property> &item : qAsConst(m_items))
        item->setParent(nullptr);
    m_items = items;
    for (const QSharedPointer<Property> &item : qAsConst(m_items))
        item->setParent(this);
    notifyObservers();
}

void PropertyList::sort()
{
    Items sorted = m_items;
    sortByText(sorted);
    // The lists are compared by pointer, so a list already in order adds no undo step. Items of
    // equal text may change places, since std::sort does not keep their order.
    if (sorted == m_items)
        return;
    projectUndoStack(project())->push(new GenericUndoCommand<PropertyList, Items>(
        this, &PropertyList::setItemsWithoutUndo, m_items, sorted, QStringLiteral("sort list"),
        false, true));
}

Property *PropertyList::find(const QString &key) const
{
    if (m_sorted) {
        // The search yields the first item that is not less than the key, which may be a greater
        // one, so its text is checked as well. With the texts a and c, the key b lands on c and
        // the result is null.
        const auto it = std::lower_bound(m_items.cbegin(), m_items.cend(), key,
                                         [](const QSharedPointer<Property> &item,
                                            const QString &k) { return item->lessThan(k); });
        return it != m_items.cend() && (*it)->text() == key ? it->data() : nullptr;
    }
    for (const QSharedPointer<Property> &item : m_items) {
        if (item->text() == key)
            return item.data();
    }
    return nullptr;
}

void PropertyList::addShared(const QSharedPointer<Property> &item, const QString &undoText)
{
    Items changed = m_items;
    insert(changed, item);
    pushItems(changed, undoText);
}

void PropertyList::addSharedWithoutUndo(const QSharedPointer<Property> &item)
{
    insert(m_items, item);
    // The parent is set before the observers are notified, so they find the new item fully
    // attached.
    item->setParent(this);
    notifyObservers();
}

void PropertyList::sortByText(Items &items)
{
    std::sort(items.begin(), items.end(),
              [](const QSharedPointer<Property> &a, const QSharedPointer<Property> &b) {
                  return a->lessThan(b->text());
              });
}

void PropertyList::insert(Items &items, const QSharedPointer<Property> &item) const
{
    // The last item is tested first, so input that arrives in order is appended without a search;
    // a text equal to the last one is appended too. Adding c to b, d, d finds c less than d,
    // searches, and inserts at index 1, giving b, c, d, d.
    if (m_sorted && !items.isEmpty() && item->lessThan(items.constLast()->text())) {
        // Behind every item of an equal text.
        const auto it = std::upper_bound(items.begin(), items.end(), item,
                                         [](const QSharedPointer<Property> &value,
                                            const QSharedPointer<Property> &entry) {
                                             return value->lessThan(entry->text());
                                         });
        items.insert(it, item);
        return;
    }
    items.append(item);
}

void PropertyList::pushItems(const Items &newItems, const QString &undoText)
{
    // The current items go in as the old state and newItems as the new one. Both lists hold shared
    // pointers, which is what keeps a removed item alive for its undo.
    pushGenericUndoCommand<PropertyList, Items>(projectUndoStack(project()), this,
                                                &PropertyList::setItemsWithoutUndo, m_items,
                                                newItems, undoText, false, true);
}
