/*
 * Tests the whole editor widget: its buttons, the coordinate fields and the keyboard, down to the
 * fixtures, the undo stack and the saved file. Where a test calls followDocument(), a change in
 * the document travels back through a queued signal to setElement(), which refreshes the shapes in
 * the existing scene. Those tests therefore run the event loop after an edit before they look at
 * the scene or the fields. The editor is declared after the documents it shows, so that it is
 * destroyed before them.
 */
#include "copiedshapes.h"
#include "editorgraphicsview.h"
#include "fixtureeditorscene.h"
#include "fixturecircle.h"
#include "fixturepolygon.h"
#include "shapecircle.h"
#include "shapecirclehandle.h"
#include "shapeeditor.h"
#include "shapehandle.h"
#include "shapepolygon.h"
#include "testsupporteditor.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace editortest;

class TestShapeEditor : public QObject
{
    Q_OBJECT

private:
    // Looks the button up by its object name, so the names in the tests must match those in the
    // editor's form. The result is null if there is no such button.
    static QToolButton *button(ShapeEditor &editor, const char *name)
    {
        return editor.findChild<QToolButton *>(QLatin1String(name));
    }
    static void click(ShapeEditor &editor, const char *name)
    {
        QToolButton *target = button(editor, name);
        QVERIFY2(target, name);
        QTest::mouseClick(target, Qt::LeftButton);
    }
    // The body list's part of the redisplay chain: re-select the body after every change.
    static void followDocument(Document &document, ShapeEditor &editor)
    {
        // A queued connection stores its arguments until delivery, and for that the pointer type
        // must be known to the meta-type system.
        qRegisterMetaType<Element *>();
        // The queued delivery means that the editor is refreshed after the call that changed the
        // document has returned, and only once events are processed. With the editor as context
        // object the connection ends when the editor is destroyed.
        QObject::connect(&document.model, &ElementListModel::redisplayElement, &editor,
                         [&editor](Element *element) { editor.setElement(element); }, Qt::QueuedConnection);
    }

private slots:
    // The copy buffer is shared by all editors, so it is emptied before every run and no test can
    // paste what an earlier one copied.
    void init() { copiedShapes().clear(); }

    void startsOnTheStartPage()
    {
        ShapeEditor editor;
        auto *stack = editor.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
        QCOMPARE(stack->currentIndex(), 0);
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("recentFilesPage"));
        for (const char *name : {"addCircleButton", "addPolygonButton", "tracerButton", "copyButton", "pasteButton",
                                 "deleteButton", "flipHorizontally", "flipVertically"}) {
            QVERIFY2(button(editor, name), name);
            QVERIFY2(!button(editor, name)->isEnabled(), name);
        }
        // The editor is never shown in this test, so isVisible() would be false for every child.
        // isHidden() tells whether the field itself was hidden.
        QVERIFY(editor.findChild<QLineEdit *>(QStringLiteral("vertexXLineEdit"))->isHidden());
        // Without a body the shortcuts' slots do nothing.
        QMetaObject::invokeMethod(&editor, "on_deleteButton_clicked");
        // Calling the slots by name gets past the disabled buttons, which would swallow a mouse
        // click.
        QMetaObject::invokeMethod(&editor, "on_pasteButton_clicked");
        QVERIFY(!editor.scene());
    }

    void everyButtonThenUndoRedo()
    {
        Document document;
        ShapeEditor editor;
        followDocument(document, editor);
        editor.resize(600, 400);
        editor.show();
        // The window has to be on screen before the view's size and centre can be relied on; the
        // position of the new triangle is compared with that centre below.
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QSignalSpy scenes(&editor, &ShapeEditor::sceneChanged);
        editor.setElement(document.element);
        // Counts new scenes only. The last line of the test expects this number to be unchanged
        // after all edits, undos and redos.
        QCOMPARE(scenes.count(), 1);
        FixtureEditorScene *scene = editor.scene();
        QCOMPARE(editor.findChild<QStackedWidget *>()->currentIndex(), 1);
        QVERIFY(button(editor, "addCircleButton")->isEnabled());

        click(editor, "addPolygonButton");
        click(editor, "addCircleButton");
        QCoreApplication::processEvents();
        QCOMPARE(document.element->fixtures().size(), 2);
        QCOMPARE(scene->shapes().size(), 2);
        QCOMPARE(editor.scene(), scene);
        auto *triangle = dynamic_cast<FixturePolygon *>(document.element->fixtures().at(0));
        // The button places its triangle so that the centre of the bounding box lies in the middle
        // of the view.
        QCOMPARE(triangle->points().boundingRect().center(), scene->viewCenter());

        // Replaces the tracer with a function that fills in the polygon and returns true for
        // success, so the test runs without user input. The traced points are taken as they are,
        // without centring.
        editor.setTracerRunner([](Element *, QWidget *, QPolygonF &polygon) {
            polygon = QPolygonF({QPointF(1, 1), QPointF(9, 1), QPointF(5, 7)});
            return true;
        });
        click(editor, "tracerButton");
        QCoreApplication::processEvents();
        QCOMPARE(document.element->fixtures().size(), 3);
        QCOMPARE(dynamic_cast<FixturePolygon *>(document.element->fixtures().at(2))->points(),
                 QPolygonF({QPointF(1, 1), QPointF(9, 1), QPointF(5, 7)}));
        // Two points do not make a polygon. The result is dropped although the runner reports
        // success, and no undo step is made.
        editor.setTracerRunner([](Element *, QWidget *, QPolygonF &polygon) {
            polygon = QPolygonF({QPointF(1, 1), QPointF(9, 1)});
            return true;
        });
        click(editor, "tracerButton");
        QCOMPARE(document.element->fixtures().size(), 3);

        // Makes the traced triangle current, so that its known points are what gets copied. The
        // paste then makes the copy current, and the flips and the delete below act on that copy.
        scene->setCurrentShape(scene->shapes().at(2));
        click(editor, "copyButton");
        click(editor, "pasteButton");
        QCoreApplication::processEvents();
        QCOMPARE(document.element->fixtures().size(), 4);
        click(editor, "flipHorizontally");
        click(editor, "flipVertically");
        QCoreApplication::processEvents();
        auto *pasted = dynamic_cast<FixturePolygon *>(document.element->fixtures().at(3));
        // Each flip mirrors within the bounding box, here (1, 1) to (9, 7), and keeps the order of
        // the vertices. Horizontally x becomes 10 - x, vertically y becomes 8 - y, so (1, 1) turns
        // into (9, 7) and (5, 7) into (5, 1).
        QCOMPARE(pasted->points(), QPolygonF({QPointF(9, 7), QPointF(1, 7), QPointF(5, 1)}));
        click(editor, "deleteButton");
        QCoreApplication::processEvents();
        QCOMPARE(document.element->fixtures().size(), 3);

        QStringList texts;
        for (int i = 0; i < document.stack()->count(); ++i)
            texts << document.stack()->text(i);
        // Four adds are two buttons, one traced polygon and one paste. Copying and the refused
        // trace left no step.
        QCOMPARE(texts, QStringList() << "add fixture" << "add fixture" << "add fixture" << "add fixture"
                                      << "flip horizontally" << "flip vertically" << "delete fixture");

        // Each undo and redo reaches the scene through the document's redisplay.
        while (document.stack()->canUndo()) {
            document.stack()->undo();
            QCoreApplication::processEvents();
            QCOMPARE(scene->shapes().size(), document.element->fixtures().size());
        }
        QVERIFY(document.element->fixtures().isEmpty());
        while (document.stack()->canRedo()) {
            document.stack()->redo();
            QCoreApplication::processEvents();
            QCOMPARE(scene->shapes().size(), document.element->fixtures().size());
        }
        QCOMPARE(document.element->fixtures().size(), 3);
        // Refreshing the same body keeps its scene, so pointers to the scene stay valid throughout
        // undo and redo.
        QCOMPARE(editor.scene(), scene);
        QCOMPARE(scenes.count(), 1);
    }

    void vertexEdits()
    {
        Document document;
        // Made before the editor, which must not outlive the bodies it shows.
        Document other;
        document.addPolygon(square());
        document.addCircle(QPointF(50, 25), 10);
        ShapeEditor editor;
        editor.setElement(document.element);
        FixtureEditorScene *scene = editor.scene();
        auto *x = editor.findChild<QLineEdit *>(QStringLiteral("vertexXLineEdit"));
        auto *y = editor.findChild<QLineEdit *>(QStringLiteral("vertexYLineEdit"));
        auto *xLabel = editor.findChild<QLabel *>(QStringLiteral("vertexXLabel"));
        // Setting a body makes its first fixture current without a further call, here the square.
        auto *polygon = qobject_cast<ShapePolygon *>(scene->currentShape());
        polygon->handles().at(2)->setSelected(true);
        QVERIFY(!x->isHidden() && !y->isHidden());
        QCOMPARE(xLabel->text(), QStringLiteral("x:"));
        QCOMPARE(x->text(), QStringLiteral("10"));
        // The field keeps what is being typed; the handle follows each whole number.
        QTest::keyClicks(x, QStringLiteral("2.7"));
        // The typed text is appended to the 10 already in the field, which gives 102.7. The handle
        // goes to the rounded value 103, and the field shows it only after Return.
        QCOMPARE(x->text(), QStringLiteral("102.7"));
        QCOMPARE(polygon->handles().at(2)->pos().x(), 103.0);
        QTest::keyClick(x, Qt::Key_Return);
        QCOMPARE(x->text(), QStringLiteral("103"));
        // A lone minus sign is no number yet: nothing moves and the field keeps it.
        x->setText(QString());
        // The field was emptied from code just before, and that alone did not move the handle
        // either: it is still at 103.
        QTest::keyClick(x, Qt::Key_Minus);
        QCOMPARE(polygon->handles().at(2)->pos().x(), 103.0);
        QCOMPARE(x->text(), QStringLiteral("-"));
        QTest::keyClick(x, Qt::Key_5);
        QCOMPARE(polygon->handles().at(2)->pos().x(), -5.0);
        QCOMPARE(x->text(), QStringLiteral("-5"));

        scene->setCurrentShape(scene->shapes().at(1));
        static_cast<ShapeCircle *>(scene->currentShape())->radiusHandle()->setSelected(true);
        // The first field serves two purposes: for a vertex it holds x, for a circle the radius,
        // with the label changed to match. The second field is hidden because a radius is a single
        // number.
        QCOMPARE(xLabel->text(), QStringLiteral("r:"));
        QVERIFY(y->isHidden());
        QCOMPARE(x->text(), QStringLiteral("10"));

        // Another body: the old handles go, and with them the edits.
        editor.setElement(other.element);
        QVERIFY(!editor.currentHandle());
        QVERIFY(x->isHidden());
        QVERIFY(x->text().isEmpty());
    }

    // Each row names the fixture kind, the field, the text and the way the field is left, then the
    // expected geometry, undo steps and final text. Three rows expect no step: an incomplete
    // number, a value equal to the old one and a negative radius. In each of them the field
    // returns to the valid value.
    void typedValueIsOneUndoStep_data()
    {
        QTest::addColumn<bool>("circle");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("leaveByFocus");
        QTest::addColumn<QPointF>("vertex"); // the polygon's vertex 2, or the circle's centre
        QTest::addColumn<double>("radius");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("shown");
        const QStringList move{QStringLiteral("move vertex")};
        // The typed 12.7 is rounded to the whole number 13, both in the fixture and in the field.
        QTest::newRow("x, Return") << false << "x" << "12.7" << false << QPointF(13, 10) << 0.0 << move << "13";
        QTest::newRow("y, negative") << false << "y" << "-5" << false << QPointF(10, -5) << 0.0 << move << "-5";
        QTest::newRow("x, focus leaves") << false << "x" << "31" << true << QPointF(31, 10) << 0.0 << move << "31";
        QTest::newRow("x, partial") << false << "x" << "-" << false << QPointF(10, 10) << 0.0 << QStringList() << "10";
        QTest::newRow("x, unchanged") << false << "x" << "10" << false << QPointF(10, 10) << 0.0 << QStringList()
                                      << "10";
        QTest::newRow("r") << true << "x" << "25" << false << QPointF(50, 25) << 25.0
                           << QStringList{QStringLiteral("resize circle")} << "25";
        // A radius cannot be negative, so -4 is refused and the circle keeps its 30.
        QTest::newRow("r, negative") << true << "x" << "-4" << false << QPointF(50, 25) << 30.0 << QStringList()
                                     << "30";
    }

    // The whole chain: typed text, the fixture, the undo stack, the modified flag, the shapes
    // rebuilt from the document, and the saved and reopened file.
    void typedValueIsOneUndoStep()
    {
        QFETCH(bool, circle);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, leaveByFocus);
        QFETCH(QPointF, vertex);
        QFETCH(double, radius);
        QFETCH(QStringList, steps);
        QFETCH(QString, shown);

        Document document;
        FixturePolygon *polygonFixture = document.addPolygon(square());
        FixtureCircle *circleFixture = document.addCircle(QPointF(50, 25), 30);
        // Adding the fixtures is preparation. The modified flag has to start out false to show
        // whether the typed value sets it.
        document.model.setModified(false);
        ShapeEditor editor;
        followDocument(document, editor);
        // A second field inside the same window gives the focus somewhere to go in the row that
        // ends the input without Return.
        auto *other = new QLineEdit(&editor);
        editor.resize(800, 500);
        editor.show();
        // An active window is required, not merely a visible one: keyboard focus is not given to a
        // field in an inactive window.
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        editor.setElement(document.element);
        FixtureEditorScene *scene = editor.scene();
        SceneMouse mouse(scene);
        ShapeHandle *handle = nullptr;
        if (circle) {
            scene->setCurrentShape(scene->shapes().at(1));
            // A radius handle that no longer lies on the x axis.
            mouse.drag(QPointF(80, 25), QPointF(50, -5));
            // The drag goes from (30, 0) to (0, -30) as seen from the centre. The distance is
            // still 30, so the field must show the distance and not the handle's x, which would be
            // 0.
            QCOMPARE(circleFixture->radius(), 30.0);
            // Drops whatever the drag recorded, so that the steps counted below come from the
            // typed value alone.
            document.stack()->clear();
            QCoreApplication::processEvents();
            handle = static_cast<ShapeCircle *>(scene->currentShape())->radiusHandle();
            handle->setSelected(true);
        } else {
            handle = qobject_cast<ShapePolygon *>(scene->currentShape())->handles().at(2);
            handle->setSelected(true);
        }
        QCOMPARE(editor.currentHandle(), handle);
        auto *edit = editor.findChild<QLineEdit *>(field == QLatin1String("x") ? QStringLiteral("vertexXLineEdit")
                                                                                : QStringLiteral("vertexYLineEdit"));
        edit->setFocus();
        // With everything selected the first key replaces the old text. Otherwise the digits would
        // be added to it, as in vertexEdits().
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        // Nothing reaches the document while the user types.
        QCOMPARE(document.stack()->count(), 0);
        if (leaveByFocus)
            other->setFocus();
        else
            QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(document.stackTexts(), steps);
        // A row without a step must also leave the document unmodified, so an input without effect
        // does not ask for saving.
        QCOMPARE(document.model.isModified(), !steps.isEmpty());
        QCoreApplication::processEvents();

        // The rebuild keeps the handle current, so the edits still show its value.
        QVERIFY(editor.currentHandle());
        QVERIFY(!edit->isHidden());
        QCOMPARE(edit->text(), shown);
        // In the circle rows the polygon must keep its vertex at (10, 10); there the vertex column
        // holds the circle's centre instead.
        QCOMPARE(polygonFixture->points().at(2), circle ? QPointF(10, 10) : vertex);
        if (circle) {
            QCOMPARE(circleFixture->center(), vertex);
            QCOMPARE(circleFixture->radius(), radius);
        }

        std::unique_ptr<ElementListModel> reopened = document.saveAndReopen();
        QVERIFY(reopened);
        const QList<Fixture *> fixtures = reopened->elementAt(0)->fixtures();
        QCOMPARE(fixtures.size(), 2);
        QCOMPARE(dynamic_cast<FixturePolygon *>(fixtures.at(0))->points().at(2), circle ? QPointF(10, 10) : vertex);
        if (circle)
            QCOMPARE(dynamic_cast<FixtureCircle *>(fixtures.at(1))->radius(), radius);

        // Undo also has to reach the fields: after the redisplay they show the old value, 30 for
        // the radius or 10 for the vertex.
        if (!steps.isEmpty()) {
            document.stack()->undo();
            QCoreApplication::processEvents();
            QCOMPARE(polygonFixture->points().at(2), QPointF(10, 10));
            QCOMPARE(circleFixture->radius(), 30.0);
            QVERIFY(editor.currentHandle());
            QCOMPARE(edit->text(), circle ? QStringLiteral("30") : QStringLiteral("10"));
        }
    }

    // Each key press is one step, and the next press moves the same vertex again.
    void arrowKeysKeepTheSelection()
    {
        Document document;
        FixturePolygon *fixture = document.addPolygon(square());
        ShapeEditor editor;
        followDocument(document, editor);
        editor.resize(800, 500);
        editor.show();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        editor.setElement(document.element);
        FixtureEditorScene *scene = editor.scene();
        Shape *shape = scene->currentShape();
        qobject_cast<ShapePolygon *>(shape)->handles().at(2)->setSelected(true);
        // The keys must go to the view. In a coordinate field the same arrow keys would only move
        // the text cursor.
        editor.view()->setFocus();
        auto *x = editor.findChild<QLineEdit *>(QStringLiteral("vertexXLineEdit"));
        for (int press = 1; press <= 3; ++press) {
            QTest::keyClick(editor.view(), Qt::Key_Right);
            QCoreApplication::processEvents();
            QCOMPARE(fixture->points().at(2), QPointF(10 + press, 10));
            // The pointer is the same after each redisplay: the rebuild reuses the shape of a
            // fixture that is still there, and so the selection survives.
            QCOMPARE(scene->currentShape(), shape);
            QVERIFY(!x->isHidden());
            QCOMPARE(x->text(), QString::number(10 + press));
        }
        // Shift moves by 10, so the vertex goes from (13, 10) to (13, 20).
        QTest::keyClick(editor.view(), Qt::Key_Up, Qt::ShiftModifier);
        QCoreApplication::processEvents();
        QCOMPARE(fixture->points(), QPolygonF({QPointF(0, 0), QPointF(10, 0), QPointF(13, 20), QPointF(0, 10)}));
        // Three presses to the right and one up give four steps. Consecutive moves of the same
        // vertex are not merged, and one undo takes back one key press.
        QCOMPARE(document.stackTexts(), QStringList(4, QStringLiteral("move vertex")));
        std::unique_ptr<ElementListModel> reopened = document.saveAndReopen();
        QVERIFY(reopened);
        QCOMPARE(dynamic_cast<FixturePolygon *>(reopened->elementAt(0)->fixtures().at(0))->points().at(2),
                 QPointF(13, 20));

        // Undo and redo keep the same shape current and the same vertex selected.
        document.stack()->undo();
        QCoreApplication::processEvents();
        QCOMPARE(fixture->points().at(2), QPointF(13, 10));
        QCOMPARE(scene->currentShape(), shape);
        QVERIFY(qobject_cast<ShapePolygon *>(shape)->handles().at(2)->isSelected());
        QCOMPARE(x->text(), QStringLiteral("13"));
        // Nothing is selected again before this press. The vertex moves from (13, 10) to (12, 10)
        // only because its handle stayed selected through the undo.
        QTest::keyClick(editor.view(), Qt::Key_Left);
        QCoreApplication::processEvents();
        QCOMPARE(fixture->points().at(2), QPointF(12, 10));
    }

    void exporterlessAndSameBody()
    {
        Document document;
        document.addPolygon(square());
        ShapeEditor editor;
        // A null exporter is accepted, even before the editor has a body.
        editor.exporterChanged(nullptr);
        editor.setElement(document.element);
        FixtureEditorScene *scene = editor.scene();
        editor.setElement(document.element);
        QCOMPARE(editor.scene(), scene);
        // The editor is not shown here, so the question is whether the button would be visible if
        // the editor were.
        QVERIFY(button(editor, "addCircleButton")->isVisibleTo(&editor));
        editor.setElement(nullptr);
        QVERIFY(!editor.scene());
        // Taking the body away removes the scene and disables the buttons, but the editor stays on
        // its second page and does not go back to the start page.
        QCOMPARE(editor.findChild<QStackedWidget *>()->currentIndex(), 1);
        QVERIFY(!button(editor, "copyButton")->isEnabled());
    }
};

// Provides main() with a QApplication, which must exist before the first widget is created.
QTEST_MAIN(TestShapeEditor)
#include "tst_shapeeditor.moc"
