/*
 * Tests how visitors walk the document model, how bodies are cloned, and who owns bodies and
 * fixtures as undo commands come and go. The tests build an ElementListModel, fill it either
 * directly or through undoable calls, and then check a visitor's log or the destructor counts.
 * Ownership tests rely on two file-wide counters that subclasses with counting destructors raise,
 * so these have to be zeroed before a test starts. The ownership rule being checked is that a
 * command frees an object only while that object is out of the document.
 */
#include "element.h"
#include "elementcloner.h"
#include "elementlistmodel.h"
#include "fixturecircle.h"
#include "fixturepolygon.h"
#include "projectvisitortraverse.h"

#include <QTest>
#include <QUndoStack>

namespace {

// Raised by the destructors below and reset in init(). Plain Element and Fixture objects, such as
// those from addBody(), do not count.
int g_destroyedFixtures = 0;
int g_destroyedElements = 0;

class CountedPolygon : public FixturePolygon
{
public:
    using FixturePolygon::FixturePolygon;
    ~CountedPolygon() override { ++g_destroyedFixtures; }
};

class CountedElement : public Element
{
public:
    using Element::Element;
    ~CountedElement() override { ++g_destroyedElements; }
};

// Writes one entry per visited object, in visiting order. The model and element overrides log
// before they call the base class, so a parent's entry precedes those of its children; without the
// base calls the walk would stop there.
class Recorder : public ProjectVisitorTraverse
{
public:
    void visitPolygon(FixturePolygon *polygon) override { log << "P" + polygon->value("id").toString(); }
    void visitCircle(FixtureCircle *circle) override { log << "C" + circle->value("id").toString(); }
    void visitElement(Element *element) override
    {
        log << "E" + element->name();
        ProjectVisitorTraverse::visitElement(element);
    }
    void visitModel(ElementListModel *model) override
    {
        log << "M";
        ProjectVisitorTraverse::visitModel(model);
    }
    QStringList log;
};

// Overrides a single callback and leaves the rest to the base class, so it gets results only if
// the default traversal descends through model and elements by itself.
class PolygonsOnly : public ProjectVisitorTraverse
{
public:
    void visitPolygon(FixturePolygon *polygon) override { ids << polygon->value("id").toString(); }
    QStringList ids;
};

// Appends a body with one fixture per character of shapes: 'P' makes a polygon, any other
// character a circle. An empty string gives a body without fixtures. Nothing lands on the undo
// stack, which cloneIsIndependent() relies on when it expects a count of 0.
Element *addBody(ElementListModel &model, const QString &name, const QString &shapes)
{
    auto *body = new Element(&model);
    body->setNameDirect(name);
    int n = 0;
    for (QChar kind : shapes) {
        // The casts give both branches a common type, which the conditional operator cannot find
        // for pointers to two sibling classes.
        Fixture *fixture = kind == 'P' ? static_cast<Fixture *>(new FixturePolygon(body))
                                       : static_cast<Fixture *>(new FixtureCircle(body));
        // The index runs across both kinds: name "a" with "PCP" gives a0, a1 and a2, where a1 is
        // the circle.
        fixture->setValueDirect("id", name + QString::number(n++));
        body->addFixture(fixture);
    }
    model.appendRow(body);
    return body;
}

} // namespace

class TestProjectVisitor : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void traversalOrder();
    void emptyDocumentVisitsNothing();
    void polygonOnlyVisitor();
    void cloneIsIndependent();
    void deleteAndUndoRestoresTheRow_data();
    void deleteAndUndoRestoresTheRow();
    void undoAddKeepsBodyAlive();

    void discardedAddFreesBody();
    void clearedDeleteFreesBody();
    void bodyHeldTwiceIsFreedOnce();
    void rowsAreNotFreedByCommands();
    void discardedAddFixtureFreesFixture();
    void clearedDeleteFixtureFreesFixture();
    void undoneBodyWithUndoneFixture();
};

// Qt Test calls this before each test function and each data row, so counts from one test do not
// leak into the next.
void TestProjectVisitor::init()
{
    g_destroyedFixtures = 0;
    g_destroyedElements = 0;
}

void TestProjectVisitor::traversalOrder()
{
    ElementListModel model;
    addBody(model, "a", "PC");
    addBody(model, "b", "");
    addBody(model, "c", "CPP");
    Recorder recorder;
    model.accept(recorder);
    // Rows come in order, each body followed by its fixtures in the order they were added. Body
    // "b" has none and leaves just "Eb".
    QCOMPARE(recorder.log, QStringList({"M", "Ea", "Pa0", "Ca1", "Eb", "Ec", "Cc0", "Pc1", "Pc2"}));
}

void TestProjectVisitor::emptyDocumentVisitsNothing()
{
    ElementListModel model;
    Recorder recorder;
    model.accept(recorder);
    QCOMPARE(recorder.log, QStringList({"M"}));
}

void TestProjectVisitor::polygonOnlyVisitor()
{
    ElementListModel model;
    addBody(model, "a", "PCP");
    addBody(model, "b", "CP");
    PolygonsOnly visitor;
    model.accept(visitor);
    // The circles a1 and b0 use up an index but are not reported, hence the gaps.
    QCOMPARE(visitor.ids, QStringList({"a0", "a2", "b1"}));
}

void TestProjectVisitor::cloneIsIndependent()
{
    ElementListModel model;
    Element *source = addBody(model, "tree", "PPC");
    source->setValueDirect("density", 2.5);
    source->setAnchorPointAbs(QPointF(3, 4));
    // The static casts here rely on the "PPC" string above: indexes 0 and 1 are polygons, 2 is a
    // circle.
    auto *polygon = static_cast<FixturePolygon *>(source->fixtures().at(0));
    polygon->setPoints(QPolygonF({QPointF(0, 0), QPointF(1, 0), QPointF(0, 1)}));
    auto *circle = static_cast<FixtureCircle *>(source->fixtures().at(2));
    circle->setCircle(GCircle(QPointF(5, 5), 2));

    ElementCloner cloner;
    // The clone knows its model but is not a row in it, so the test has to own it. Being declared
    // after the model, it is destroyed first.
    std::unique_ptr<Element> copy(cloner.clone(source));
    QCOMPARE(copy->model(), &model);
    QCOMPARE(copy->values(), source->values());
    QCOMPARE(copy->fixtures().size(), 3);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(copy->fixtures().at(i) != source->fixtures().at(i));
        QCOMPARE(copy->fixtures().at(i)->element(), copy.get());
        QCOMPARE(copy->fixtures().at(i)->values(), source->fixtures().at(i)->values());
    }
    // Dynamic casts, unlike those on the source, prove that the clone kept the concrete fixture
    // types.
    auto *copiedPolygon = dynamic_cast<FixturePolygon *>(copy->fixtures().at(0));
    auto *copiedCircle = dynamic_cast<FixtureCircle *>(copy->fixtures().at(2));
    QVERIFY(copiedPolygon && copiedCircle);
    QCOMPARE(copiedPolygon->points(), polygon->points());
    QCOMPARE(copiedCircle->circle(), circle->circle());

    // Changes the copy after the comparisons above, then checks that the source still has its
    // three points, its id and its density.
    copiedPolygon->setPoints(QPolygonF({QPointF(9, 9)}));
    copiedPolygon->setValueDirect("id", "changed");
    copy->setValueDirect("density", 1.0);
    QCOMPARE(polygon->points().size(), 3);
    QCOMPARE(polygon->value("id").toString(), QString("tree0"));
    QCOMPARE(source->value("density").toDouble(), 2.5);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.undoStack()->count(), 0);
}

// Supplies the rows for the test of the same name. Undo works backwards through the removals, so
// the last body removed returns first.
void TestProjectVisitor::deleteAndUndoRestoresTheRow_data()
{
    QTest::addColumn<QStringList>("removed"); // in turn
    QTest::addColumn<int>("undone");          // how many of the removals are undone again
    QTest::addColumn<QStringList>("rows");    // what a walk over the document sees then
    const QStringList all{"hero", "star", "ring", "stick", "blob"};
    QTest::newRow("first") << QStringList{"hero"} << 1 << all;
    QTest::newRow("middle") << QStringList{"ring"} << 1 << all;
    QTest::newRow("last") << QStringList{"blob"} << 1 << all;
    QTest::newRow("two in turn") << QStringList{"star", "stick"} << 2 << all;
    // The one undo brings back stick, the later removal, and star stays out.
    QTest::newRow("two in turn, one undone") << QStringList{"star", "stick"} << 1
                                             << QStringList{"hero", "ring", "stick", "blob"};
    // Once ring has left row 2, stick moves up from row 3 to row 2 and is removed from there. Undo
    // must put stick back at 2 and then ring at 2, which pushes stick to 3 again.
    QTest::newRow("neighbours") << QStringList{"ring", "stick"} << 2 << all;
    QTest::newRow("last, then first") << QStringList{"blob", "hero"} << 2 << all;
}

void TestProjectVisitor::deleteAndUndoRestoresTheRow()
{
    QFETCH(QStringList, removed);
    QFETCH(int, undone);
    QFETCH(QStringList, rows);
    ElementListModel model;
    QHash<QString, Element *> bodies;
    for (const char *name : {"hero", "star", "ring", "stick", "blob"})
        bodies.insert(name, addBody(model, name, "C"));
    model.setModified(false); // as saved
    // Returns the body names in row order by keeping the "E" entries and cutting off that letter.
    const auto walk = [&model]() {
        Recorder recorder;
        model.accept(recorder);
        QStringList names;
        for (const QString &entry : recorder.log) {
            if (entry.startsWith('E'))
                names << entry.mid(1);
        }
        return names;
    };

    for (const QString &name : removed)
        model.deleteElement(bodies.value(name));
    const QStringList afterRemoval = walk();
    // One command per removal, so consecutive deletions must not merge.
    QCOMPARE(model.undoStack()->count(), removed.size());
    QCOMPARE(model.undoStack()->text(0), QString("delete body"));
    for (int i = 0; i < undone; ++i)
        model.undoStack()->undo();
    QCOMPARE(walk(), rows);
    // Back at the saved state only when the rows are the saved ones too.
    QCOMPARE(model.isModified(), undone < removed.size());
    // The qualified call asks the base class, which reports null for an item outside the model.
    // Element's own model() will not do, as it can be set for a body that is in no row.
    for (const QString &name : removed)
        QCOMPARE(bodies.value(name)->QStandardItem::model(), rows.contains(name) ? &model : nullptr);

    // Redo takes the same rows out again, and a second undo brings them back where they were.
    while (model.undoStack()->canRedo())
        model.undoStack()->redo();
    QCOMPARE(walk(), afterRemoval);
    QVERIFY(model.isModified());
    for (int i = 0; i < undone; ++i)
        model.undoStack()->undo();
    QCOMPARE(walk(), rows);
}

void TestProjectVisitor::undoAddKeepsBodyAlive()
{
    ElementListModel model;
    auto *body = new CountedElement(&model);
    model.addElement("Add file", body);
    QCOMPARE(model.elementAt(0), body);
    model.undoStack()->undo();
    QCOMPARE(model.rowCount(), 0);
    // The undone body is in no row, yet must survive, because redo puts the same pointer back.
    QCOMPARE(g_destroyedElements, 0);
    model.undoStack()->redo();
    QCOMPARE(model.elementAt(0), body);
}

void TestProjectVisitor::discardedAddFreesBody()
{
    ElementListModel model;
    model.addElement("Add file", new CountedElement(&model));
    model.undoStack()->undo();
    QCOMPARE(g_destroyedElements, 0);
    // Pushing a command makes QUndoStack delete the undone ones ahead of it, and the deleted
    // addition takes its body along.
    model.setExportFileName("x"); // discards the undone addition
    QCOMPARE(g_destroyedElements, 1);
}

void TestProjectVisitor::clearedDeleteFreesBody()
{
    ElementListModel model;
    auto *body = new CountedElement(&model);
    // Appended directly, so the deletion is the one command on the stack and alone holds the body
    // once it is removed.
    model.appendRow(body);
    model.deleteElement(body);
    QCOMPARE(g_destroyedElements, 0);
    model.clearUndoStack();
    QCOMPARE(g_destroyedElements, 1);
}

// Both the addition and the deletion refer to the same body, which ends up outside the rows. The
// inner scope destroys model and stack before the count is read: 0 would mean a leak, 2 a double
// free.
void TestProjectVisitor::bodyHeldTwiceIsFreedOnce()
{
    {
        ElementListModel model;
        auto *body = new CountedElement(&model);
        model.addElement("Add file", body);
        model.deleteElement(body);
        model.undoStack()->undo();
        model.undoStack()->redo();
    }
    QCOMPARE(g_destroyedElements, 1);
}

void TestProjectVisitor::rowsAreNotFreedByCommands()
{
    ElementListModel model;
    auto *body = new CountedElement(&model);
    model.addElement("Add file", body);
    model.deleteElement(body);
    model.undoStack()->undo();
    // Destroys a done addition and an undone deletion. The body is back in its row, so neither
    // command may free it.
    model.clearUndoStack();
    QCOMPARE(g_destroyedElements, 0);
    QCOMPARE(model.elementAt(0), body);
}

void TestProjectVisitor::discardedAddFixtureFreesFixture()
{
    ElementListModel model;
    auto *body = new Element(&model);
    model.appendRow(body);
    auto *kept = new CountedPolygon(body);
    body->addFixtureUndoable(kept);
    auto *dropped = new CountedPolygon(body);
    body->addFixtureUndoable(dropped);
    dropped->changePoints("move vertex", QPolygonF({QPointF(1, 1)}));
    // The first undo reverts the moved vertex, the second the addition of dropped. The addition of
    // kept stays done.
    model.undoStack()->undo();
    model.undoStack()->undo();
    QCOMPARE(g_destroyedFixtures, 0);
    // The rename discards both undone commands. Both concern dropped, which must still be freed
    // just once.
    body->setName("other");
    QCOMPARE(g_destroyedFixtures, 1);
    QCOMPARE(body->fixtures(), QList<Fixture *>() << kept);
    // Now the addition of kept goes as well, but that fixture is still in the body, so the count
    // stays at 1.
    model.clearUndoStack();
    QCOMPARE(g_destroyedFixtures, 1);
}

void TestProjectVisitor::clearedDeleteFixtureFreesFixture()
{
    ElementListModel model;
    auto *body = new Element(&model);
    model.appendRow(body);
    auto *fixture = new CountedPolygon(body);
    // Added without a command, so that the deletion is what holds the fixture when the stack is
    // cleared.
    body->addFixture(fixture);
    body->deleteFixture(fixture);
    model.clearUndoStack();
    QCOMPARE(g_destroyedFixtures, 1);
    QVERIFY(body->fixtures().isEmpty());
}

// The addition of a body and of a fixture to it, both undone: clearing frees both, the fixture
// before its body is gone.
void TestProjectVisitor::undoneBodyWithUndoneFixture()
{
    {
        ElementListModel model;
        auto *body = new CountedElement(&model);
        model.addElement("Add file", body);
        auto *fixture = new CountedPolygon(body);
        body->addFixtureUndoable(fixture);
        auto *second = new CountedPolygon(body);
        body->addFixtureUndoable(second);
        // The undos take out second, then fixture, then the body, leaving all three held by undone
        // commands.
        model.undoStack()->undo();
        model.undoStack()->undo();
        model.undoStack()->undo();
        model.clearUndoStack();
        QCOMPARE(g_destroyedElements, 1);
        QCOMPARE(g_destroyedFixtures, 2);
    }
    // Checked again after the model is gone, since a second release during its destruction would
    // raise the counts.
    QCOMPARE(g_destroyedElements, 1);
    QCOMPARE(g_destroyedFixtures, 2);
}

// Generates main() for the test class. The moc file is included below because a class with
// Q_OBJECT is defined in this source file rather than in a header.
QTEST_MAIN(TestProjectVisitor)
#include "tst_projectvisitor.moc"
