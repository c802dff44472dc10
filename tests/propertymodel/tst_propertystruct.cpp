/*
 * Checks how structs of named properties are built, searched, iterated and compared, and how the
 * project, enum, preset and visitor classes around them behave. A test usually fills a Schema with
 * descriptions, hands its list to a PropertyStructDynamic or GProject, and then reads the
 * resulting members back by name. Error paths are checked by exact message text, so rewording a
 * message breaks tests here. Descriptions are used by pointer, so they are declared before the
 * structures built from them and are destroyed after them.
 */
#include "gproject.h"
#include "propertydescription.h"
#include "propertyenum.h"
#include "propertyreference.h"
#include "propertyvalues.h"

#include <QTest>
#include <memory>

namespace {

// Owns the descriptions a test builds, which must outlive the properties made from them.
struct Schema
{
    // Holding the descriptions through unique_ptr keeps their addresses fixed when the vector
    // grows, so the raw pointers in list stay valid.
    std::vector<std::unique_ptr<PropertyDescription>> owned;
    // The order here is the order in which a struct sees the descriptions. It may also hold
    // pointers that are absent from owned, for descriptions that live on a test's stack.
    QList<PropertyDescription *> list;

    // Takes ownership of a description allocated with new and returns it with its concrete type.
    // Never pass the address of a local variable, because owned would delete it.
    template<typename D>
    D *add(D *description)
    {
        owned.emplace_back(description);
        list.append(description);
        return description;
    }
};

// One description of every kind the factory makes, with the class it must make.
void addEveryKind(Schema &schema, PropertyDescriptionPreset *material,
                  PropertyDescriptionEnum *shape)
{
    // Each value is distinctive, so a member built from the wrong description or left at a default
    // of its type shows up in the comparison.
    schema.add(new PropertyDescriptionT<QColor>("color", "Color", "", QColor(Qt::blue)));
    schema.add(new PropertyDescriptionT<QVector3D>("vector", "Vector", "", QVector3D(1, 2, 3)));
    schema.add(new PropertyDescriptionT<QSizeF>("size", "Size", "", QSizeF(4, 5)));
    schema.add(new PropertyDescriptionT<QPointF>("point", "Point", "", QPointF(6, 7)));
    schema.add(new PropertyDescriptionT<GFileName>("file", "File", "", GFileName("a.png")));
    schema.add(new PropertyDescriptionReference(material, "material", "Material", ""));
    // The shape belongs to the caller and is a local variable there, so it goes into list alone.
    // Passing it to add() would end in a delete of a stack object.
    schema.list.append(shape);
    schema.add(new PropertyDescriptionT<bool>("flag", "Flag", "", true));
    schema.add(new PropertyDescriptionT<QString>("text", "Text", "", "hello"));
    schema.add(new PropertyDescriptionT<double>("real", "Real", "", 2.5));
    // 1 << 40 is 1099511627776, which needs more than 32 bits. A path that narrowed the value to
    // 32 bits would yield 0 and fail the check.
    schema.add(new PropertyDescriptionT<quint64>("big", "Big", "", quint64(1) << 40));
    schema.add(new PropertyDescriptionT<quint32>("unsigned", "Unsigned", "", 7u));
    schema.add(new PropertyDescriptionT<qint32>("int", "Int", "", -3));
}

} // namespace

// Qt Test runs the private slots as separate tests in the order of declaration. Each test builds
// its own objects, so none depends on another having run first.
class TestPropertyStruct : public QObject
{
    Q_OBJECT

private slots:
    void factoryMakesOneMemberPerDescription();
    void membersKeepOrderOfAddition();
    // Slots ending in _data are not tests. Qt Test calls this one to fill the table and then runs
    // the slot without the suffix once for each row.
    void failingDescriptionsFailConstruction_data();
    void failingDescriptionsFailConstruction();
    void memberLookup();
    void forEachSeesOnlyMembersAtStart();
    void equality();

    void projectMembersAndSelfReference();
    void emptyProjectHasOnlyCollections();
    void presetCollectionLookup();

    void enumDescriptionElements();
    void presetDescriptionMembers();
    void visitorWithOneOverride();
};

void TestPropertyStruct::factoryMakesOneMemberPerDescription()
{
    PropertyDescriptionPreset material("material", "");
    PropertyDescriptionEnum shape("shape", "Shape", "", PropertyEnumElement("Box", "box"));
    Schema schema;
    addEveryKind(schema, &material, &shape);
    // Declared after the descriptions and the schema, so it is destroyed before them.
    GProject project(schema.list);

    // The typed lookup throws when the member has another class, so each of these lines checks
    // both the class the factory chose and the value taken from the description.
    QCOMPARE(project.property<PropertyColor>("color")->value(), QColor(Qt::blue));
    QCOMPARE(project.property<PropertyVector3D>("vector")->value(), QVector3D(1, 2, 3));
    QCOMPARE(project.property<PropertySizeF>("size")->value(), QSizeF(4, 5));
    QCOMPARE(project.property<PropertyPointF>("point")->value(), QPointF(6, 7));
    QCOMPARE(project.property<PropertyFilename>("file")->value().fileName(), QString("a.png"));
    // Compares addresses: the reference has to lead back to this very preset description, not to
    // an equal one.
    QCOMPARE(project.property<PropertyReference>("material")->description()->presetDescription(),
             &material);
    QCOMPARE(project.property<PropertyEnum>("shape")->value().name(), QString("box"));
    QCOMPARE(project.property<PropertyBool>("flag")->value(), true);
    QCOMPARE(project.property<PropertyString>("text")->value(), QString("hello"));
    QCOMPARE(project.property<PropertyDouble>("real")->value(), 2.5);
    QCOMPARE(project.property<PropertyUnsignedLongLong>("big")->value(), quint64(1) << 40);
    QCOMPARE(project.property<PropertyUnsignedInt>("unsigned")->value(), 7u);
    QCOMPARE(project.property<PropertyInt>("int")->value(), -3);

    // Every property made under the project names it, and so does the project.
    QCOMPARE(project.project(), &project);
    project.forEachProperty([&project](const QString &, Property *member) {
        QCOMPARE(member->project(), &project);
        QCOMPARE(member->parent(), &project);
    });
    // Ownership by project has to reach further than the direct members. The preset made for the
    // reference, and the data struct inside that preset, must name the same project.
    auto *reference = project.property<PropertyReference>("material");
    QCOMPARE(reference->value()->project(), &project);
    QCOMPARE(reference->value()->data()->project(), &project);
}

void TestPropertyStruct::membersKeepOrderOfAddition()
{
    Schema schema;
    schema.add(new PropertyDescriptionT<qint32>("b", "B", "", 1));
    schema.add(new PropertyDescriptionT<qint32>("a", "A", "", 2));
    // Names that differ only in case are separate members. The sequence b, a, Name, name is also
    // unsorted, so a container that ordered its keys would fail the comparison below.
    schema.add(new PropertyDescriptionT<qint32>("Name", "Name", "", 3));
    schema.add(new PropertyDescriptionT<qint32>("name", "name", "", 4));
    PropertyStructDynamic structure(nullptr, schema.list);
    QCOMPARE(structure.propertyNames(), QStringList({"b", "a", "Name", "name"}));

    // The property starts without a parent and addProperty sets it to the struct. The call returns
    // the property with its own type, which is why value() can be used on the result.
    auto *added = structure.addProperty("c", new PropertyInt(nullptr, 5));
    QCOMPARE(added->value(), 5);
    QCOMPARE(added->parent(), &structure);
    QCOMPARE(structure.propertyNames().last(), QString("c"));

    QStringList visited;
    structure.forEachProperty([&visited](const QString &name, Property *) { visited << name; });
    QCOMPARE(visited, structure.propertyNames());
}

void TestPropertyStruct::failingDescriptionsFailConstruction_data()
{
    QTest::addColumn<int>("presetPosition"); // -1: a duplicate name instead
    QTest::addColumn<QString>("message");
    QTest::newRow("preset first") << 0 << "PropertyStruct may not contain a preset property";
    // Position 2 puts the preset behind x and y, so construction fails after two good descriptions
    // have been handled. Position 0 fails on the very first one.
    QTest::newRow("preset last") << 2 << "PropertyStruct may not contain a preset property";
    QTest::newRow("duplicate name")
        << -1 << "property 'x' already exists in struct 'PropertyStructDynamic'";
}

void TestPropertyStruct::failingDescriptionsFailConstruction()
{
    QFETCH(int, presetPosition);
    QFETCH(QString, message);
    Schema schema;
    schema.add(new PropertyDescriptionT<qint32>("x", "X", "", 1));
    // A negative position turns the second description into another x. With the other rows the
    // names are x and y, so the preset is the sole cause of the error.
    schema.add(new PropertyDescriptionT<qint32>(presetPosition < 0 ? "x" : "y", "Y", "", 2));
    if (presetPosition >= 0) {
        // Schema::add would append to list, but the preset has to land at a chosen index. Position
        // 0 gives preset, x, y and position 2 gives x, y, preset.
        schema.owned.emplace_back(new PropertyDescriptionPreset("material", ""));
        schema.list.insert(presetPosition, schema.owned.back().get());
    }
    try {
        PropertyStructDynamic structure(nullptr, schema.list);
        QFAIL("no error");
    } catch (const Error &error) {
        QCOMPARE(error.message(), message);
        // The error must come out with line() at -1 in every row.
        QCOMPARE(error.line(), -1);
    }
    // The project adds its collection list after the described members.
    Schema clash;
    // Here the described member comes first and the project's own member is the duplicate. The
    // message must name GProject, the class being built, where the rows above expect
    // PropertyStructDynamic.
    clash.add(new PropertyDescriptionT<qint32>("preset_collections", "P", "", 1));
    try {
        GProject project(clash.list);
        QFAIL("no error");
    } catch (const ErrorAlreadyExists &error) {
        QCOMPARE(error.message(),
                 QString("property 'preset_collections' already exists in struct 'GProject'"));
    }
}

void TestPropertyStruct::memberLookup()
{
    Schema schema;
    schema.add(new PropertyDescriptionT<qint32>("count", "Count", "", 1));
    PropertyStructDynamic structure(nullptr, schema.list);
    // findProperty reports an unknown name with a null pointer, while property() throws for the
    // same name. Callers choose between them by whether absence is an error.
    QCOMPARE(structure.findProperty("missing"), nullptr);
    try {
        structure.property("missing");
        QFAIL("no error");
    } catch (const ErrorDoesNotExist &error) {
        QCOMPARE(error.message(), QString("requested undefined property 'missing'"));
    }
    try {
        // The name exists but belongs to a PropertyInt. A wrong type gets its own error class, so
        // it can be told apart from a missing member.
        structure.property<PropertyString>("count");
        QFAIL("no error");
    } catch (const ErrorTypeConflict &error) {
        QCOMPARE(error.message(), QString("requested property 'count' has wrong type"));
    }
    auto *other = new PropertyInt(nullptr, 2);
    // A refused property stays with the caller. Its parent must still be null afterwards, and the
    // test deletes it itself; had the struct kept it, that delete would leave a dangling member.
    QVERIFY_THROWS_EXCEPTION(ErrorAlreadyExists, structure.addProperty("count", other));
    QCOMPARE(other->parent(), nullptr);
    delete other;
    QCOMPARE(structure.propertyNames(), QStringList({"count"}));
}

void TestPropertyStruct::forEachSeesOnlyMembersAtStart()
{
    PropertyStructDynamic structure(nullptr, {});
    structure.addProperty("a", new PropertyInt(nullptr, 1));
    int calls = 0;
    // The callback grows the struct while it is being walked. If new members were visited too, a
    // would add a+, that would add a++, and the walk would never end. One call and two names show
    // that the set was fixed at the start.
    structure.forEachProperty([&](const QString &name, Property *) {
        ++calls;
        structure.addProperty(name + "+", new PropertyInt(nullptr, 2));
    });
    QCOMPARE(calls, 1);
    QCOMPARE(structure.propertyNames(), QStringList({"a", "a+"}));
}

void TestPropertyStruct::equality()
{
    // Builds a parentless struct of int members in the given order, so each comparison below reads
    // as two literal member lists.
    auto make = [](std::initializer_list<std::pair<const char *, int>> members) {
        auto structure = std::make_unique<PropertyStructDynamic>(nullptr, QList<PropertyDescription *>());
        for (const auto &[name, value] : members)
            structure->addProperty(name, new PropertyInt(nullptr, value));
        return structure;
    };
    // Both temporary structs live until the end of the full expression, so the raw pointer from
    // get() stays valid during the comparison.
    QVERIFY(make({})->valueEquals(make({}).get()));
    // The order of addition matters for iteration but not for equality.
    QVERIFY(make({{"a", 1}, {"b", 2}})->valueEquals(make({{"b", 2}, {"a", 1}}).get()));
    QVERIFY(!make({{"a", 1}, {"b", 2}})->valueEquals(make({{"a", 1}, {"b", 3}}).get()));
    // All members of the left struct match here, so only a check of the member count or of the
    // right side's names can find the extra c.
    QVERIFY(!make({{"a", 1}, {"b", 2}})->valueEquals(make({{"a", 1}, {"b", 2}, {"c", 3}}).get()));
    // Count and value agree and only the name differs, so members have to be paired by name and
    // not by position.
    QVERIFY(!make({{"a", 1}})->valueEquals(make({{"b", 1}}).get()));

    // Same members, other class.
    PropertyPreset preset(nullptr, nullptr);
    auto lookalike = make({});
    // The lookalike gets the member names and kinds of a preset, leaving the class as the
    // difference. Both directions are tested, since the class check must not depend on which side
    // is asked.
    lookalike->addProperty("name", new PropertyString(nullptr, QString()));
    lookalike->addProperty("data", new PropertyStructDynamic(nullptr, {}));
    QVERIFY(!lookalike->valueEquals(&preset));
    QVERIFY(!preset.valueEquals(lookalike.get()));
    PropertyPreset twin(nullptr, nullptr);
    // Shows that two presets can be equal at all, so the failures above come from the class and
    // not from contents that never match.
    QVERIFY(preset.valueEquals(&twin));

    // A reference member is never comparable, not even with itself.
    PropertyDescriptionPreset material("material", "");
    PropertyDescriptionReference reference(&material, "ref", "Ref", "");
    auto holder = make({});
    holder->addProperty("ref", new PropertyReference(nullptr, &reference));
    // Comparing the struct with itself rules out a shortcut that returns true for identical
    // pointers before looking at the members.
    QVERIFY(!holder->valueEquals(holder.get()));
}

void TestPropertyStruct::projectMembersAndSelfReference()
{
    Schema schema;
    schema.add(new PropertyDescriptionT<qint32>("a", "A", "", 1));
    schema.add(new PropertyDescriptionT<QString>("b", "B", "", "x"));
    GProject project(schema.list);
    QCOMPARE(project.propertyNames(), QStringList({"a", "b", "preset_collections"}));
    QCOMPARE(project.presetCollections()->project(), &project);
    QCOMPARE(project.presetCollections()->itemTag(), QString("item"));
    QVERIFY(!project.presetCollections()->isSorted());

    // Undoable changes anywhere land on the project's stack.
    project.property<PropertyInt>("a")->setValue(5, "five");
    QCOMPARE(project.undoStack()->count(), 1);
}

void TestPropertyStruct::emptyProjectHasOnlyCollections()
{
    GProject project({});
    QCOMPARE(project.propertyNames(), QStringList({"preset_collections"}));
    QVERIFY(project.presetCollections()->isEmpty());
    QCOMPARE(project.presetCollections()->parent(), &project);
}

void TestPropertyStruct::presetCollectionLookup()
{
    GProject project({});
    PropertyDescriptionPreset material("material", "");
    auto *collection = new PropertyPresetCollection(&project, &material);
    // Lookup works on the collections held in this list, so the collection has to be added before
    // presetCollection can find it.
    project.presetCollections()->addWithoutUndo(collection);
    QCOMPARE(project.presetCollection("material"), collection);
    try {
        // Types are matched with regard to case, so the capital M is enough to make the lookup
        // throw.
        project.presetCollection("Material");
        QFAIL("no error");
    } catch (const ErrorDoesNotExist &error) {
        QCOMPARE(error.message(), QString("preset collection of type 'Material' does not exist"));
    }
}

void TestPropertyStruct::enumDescriptionElements()
{
    PropertyDescriptionEnum named("shape", "Shape", "", PropertyEnumElement("Box", "box"));
    QCOMPARE(named.elements().size(), 1);
    PropertyDescriptionEnum unnamed("shape", "Shape", "", PropertyEnumElement("None", ""));
    QVERIFY(unnamed.elements().isEmpty());

    named.addElement("Circle", "circle");
    // A repeated name is allowed and makes a third entry. Lookup by name returns the earliest
    // match, so circle still gives the text Circle, and its value is -1 because that element was
    // added without an integer.
    named.addElement(PropertyEnumElement("Second circle", "circle", 9));
    QCOMPARE(named.elements().size(), 3);
    QCOMPARE(named.element("circle").text(), QString("Circle"));
    QCOMPARE(named.element("circle").value(), -1);

    // A default outside the list is accepted by the value setter only.
    named.setDefaultValue(PropertyEnumElement("Star", "star"));
    QCOMPARE(named.defaultValue().name(), QString("star"));
    named.setDefaultElement("circle");
    QCOMPARE(named.defaultValue().text(), QString("Circle"));
    try {
        named.setDefaultElement("hexagon");
        QFAIL("no error");
    } catch (const ErrorDoesNotExist &error) {
        QCOMPARE(error.message(), QString("Enumeration type 'shape' does not have 'hexagon' element"));
    }
    // A failed setDefaultElement must leave the previous default in place.
    QCOMPARE(named.defaultValue().text(), QString("Circle"));
    // Equality ignores the integer, so 1 and 2 make no difference, while a different name does.
    QCOMPARE(PropertyEnumElement("A", "a", 1), PropertyEnumElement("A", "a", 2));
    QVERIFY(PropertyEnumElement("A", "a") != PropertyEnumElement("A", "b"));
}

void TestPropertyStruct::presetDescriptionMembers()
{
    PropertyDescriptionPreset material("material", "tip");
    // The first constructor argument does not become the name or the label. It is the preset name
    // that appears in the error messages further down.
    QCOMPARE(material.name(), QString());
    QCOMPARE(material.label(), QString());
    QCOMPARE(material.toolTip(), QString("tip"));
    auto *zeta = new PropertyDescriptionT<double>("zeta", "Z", "", 1.0);
    material.addDescription(zeta);
    material.addDescription(new PropertyDescriptionT<double>("alpha", "A", "", 2.0));
    QCOMPARE(material.descriptions().size(), 2);
    // Descriptions keep the order in which they were added: zeta stays ahead of alpha.
    QCOMPARE(material.descriptions().first(), zeta);
    QCOMPARE(material.description("zeta"), zeta);

    // This one lives on the stack, so the preset must refuse it without keeping the pointer. The
    // size of 2 checked afterwards confirms that.
    PropertyDescriptionT<double> duplicate("zeta", "Z", "", 3.0);
    try {
        material.addDescription(&duplicate);
        QFAIL("no error");
    } catch (const ErrorAlreadyExists &error) {
        QCOMPARE(error.message(), QString("property 'zeta' already exists in preset 'material'"));
    }
    QCOMPARE(material.descriptions().size(), 2);
    try {
        material.description("beta");
        QFAIL("no error");
    } catch (const ErrorDoesNotExist &error) {
        QCOMPARE(error.message(), QString("property 'beta' does not exist in preset 'material'"));
    }
}

void TestPropertyStruct::visitorWithOneOverride()
{
    // Overriding a single operation compiles only because the base class gives the others a
    // default body.
    struct IntsOnly : PropertyDescriptionVisitor
    {
        int ints = 0;
        void visitInt(PropertyDescriptionT<qint32> *) override { ++ints; }
    };
    PropertyDescriptionPreset material("material", "");
    PropertyDescriptionEnum shape("shape", "Shape", "", PropertyEnumElement("Box", "box"));
    Schema schema;
    addEveryKind(schema, &material, &shape);
    // addEveryKind leaves the preset out because a struct may not contain one. Visiting has no
    // such limit, so it joins the list here.
    schema.list.append(&material);
    IntsOnly visitor;
    for (PropertyDescription *description : schema.list)
        description->accept(&visitor);
    // Of the 14 descriptions only the qint32 one counts. The quint32, quint64 and bool ones must
    // go to operations of their own.
    QCOMPARE(visitor.ints, 1);
}

// Supplies a main() without a GUI application, so the test needs no display. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPropertyStruct)
#include "tst_propertystruct.moc"
