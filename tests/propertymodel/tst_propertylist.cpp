/*
 * Checks the undoable and direct ways of changing a property list: adding, removing, sorting,
 * replacing and searching. Undoable calls go through the project's stack, direct ones bypass it,
 * and the tests compare item order, parents, notification counts and step counts. An item's parent
 * is the list while it is held and null once it is out, even if someone else keeps the item alive.
 * The last tests cover typed lists, which check the class of what is added, and the project's list
 * of collections, which adds a rule of its own.
 */
#include "gproject.h"
#include "propertydescription.h"
#include "propertyreference.h"
#include "propertyvalues.h"
#include "testsupportproperties.h"

#include <QTest>
#include <memory>

namespace {

// The model's own classes all have an empty text; sorted lists need items that have one.
class NamedInt : public PropertyInt
{
public:
    NamedInt(GProject *project, const QString &name, int value = 0)
        : PropertyInt(project, value), m_name(name)
    {
    }
    QString text() const override { return m_name; }

private:
    QString m_name;
};

QStringList textsOf(const PropertyList &list)
{
    QStringList texts;
    for (const QSharedPointer<Property> &item : list.items())
        texts << item->text();
    return texts;
}

} // namespace

class TestPropertyList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void addIsOneUndoStep();
    void sortedInsertion_data();
    void sortedInsertion();
    void removeTakesEveryOccurrence();
    void unchangedListsPushNothing();
    void sortIsUndoable();
    void findByText();
    void directFormsNotifyOnce();
    void destroyedListDetachesSharedItems();
    void equality();
    void typedListRefusesOtherClasses();
    void collectionListKeepsOneCollectionPerType();

private:
    std::unique_ptr<GProject> m_project;
};

void TestPropertyList::init()
{
    m_project = std::make_unique<GProject>(QList<PropertyDescription *>());
}

void TestPropertyList::cleanup()
{
    m_project.reset();
}

void TestPropertyList::addIsOneUndoStep()
{
    PropertyList list(m_project.get(), false, "item");
    CountingObserver observer;
    list.addObserver(&observer);
    auto *item = new PropertyInt(m_project.get(), 1);

    list.add(item, "add one");
    QCOMPARE(list.count(), 1);
    QCOMPARE(list.at(0), item);
    QCOMPARE(item->parent(), &list);
    // One add gives one notification, although it changes both the items and the item's parent.
    QCOMPARE(observer.count(&list), 1);
    GUndoStack *stack = m_project->undoStack();
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->text(0), QString("add one"));

    // The command keeps the item alive while it is out of the list.
    stack->undo();
    QVERIFY(list.isEmpty());
    QCOMPARE(item->parent(), nullptr);
    QCOMPARE(observer.count(&list), 2);
    stack->redo();
    QCOMPARE(list.at(0), item);
    QCOMPARE(item->parent(), &list);

    // List steps never merge.
    list.add(QSharedPointer<Property>(new PropertyInt(m_project.get(), 2)), "add two");
    QCOMPARE(stack->count(), 2);
}

void TestPropertyList::sortedInsertion_data()
{
    QTest::addColumn<QString>("added");
    QTest::addColumn<bool>("undoable");
    QTest::addColumn<int>("position");
    // Positions refer to the list a, b, b, c at indexes 0 to 3. Another b goes behind its equals
    // at 3, and d behind c at 4.
    QTest::newRow("equal text goes behind") << "b" << true << 3;
    QTest::newRow("largest is appended") << "d" << true << 4;
    QTest::newRow("smallest goes first") << "0" << true << 0;
    // B has a lower code than a, so a case-sensitive comparison puts it at 0; ignoring case would
    // put it at 3.
    QTest::newRow("case-sensitive: B before a") << "B" << true << 0;
    QTest::newRow("direct, equal text") << "b" << false << 3;
    QTest::newRow("direct, middle") << "bb" << false << 3;
}

void TestPropertyList::sortedInsertion()
{
    QFETCH(QString, added);
    QFETCH(bool, undoable);
    QFETCH(int, position);
    GProject *p = m_project.get();
    PropertyList list(p, true, "item");
    // Each direct add already goes to its sorted place, so c, a, b, b ends as a, b, b, c without a
    // call to sort().
    for (const char *text : {"c", "a", "b", "b"})
        list.addWithoutUndo(new NamedInt(p, text));
    QCOMPARE(textsOf(list), QStringList({"a", "b", "b", "c"}));

    auto *item = new NamedInt(p, added);
    if (undoable)
        list.add(item, "add");
    else
        list.addWithoutUndo(item);
    QCOMPARE(list.count(), 5);
    QCOMPARE(list.at(position), item);
}

void TestPropertyList::removeTakesEveryOccurrence()
{
    GProject *p = m_project.get();
    PropertyList list(p, false, "item");
    QSharedPointer<Property> twice(new PropertyInt(p, 1));
    QSharedPointer<Property> other(new PropertyInt(p, 2));
    // The same object may stand in a list more than once.
    list.setItemsWithoutUndo({twice, other, twice});

    // Removes by object, not by position: both entries of twice go in one step, and its parent is
    // cleared since no entry is left.
    list.remove(twice.data(), "remove");
    QCOMPARE(list.items(), PropertyList::Items({other}));
    QCOMPARE(twice->parent(), nullptr);
    QCOMPARE(m_project->undoStack()->count(), 1);

    m_project->undoStack()->undo();
    QCOMPARE(list.items(), PropertyList::Items({twice, other, twice}));
    QCOMPARE(twice->parent(), &list);

    // removeAt() takes one position only. Here index 1 is other, leaving the two entries of twice.
    list.removeAt(1, "remove at");
    QCOMPARE(list.items(), PropertyList::Items({twice, twice}));
    list.clear("clear");
    QVERIFY(list.isEmpty());
    m_project->undoStack()->undo();
    QCOMPARE(list.count(), 2);
}

void TestPropertyList::unchangedListsPushNothing()
{
    GProject *p = m_project.get();
    PropertyList list(p, false, "item");
    // Calls that would leave the items as they are push no step: clearing an empty list, removing
    // an item that is not in it, sorting a, b and setting the items it already holds. An empty
    // step would otherwise make undo appear to do nothing.
    list.clear("clear empty");
    PropertyInt outsider(p, 0);
    list.remove(&outsider, "remove outsider");
    list.addWithoutUndo(new NamedInt(p, "a"));
    list.addWithoutUndo(new NamedInt(p, "b"));
    list.sort();
    list.setItems(list.items(), "same items");
    QCOMPARE(m_project->undoStack()->count(), 0);
}

void TestPropertyList::sortIsUndoable()
{
    GProject *p = m_project.get();
    PropertyList list(p, false, "item");
    for (const char *text : {"c", "a", "b"})
        list.addWithoutUndo(new NamedInt(p, text));
    // An unsorted list is sorted only on request. Direct adds left no steps, so the sort is step
    // 0, and undoing it brings back the order c, a, b.
    list.sort();
    QCOMPARE(textsOf(list), QStringList({"a", "b", "c"}));
    QCOMPARE(m_project->undoStack()->text(0), QString("sort list"));
    m_project->undoStack()->undo();
    QCOMPARE(textsOf(list), QStringList({"c", "a", "b"}));
}

void TestPropertyList::findByText()
{
    GProject *p = m_project.get();
    PropertyList sorted(p, true, "item");
    for (const char *text : {"d", "b", "a", "c"})
        sorted.addWithoutUndo(new NamedInt(p, text));
    for (const char *key : {"a", "b", "c", "d"})
        QCOMPARE(sorted.find(key)->text(), QString(key));
    // Misses return null and do not throw: bb falls between b and c, e lies past the end, and A
    // differs from a in case.
    QCOMPARE(sorted.find("bb"), nullptr);
    QCOMPARE(sorted.find("e"), nullptr);
    QCOMPARE(sorted.find("A"), nullptr);

    // Plain properties all have the empty text.
    PropertyList plain(p, false, "item");
    auto *first = new PropertyInt(p, 1);
    plain.addWithoutUndo(first);
    plain.addWithoutUndo(new PropertyInt(p, 2));
    // Both items match the empty text, and the first in list order is returned.
    QCOMPARE(plain.find(QString()), first);
    QCOMPARE(plain.find("x"), nullptr);
}

void TestPropertyList::directFormsNotifyOnce()
{
    GProject *p = m_project.get();
    PropertyList list(p, false, "item");
    CountingObserver observer;
    list.addObserver(&observer);
    auto *item = new PropertyInt(p, 1);
    // keep holds the item alive after the list lets go of it, so its parent can still be read
    // below.
    QSharedPointer<Property> keep = QSharedPointer<Property>(item);
    list.addWithoutUndo(keep);
    QCOMPARE(observer.count(&list), 1);
    list.removeAtWithoutUndo(0);
    QCOMPARE(observer.count(&list), 2);
    QCOMPARE(item->parent(), nullptr);
    QCOMPARE(m_project->undoStack()->count(), 0);
}

void TestPropertyList::destroyedListDetachesSharedItems()
{
    QSharedPointer<Property> item(new PropertyInt(m_project.get(), 1));
    {
        // The inner scope ends the list while item is still held outside. The list's destructor
        // must clear the parent, or item would point at a dead object.
        PropertyList list(m_project.get(), false, "item");
        list.addWithoutUndo(item);
        QCOMPARE(item->parent(), &list);
    }
    QCOMPARE(item->parent(), nullptr);
}

void TestPropertyList::equality()
{
    GProject *p = m_project.get();
    // The returned list lives as a temporary until the end of the full expression, so get() can be
    // passed straight to valueEquals().
    auto makeList = [p](std::initializer_list<int> values, bool sorted, const QString &tag) {
        auto list = std::make_unique<PropertyList>(p, sorted, tag);
        for (int value : values)
            list->addWithoutUndo(new PropertyInt(p, value));
        return list;
    };
    // Only the items are compared: sorting flag and tag differ here. The sorted list keeps the
    // order 1, 2 because integer properties have equal, empty texts and equals go behind.
    QVERIFY(makeList({1, 2}, false, "a")->valueEquals(makeList({1, 2}, true, "b").get()));
    QVERIFY(!makeList({1, 2}, false, "a")->valueEquals(makeList({2, 1}, false, "a").get()));
    QVERIFY(!makeList({1, 2}, false, "a")->valueEquals(makeList({1}, false, "a").get()));
    PropertyInt notAList(p, 1);
    QVERIFY(!makeList({1}, false, "a")->valueEquals(&notAList));

    PropertyDescriptionPreset material("material", "");
    PropertyDescriptionReference reference(&material, "ref", "Ref", "");
    PropertyList withReference(p, false, "item");
    // A list holding a reference is not even equal to itself, so valueEquals() is no substitute
    // for comparing pointers.
    withReference.addWithoutUndo(new PropertyReference(p, &reference));
    QVERIFY(!withReference.valueEquals(&withReference));
}

void TestPropertyList::typedListRefusesOtherClasses()
{
    GProject *p = m_project.get();
    PropertyListT<PropertyPreset> presets(p, false, "preset");
    // Lives on the stack, so a refusal must come before the list takes ownership; deleting it
    // there would be an error.
    PropertyInt stranger(p, 1);
    const QString message = "cannot add property to list (expected item tag 'preset'): wrong type";
    try {
        presets.add(static_cast<Property *>(&stranger), "add");
        QFAIL("no error");
    } catch (const ErrorTypeConflict &error) {
        QCOMPARE(error.message(), message);
    }
    QVERIFY_THROWS_EXCEPTION(ErrorTypeConflict, presets.addWithoutUndo(&stranger));
    QVERIFY_THROWS_EXCEPTION(ErrorTypeConflict,
                             presets.add(QSharedPointer<Property>(new PropertyInt(p, 2)), "add"));
    QVERIFY(presets.isEmpty());
    QCOMPARE(m_project->undoStack()->count(), 0);

    auto *preset = new PropertyPreset(p, nullptr);
    presets.add(preset, "typed add");
    QCOMPARE(presets.at(0), preset);
    QCOMPARE(presets.itemAt(0).data(), preset);
    QCOMPARE(presets.tagForItem(preset), QString("preset"));

    // The untyped setter lets a foreign item in; the typed reads report it.
    presets.setItemsWithoutUndo(
        PropertyList::Items({presets.PropertyList::itemAt(0), QSharedPointer<Property>(new PropertyInt(p, 3))}));
    try {
        presets.at(1);
        QFAIL("no error");
    } catch (const ErrorTypeConflict &error) {
        QCOMPARE(error.message(),
                 QString("element at index 1 in list (expected item tag 'preset') has wrong type"));
    }
    QVERIFY_THROWS_EXCEPTION(ErrorTypeConflict, presets.itemAt(1));
    // Finds the unnamed preset at index 0, the first item with an empty text, before the foreign
    // one could matter.
    QCOMPARE(presets.find(QString()), preset);
}

void TestPropertyList::collectionListKeepsOneCollectionPerType()
{
    GProject *p = m_project.get();
    PropertyDescriptionPreset material("material", "");
    PropertyDescriptionPreset colour("colour", "");
    PropertyListT<PropertyPresetCollection> *collections = p->presetCollections();
    GUndoStack *stack = p->undoStack();

    auto *empty = new PropertyPresetCollection(p, &material);
    collections->addWithoutUndo(empty);
    // The tag is derived from the collection's type name, so material gives material_list.
    QCOMPARE(collections->tagForItem(empty), QString("material_list"));

    // An empty collection of the type is replaced; undoing the add does not bring it back.
    auto *filled = new PropertyPresetCollection(p, &material);
    auto *steel = new PropertyPreset(p, &material);
    steel->nameProperty()->setValueWithoutUndo("steel");
    filled->addWithoutUndo(steel);
    collections->add(filled, "add filled");
    QCOMPARE(collections->count(), 1);
    QCOMPARE(collections->at(0), filled);
    stack->undo();
    QCOMPARE(collections->count(), 0);
    stack->redo();

    // A filled collection of the type, or the collection itself, is refused.
    auto *second = new PropertyPresetCollection(p, &material);
    // second is empty itself, but the collection already present is filled, and that decides. The
    // refusal leaves second with the caller, so it can be handed over further down.
    try {
        collections->addWithoutUndo(second);
        QFAIL("no error");
    } catch (const ErrorAlreadyExists &error) {
        QCOMPARE(error.message(), QString("preset collection of type 'material' already exists"));
    }
    QVERIFY_THROWS_EXCEPTION(ErrorAlreadyExists, collections->add(filled, "again"));
    QCOMPARE(collections->count(), 1);

    collections->add(new PropertyPresetCollection(p, &colour), "other type");
    QCOMPARE(collections->count(), 2);
    QCOMPARE(p->presetCollection("colour")->typeName(), QString("colour"));

    // The shared-pointer form checks the class only.
    collections->add(QSharedPointer<PropertyPresetCollection>(second), "second material");
    QCOMPARE(collections->count(), 3);
    // Two collections of the type now exist; the lookup returns the one that comes first in the
    // list.
    QCOMPARE(p->presetCollection("material"), filled);
}

QTEST_GUILESS_MAIN(TestPropertyList)
#include "tst_propertylist.moc"
