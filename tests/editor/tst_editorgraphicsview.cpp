/*
 * Tests how EditorGraphicsView zooms, fits, scrolls, pans and selects, and how it keeps its scene
 * and a ZoomWidget informed. Helpers send wheel and Space events straight to a widget, while
 * RecordingScene stores the calls the view makes on it and FittedView wires scene, view and zoom
 * control together. Slots ending in _data supply the rows for the test of the same name. Tests
 * that depend on real geometry, focus or the cursor first show the window and wait until it is
 * exposed or active. The last pan test drives the same gesture through an external tool on an X
 * server instead of through sent events.
 */
#include "editorgraphicsview.h"
#include "editorscene.h"
#include "gintedit.h"
#include "zoomwidget.h"

#include <QCheckBox>
#include <QCursor>
#include <QGraphicsRectItem>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QEnterEvent>
#include <QVBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QProcess>
#include <QWheelEvent>

namespace {
// A scene that records what the view tells it.
class RecordingScene : public EditorScene
{
public:
    RecordingScene()
    {
        // Larger than the views that keep this rectangle, so they have room to scroll in both
        // directions and centring is not held back by the scene's edge.
        setSceneRect(-500, -500, 1000, 1000);
        addRect(QRectF(0, 0, 100, 50));
    }
    void viewResized(const QSize &size) override { resizes << size; }
    void scaleFactorChanged(float factor) override { factors << factor; }
    QList<QSize> resizes;
    QList<float> factors;
};

void sendWheel(QWidget *viewport, const QPoint &delta, Qt::KeyboardModifiers modifiers,
               const QPointingDevice *device = QPointingDevice::primaryPointingDevice())
{
    // The wheel turns over the middle of the viewport. The pixel delta is left empty, so the view
    // has just the angle delta to go by, where 120 is one notch of an ordinary wheel.
    const QPointF pos(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent event(pos, viewport->mapToGlobal(pos), QPoint(), delta, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized, device);
    QCoreApplication::sendEvent(viewport, &event);
}
// A flipped 504 x 304 view of a scene with the given rectangle, with a zoom control, fitted.
struct FittedView
{
    explicit FittedView(const QRectF &sceneRect)
    {
        scene.setSceneRect(sceneRect);
        view.setZoomWidget(&zoom);
        view.resize(504, 304);
        view.setFlipY(true);
        view.setScene(&scene);
    }
    // Fits only once the window is exposed, because the zoom that fits depends on the real
    // viewport size. Returns false when the window does not appear in time, so callers wrap it in
    // QVERIFY.
    bool fit()
    {
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            return false;
        zoom.zoomFit();
        return true;
    }
    // Destroyed in reverse order, so the view goes before the scene it shows.
    RecordingScene scene;
    EditorGraphicsView view;
    ZoomWidget zoom;
};

// A Space key event as the window system delivers it to the widget with the focus.
void sendSpace(QWidget *target, QEvent::Type type, bool autoRepeat)
{
    QKeyEvent event(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), autoRepeat);
    QCoreApplication::sendEvent(target, &event);
}

// One repeat of a held Space under X11: a release and a press. Qt marks both as repeated when it
// sees them together; otherwise they come as a plain release and press.
void sendRepeat(QWidget *target, bool marked)
{
    sendSpace(target, QEvent::KeyRelease, marked);
    sendSpace(target, QEvent::KeyPress, marked);
}
} // namespace

// Each slot builds its own view and scene, so no zoom, mode or scroll position carries over from
// one test to the next.
class TestEditorGraphicsView : public QObject
{
    Q_OBJECT

private slots:
    void freshView()
    {
        // With false as the second argument the view refuses auto fit: setAutoFit(true) below
        // leaves it off, and the zoom control attached later hides its check box.
        EditorGraphicsView view(nullptr, false);
        QCOMPARE(view.zoom(), 1.0);
        QCOMPARE(view.interactionMode(), EditorGraphicsView::RubberBandMode);
        QCOMPARE(view.dragMode(), QGraphicsView::RubberBandDrag);
        QVERIFY(view.isInteractive());
        view.setAutoFit(true);
        QVERIFY(!view.autoFit());
        ZoomWidget zoom;
        // Shown before the check because a child of a widget that was never shown counts as hidden
        // anyway, and isHidden() would then prove nothing.
        zoom.show();
        view.setZoomWidget(&zoom);
        QVERIFY(zoom.findChild<QCheckBox *>()->isHidden());
    }

    void zoomAtCentre()
    {
        RecordingScene scene;
        EditorGraphicsView view;
        view.resize(400, 300);
        view.setScene(&scene);
        view.setFlipY(true);
        view.centerOn(30, 20);
        const QPointF before = view.mapToScene(view.viewport()->rect().center());
        QSignalSpy changes(&view, &EditorGraphicsView::zoomChanged);
        view.zoomTo(2, ZoomWidget::ZoomAtCenter);
        // The vertical scale stays negative, so zooming keeps the flip made by setFlipY().
        QCOMPARE(view.transform(), QTransform::fromScale(2, -2));
        const QPointF after = view.mapToScene(view.viewport()->rect().center());
        // Scrolling works in whole pixels, so the centre may shift a little; one scene unit is one
        // pixel at the old zoom and two at the new.
        QVERIFY2(QLineF(before, after).length() <= 1.0, "centre stays");
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0).at(0).toDouble(), 2.0);
        // Exactly one entry: attaching the scene and flipping the view reported no factor of their
        // own.
        QCOMPARE(scene.factors, QList<float>() << 2.0f);
        // Zooming to the value already set still emits zoomChanged, so listeners must cope with a
        // signal that brings no change.
        view.zoomTo(2, ZoomWidget::ZoomAtCenter);
        QCOMPARE(changes.count(), 2);
    }

    void zoomAtCursorKeepsThePointUnderIt()
    {
        RecordingScene scene;
        EditorGraphicsView view;
        view.resize(400, 300);
        view.setScene(&scene);
        view.setFlipY(true);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QPoint cursor(100, 80);
        QCursor::setPos(view.viewport()->mapToGlobal(cursor));
        // Some platforms ignore setPos(). The anchor is taken from the real cursor, so without it
        // the test would measure nothing.
        if (view.viewport()->mapFromGlobal(QCursor::pos()) != cursor)
            QSKIP("the platform does not move the cursor");
        // Within one screen pixel: the view scrolls by whole pixels.
        const QPointF under = view.mapToScene(cursor);
        view.zoomTo(3, ZoomWidget::ZoomAtCursor);
        // The tolerance is 1.5 screen pixels turned into scene units by dividing by the zoom: at
        // zoom 3 that is 0.5 units.
        QVERIFY2(QLineF(view.mapToScene(cursor), under).length() <= 1.5 / 3, "point stays under the cursor");
        // A nearly still cursor keeps the anchor; a move of more than 5 pixels re-anchors.
        QCursor::setPos(view.viewport()->mapToGlobal(cursor + QPoint(2, 1)));
        // The cursor has moved by (2,1), about 2.2 pixels and within the limit of 5, so the point
        // first anchored must still be at the old cursor position and not at the new one.
        view.zoomTo(4, ZoomWidget::ZoomAtCursor);
        QVERIFY(QLineF(view.mapToScene(cursor), under).length() <= 1.5 / 4);
        const QPoint moved = cursor + QPoint(30, 20);
        QCursor::setPos(view.viewport()->mapToGlobal(moved));
        // Read at zoom 4, before the next zoom. The cursor is now about 36 pixels from the old
        // anchor, so the point under its new position has to be the one that stays.
        const QPointF underMoved = view.mapToScene(moved);
        view.zoomTo(1.5, ZoomWidget::ZoomAtCursor);
        QVERIFY(QLineF(view.mapToScene(moved), underMoved).length() <= 1.5 / 1.5);
    }

    void fitReachesTheZoomControl()
    {
        FittedView fixture(QRectF(0, 0, 1000, 500));
        QVERIFY(fixture.fit());
        RecordingScene &scene = fixture.scene;
        EditorGraphicsView &view = fixture.view;
        ZoomWidget &zoom = fixture.zoom;
        QCOMPARE(view.transform().m22() < 0, true);
        // A fresh view has zoom 1.0, so any other value shows that the fit has been applied.
        QTRY_VERIFY(view.zoom() != 1.0);
        const double fitted = view.transform().m11();
        // The viewport is at most 504 wide and the scene 1000, which puts the fitted zoom near
        // 0.5; the frame around the viewport takes it just below.
        QVERIFY(fitted < 0.5 && fitted > 0.4);
        QCOMPARE(view.zoom(), fitted);
        QCOMPARE(zoom.zoom(), fitted);
        // The field cuts the percentage off and does not round it: a zoom of 0.498 reads 49 %.
        QCOMPARE(zoom.entry()->lineEdit()->text(), QStringLiteral("%1 %").arg(int(fitted * 100)));
        // The scene receives the factor as a float, so the double is narrowed before the
        // comparison.
        QCOMPARE(scene.factors.last(), float(fitted));
        QVERIFY(!scene.resizes.isEmpty());
        QCOMPARE(scene.resizes.last(), view.viewport()->size());
    }

    // A tiny sprite fits at the control's largest zoom, a huge one at the small zoom it needs;
    // the field shows either, and the zoom steps go on from there.
    void fitAtTheEndsOfTheZoomRange_data()
    {
        QTest::addColumn<QRectF>("sceneRect");
        QTest::addColumn<double>("lowest");
        QTest::addColumn<double>("highest");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("afterOut"); // negative: stays at the fitted zoom
        QTest::addColumn<double>("afterIn");
        // A 6 x 4 scene would need a zoom of about 76 to fill the height of 304, so the fit stops
        // at the maximum of 10. One step out gives 9 and one step in returns to 10.
        QTest::newRow("tiny") << QRectF(0, 0, 6, 4) << 10.0 << 10.0 << "1000 %" << 9.0 << 10.0;
        // The width decides: 504 / 20000 is about 0.025, shown as 2 %. That is already below the
        // smallest step, so zooming out changes nothing and zooming in goes to 0.1.
        QTest::newRow("huge") << QRectF(0, 0, 20000, 10000) << 0.02 << 0.03 << "2 %" << -1.0 << 0.1;
    }

    void fitAtTheEndsOfTheZoomRange()
    {
        QFETCH(QRectF, sceneRect);
        QFETCH(double, lowest);
        QFETCH(double, highest);
        QFETCH(QString, shown);
        QFETCH(double, afterOut);
        QFETCH(double, afterIn);
        FittedView fixture(sceneRect);
        QVERIFY(fixture.fit());
        EditorGraphicsView &view = fixture.view;
        ZoomWidget &zoom = fixture.zoom;
        // Renders the view at once, so the zoom is read after a complete paint.
        view.grab();
        const double fitted = view.zoom();
        QVERIFY2(fitted >= lowest && fitted <= highest, qPrintable(QString::number(fitted)));
        QCOMPARE(view.transform().m11(), fitted);
        QCOMPARE(zoom.entry()->lineEdit()->text(), shown);
        // Whole in view once the scroll bars it no longer needs have gone.
        QTRY_VERIFY(view.viewport()->rect().adjusted(-1, -1, 1, 1).contains(
            view.mapFromScene(sceneRect).boundingRect()));
        // Out comes before in, because the value expected in afterIn is counted from where the
        // step out ended.
        zoom.zoomOut();
        QCOMPARE(view.zoom(), afterOut < 0 ? fitted : afterOut);
        zoom.zoomIn();
        QCOMPARE(view.zoom(), afterIn);
    }

    void wheel()
    {
        RecordingScene scene;
        EditorGraphicsView view;
        view.resize(200, 150);
        view.setScene(&scene);
        view.setFlipY(true);
        QSignalSpy zooms(&view, &EditorGraphicsView::mouseZoom);
        QWidget *viewport = view.viewport();
        sendWheel(viewport, QPoint(0, 120), Qt::AltModifier);
        sendWheel(viewport, QPoint(0, 120), Qt::AltModifier | Qt::ControlModifier);
        QCOMPARE(zooms.count(), 2);
        QCOMPARE(zooms.at(0).at(0).toInt(), 120);
        // Ctrl together with Alt multiplies the step by five: 120 becomes 600. The view only
        // announces the wheel through mouseZoom here; no zoom control is attached to act on it.
        QCOMPARE(zooms.at(1).at(0).toInt(), 600);

        QScrollBar *vertical = view.verticalScrollBar();
        QScrollBar *horizontal = view.horizontalScrollBar();
        // Starting 300 above the minimum leaves room for the steps of 120 below, which would
        // otherwise be cut off at the end of the bar.
        vertical->setValue(vertical->minimum() + 300);
        horizontal->setValue(horizontal->minimum() + 300);
        const int v = vertical->value();
        const int h = horizontal->value();
        sendWheel(viewport, QPoint(0, 120), Qt::NoModifier);
        QCOMPARE(vertical->value(), v - 120);
        QCOMPARE(horizontal->value(), h);
        // Shift turns the same wheel step to the horizontal bar; the vertical one must stay where
        // the plain step left it.
        sendWheel(viewport, QPoint(0, 120), Qt::ShiftModifier);
        QCOMPARE(horizontal->value(), h - 120);
        QCOMPARE(vertical->value(), v - 120);
        sendWheel(viewport, QPoint(0, 120), Qt::ControlModifier);
        // The bar stood 180 above its minimum after the plain step, so a single Ctrl step has to
        // cover at least that much, more than the usual 120.
        QCOMPARE(vertical->value(), vertical->minimum());
    }

    void temporaryPan()
    {
        EditorGraphicsView view;
        QTest::keyPress(&view, Qt::Key_Space);
        QCOMPARE(view.interactionMode(), EditorGraphicsView::PanMode);
        QCOMPARE(view.dragMode(), QGraphicsView::ScrollHandDrag);
        // While panning the view is not interactive, so a press drags the view and does not reach
        // the items of the scene.
        QVERIFY(!view.isInteractive());
        QTest::keyRelease(&view, Qt::Key_Space);
        QCOMPARE(view.interactionMode(), EditorGraphicsView::RubberBandMode);
        QVERIFY(view.isInteractive());

        // Starts from a mode other than the default, so the check after the release shows that the
        // pan returns to the mode it interrupted and not simply to RubberBandMode.
        view.setInteractionMode(EditorGraphicsView::EditMode);
        QTest::mousePress(view.viewport(), Qt::MiddleButton, Qt::NoModifier, QPoint(10, 10));
        QCOMPARE(view.interactionMode(), EditorGraphicsView::PanMode);
        QTest::mouseRelease(view.viewport(), Qt::MiddleButton, Qt::NoModifier, QPoint(30, 10));
        QCOMPARE(view.interactionMode(), EditorGraphicsView::EditMode);
        QCOMPARE(view.dragMode(), QGraphicsView::NoDrag);
        QVERIFY(view.isInteractive());
    }

    // With the pointer over the view Space pans, unless the focused widget acts on Space itself:
    // a button presses, a check box toggles, a list selects, a text field types.
    void spaceOverTheView_data()
    {
        QTest::addColumn<QString>("focused");
        QTest::addColumn<bool>("pans");
        QTest::newRow("push button") << "button" << false;
        QTest::newRow("check box") << "checkbox" << false;
        QTest::newRow("list") << "list" << false;
        QTest::newRow("text field") << "field" << false;
        // A slider does nothing with Space itself, so it stands for the widgets whose focus does
        // not keep the view from panning.
        QTest::newRow("slider") << "slider" << true;
    }

    void spaceOverTheView()
    {
        QFETCH(QString, focused);
        QFETCH(bool, pans);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *button = new QPushButton(QStringLiteral("b"), &window);
        auto *box = new QCheckBox(QStringLiteral("c"), &window);
        auto *list = new QListWidget(&window);
        list->addItems({QStringLiteral("one"), QStringLiteral("two")});
        auto *field = new QLineEdit(&window);
        auto *slider = new QSlider(Qt::Horizontal, &window);
        // The default focus policy of a slider depends on the platform's style, so it is set here.
        slider->setFocusPolicy(Qt::StrongFocus);
        auto *view = new EditorGraphicsView(&window);
        for (QWidget *widget : std::initializer_list<QWidget *>{button, box, list, field, slider, view})
            layout->addWidget(widget);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QHash<QString, QWidget *> widgets{{QStringLiteral("button"), button}, {QStringLiteral("checkbox"), box},
                                                {QStringLiteral("list"), list}, {QStringLiteral("field"), field},
                                                {QStringLiteral("slider"), slider}};
        QWidget *target = widgets.value(focused);
        target->setFocus();
        // Makes the second row current without selecting it. Only the Space key can select it
        // afterwards, which the check on item(1) relies on.
        list->setCurrentRow(1, QItemSelectionModel::NoUpdate);
        QSignalSpy clicks(button, &QPushButton::clicked);

        // The enter event is sent by hand, so the view believes the pointer is over it wherever
        // the real cursor is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), view->viewport()->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(view->viewport(), &enter);
        QTest::keyPress(target, Qt::Key_Space);
        QCOMPARE(view->interactionMode(), pans ? EditorGraphicsView::PanMode : EditorGraphicsView::RubberBandMode);
        // Leaving the view during a pan: the release still ends it.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(view->viewport(), &leave);
        QTest::keyRelease(target, Qt::Key_Space);
        QCOMPARE(view->interactionMode(), EditorGraphicsView::RubberBandMode);

        // A button clicks when Space is released, so the count is taken after the release. In the
        // slider row no widget may have reacted.
        QCOMPARE(clicks.count(), focused == QLatin1String("button") && !pans ? 1 : 0);
        QCOMPARE(box->isChecked(), focused == QLatin1String("checkbox"));
        QCOMPARE(list->item(1)->isSelected(), focused == QLatin1String("list"));
        QCOMPARE(field->text(), focused == QLatin1String("field") ? QStringLiteral(" ") : QString());

        // Away from the view every widget has its Space as usual.
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(view->interactionMode(), EditorGraphicsView::RubberBandMode);
    }

    void spaceHeldPansWhileTheKeyRepeats_data()
    {
        QTest::addColumn<bool>("viewFocused");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<int>("repeatsBefore");
        QTest::addColumn<int>("repeatsDuring");
        // Space let go in the middle of the drag: the drag still pans to its end.
        QTest::addColumn<bool>("releasedDuring");
        // Runs every case twice, since the key events reach the view directly in one half and go
        // to another focused widget in the other.
        for (const bool viewFocused : {true, false}) {
            const char *focus = viewFocused ? "view focused" : "slider focused";
            QTest::addRow("%s, marked repeats during the drag", focus) << viewFocused << true << 0 << 3 << false;
            QTest::addRow("%s, plain repeats during the drag", focus) << viewFocused << false << 0 << 3 << false;
            QTest::addRow("%s, plain repeats before the drag", focus) << viewFocused << false << 3 << 0 << false;
            QTest::addRow("%s, plain repeats before and during", focus) << viewFocused << false << 2 << 2 << false;
            QTest::addRow("%s, released during the drag", focus) << viewFocused << false << 1 << 0 << true;
        }
    }

    // Space held down pans for as long as it is held, whatever the key repeat sends, and a drag
    // of the pan goes on to its end: the view scrolls 1:1 with the pointer.
    void spaceHeldPansWhileTheKeyRepeats()
    {
        QFETCH(bool, viewFocused);
        QFETCH(bool, marked);
        QFETCH(int, repeatsBefore);
        QFETCH(int, repeatsDuring);
        QFETCH(bool, releasedDuring);

        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *slider = new QSlider(Qt::Horizontal, &window);
        slider->setFocusPolicy(Qt::StrongFocus);
        auto *view = new EditorGraphicsView(&window);
        layout->addWidget(slider);
        layout->addWidget(view);
        EditorScene scene;
        // Far larger than the window, so the bars can start at 1000 and move by 200 and 150
        // without reaching either end.
        scene.setSceneRect(0, 0, 3000, 3000);
        scene.addRect(QRectF(100, 100, 50, 50));
        view->setScene(&scene);
        window.resize(420, 360);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget *viewport = view->viewport();
        QWidget *target = viewFocused ? static_cast<QWidget *>(view) : slider;
        target->setFocus();
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(viewport, &enter);
        QScrollBar *horizontal = view->horizontalScrollBar();
        QScrollBar *vertical = view->verticalScrollBar();
        horizontal->setValue(1000);
        vertical->setValue(1000);

        sendSpace(target, QEvent::KeyPress, false);
        for (int i = 0; i < repeatsBefore; ++i)
            sendRepeat(target, marked);
        // Outside a drag a plain release ends the pan at once, as the last checks of this test
        // show. After plain repeats the mode therefore holds only because the press behind each
        // release starts the pan again.
        QCOMPARE(view->interactionMode(), EditorGraphicsView::PanMode);

        const QPoint start(250, 200);
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(viewport, start - QPoint(20, 15));
        for (int i = 0; i < repeatsDuring; ++i) {
            sendRepeat(target, marked);
            // Repeats and moves alternate. With three repeats the offsets are (80,60), (140,105)
            // and (200,150), so the last one already reaches the end point; a pan broken off by a
            // repeat would lose part of the way.
            QTest::mouseMove(viewport, start - QPoint(20 + 60 * (i + 1), 15 + 45 * (i + 1)));
        }
        // A plain release in mid-drag looks the same as the first half of an unmarked repeat. The
        // view has to finish the drag in both cases and leave the pan mode only when the button
        // comes up.
        if (releasedDuring)
            sendSpace(target, QEvent::KeyRelease, false);
        QTest::mouseMove(viewport, start - QPoint(200, 150));
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, start - QPoint(200, 150));

        // The pointer went left and up by (200,150), so the contents follow it and both bars grow
        // by the same number of pixels.
        QCOMPARE(horizontal->value() - 1000, 200);
        QCOMPARE(vertical->value() - 1000, 150);
        if (releasedDuring) {
            // The pan ended with its drag.
            QCOMPARE(view->interactionMode(), EditorGraphicsView::RubberBandMode);
            QVERIFY(view->isInteractive());
            return;
        }
        QCOMPARE(view->interactionMode(), EditorGraphicsView::PanMode);
        // Space is still held and the drag is over, so one more repeat must leave the view
        // panning; only the release without a press after it ends the mode.
        sendRepeat(target, marked);
        QCOMPARE(view->interactionMode(), EditorGraphicsView::PanMode);
        sendSpace(target, QEvent::KeyRelease, false);
        QCOMPARE(view->interactionMode(), EditorGraphicsView::RubberBandMode);
        QCOMPARE(view->dragMode(), QGraphicsView::RubberBandDrag);
        QVERIFY(view->isInteractive());
    }

    // The same through a real X server, whose key repeat sends what it sends: Space held with
    // xdotool, a drag once the key repeats, the scroll bars compared. Runs only on the xcb
    // platform with xdotool (the ctest entry starts Xvfb with a short repeat delay); skips
    // elsewhere.
    void spaceHeldPansOnTheXServer()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the xcb platform on an X server");
        const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xdotool.isEmpty())
            QSKIP("needs xdotool");

        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *view = new EditorGraphicsView(&window);
        layout->addWidget(view);
        EditorScene scene;
        scene.setSceneRect(0, 0, 3000, 3000);
        scene.addRect(QRectF(100, 100, 50, 50));
        view->setScene(&scene);
        window.resize(500, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        view->setFocus();
        QScrollBar *horizontal = view->horizontalScrollBar();
        QScrollBar *vertical = view->verticalScrollBar();
        horizontal->setValue(1000);
        vertical->setValue(1000);

        // xdotool places the pointer in screen coordinates, so the start is mapped from the
        // viewport to the screen.
        const QPoint start = view->viewport()->mapToGlobal(QPoint(300, 250));
        const auto at = [&start](int dx, int dy) {
            return QStringList{QStringLiteral("mousemove"), QString::number(start.x() - dx),
                               QString::number(start.y() - dy)};
        };
        // The drag begins after the key has started to repeat and goes on while it repeats.
        QStringList script = at(0, 0);
        script << QStringLiteral("keydown") << QStringLiteral("space") << QStringLiteral("sleep")
               << QStringLiteral("0.25") << QStringLiteral("mousedown") << QStringLiteral("1");
        // Ten steps of (20,15) end at (200,150), the same distance as in the test with sent
        // events. The pauses add up to 0.4 seconds, long enough for the key to repeat during the
        // drag.
        for (int step = 1; step <= 10; ++step)
            script << at(20 * step, 15 * step) << QStringLiteral("sleep") << QStringLiteral("0.04");
        script << QStringLiteral("mouseup") << QStringLiteral("1");
        // The events are handled by a real event loop as they come, as in the program: waiting
        // in steps would hand Qt each release together with the press behind it.
        QProcess held;
        QEventLoop loop;
        // Connected before the start, so a quick end of the process cannot be missed. The timer
        // ends the loop after 5 seconds if xdotool hangs, and the check of the process state then
        // fails.
        connect(&held, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        held.start(xdotool, script);
        QVERIFY(held.waitForStarted());
        loop.exec();
        QCOMPARE(held.state(), QProcess::NotRunning);
        // Events may still be on their way from the server when xdotool exits, so they get a
        // moment before the bars are read.
        QTest::qWait(50);
        QCOMPARE(QPoint(horizontal->value() - 1000, vertical->value() - 1000), QPoint(200, 150));
        QCOMPARE(view->interactionMode(), EditorGraphicsView::PanMode);

        QProcess letGo;
        // A separate call, because the script leaves Space down: the check before it needs the key
        // held after the drag has ended.
        letGo.start(xdotool, {QStringLiteral("keyup"), QStringLiteral("space")});
        QTRY_VERIFY_WITH_TIMEOUT(letGo.state() == QProcess::NotRunning, 5000);
        // The release comes through the server and may arrive after the process has ended, so the
        // mode is polled and not compared once.
        QTRY_COMPARE(view->interactionMode(), EditorGraphicsView::RubberBandMode);
    }

    void selectMode()
    {
        EditorScene scene;
        scene.setSceneRect(0, 0, 200, 200);
        auto *a = scene.addRect(QRectF(10, 10, 20, 20));
        auto *b = scene.addRect(QRectF(100, 100, 20, 20));
        a->setFlag(QGraphicsItem::ItemIsSelectable);
        b->setFlag(QGraphicsItem::ItemIsSelectable);
        EditorGraphicsView view;
        view.resize(260, 260);
        view.setScene(&scene);
        view.setInteractionMode(EditorGraphicsView::SelectMode);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QWidget *viewport = view.viewport();
        // Mapped after the window is shown, because the place of the scene in the viewport depends
        // on its final size. Both points are the centres of their rectangles.
        const QPoint pa = view.mapFromScene(QPointF(20, 20));
        const QPoint pb = view.mapFromScene(QPointF(110, 110));
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, pa);
        QVERIFY(a->isSelected() && !b->isSelected());
        // Ctrl adds to the selection, and the same click again takes the item out without touching
        // the other. A click without Ctrl replaces the whole selection.
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, pb);
        QVERIFY(a->isSelected() && b->isSelected());
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, pb);
        QVERIFY(a->isSelected() && !b->isSelected());
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, pb);
        QVERIFY(!a->isSelected() && b->isSelected());
    }
};

// Creates the QApplication that widgets need and runs the private slots as tests. The moc file has
// to be included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestEditorGraphicsView)
#include "tst_editorgraphicsview.moc"
