/*
 * Exercises presets, the collections that hold them and the references that point at them, all
 * through a project and its undo stack. Before each test init() builds a two-member preset type, a
 * project and one empty collection registered in it; cleanup() destroys the project before the
 * type. The reference tests also build small graphs of types, to tell true cycles from types that
 * are merely shared by several others.
 */
#include "gproject.h"
#include "propertydescription.h"
#include "propertyreference.h"
#include "propertyvalues.h"

#include <QTest>
#include <memory>

namespace {

// The caller owns the returned preset until an add accepts it. The name is set without undo, so
// the step counts in the tests reflect collection and reference changes alone.
PropertyPreset *namedPreset(GProject *project, PropertyDescriptionPreset *description,
                            const QString &name)
{
    auto *preset = new PropertyPreset(project, description);
    preset->nameProperty()->setValueWithoutUndo(name);
    return preset;
}

// Preset types by name whose member references name other types, e.g. {"a", {"b"}} gives type
// a with one reference member to type b.
class PresetGraph
{
public:
    // Edges are pointers between descriptions, so cycles such as a to b and b to a can be built. A
    // target that is not listed as a source still becomes a type, without members, because type()
    // creates on demand.
    explicit PresetGraph(const QList<QPair<QString, QStringList>> &edges)
    {
        for (const auto &edge : edges)
            type(edge.first);
        for (const auto &edge : edges) {
            for (const QString &target : edge.second)
                type(edge.first)->addDescription(new PropertyDescriptionReference(
                    type(target), "to_" + target, target, ""));
        }
    }

    // Returns the same description for a name on every call, which is what lets an edge close a
    // cycle. The graph owns it and must outlive each reference or preset made from it.
    PropertyDescriptionPreset *type(const QString &name)
    {
        auto &slot = m_types[name];
        if (!slot)
            slot = std::make_shared<PropertyDescriptionPreset>(name, "");
        return slot.get();
    }

private:
    std::map<QString, std::shared_ptr<PropertyDescriptionPreset>> m_types;
};

} // namespace

class TestPresets : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newPresetHasNameAndData();
    void addChecksNamesAndRecordsOneStep();
    void addRefusals_data();
    void addRefusals();
    void lookupAndNames();
    void removePresetRemovesEveryNamedPreset();
    void referenceStartsWithFreshPreset();
    void referenceAcceptsOnlyItsType();
    void unresolvableReferences_data();
    void unresolvableReferences();
    void sharedTargetsAreNoCycle();
    void collectionNeedsAType();

private:
    std::unique_ptr<PropertyDescriptionPreset> m_material;
    std::unique_ptr<GProject> m_project;
    // Borrowed: the project's list owns it from init() until cleanup().
    PropertyPresetCollection *m_collection = nullptr;
};

void TestPresets::init()
{
    m_material = std::make_unique<PropertyDescriptionPreset>("material", "");
    m_material->addDescription(new PropertyDescriptionT<double>("density", "Density", "", 1.0));
    m_material->addDescription(new PropertyDescriptionT<double>("friction", "Friction", "", 0.2));
    m_project = std::make_unique<GProject>(QList<PropertyDescription *>());
    m_collection = new PropertyPresetCollection(m_project.get(), m_material.get());
    // Registered without undo, so a test starts with an empty stack and its first add is step 0.
    m_project->presetCollections()->addWithoutUndo(m_collection);
}

void TestPresets::cleanup()
{
    // The project goes first because its presets still point to the description.
    m_project.reset();
    m_material.reset();
}

void TestPresets::newPresetHasNameAndData()
{
    PropertyPreset preset(m_project.get(), m_material.get());
    QCOMPARE(preset.propertyNames(), QStringList({"name", "data"}));
    QCOMPARE(preset.nameProperty()->value(), QString());
    QVERIFY(!preset.hasName());
    QCOMPARE(preset.data()->propertyNames(), QStringList({"density", "friction"}));
    QCOMPARE(preset.data()->property<PropertyDouble>("friction")->value(), 0.2);
    QCOMPARE(preset.description(), m_material.get());
    // data exists but is a struct, so asking for it as a string throws a type conflict.
    QVERIFY_THROWS_EXCEPTION(ErrorTypeConflict, preset.property<PropertyString>("data"));

    // A preset may be built without a type and then has an empty data struct; a collection may
    // not, see collectionNeedsAType().
    PropertyPreset bare(m_project.get(), nullptr);
    QVERIFY(bare.data()->propertyNames().isEmpty());
}

void TestPresets::addChecksNamesAndRecordsOneStep()
{
    GUndoStack *stack = m_project->undoStack();
    auto *steel = namedPreset(m_project.get(), m_material.get(), "steel");
    // An empty undo text is replaced by one made of the type name and the preset name.
    m_collection->add(steel, QString());
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->text(0), QString("Add material steel"));
    QCOMPARE(m_collection->at(0), steel);
    QCOMPARE(steel->parent(), m_collection);

    // Names are case-sensitive; an own undo text is kept.
    m_collection->add(namedPreset(m_project.get(), m_material.get(), "Steel"), "my text");
    QCOMPARE(stack->text(1), QString("my text"));

    // A preset of another description object is not refused.
    PropertyDescriptionPreset otherMaterial("material", "");
    m_collection->add(namedPreset(m_project.get(), &otherMaterial, "wood"), QString());
    QCOMPARE(m_collection->presetNames(), QStringList({"steel", "Steel", "wood"}));

    // Each of the three adds was one step, so three undos empty the collection. steel can still be
    // read afterwards because the undone command keeps it alive, now without a parent.
    stack->undo();
    stack->undo();
    stack->undo();
    QVERIFY(m_collection->isEmpty());
    QCOMPARE(steel->parent(), nullptr);
}

void TestPresets::addRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("duplicate") << "duplicate" << "property preset 'steel' already exists in 'material'";
    QTest::newRow("unnamed") << "unnamed" << "cannot add unnamed property preset to collection 'material'";
    QTest::newRow("not a preset")
        << "stranger" << "cannot add property to list (expected item tag 'preset'): wrong type";
}

void TestPresets::addRefusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    GProject *p = m_project.get();
    m_collection->add(namedPreset(p, m_material.get(), "steel"), QString());

    // A refused add leaves ownership with the caller, so the unique_ptr frees the item.
    std::unique_ptr<Property> item;
    if (kind == "duplicate")
        item.reset(namedPreset(p, m_material.get(), "steel"));
    else if (kind == "unnamed")
        item.reset(new PropertyPreset(p, m_material.get()));
    else
        item.reset(new PropertyInt(p, 1));
    try {
        m_collection->add(item.get(), QString());
        QFAIL("no error");
    } catch (const Error &error) {
        QCOMPARE(error.message(), message);
        QCOMPARE(error.line(), -1);
        // Callers can tell a duplicate and a wrong class apart by exception type; for the unnamed
        // case only the message is checked.
        if (kind == "duplicate")
            QVERIFY(dynamic_cast<const ErrorAlreadyExists *>(&error));
        if (kind == "stranger")
            QVERIFY(dynamic_cast<const ErrorTypeConflict *>(&error));
    }
    QCOMPARE(m_collection->count(), 1);
    QCOMPARE(m_project->undoStack()->count(), 1);
}

void TestPresets::lookupAndNames()
{
    GProject *p = m_project.get();
    for (const char *name : {"wood", "steel", "glass"})
        m_collection->add(namedPreset(p, m_material.get(), name), QString());
    QCOMPARE(m_collection->presetNames(), QStringList({"wood", "steel", "glass"}));
    QVERIFY(m_collection->contains("steel"));
    QVERIFY(!m_collection->contains("Steel"));
    QCOMPARE(m_collection->preset("steel")->nameProperty()->value(), QString("steel"));
    // An unknown name throws instead of yielding null, so callers need contains() to probe.
    try {
        m_collection->preset("iron");
        QFAIL("no error");
    } catch (const ErrorDoesNotExist &error) {
        QCOMPARE(error.message(), QString("property preset 'iron' not found in 'material'"));
    }
    QCOMPARE(m_project->presetCollection("material"), m_collection);
}

void TestPresets::removePresetRemovesEveryNamedPreset()
{
    GProject *p = m_project.get();
    GUndoStack *stack = m_project->undoStack();
    m_collection->add(namedPreset(p, m_material.get(), "steel"), QString());
    m_collection->add(namedPreset(p, m_material.get(), "wood"), QString());
    m_collection->removePreset("steel", QString());
    // index() is the number of executed steps, so index() - 1 is the latest one: two adds and one
    // removal give 3, and the text is at 2.
    QCOMPARE(stack->text(stack->index() - 1), QString("Remove material steel"));
    QCOMPARE(m_collection->presetNames(), QStringList({"wood"}));
    // Undo puts the preset back at its old position in front of wood, not at the end.
    stack->undo();
    QCOMPARE(m_collection->presetNames(), QStringList({"steel", "wood"}));

    // The unchecked add lets a second "steel" in; removal takes both, one step each.
    m_collection->addWithoutUndo(namedPreset(p, m_material.get(), "steel"));
    // index() is compared, not count(), because the undone removal is still on the stack: count()
    // is 3 but index() is 2. The first new step discards the undone one, so two removals bring
    // both to 4, a rise of 2 only for index().
    const int before = stack->index();
    m_collection->removePreset("steel", "drop");
    QCOMPARE(stack->index(), before + 2);
    QCOMPARE(m_collection->presetNames(), QStringList({"wood"}));

    try {
        m_collection->removePreset("iron", QString());
        QFAIL("no error");
    } catch (const ErrorDoesNotExist &error) {
        QCOMPARE(error.message(), QString("property preset 'iron' not found in 'material'"));
    }
    QCOMPARE(stack->index(), before + 2);
}

void TestPresets::referenceStartsWithFreshPreset()
{
    m_collection->add(namedPreset(m_project.get(), m_material.get(), "steel"), QString());
    PropertyDescriptionReference description(m_material.get(), "material", "Material", "");
    PropertyReference reference(m_project.get(), &description);
    // The reference makes a preset of its own on construction; it does not pick steel although the
    // collection has one.
    QSharedPointer<PropertyPreset> fresh = reference.value();
    QVERIFY(fresh);
    QVERIFY(!fresh->hasName());
    QCOMPARE(fresh->description(), m_material.get());
    QVERIFY(fresh != m_collection->itemAt(0));
    QCOMPARE(fresh->data()->propertyNames(), QStringList({"density", "friction"}));
}

void TestPresets::referenceAcceptsOnlyItsType()
{
    PropertyDescriptionReference description(m_material.get(), "material", "Material", "");
    PropertyReference reference(m_project.get(), &description);
    m_collection->add(namedPreset(m_project.get(), m_material.get(), "steel"), QString());
    const QSharedPointer<PropertyPreset> steel = m_collection->preset("steel");
    GUndoStack *stack = m_project->undoStack();
    const int before = stack->count();

    reference.setValue(steel, "pick steel");
    QCOMPARE(reference.value(), steel);
    QCOMPARE(stack->count(), before + 1);
    stack->undo();
    QVERIFY(reference.value() != steel);
    // Redone so that steel is the value the two refused assignments below must leave in place.
    stack->redo();

    try {
        reference.setValue(QSharedPointer<PropertyPreset>(), "null");
        QFAIL("no error");
    } catch (const Error &error) {
        QCOMPARE(error.message(), QString("reference property may not be set to NULL"));
    }
    // Same name, different description object: the reference compares the object, which is why the
    // message names material on both sides. The collection in addChecksNamesAndRecordsOneStep()
    // does accept such a preset.
    PropertyDescriptionPreset lookalike("material", "");
    try {
        reference.setValue(QSharedPointer<PropertyPreset>::create(m_project.get(), &lookalike), "x");
        QFAIL("no error");
    } catch (const ErrorTypeConflict &error) {
        QCOMPARE(error.message(),
                 QString("cannot assign type 'material' to reference property of type 'material'"));
    }
    QCOMPARE(reference.value(), steel);
    QCOMPARE(stack->count(), before + 1);
}

// A reference whose preset type is missing, or whose presets would contain references leading
// back to a type already being made, is refused instead of being followed for ever.
void TestPresets::unresolvableReferences_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing type") << QString() << "reference property 'ref' names no preset type";
    QTest::newRow("type refers to itself")
        << "self" << "reference property 'ref' cannot be made: preset type 'self' refers to itself";
    QTest::newRow("two types refer to each other")
        << "a" << "reference property 'ref' cannot be made: preset type 'a' refers to itself";
    // The message names the type met a second time, not the one the reference points at: from top
    // the path is top, loop, loop, so loop is reported.
    QTest::newRow("cycle further down")
        << "top" << "reference property 'ref' cannot be made: preset type 'loop' refers to itself";
}

void TestPresets::unresolvableReferences()
{
    QFETCH(QString, target);
    QFETCH(QString, message);
    PresetGraph graph({{"self", {"self"}}, {"a", {"b"}}, {"b", {"a"}}, {"top", {"loop"}},
                       {"loop", {"loop"}}});
    PropertyDescriptionReference description(target.isEmpty() ? nullptr : graph.type(target),
                                             "ref", "Ref", "");
    try {
        PropertyReference reference(m_project.get(), &description);
        QFAIL("no error");
    } catch (const Error &error) {
        QCOMPARE(error.message(), message);
    }
    // A project made from such a description fails the same way.
    try {
        GProject project({&description});
        QFAIL("no error");
    } catch (const Error &error) {
        QCOMPARE(error.message(), message);
    }
    // A preset of such a type is refused too, since its data would need the same reference
    // members. The row without a target has no type to try.
    if (!target.isEmpty())
        QVERIFY_THROWS_EXCEPTION(Error, PropertyPreset(m_project.get(), graph.type(target)));
}

void TestPresets::sharedTargetsAreNoCycle()
{
    // leaf is reached twice, through top, left, leaf and through top, right, leaf, but no single
    // path repeats a type. Remembering all types ever visited, instead of those currently being
    // made, would wrongly refuse this graph.
    PresetGraph graph({{"top", {"left", "right"}}, {"left", {"leaf"}}, {"right", {"leaf"}}, {"leaf", {}}});
    PropertyDescriptionReference description(graph.type("top"), "ref", "Ref", "");
    PropertyReference reference(m_project.get(), &description);
    PropertyStruct *topData = reference.value()->data();
    QCOMPARE(topData->propertyNames(), QStringList({"to_left", "to_right"}));
    auto *left = topData->property<PropertyReference>("to_left");
    QCOMPARE(left->value()->data()->propertyNames(), QStringList({"to_leaf"}));
}

void TestPresets::collectionNeedsAType()
{
    try {
        // A null type is refused at construction; the type name is needed for the collection's
        // messages and undo texts.
        PropertyPresetCollection collection(m_project.get(), nullptr);
        QFAIL("no error");
    } catch (const Error &error) {
        QCOMPARE(error.message(), QString("a preset collection needs a preset type"));
    }
}

QTEST_GUILESS_MAIN(TestPresets)
#include "tst_presets.moc"
