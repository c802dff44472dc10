/*
 * Checks how single property values change: when a set counts as a change, what reaches the undo
 * stack, when observers are told, and when two properties are equal. Each test gets a fresh
 * GProject from init(), and the properties made under it record their undoable sets on that
 * project's stack. Observers registered on a property give the notification counts that are
 * compared with the number of commands. The last test covers dispatch, where accept() must reach
 * the visitor operation belonging to the property's own class.
 */
#include "gproject.h"
#include "propertyenum.h"
#include "propertyreference.h"
#include "propertyvalues.h"
#include "propertyvisitor.h"
#include "testsupportproperties.h"

#include <QTest>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// Names the visitor operation an accept call reached.
class RecordingVisitor : public PropertyVisitor
{
public:
    // Holds the word of the latest operation and stays empty if none was called, so a missing
    // dispatch fails the comparison too.
    QString visited;

    void visitProject(GProject *) override { visited = "project"; }
    void visitPreset(PropertyPreset *) override { visited = "preset"; }
    void visitPresetCollection(PropertyPresetCollection *) override { visited = "collection"; }
    void visitStruct(PropertyStruct *) override { visited = "struct"; }
    void visitList(PropertyList *) override { visited = "list"; }
    void visitReference(PropertyReference *) override { visited = "reference"; }
    void visitFilename(PropertyFilename *) override { visited = "filename"; }
    void visitEnum(PropertyEnum *) override { visited = "enum"; }
    void visitColor(PropertyColor *) override { visited = "color"; }
    void visitVector3D(PropertyVector3D *) override { visited = "vector3d"; }
    void visitSizeF(PropertySizeF *) override { visited = "sizef"; }
    void visitPointF(PropertyPointF *) override { visited = "pointf"; }
    void visitDouble(PropertyDouble *) override { visited = "double"; }
    void visitUnsignedLongLong(PropertyUnsignedLongLong *) override { visited = "ulonglong"; }
    void visitUnsignedInt(PropertyUnsignedInt *) override { visited = "uint"; }
    void visitInt(PropertyInt *) override { visited = "int"; }
    void visitString(PropertyString *) override { visited = "string"; }
    void visitBool(PropertyBool *) override { visited = "bool"; }
};

// Only the typed instantiations without a leaf class of their own need a way to be made.
template<typename T>
class TestProperty : public PropertyT<T>
{
public:
    using PropertyT<T>::PropertyT;
    // Gives the class a body for accept so that objects of it can be created. These properties are
    // used for their value handling and are never sent to a visitor here.
    void accept(PropertyVisitor *) override {}
};

// Small enough for Qt's fuzzy comparison of doubles, which tolerates a relative difference of
// about 1e-12, yet large enough to survive in a double: 1.0 + 1e-13 is not the same number as 1.0.
constexpr double tiny = 1e-13;

} // namespace

class TestPropertyValues : public QObject
{
    Q_OBJECT

private slots:
    // Runs before init(), so no property of this program exists yet.
    void initTestCase();
    // Qt Test calls this before each test function and again before each data row, so every row
    // starts with an empty undo stack.
    void init();
    // Runs after the test function has returned. Properties that were local to the test are
    // already gone by then, so the project outlives them.
    void cleanup();

    void equalValuesAreNoChange_data();
    void equalValuesAreNoChange();
    void undoableSetRecordsAndNotifies();
    void consecutiveSetsMerge();
    void noMergeAcrossCleanState();
    void nanIsAlwaysAChange();
    void valueEqualsNeedsSameValueType();
    void enumAcceptsOnlyListedElements();
    void referencesCompareByIdentity();
    void acceptCallsOwnVisitorOperation();

private:
    // The project all tests work in, valid from init() to cleanup(). It is null while
    // initTestCase() runs.
    std::unique_ptr<GProject> m_project;
};

void TestPropertyValues::initTestCase()
{
    // The first properties of a run have the ids 0 and 1.
    TestProperty<int> first(nullptr, 0);
    // Ids are handed out from a counter shared by all properties. Any property created earlier in
    // the program, for example by a static object, would shift both numbers and fail this test.
    TestProperty<int> second(nullptr, 0);
    QCOMPARE(first.id(), 0);
    QCOMPARE(second.id(), 1);
}

void TestPropertyValues::init()
{
    m_project = std::make_unique<GProject>(QList<PropertyDescription *>());
}

void TestPropertyValues::cleanup()
{
    m_project.reset();
}

// Each row sets a value equal to the current one under that type's equality: no command, no
// notification.
void TestPropertyValues::equalValuesAreNoChange_data()
{
    // The text picks a branch in the test function. A row without a matching branch leaves the
    // property null and fails there instead of passing unnoticed.
    QTest::addColumn<QString>("kind");
    QTest::newRow("int") << "int";
    QTest::newRow("string") << "string";
    QTest::newRow("point off by 1e-13") << "point";
    QTest::newRow("point near zero") << "pointzero";
    QTest::newRow("size off by 1e-13") << "size";
    QTest::newRow("rect off by 1e-13") << "rect";
    QTest::newRow("filename") << "filename";
    QTest::newRow("color") << "color";
    QTest::newRow("vector") << "vector";
    QTest::newRow("enum element other integer") << "enum";
    QTest::newRow("int list") << "intlist";
    QTest::newRow("string list") << "stringlist";
}

void TestPropertyValues::equalValuesAreNoChange()
{
    QFETCH(QString, kind);
    GProject *p = m_project.get();
    // Owns the property through its base class, so that the checks after the branches are the same
    // for every type.
    std::unique_ptr<Property> property;
    // Setting needs the concrete value type, which the base pointer no longer shows. Each branch
    // therefore stores a call on its typed pointer; moving ownership into property does not change
    // the address it captured.
    std::function<void()> setEqual;

    if (kind == "int") {
        auto *typed = new PropertyInt(p, 5);
        setEqual = [typed] { typed->setValue(5, "x"); };
        property.reset(typed);
    } else if (kind == "string") {
        auto *typed = new PropertyString(p, "abc");
        setEqual = [typed] { typed->setValue(QStringLiteral("abc"), "x"); };
        property.reset(typed);
    } else if (kind == "point") {
        auto *typed = new PropertyPointF(p, QPointF(1.0, 2.0));
        setEqual = [typed] { typed->setValue(QPointF(1.0 + tiny, 2.0), "x"); };
        property.reset(typed);
    } else if (kind == "pointzero") {
        auto *typed = new PropertyPointF(p, QPointF(0.0, 0.0));
        // Zero needs a row of its own. A purely relative tolerance shrinks to nothing when one
        // side is 0, so 0.0 and 1e-13 match only if the comparison falls back to an absolute limit
        // there.
        setEqual = [typed] { typed->setValue(QPointF(tiny, 0.0), "x"); };
        property.reset(typed);
    } else if (kind == "size") {
        auto *typed = new PropertySizeF(p, QSizeF(3.0, 4.0));
        setEqual = [typed] { typed->setValue(QSizeF(3.0, 4.0 + tiny), "x"); };
        property.reset(typed);
    } else if (kind == "rect") {
        // Only the left edge moves, by 1e-13. The tolerance has to apply to the position of a
        // rectangle as well as to its size.
        auto *typed = new TestProperty<QRectF>(p, QRectF(1.0, 1.0, 2.0, 2.0));
        setEqual = [typed] { typed->setValue(QRectF(1.0 + tiny, 1.0, 2.0, 2.0), "x"); };
        property.reset(typed);
    } else if (kind == "filename") {
        auto *typed = new PropertyFilename(p, "a/b.png");
        setEqual = [typed] { typed->setValue(GFileName("a/b.png"), "x"); };
        property.reset(typed);
    } else if (kind == "color") {
        auto *typed = new PropertyColor(p, QColor(Qt::red));
        // Both colors are opaque RGB red, one built from the global color constant and the other
        // from its components 255, 0, 0.
        setEqual = [typed] { typed->setValue(QColor(255, 0, 0), "x"); };
        property.reset(typed);
    } else if (kind == "vector") {
        auto *typed = new PropertyVector3D(p, QVector3D(1, 2, 3));
        setEqual = [typed] { typed->setValue(QVector3D(1, 2, 3), "x"); };
        property.reset(typed);
    } else if (kind == "enum") {
        // Uses the plain typed property instead of PropertyEnum, which keeps the list of allowed
        // elements out of the picture. The integers 1 and 2 differ, but equality does not look at
        // them.
        auto *typed = new TestProperty<PropertyEnumElement>(p, PropertyEnumElement("A", "a", 1));
        setEqual = [typed] { typed->setValue(PropertyEnumElement("A", "a", 2), "x"); };
        property.reset(typed);
    } else if (kind == "intlist") {
        auto *typed = new TestProperty<QList<int>>(p, QList<int>{1, 2});
        setEqual = [typed] { typed->setValue(QList<int>{1, 2}, "x"); };
        property.reset(typed);
    } else if (kind == "stringlist") {
        auto *typed = new TestProperty<QStringList>(p, QStringList{"a", "B"});
        setEqual = [typed] { typed->setValue(QStringList{"a", "B"}, "x"); };
        property.reset(typed);
    }
    QVERIFY(property);

    // Registered after construction, so only the set that follows can be counted.
    CountingObserver observer;
    property->addObserver(&observer);
    setEqual();
    QCOMPARE(m_project->undoStack()->count(), 0);
    // The index would move if a command had been pushed and run, so both numbers at 0 mean that
    // the stack was not touched.
    QCOMPARE(m_project->undoStack()->index(), 0);
    QCOMPARE(observer.total(), 0);
}

void TestPropertyValues::undoableSetRecordsAndNotifies()
{
    PropertyInt value(m_project.get(), 1);
    CountingObserver first, second;
    value.addObserver(&first);
    value.addObserver(&second);
    value.addObserver(&first); // a second registration is still one observer

    value.setValue(2, "set two");
    QCOMPARE(value.value(), 2);
    QCOMPARE(m_project->undoStack()->count(), 1);
    QCOMPARE(m_project->undoStack()->text(0), QString("set two"));
    QCOMPARE(first.count(&value), 1);
    QCOMPARE(second.count(&value), 1);

    // Undo changes the value from 2 back to 1 and notifies just as a set does, which brings the
    // count to 2.
    m_project->undoStack()->undo();
    QCOMPARE(value.value(), 1);
    QCOMPARE(first.count(&value), 2);

    // The direct form records nothing.
    value.setValueWithoutUndo(7);
    QCOMPARE(value.value(), 7);
    QCOMPARE(m_project->undoStack()->count(), 1);
    QCOMPARE(first.count(&value), 3);
    // The direct setter also skips equal values: a second 7 leaves the count at 3.
    value.setValueWithoutUndo(7);
    QCOMPARE(first.count(&value), 3);
}

void TestPropertyValues::consecutiveSetsMerge()
{
    PropertyInt a(m_project.get(), 1);
    PropertyInt b(m_project.get(), 10);
    GUndoStack *stack = m_project->undoStack();

    // Both sets become one command that runs from 1 to 3 and carries the text of the later call.
    a.setValue(2, "first");
    a.setValue(3, "second");
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->text(0), QString("second"));

    // Another property does not merge into a's step.
    b.setValue(11, "b");
    QCOMPARE(stack->count(), 2);

    // The first undo takes back b and the second takes back a. Because of the merge, a jumps from
    // 3 straight to 1 and the value 2 is never seen again.
    stack->undo();
    stack->undo();
    QCOMPARE(a.value(), 1);
    QCOMPARE(b.value(), 10);
    // Redoes the merged step alone, so a returns to 3 while the step of b remains undone.
    stack->redo();
    QCOMPARE(a.value(), 3);
}

void TestPropertyValues::noMergeAcrossCleanState()
{
    PropertyInt a(m_project.get(), 1);
    GUndoStack *stack = m_project->undoStack();
    a.setValue(2, "first");
    // Marks the state with the value 2 as clean. If the next set merged into the command before
    // the mark, undo could no longer return to that state.
    stack->setClean();
    a.setValue(3, "second");
    QCOMPARE(stack->count(), 2);
    // Merging resumes behind the clean mark: the third set joins the second, so the stack holds
    // the steps 1 to 2 and 2 to 4.
    a.setValue(4, "third");
    QCOMPARE(stack->count(), 2);
    QCOMPARE(stack->text(1), QString("third"));
}

void TestPropertyValues::nanIsAlwaysAChange()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The property already holds NaN, so setting NaN again is the case where comparing a value
    // with itself says different.
    PropertyDouble value(m_project.get(), nan);
    CountingObserver observer;
    value.addObserver(&observer);

    value.setValue(nan, "a");
    value.setValue(nan, "b");
    // NaN never equals the previous new value either, so the commands do not merge.
    QCOMPARE(m_project->undoStack()->count(), 2);
    value.setValueWithoutUndo(nan);
    // Two undoable sets and one direct set give three notifications.
    QCOMPARE(observer.count(&value), 3);
    // Tested with isnan, since NaN is not equal to itself under the == operator.
    QVERIFY(std::isnan(value.value()));
}

void TestPropertyValues::valueEqualsNeedsSameValueType()
{
    GProject *p = m_project.get();
    PropertyInt intFive(p, 5), otherFive(p, 5), six(p, 6);
    PropertyUnsignedInt unsignedFive(p, 5);
    QVERIFY(intFive.valueEquals(&otherFive));
    QVERIFY(!intFive.valueEquals(&six));
    // Both hold 5, but the value types differ. Asking from both sides makes sure that neither
    // class converts the other's value before comparing.
    QVERIFY(!intFive.valueEquals(&unsignedFive));
    QVERIFY(!unsignedFive.valueEquals(&intFive));

    // A circle-like comparison: exact in a scalar, fuzzy in the point.
    PropertyDouble radius(p, 1.0), nearRadius(p, 1.0 + tiny);
    // As plain doubles, 1.0 and 1.0 + 1e-13 are different. The same offset on a point coordinate
    // is accepted below, because the rule comes from the equality of the value type.
    QVERIFY(!radius.valueEquals(&nearRadius));
    PropertyPointF point(p, QPointF(5, 5)), nearPoint(p, QPointF(5, 5 + tiny));
    QVERIFY(point.valueEquals(&nearPoint));
}

void TestPropertyValues::enumAcceptsOnlyListedElements()
{
    PropertyDescriptionEnum description("shape", "Shape", "", PropertyEnumElement("Circle", "circle"));
    description.addElement("Box", "box");
    PropertyEnum value(m_project.get(), &description);
    // Without a set, the property starts with the default element of its description.
    QCOMPARE(value.value().name(), QString("circle"));
    QCOMPARE(value.description(), &description);

    // The integer 42 differs from that of the listed Box, but the element is still accepted
    // because membership uses element equality.
    value.setValue(PropertyEnumElement("Box", "box", 42), "box");
    QCOMPARE(value.value().name(), QString("box"));
    QCOMPARE(m_project->undoStack()->count(), 1);

    try {
        // The setter throws for an unlisted element, and the message gives its name followed by
        // its text in parentheses. The previous value, box, has to survive the failed call.
        value.setValue(PropertyEnumElement("Star", "star"), "star");
        QFAIL("no error");
    } catch (const ErrorTypeConflict &error) {
        QCOMPARE(error.message(), QString("star (Star) is not an element of enum shape"));
    }
    QCOMPARE(value.value().name(), QString("box"));

    // An element added later is accepted at once.
    description.addElement("Star", "star");
    value.setValue(PropertyEnumElement("Star", "star"), "star");
    QCOMPARE(value.value().name(), QString("star"));

    // A default outside the list is held, but cannot be set again.
    PropertyDescriptionEnum unlisted("e", "E", "", PropertyEnumElement("None", ""));
    QVERIFY(unlisted.elements().isEmpty());
    PropertyEnum empty(m_project.get(), &unlisted);
    QCOMPARE(empty.value().text(), QString("None"));
    QVERIFY_THROWS_EXCEPTION(ErrorTypeConflict, empty.setValue(PropertyEnumElement("None", ""), "x"));
}

void TestPropertyValues::referencesCompareByIdentity()
{
    PropertyDescriptionPreset material("material", "");
    material.addDescription(new PropertyDescriptionT<double>("density", "Density", "", 1.0));
    PropertyDescriptionReference referenceDescription(&material, "material", "Material", "");

    GProject *p = m_project.get();
    // Each reference makes a preset of its own when constructed, so the two start with separate
    // objects of equal content.
    PropertyReference first(p, &referenceDescription), second(p, &referenceDescription);
    QVERIFY(first.value() != second.value());
    // A reference declares itself not comparable, which is also why a struct with a reference
    // member does not even equal itself.
    QVERIFY(!first.isComparable());
    // Equal content, different presets.
    QVERIFY(!first.valueEquals(&second));

    // Points second at the preset held by first. From here on both share one object, and that is
    // what makes them equal.
    second.setValue(first.value(), "same");
    QVERIFY(first.valueEquals(&second));
    QCOMPARE(m_project->undoStack()->count(), 1);
    // Setting the same preset again is no change, so the stack stays at one command.
    second.setValue(first.value(), "again");
    QCOMPARE(m_project->undoStack()->count(), 1);
}

void TestPropertyValues::acceptCallsOwnVisitorOperation()
{
    PropertyDescriptionPreset material("material", "");
    PropertyDescriptionReference referenceDescription(&material, "ref", "Ref", "");
    PropertyDescriptionEnum enumDescription("e", "E", "", PropertyEnumElement("A", "a"));
    GProject *p = m_project.get();

    // Declared after the descriptions, so the properties that point to them are destroyed first.
    std::vector<std::pair<std::unique_ptr<Property>, QString>> cases;
    cases.emplace_back(new PropertyColor(p, Qt::red), "color");
    cases.emplace_back(new PropertyVector3D(p, QVector3D()), "vector3d");
    cases.emplace_back(new PropertySizeF(p, QSizeF()), "sizef");
    cases.emplace_back(new PropertyPointF(p, QPointF()), "pointf");
    cases.emplace_back(new PropertyFilename(p, "f"), "filename");
    cases.emplace_back(new PropertyEnum(p, &enumDescription), "enum");
    cases.emplace_back(new PropertyBool(p, true), "bool");
    cases.emplace_back(new PropertyString(p, "s"), "string");
    cases.emplace_back(new PropertyDouble(p, 1.0), "double");
    cases.emplace_back(new PropertyUnsignedLongLong(p, 1), "ulonglong");
    cases.emplace_back(new PropertyUnsignedInt(p, 1), "uint");
    cases.emplace_back(new PropertyInt(p, 1), "int");
    cases.emplace_back(new PropertyReference(p, &referenceDescription), "reference");
    // Structs, presets, lists and collections each need an accept of their own. A class that fell
    // back on a more general operation would record the wrong word.
    cases.emplace_back(new PropertyStructDynamic(p, {}), "struct");
    cases.emplace_back(new PropertyPreset(p, &material), "preset");
    cases.emplace_back(new PropertyList(p, false, "item"), "list");
    cases.emplace_back(new PropertyPresetCollection(p, &material), "collection");

    // A new visitor for each case keeps the word of the previous property from hiding a call that
    // never happened.
    for (const auto &[property, expected] : cases) {
        RecordingVisitor visitor;
        property->accept(&visitor);
        QCOMPARE(visitor.visited, expected);
    }
    RecordingVisitor visitor;
    // The project is checked outside the table because m_project already owns it. A second owning
    // pointer in cases would delete it twice.
    m_project->accept(&visitor);
    QCOMPARE(visitor.visited, QString("project"));

    // A visitor that overrides nothing does nothing.
    PropertyVisitor silent;
    // There is nothing to compare here. The test shows that the base visitor can be created as it
    // is and that its default operation returns without effect.
    cases.front().first->accept(&silent);
}

// Runs without a GUI application; color and vector values do not need one. The moc include has to
// follow the class definition, since the generated code refers to it.
QTEST_GUILESS_MAIN(TestPropertyValues)
#include "tst_propertyvalues.moc"
