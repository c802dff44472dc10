/*
 * Checks an image details panel against the body it shows, in both directions: edits made through
 * the panel's widgets must reach the body and its undo stack, and changes to the body or an undo
 * must come back to the widgets. The tests build a fresh project, give the panel the project's
 * exporter and then the body, and find the widgets by object name. Starting states are set with
 * calls that leave the undo stack empty, so a step counted later comes from the edit under test.
 */
#include "gcombobox.h"
#include "gdoublespinbox.h"
#include "glineedit.h"
#include "projectfilereader.h"
#include "projectfilewriter.h"
#include "testsupportpanels.h"

#include <QAbstractButton>

#include <QApplication>
#include <QTest>
#include <QUndoStack>

// The image details of one body: image list, size, and the anchor in three forms, with one undo
// step per finished edit.
class TestImageDetails : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test pairs this slot with the one of the same name without "_data" and runs that one once
    // per row.
    void showsAnchorInExporterConvention_data();
    void showsAnchorInExporterConvention();
    void typingIsOneUndoStepFromStart();
    void finishedEditWithoutChangeAddsNoStep();
    void predefinedAnchor();
    void editsMadeElsewhereShowAtOnce();
    void imageListTellsFilesApart();
    void removingLastImage();
    void undoOfRemovingTheOnlyImage();
    void exporterWithoutAnchorHidesRows();
};

namespace {

// T may be a base class of the real widget, as with QAbstractButton. An unknown name gives null,
// and the callers use the result unchecked, so renaming a widget in the panel crashes the test
// instead of failing a comparison.
template<typename T>
T *child(ImageDetails &details, const char *name)
{
    return details.findChild<T *>(QLatin1String(name));
}

} // namespace

void TestImageDetails::initTestCase()
{
    panels::loadBuiltInExporters();
}

// Both rows describe the same stored anchor, (10, 20) in a body of 100 x 50. With y up it shows as
// 20 and 20 / 50 = 0.4; with y down as 50 - 20 = 30 and 30 / 50 = 0.6. The x values agree: 10 and
// 10 / 100 = 0.1.
void TestImageDetails::showsAnchorInExporterConvention_data()
{
    QTest::addColumn<QString>("exporter");
    QTest::addColumn<QPointF>("pixel");
    QTest::addColumn<QPointF>("relative");
    QTest::newRow("y up") << "box2d-json" << QPointF(10, 20) << QPointF(0.1, 0.4);
    QTest::newRow("y down") << "generic-json" << QPointF(10, 30) << QPointF(0.1, 0.6);
}

void TestImageDetails::showsAnchorInExporterConvention()
{
    QFETCH(QString, exporter);
    QFETCH(QPointF, pixel);
    QFETCH(QPointF, relative);
    panels::Project project(exporter);
    project.body->setAnchorPointAbs(QPointF(10, 20));
    ImageDetails details;
    details.exporterChanged(project.model.exporter());
    details.setElement(project.body);

    QCOMPARE(child<GDoubleSpinBox>(details, "anchorAbsX")->value(), pixel.x());
    QCOMPARE(child<GDoubleSpinBox>(details, "anchorAbsY")->value(), pixel.y());
    QCOMPARE(child<GDoubleSpinBox>(details, "anchorRelX")->value(), relative.x());
    QCOMPARE(child<GDoubleSpinBox>(details, "anchorRelY")->value(), relative.y());
    QCOMPARE(child<QComboBox>(details, "anchorPredefined")->currentText(), QStringLiteral("Custom"));
    QCOMPARE(child<GLineEdit>(details, "width")->text(), QStringLiteral("100"));
    QCOMPARE(child<GLineEdit>(details, "height")->text(), QStringLiteral("50"));
    // Filling the widgets must not count as an edit: no undo step, and the body keeps 20 even
    // where the panel shows 30.
    QCOMPARE(project.model.undoStack()->count(), 0);
    QCOMPARE(project.body->anchorPointAbs(), QPointF(10, 20));
}

void TestImageDetails::typingIsOneUndoStepFromStart()
{
    panels::Project project(QStringLiteral("box2d-json"));
    project.body->setAnchorPointAbs(QPointF(50, 25));
    QWidget window;
    // The window owns the panel. It is declared after the project, so the panel is destroyed while
    // the body still exists.
    auto *details = new ImageDetails(&window);
    details->exporterChanged(project.model.exporter());
    details->setElement(project.body);
    window.show();
    QApplication::setActiveWindow(&window);
    // A widget gets keyboard focus only in an active window, so typing has to wait for this.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    auto *x = child<GDoubleSpinBox>(*details, "anchorAbsX");
    x->setFocus();
    // With the old text selected, the first digit replaces 50 instead of being added to it.
    x->selectAll();
    QTest::keyClick(x, Qt::Key_1);
    // The body follows every key, 1 and then 15, while the undo step waits for Return.
    QCOMPARE(project.body->anchorPointAbs().x(), 1.0);
    QTest::keyClick(x, Qt::Key_5);
    QCOMPARE(project.body->anchorPointAbs().x(), 15.0);
    QCOMPARE(project.model.undoStack()->count(), 0);
    QTest::keyClick(x, Qt::Key_Return);

    QUndoStack *stack = project.model.undoStack();
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->text(0), QStringLiteral("move anchorpoint"));
    stack->undo();
    // The step starts from the anchor before typing, (50, 25), not from the intermediate 1.
    QCOMPARE(project.body->anchorPointAbs(), QPointF(50, 25));
    QCOMPARE(x->value(), 50.0);
    stack->redo();
    QCOMPARE(project.body->anchorPointAbs(), QPointF(15, 25));
}

void TestImageDetails::finishedEditWithoutChangeAddsNoStep()
{
    panels::Project project(QStringLiteral("box2d-json"));
    ImageDetails details;
    details.exporterChanged(project.model.exporter());
    details.setElement(project.body);
    // The signal arrives without a value change before it, as when a user merely leaves the field.
    emit child<GDoubleSpinBox>(details, "anchorRelY")->editingFinished();
    QCOMPARE(project.model.undoStack()->count(), 0);
}

void TestImageDetails::predefinedAnchor()
{
    panels::Project project(QStringLiteral("box2d-json"));
    project.body->setAnchorPointAbs(QPointF(10, 20));
    ImageDetails details;
    details.exporterChanged(project.model.exporter());
    details.setElement(project.body);

    auto *predefined = child<QComboBox>(details, "anchorPredefined");
    QCOMPARE(predefined->count(), 10);
    // QComboBox emits activated only for a user's choice, so the test emits it itself. That leaves
    // the current index alone; the text compared below changes only if the panel updates the box.
    emit predefined->activated(predefined->findText(QStringLiteral("Top right")));
    QCOMPARE(project.body->anchorPointAbs(), QPointF(100, 50));
    QCOMPARE(predefined->currentText(), QStringLiteral("Top right"));
    QCOMPARE(project.model.undoStack()->count(), 1);
    project.model.undoStack()->undo();
    QCOMPARE(project.body->anchorPointAbs(), QPointF(10, 20));
    QCOMPARE(predefined->currentText(), QStringLiteral("Custom"));
}

void TestImageDetails::editsMadeElsewhereShowAtOnce()
{
    panels::Project project(QStringLiteral("box2d-json"));
    ImageDetails details;
    details.exporterChanged(project.model.exporter());
    details.setElement(project.body);
    // No event loop runs between this call and the checks, so the panel has to update before the
    // call returns. With y up, (0, 0) is the bottom left corner.
    project.body->moveAnchorPointAbs(project.body->anchorPointAbs(), QPointF(0, 0));
    QCOMPARE(child<QComboBox>(details, "anchorPredefined")->currentText(), QStringLiteral("Bottom left"));
    QCOMPARE(child<GDoubleSpinBox>(details, "anchorAbsX")->value(), 0.0);
}

void TestImageDetails::imageListTellsFilesApart()
{
    panels::Project project(QStringLiteral("box2d-json"));
    QDir(project.dir.path()).mkpath(QStringLiteral("a"));
    QDir(project.dir.path()).mkpath(QStringLiteral("b"));
    const QString a = panels::writePng(project.dir, QStringLiteral("a/x.png"));
    const QString b = panels::writePng(project.dir, QStringLiteral("b/x.png"), 40, 30);
    project.body->addImageFileDirect(a);
    project.body->addImageFileDirect(b);
    // The project's body starts with an image of its own, still the current one here. Removing it
    // leaves just the two files named x.png.
    project.body->removeImageFileDirect(project.body->currentImageName());
    project.body->setCurrentImageNameDirect(a);

    ImageDetails details;
    details.exporterChanged(project.model.exporter());
    details.setElement(project.body);
    auto *files = child<GComboBox>(details, "imageFileNameComboBox");
    QCOMPARE(files->count(), 2);
    // The file names are equal, so the texts need something more; the item data holds the full
    // path.
    QVERIFY(files->itemText(0) != files->itemText(1));
    QCOMPARE(files->currentData().toString(), a);
    QCOMPARE(files->toolTip(), a);

    files->setCurrentIndex(1);
    QCOMPARE(project.body->currentImageName(), b);
    QCOMPARE(files->toolTip(), b);
    QCOMPARE(project.model.undoStack()->count(), 1);
}

void TestImageDetails::removingLastImage()
{
    panels::Project project(QStringLiteral("box2d-json"));
    ImageDetails details;
    details.exporterChanged(project.model.exporter());
    details.setElement(project.body);
    // The slot is called by name and runs before this returns. The result is not looked at, so a
    // renamed slot shows up only in the checks below.
    QMetaObject::invokeMethod(&details, "on_removeImageButton_clicked");
    QVERIFY(project.body->imageFileNames().isEmpty());
    QVERIFY(project.body->currentImageName().isEmpty());
    QCOMPARE(child<GComboBox>(details, "imageFileNameComboBox")->count(), 0);
}

// The whole chain as the window runs it: the button, the body, the undo stack, the panel after
// the document's redisplay, and the file saved and read back.
void TestImageDetails::undoOfRemovingTheOnlyImage()
{
    panels::Project project(QStringLiteral("box2d-json"));
    const QString path = project.body->currentImageName();
    const QSize size = project.body->size();
    ImageDetails details;
    details.exporterChanged(project.model.exporter());
    details.setElement(project.body);
    // A queued connection stores its arguments, which needs the pointer type registered.
    qRegisterMetaType<Element *>();
    // Being queued, the redisplay reaches the panel only in processEvents, hence that call after
    // the click, the undo and the redo.
    QObject::connect(&project.model, &ElementListModel::redisplayElement, &details,
                     [&details](Element *element) { details.setElement(element); }, Qt::QueuedConnection);
    auto *files = child<GComboBox>(details, "imageFileNameComboBox");
    QUndoStack *stack = project.model.undoStack();

    QTest::mouseClick(child<QAbstractButton>(details, "removeImageButton"), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(files->count(), 0);
    QVERIFY(project.body->currentImageName().isEmpty());
    QCOMPARE(stack->count(), 1);

    stack->undo();
    QCoreApplication::processEvents();
    QCOMPARE(project.body->imageFileNames(), QStringList{path});
    QCOMPARE(project.body->currentImageName(), path);
    QVERIFY(project.body->isImageLoaded());
    QCOMPARE(project.body->size(), size);
    QCOMPARE(files->count(), 1);
    QCOMPARE(files->currentData().toString(), path);

    const QString file = project.dir.filePath(QStringLiteral("project.okr"));
    // Saved between undo and redo, so the file holds the restored image.
    QVERIFY(ProjectFileWriter().write(file, &project.model));
    std::unique_ptr<ElementListModel> reopened = ProjectFileReader().load(file);
    QCOMPARE(reopened->elementAt(0)->imageFileNames(), QStringList{path});
    QCOMPARE(reopened->elementAt(0)->currentImageName(), path);

    stack->redo();
    QCoreApplication::processEvents();
    QVERIFY(project.body->imageFileNames().isEmpty());
    QCOMPARE(files->count(), 0);
}

void TestImageDetails::exporterWithoutAnchorHidesRows()
{
    panels::Project project(QStringLiteral("box2d-json"));
    ImageDetails details;
    details.setElement(project.body);
    // Here the exporter comes after the element, the reverse of the other tests.
    details.exporterChanged(project.model.exporter());
    // The panel is never shown, so isVisible would be false in either case; isHidden tells whether
    // the group itself was hidden.
    QCOMPARE(child<QWidget>(details, "anchorPointsGroup")->isHidden(),
             !project.model.exporter()->anchorPointEnabled());
    details.setElement(nullptr);
    QVERIFY(!details.isEnabled());
}

QTEST_MAIN(TestImageDetails)
#include "tst_imagedetails.moc"
