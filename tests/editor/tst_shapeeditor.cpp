#include "copiedshapes.h"
#include "editorgraphicsview.h"
#include "fixtureeditorscene.h"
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
        qRegisterMetaType<Element *>();
        QObject::connect(&document.model, &ElementListModel::redisplayElement, &editor,
                         [&editor](Element *element) { editor.setElement(element); }, Qt::QueuedConnection);
    }

private slots:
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
        QVERIFY(editor.findChild<QLineEdit *>(QStringLiteral("vertexXLineEdit"))->isHidden());
        // Without a body the shortcuts' slots do nothing.
        QMetaObject::invokeMethod(&editor, "on_deleteButton_clicked");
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
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QSignalSpy scenes(&editor, &ShapeEditor::sceneChanged);
        editor.setElement(document.element);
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
        QCOMPARE(triangle->points().boundingRect().center(), scene->viewCenter());

        editor.setTracerRunner([](Element *, QWidget *, QPolygonF &polygon) {
            polygon = QPolygonF({QPointF(1, 1), QPointF(9, 1), QPointF(5, 7)});
            return true;
        });
        click(editor, "tracerButton");
        QCoreApplication::processEvents();
        QCOMPARE(document.element->fixtures().size(), 3);
        QCOMPARE(dynamic_cast<FixturePolygon *>(document.element->fixtures().at(2))->points(),
                 QPolygonF({QPointF(1, 1), QPointF(9, 1), QPointF(5, 7)}));
        editor.setTracerRunner([](Element *, QWidget *, QPolygonF &polygon) {
            polygon = QPolygonF({QPointF(1, 1), QPointF(9, 1)});
            return true;
        });
        click(editor, "tracerButton");
        QCOMPARE(document.element->fixtures().size(), 3);

        scene->setCurrentShape(scene->shapes().at(2));
        click(editor, "copyButton");
        click(editor, "pasteButton");
        QCoreApplication::processEvents();
        QCOMPARE(document.element->fixtures().size(), 4);
        click(editor, "flipHorizontally");
        click(editor, "flipVertically");
        QCoreApplication::processEvents();
        auto *pasted = dynamic_cast<FixturePolygon *>(document.element->fixtures().at(3));
        QCOMPARE(pasted->points(), QPolygonF({QPointF(9, 7), QPointF(1, 7), QPointF(5, 1)}));
        click(editor, "deleteButton");
        QCoreApplication::processEvents();
        QCOMPARE(document.element->fixtures().size(), 3);

        QStringList texts;
        for (int i = 0; i < document.stack()->count(); ++i)
            texts << document.stack()->text(i);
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
        QCOMPARE(editor.scene(), scene);
        QCOMPARE(scenes.count(), 1);
    }

    void vertexEdits()
    {
        Document document;
        document.addPolygon(square());
        document.addCircle(QPointF(50, 25), 10);
        ShapeEditor editor;
        editor.setElement(document.element);
        FixtureEditorScene *scene = editor.scene();
        auto *x = editor.findChild<QLineEdit *>(QStringLiteral("vertexXLineEdit"));
        auto *y = editor.findChild<QLineEdit *>(QStringLiteral("vertexYLineEdit"));
        auto *xLabel = editor.findChild<QLabel *>(QStringLiteral("vertexXLabel"));
        auto *polygon = qobject_cast<ShapePolygon *>(scene->currentShape());
        polygon->handles().at(2)->setSelected(true);
        QVERIFY(!x->isHidden() && !y->isHidden());
        QCOMPARE(xLabel->text(), QStringLiteral("x:"));
        QCOMPARE(x->text(), QStringLiteral("10"));
        QTest::keyClicks(x, QStringLiteral("2.7"));
        QCOMPARE(x->text(), QStringLiteral("103"));
        x->setText(QString());
        QTest::keyClick(x, Qt::Key_Minus);
        QCOMPARE(polygon->handles().at(2)->pos().x(), 0.0);
        QCOMPARE(x->text(), QStringLiteral("0"));

        scene->setCurrentShape(scene->shapes().at(1));
        static_cast<ShapeCircle *>(scene->currentShape())->radiusHandle()->setSelected(true);
        QCOMPARE(xLabel->text(), QStringLiteral("r:"));
        QVERIFY(y->isHidden());
        QCOMPARE(x->text(), QStringLiteral("10"));

        // Another body: the old handles go, and with them the edits.
        Document other;
        editor.setElement(other.element);
        QVERIFY(!editor.currentHandle());
        QVERIFY(x->isHidden());
        QVERIFY(x->text().isEmpty());
    }

    void exporterlessAndSameBody()
    {
        Document document;
        document.addPolygon(square());
        ShapeEditor editor;
        editor.exporterChanged(nullptr);
        editor.setElement(document.element);
        FixtureEditorScene *scene = editor.scene();
        editor.setElement(document.element);
        QCOMPARE(editor.scene(), scene);
        QVERIFY(button(editor, "addCircleButton")->isVisibleTo(&editor));
        editor.setElement(nullptr);
        QVERIFY(!editor.scene());
        QCOMPARE(editor.findChild<QStackedWidget *>()->currentIndex(), 1);
        QVERIFY(!button(editor, "copyButton")->isEnabled());
    }
};

QTEST_MAIN(TestShapeEditor)
#include "tst_shapeeditor.moc"
