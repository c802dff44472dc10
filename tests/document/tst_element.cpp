/*
 * Tests Element, a body in the project list, together with its model, exporter, images, fixtures
 * and undo stack. The coordinate tests build an exporter on disk, attach it to a model and compare
 * internal points with exported ones. The image tests write small pictures of distinct sizes, so
 * the size alone tells which one is loaded. Methods ending in Direct change the body without an
 * undo step, while their counterparts go through the model's stack, and the tests use the former
 * for setup so that step counts cover just the action under test.
 */
#include "element.h"
#include "elementlistmodel.h"
#include "fixturepolygon.h"
#include "observer.h"
#include "testsupportbodies.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

using namespace bodies;

namespace {

// Counts change notifications. Tests detach it before they end, because it is a local object that
// the body would otherwise still point to.
class CountingObserver : public Observer
{
public:
    void observableChanged(Observable *) override { ++changes; }
    int changes = 0;
};

} // namespace

class TestElement : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void toExportCoordinates_data();
    void toExportCoordinates();
    void exportAnchorPoint_data();
    void exportAnchorPoint();
    void newBodyAnchorPoint_data();
    void newBodyAnchorPoint();
    void noExporter();

    void imageListIsSortedCaseSensitively();
    void addingListedImageChangesNothing();
    void removingCurrentImageLoadsNext();
    void removingLastImageLeavesRedRow();
    void failedLoadKeepsSize();
    void sizeOnlyLoadMatchesPixelLoad_data();
    void sizeOnlyLoadMatchesPixelLoad();
    void currentImageUndoReloadsImage_data();
    void currentImageUndoReloadsImage();

    void setDataOnlyRenamesForEditRole();
    void rowIconShowsTopLeftSquare();
    void typeIsUserTypePlusOne();

    void fixtureListUndoKeepsObjects();
    void deleteFixtureUndoRestoresPosition();
    void anchorMoveIsAlwaysAStep();
    void relativeAnchorMove();
    void bodyWithoutProjectAppliesCommands();
    void queuedRedisplayCarriesBody();

private:
    QString imagePath(const QString &name, int w, int h);

    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before every test function and every data row. Replacing the pointer deletes the previous
// directory, so no image or exporter folder carries over.
void TestElement::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

// Writes the file again on each call, so repeating a call with the same arguments gives the same
// path and an equal image.
QString TestElement::imagePath(const QString &name, int w, int h)
{
    const QString path = m_dir->filePath(name);
    writeImage(path, w, h);
    return path;
}

void TestElement::toExportCoordinates_data()
{
    QTest::addColumn<QString>("yAxis");
    QTest::addColumn<QPointF>("internal");
    QTest::addColumn<QPointF>("exported");
    // With the y axis down, y is mirrored in the body's height of 100: 100 - 30 = 70. With the
    // axis up, points pass through unchanged, and x is the same in both cases.
    QTest::newRow("down") << "down" << QPointF(10, 30) << QPointF(10, 70);
    QTest::newRow("down-edge") << "down" << QPointF(0, 0) << QPointF(0, 100);
    QTest::newRow("up") << "up" << QPointF(10, 30) << QPointF(10, 30);
}

void TestElement::toExportCoordinates()
{
    QFETCH(QString, yAxis);
    QFETCH(QPointF, internal);
    QFETCH(QPointF, exported);
    ExporterSpec spec;
    spec.yAxis = yAxis;
    auto exporter = makeExporter(*m_dir, spec);
    QVERIFY(exporter);
    ElementListModel model;
    model.setExporter(exporter.get());
    // The body is never appended to the model; passing the model to the constructor is enough for
    // it to find the exporter.
    Element body(&model);
    body.setSizeDirect(QSize(40, 100));
    QCOMPARE(body.toExportCoordinates(internal), exported);
    // The way back has to undo the conversion exactly, for either axis.
    QCOMPARE(body.fromExportCoordinates(exported), internal);
}

// A body 100 x 50 with its anchor at (50, 40); the fixture vertex (10, 30).
void TestElement::exportAnchorPoint_data()
{
    QTest::addColumn<QString>("yAxis");
    QTest::addColumn<QString>("originType");
    QTest::addColumn<QPointF>("originRel");
    QTest::addColumn<QPointF>("fixtureAnchor");
    QTest::addColumn<QPointF>("publishedVertex");
    // Export coordinates come first, then the anchor is subtracted. With the y axis down, the
    // anchor's y is 50 - 40 = 10 and the vertex's is 50 - 30 = 20, so the result is (10 - 50, 20 -
    // 10) = (-40, 10).
    QTest::newRow("down-anchor") << "down" << "anchorpoint" << QPointF() << QPointF(50, 10) << QPointF(-40, 10);
    QTest::newRow("up-anchor") << "up" << "anchorpoint" << QPointF() << QPointF(50, 40) << QPointF(-40, -10);
    // A fixed origin replaces the body's anchor. Here it is (0, 50) in export coordinates, so the
    // vertex at (10, 20) becomes (10, -30).
    QTest::newRow("down-fixed-origin") << "down" << "fixed" << QPointF(0, 0) << QPointF(0, 50) << QPointF(10, -30);
    // The centre of a 100 x 50 body is (50, 25). With the axis up there is no mirroring, so (10,
    // 30) becomes (-40, 5).
    QTest::newRow("up-fixed-centre") << "up" << "fixed" << QPointF(0.5, 0.5) << QPointF(50, 25) << QPointF(-40, 5);
}

void TestElement::exportAnchorPoint()
{
    QFETCH(QString, yAxis);
    QFETCH(QString, originType);
    QFETCH(QPointF, originRel);
    QFETCH(QPointF, fixtureAnchor);
    QFETCH(QPointF, publishedVertex);
    ExporterSpec spec;
    spec.yAxis = yAxis;
    spec.originType = originType;
    spec.originX = originRel.x();
    spec.originY = originRel.y();
    auto exporter = makeExporter(*m_dir, spec);
    QVERIFY(exporter);
    ElementListModel model;
    model.setExporter(exporter.get());
    auto *body = new Element(&model);
    model.appendRow(body);
    body->setSizeDirect(QSize(100, 50));
    body->setAnchorPointAbs(QPointF(50, 40));

    // The body's own export anchor does not depend on the origin type.
    const QPointF bodyAnchor = yAxis == "down" ? QPointF(50, 10) : QPointF(50, 40);
    QCOMPARE(body->exportAnchorPointAbs(), bodyAnchor);
    // The relative form is the exported anchor divided by the body's size, so it is mirrored too:
    // (0.5, 0.2) with the axis down, (0.5, 0.8) with it up.
    QCOMPARE(body->exportAnchorPointRel(), QPointF(bodyAnchor.x() / 100, bodyAnchor.y() / 50));

    auto *polygon = new FixturePolygon(body);
    body->addFixture(polygon);
    QCOMPARE(polygon->exportAnchorPoint(), fixtureAnchor);
    // The vertex is passed in internal coordinates while the anchor is already in export
    // coordinates; exportPolygon() converts just the points.
    const QPolygonF published = polygon->exportPolygon(polygon->exportAnchorPoint(), QPolygonF() << QPointF(10, 30));
    QCOMPARE(published.size(), 1);
    QCOMPARE(published.first(), publishedVertex);
}

void TestElement::newBodyAnchorPoint_data()
{
    QTest::addColumn<QString>("yAxis");
    QTest::addColumn<double>("anchorX");
    QTest::addColumn<double>("anchorY");
    QTest::addColumn<QPointF>("anchor");
    // The exporter's relative anchor is multiplied by the 200 x 100 image: 0.5 * 200 = 100 and 0.5
    // * 100 = 50. The centre cannot show mirroring, so the next two rows use a corner.
    QTest::newRow("centre") << "down" << 0.5 << 0.5 << QPointF(100, 50);
    // The anchor is stored in internal coordinates, so exported y = 0 with the axis down becomes
    // 100 - 0 = 100.
    QTest::newRow("down-top-left") << "down" << 0.0 << 0.0 << QPointF(0, 100);
    QTest::newRow("up-top-left") << "up" << 0.0 << 0.0 << QPointF(0, 0);
}

void TestElement::newBodyAnchorPoint()
{
    QFETCH(QString, yAxis);
    QFETCH(double, anchorX);
    QFETCH(double, anchorY);
    QFETCH(QPointF, anchor);
    ExporterSpec spec;
    spec.yAxis = yAxis;
    spec.anchorX = anchorX;
    spec.anchorY = anchorY;
    auto exporter = makeExporter(*m_dir, spec);
    QVERIFY(exporter);
    ElementListModel model;
    model.setExporter(exporter.get());
    // The constructor loads the image, and the default anchor depends on the size found there.
    Element body(&model, "tree", imagePath("tree.png", 200, 100));
    QVERIFY(body.isImageLoaded());
    QCOMPARE(body.size(), QSize(200, 100));
    QCOMPARE(body.anchorPointAbs(), anchor);
    QCOMPARE(body.name(), QString("tree"));
    QCOMPARE(body.imageFileNames(), QStringList() << imagePath("tree.png", 200, 100));
}

void TestElement::noExporter()
{
    ElementListModel model;
    Element body(&model, "tree", imagePath("tree.png", 20, 10));
    // Without an exporter there is no default anchor to store, coordinates pass through unchanged
    // and parameters have no value.
    QVERIFY(!body.contains("anchorPointAbs"));
    QCOMPARE(body.toExportCoordinates(QPointF(3, 4)), QPointF(3, 4));
    QVERIFY(!body.value("density").isValid());
    // Constructing a body, even with an image, is neither an undo step nor a modification of the
    // project.
    QCOMPARE(model.undoStack()->count(), 0);
    QVERIFY(!model.isModified());
}

void TestElement::imageListIsSortedCaseSensitively()
{
    ElementListModel model;
    Element body(&model);
    body.addImageFileDirect("/x/tree.png");
    body.addImageFileDirect("/x/Tree.png");
    body.addImageFileDirect("/x/apple.png");
    // Capitals sort before small letters, so "Tree.png" comes ahead of "apple.png"; the two
    // spellings of tree count as different files.
    QCOMPARE(body.imageFileNames(), QStringList({"/x/Tree.png", "/x/apple.png", "/x/tree.png"}));
    QCOMPARE(body.imageCount(), 3);
    // An index outside the list is clamped to the nearest end: -5 gives the first name and 9 the
    // last.
    QCOMPARE(body.imageFileName(-5), QString("/x/Tree.png"));
    QCOMPARE(body.imageFileName(9), QString("/x/tree.png"));
}

void TestElement::addingListedImageChangesNothing()
{
    ElementListModel model;
    Element body(&model);
    body.addImageFile("/x/a.png");
    QCOMPARE(model.undoStack()->count(), 1);
    CountingObserver observer;
    body.addObserver(&observer);
    // Clears the flag left by the first addition, so that it would show if either of the repeated
    // ones set it again.
    model.setModified(false);
    body.addImageFile("/x/a.png");
    body.addImageFileDirect("/x/a.png");
    QCOMPARE(observer.changes, 0);
    QCOMPARE(model.undoStack()->count(), 1);
    QVERIFY(!model.isModified());
    body.removeObserver(&observer);
}

void TestElement::removingCurrentImageLoadsNext()
{
    ElementListModel model;
    const QString a = imagePath("a.png", 10, 20);
    const QString b = imagePath("b.png", 30, 40);
    Element body(&model, "a", a);
    body.addImageFileDirect(b);
    QCOMPARE(body.size(), QSize(10, 20));
    CountingObserver observer;
    body.addObserver(&observer);
    // Removing the current image hands over to the remaining one and loads it, so the name and the
    // size change together.
    body.removeImageFile(a);
    QCOMPARE(body.imageFileNames(), QStringList() << b);
    QCOMPARE(body.currentImageName(), b);
    QCOMPARE(body.size(), QSize(30, 40));
    // Asks for at least one notification, not an exact number, because the removal changes the
    // list as well as the current image.
    QVERIFY(observer.changes > 0);
    body.removeObserver(&observer);
}

void TestElement::currentImageUndoReloadsImage_data()
{
    QTest::addColumn<bool>("byRemoving");
    // Two ways to make b current: choosing it, or removing a so that b takes its place.
    QTest::newRow("made current") << false;
    QTest::newRow("current removed") << true;
}

void TestElement::currentImageUndoReloadsImage()
{
    QFETCH(bool, byRemoving);
    ElementListModel model;
    const QString a = imagePath("a.png", 10, 20);
    const QString b = imagePath("b.png", 30, 40);
    auto *body = new Element(&model, "a", a);
    model.appendRow(body);
    // Added without an undo step, so b is still listed when the stack is wound back to the start.
    body->addImageFileDirect(b);
    QUndoStack *stack = model.undoStack();

    if (byRemoving)
        body->removeImageFile(a);
    else
        body->setCurrentImageName(b);
    // Remembered instead of written as a number, so the test does not depend on how many steps
    // each way of leaving a takes.
    const int steps = stack->count();
    QCOMPARE(body->currentImageName(), b);
    QCOMPARE(body->size(), QSize(30, 40));

    // The step that made b current is the last one; undoing it brings back a with its size.
    CountingObserver observer;
    body->addObserver(&observer);
    stack->undo();
    QCOMPARE(body->currentImageName(), a);
    QCOMPARE(body->size(), QSize(10, 20));
    // The size could be restored as a mere number; the pixel image shows that the file was really
    // loaded again.
    QCOMPARE(body->image().size(), QSize(10, 20));
    QVERIFY(body->isImageLoaded());
    QVERIFY(observer.changes > 0);

    stack->redo();
    QCOMPARE(body->currentImageName(), b);
    QCOMPARE(body->size(), QSize(30, 40));
    QCOMPARE(body->image().size(), QSize(30, 40));

    // Winds the whole stack back and then forward in one go, which also checks that a removed file
    // returns to the list and that the steps work in sequence.
    stack->setIndex(0);
    QCOMPARE(body->imageFileNames(), QStringList({a, b}));
    QCOMPARE(body->currentImageName(), a);
    QCOMPARE(body->size(), QSize(10, 20));
    stack->setIndex(steps);
    QCOMPARE(body->currentImageName(), b);
    QCOMPARE(body->image().size(), QSize(30, 40));
    body->removeObserver(&observer);
}

void TestElement::removingLastImageLeavesRedRow()
{
    ElementListModel model;
    const QString a = imagePath("a.png", 10, 20);
    Element body(&model, "a", a);
    QVERIFY(body.isImageLoaded());
    // An invalid variant leaves the text colour to the view; red is returned once the body has no
    // loaded image.
    QCOMPARE(body.data(Qt::ForegroundRole), QVariant());
    body.removeImageFileDirect(a);
    QVERIFY(body.imageFileNames().isEmpty());
    QVERIFY(body.currentImageName().isEmpty());
    QVERIFY(body.image().isNull());
    QVERIFY(!body.isImageLoaded());
    QCOMPARE(body.data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
}

void TestElement::failedLoadKeepsSize()
{
    ElementListModel model;
    Element body(&model, "a", imagePath("a.png", 10, 20));
    // The missing file still becomes the current name, but the size of the last successful load
    // stays, so the body does not collapse to nothing.
    body.setCurrentImageNameDirect(m_dir->filePath("missing.png"));
    QVERIFY(!body.isImageLoaded());
    QCOMPARE(body.size(), QSize(10, 20));
    QCOMPARE(body.currentImageName(), m_dir->filePath("missing.png"));
}

void TestElement::sizeOnlyLoadMatchesPixelLoad_data()
{
    QTest::addColumn<QString>("file"); // "image", "text", "empty", "folder" or "missing"
    QTest::newRow("image") << "image";
    QTest::newRow("text named .png") << "text";
    QTest::newRow("empty file") << "empty";
    QTest::newRow("folder") << "folder";
    QTest::newRow("missing") << "missing";
}

// A load for publishing takes the size and tells the same failures as a full load, without
// keeping any pixels.
void TestElement::sizeOnlyLoadMatchesPixelLoad()
{
    QFETCH(QString, file);
    const QString path = m_dir->filePath("sprite.png");
    if (file == "image") {
        writeImage(path, 30, 17);
    } else if (file == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (file != "missing") {
        // Shared by the "text" and "empty" rows. The file is called sprite.png in every row, so
        // its suffix alone must not count as a successful load.
        QFile text(path);
        QVERIFY(text.open(QIODevice::WriteOnly));
        if (file == "text")
            text.write("not an image\n");
    }

    ElementListModel model;
    Element full(&model);
    // A size that no image here has, set on both bodies, so a failed load that touched it would be
    // noticed.
    full.setSizeDirect(QSize(4, 5));
    full.loadImage(path);
    Element sizeOnly(&model);
    sizeOnly.setSizeDirect(QSize(4, 5));
    sizeOnly.loadImage(path, Element::ImageContent::SizeOnly);

    QCOMPARE(sizeOnly.isImageLoaded(), full.isImageLoaded());
    QCOMPARE(sizeOnly.size(), full.size());
    QCOMPARE(sizeOnly.imageError(), full.imageError());
    // Pins the actual size as well, since the comparisons with the full load would also pass if
    // both loads were wrong in the same way.
    QCOMPARE(sizeOnly.size(), file == "image" ? QSize(30, 17) : QSize(4, 5));
    // Holds for the good image too: this kind of load never leaves pixels behind.
    QVERIFY(sizeOnly.image().isNull());
}

void TestElement::setDataOnlyRenamesForEditRole()
{
    ElementListModel model;
    auto *body = new Element(&model);
    body->setNameDirect("old");
    model.appendRow(body);
    // The display role is ignored without an undo step; an edit made in the list view arrives with
    // the edit role.
    body->setData("display", Qt::DisplayRole);
    QCOMPARE(body->name(), QString("old"));
    QCOMPARE(model.undoStack()->count(), 0);
    body->setData("new", Qt::EditRole);
    QCOMPARE(body->name(), QString("new"));
    QCOMPARE(model.undoStack()->count(), 1);
    // The step's text carries the key of the changed value.
    QCOMPARE(model.undoStack()->text(0), QString("value change (name)"));
    QCOMPARE(model.data(model.index(0, 0)).toString(), QString("new"));
    model.undoStack()->undo();
    QCOMPARE(body->name(), QString("old"));
}

void TestElement::rowIconShowsTopLeftSquare()
{
    ElementListModel model;
    // The left half is green and the right half blue, twice as wide as high, so cropping and
    // scaling give different icons.
    QImage image(128, 64, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixelColor(x, y, Qt::green);
    const QString path = m_dir->filePath("half.png");
    QVERIFY(image.save(path));
    Element body(&model, "half", path);
    const QPixmap icon = body.data(Qt::DecorationRole).value<QPixmap>();
    QCOMPARE(icon.size(), QSize(64, 64));
    // 64 real pixels at a ratio of 2 are drawn as a 32 x 32 icon.
    QCOMPARE(icon.devicePixelRatio(), 2.0);
    const QImage pixels = icon.toImage();
    QCOMPARE(pixels.pixelColor(10, 10), QColor(Qt::green));
    // Tells cropping from scaling: if the full 128 pixels were squeezed into 64, x = 60 would come
    // from about x = 120, in the blue half.
    QCOMPARE(pixels.pixelColor(60, 60), QColor(Qt::green));
}

void TestElement::typeIsUserTypePlusOne()
{
    ElementListModel model;
    Element body(&model);
    QCOMPARE(body.type(), 1001);
}

void TestElement::fixtureListUndoKeepsObjects()
{
    ElementListModel model;
    auto *body = new Element(&model);
    model.appendRow(body);
    auto *fixture = new FixturePolygon(body);
    // Expects one redisplay each for the addition, its undo and its redo, which makes the 3
    // checked below.
    QSignalSpy redisplay(&model, &ElementListModel::redisplayElement);
    body->addFixtureUndoable(fixture);
    QCOMPARE(body->fixtures(), QList<Fixture *>() << fixture);
    QCOMPARE(model.undoStack()->text(0), QString("add fixture"));
    QVERIFY(model.isModified());
    model.undoStack()->undo();
    QVERIFY(body->fixtures().isEmpty());
    // Back where the project started.
    QVERIFY(!model.isModified());
    model.undoStack()->redo();
    QVERIFY(model.isModified());
    // Compares pointers: redo puts back the very same object, not a copy, so other steps that
    // refer to the fixture stay valid.
    QCOMPARE(body->fixtures(), QList<Fixture *>() << fixture);
    QCOMPARE(redisplay.count(), 3);
    // The fixture is already in the list, so no second step is pushed.
    body->addFixtureUndoable(fixture);
    QCOMPARE(model.undoStack()->count(), 1);
}

void TestElement::deleteFixtureUndoRestoresPosition()
{
    ElementListModel model;
    auto *body = new Element(&model);
    model.appendRow(body);
    QList<Fixture *> fixtures;
    for (int i = 0; i < 3; ++i) {
        fixtures.append(new FixturePolygon(body));
        // Adds without undo steps, so the deletion is step 0 on the stack.
        body->addFixture(fixtures.last());
    }
    // The middle one is deleted because putting it back at either end would then give a different
    // order.
    body->deleteFixture(fixtures.at(1));
    QCOMPARE(body->fixtures(), QList<Fixture *>({fixtures.at(0), fixtures.at(2)}));
    QCOMPARE(model.undoStack()->text(0), QString("delete fixture"));
    model.undoStack()->undo();
    QCOMPARE(body->fixtures(), fixtures);
}

void TestElement::anchorMoveIsAlwaysAStep()
{
    ElementListModel model;
    auto *body = new Element(&model);
    model.appendRow(body);
    body->setAnchorPointAbs(QPointF(5, 5));
    CountingObserver observer;
    // Attached after the anchor is first set, so that change is not counted.
    body->addObserver(&observer);
    // A move to the same place still counts as a step, marks the project as modified and notifies
    // observers.
    body->moveAnchorPointAbs(QPointF(5, 5), QPointF(5, 5));
    QCOMPARE(model.undoStack()->count(), 1);
    QCOMPARE(model.undoStack()->text(0), QString("move anchorpoint"));
    QVERIFY(model.isModified());
    body->moveAnchorPointAbs(QPointF(5, 5), QPointF(7, 8));
    QCOMPARE(body->anchorPointAbs(), QPointF(7, 8));
    model.undoStack()->undo();
    QCOMPARE(body->anchorPointAbs(), QPointF(5, 5));
    // One each for the move in place, the real move and its undo.
    QCOMPARE(observer.changes, 3);
    body->removeObserver(&observer);
}

void TestElement::bodyWithoutProjectAppliesCommands()
{
    // With no model there is no undo stack to push to, so the move has to take effect directly.
    Element body(nullptr);
    body.setAnchorPointAbs(QPointF(5, 5));
    body.moveAnchorPointAbs(QPointF(5, 5), QPointF(7, 8));
    QCOMPARE(body.anchorPointAbs(), QPointF(7, 8));
}

void TestElement::queuedRedisplayCarriesBody()
{
    ElementListModel model;
    auto *body = new Element(&model);
    model.appendRow(body);
    QObject receiver;
    Element *redisplayed = nullptr;
    // The connection is forced to be queued, so the pointer has to travel through the event queue
    // as a registered metatype.
    QObject::connect(&model, &ElementListModel::redisplayElement, &receiver,
                     [&](Element *element) { redisplayed = element; }, Qt::QueuedConnection);
    model.elementChanged(body);
    // Nothing may arrive before the event loop runs; the next line spins the loop until the body
    // is delivered or the wait times out.
    QVERIFY(!redisplayed);
    QTRY_COMPARE(redisplayed, body);
}

void TestElement::relativeAnchorMove()
{
    ExporterSpec spec;
    spec.yAxis = "down";
    auto exporter = makeExporter(*m_dir, spec);
    QVERIFY(exporter);
    ElementListModel model;
    model.setExporter(exporter.get());
    auto *body = new Element(&model);
    model.appendRow(body);
    body->setSizeDirect(QSize(100, 50));
    body->setAnchorPointAbs(QPointF(1, 1));
    // The move variant takes internal fractions, without mirroring: 0.5 * 100 = 50 and 0.2 * 50 =
    // 10.
    body->moveAnchorPointRel(QPointF(0, 0), QPointF(0.5, 0.2));
    QCOMPARE(body->anchorPointAbs(), QPointF(50, 10));
    // The change variants take export coordinates instead. The same fractions again give y = 10,
    // but measured downwards, so the stored value is 50 - 10 = 40.
    body->changeAnchorPointRel(QPointF(0.5, 0.2));
    QCOMPARE(body->anchorPointAbs(), QPointF(50, 40));
    // Mirrored in the same way: 50 - 20 = 30.
    body->changeAnchorPointAbs(QPointF(20, 20));
    QCOMPARE(body->anchorPointAbs(), QPointF(20, 30));
    // Each call was a step of its own, so two undos lead back through (50, 40) to (50, 10).
    model.undoStack()->undo();
    QCOMPARE(body->anchorPointAbs(), QPointF(50, 40));
    model.undoStack()->undo();
    QCOMPARE(body->anchorPointAbs(), QPointF(50, 10));
}

// The row icon is a QPixmap, which needs a GUI application object, so the guiless variant would
// not do here.
QTEST_MAIN(TestElement)
#include "tst_element.moc"
