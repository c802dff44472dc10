/*
 * Extends QGraphicsView with zooming, panning, rubber-band selection and a Space key that pans
 * while held. zoomTo sets m_zoom and the transform and emits zoomChanged, which feeds the
 * connected zoom widget and the scene; paintEvent catches scale changes made elsewhere. Mouse
 * handling depends on m_mode, which applyMode maps to Qt's drag mode; the middle button or Space
 * swaps in PanMode and keeps the former mode in m_savedMode. Space arrives through the view's own
 * key events or through an application-wide event filter that is installed when the pointer
 * enters.
 */
#include "editorgraphicsview.h"

#include "editorscene.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QGestureEvent>
#include <QGraphicsItem>
#include <QInputDevice>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPinchGesture>
#include <QPointingDevice>
#include <QRubberBand>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>
#include <limits>

namespace {
int roundSaturated(double value)
{
    // Casting a double outside the int range is undefined behaviour, so such values stop at the
    // nearest limit.
    const double rounded = std::round(value);
    if (rounded >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(rounded);
}

// Qt's hand drag reacts to the left button, so a middle-button event is copied with the button
// swapped; type, positions and modifiers stay.
QMouseEvent leftButtonEvent(const QMouseEvent *event, Qt::MouseButtons buttons)
{
    return QMouseEvent(event->type(), event->position(), event->scenePosition(), event->globalPosition(),
                       Qt::LeftButton, buttons, event->modifiers(), QPointingDevice::primaryPointingDevice());
}
} // namespace

EditorGraphicsView::EditorGraphicsView(QWidget *parent, bool autoFitAllowed)
    : QGraphicsView(parent)
    , m_autoFitAllowed(autoFitAllowed)
{
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    // zoomTo places the view itself, so Qt must not shift it when the transform changes.
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setInteractionMode(RubberBandMode);
}

EditorGraphicsView::~EditorGraphicsView()
{
    followSpaceKey(false);
    delete m_rubberBand;
}

void EditorGraphicsView::setZoomWidget(ZoomWidget *zoomWidget)
{
    m_zoomWidget = zoomWidget;
    // The widget's requests go to the view, and zoomChanged and mouseZoom go back to the widget.
    // The connections are collected for clearZoomWidgetConnections; call that before attaching
    // another widget, or the former one stays connected too.
    m_zoomConnections << connect(zoomWidget, &ZoomWidget::zoomScaleChanged, this, &EditorGraphicsView::zoomTo);
    m_zoomConnections << connect(zoomWidget, &ZoomWidget::fitInView, this, [this]() { fitInView(); });
    m_zoomConnections << connect(zoomWidget, &ZoomWidget::autoFitChanged, this, &EditorGraphicsView::setAutoFit);
    m_zoomConnections << connect(this, &EditorGraphicsView::zoomChanged, zoomWidget, &ZoomWidget::setZoom);
    m_zoomConnections << connect(this, &EditorGraphicsView::mouseZoom, zoomWidget, &ZoomWidget::mouseZoom);
    zoomWidget->setZoom(m_zoom);
    zoomWidget->setAutoFitVisible(m_autoFitAllowed);
    zoomWidget->setAutoFit(m_autoFit);
}

void EditorGraphicsView::clearZoomWidgetConnections()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_zoomConnections))
        disconnect(connection);
    m_zoomConnections.clear();
}

void EditorGraphicsView::setFlipY(bool flipY)
{
    m_flipY = flipY;
    applyTransform();
}

void EditorGraphicsView::applyTransform()
{
    // Only the vertical scale is negated, so m11 equals m_zoom with or without the flip and can be
    // read back as the zoom.
    setTransform(QTransform::fromScale(m_zoom, m_flipY ? -m_zoom : m_zoom));
}

void EditorGraphicsView::zoomTo(double value, ZoomWidget::ZoomOrigin origin)
{
    m_zoom = value;
    if (origin == ZoomWidget::ZoomAtCenter) {
        // The centre must be read before the transform changes, as the same pixel shows another
        // scene point afterwards.
        const QPointF centre = mapToScene(viewport()->rect().center());
        applyTransform();
        centerOn(centre);
    } else {
        const QPoint cursor = viewport()->mapFromGlobal(QCursor::pos());
        // The scene point under the cursor is kept across zoom steps and read afresh only after
        // the cursor has moved more than 5 pixels, both axes added: 3 across and 2 down keep the
        // old point. Reading it at every step would let the rounding of scroll positions add up.
        const QPoint moved = cursor - m_anchorPoint;
        if (std::abs(moved.x()) + std::abs(moved.y()) > 5) {
            m_anchorPoint = cursor;
            m_anchorScenePoint = mapToScene(cursor);
        }
        applyTransform();
        // Centring on the anchor brings it near the middle; target is then the pixel that must
        // become the centre to put the anchor back under the cursor. With the middle at x = 400
        // and the cursor at 500, target lies 100 pixels left of the anchor.
        centerOn(m_anchorScenePoint);
        const QPointF mapped = mapFromScene(m_anchorScenePoint);
        const QPoint middlePoint = viewport()->rect().center();
        const QPoint target(roundSaturated(double(mapped.x()) - (m_anchorPoint.x() - middlePoint.x())),
                            roundSaturated(double(mapped.y()) - (m_anchorPoint.y() - middlePoint.y())));
        centerOn(mapToScene(target));
    }
    emit zoomChanged(m_zoom);
}

void EditorGraphicsView::fitInView()
{
    if (!m_scene)
        return;
    QGraphicsView::fitInView(m_scene->sceneRect(), Qt::KeepAspectRatio);
    // A large sprite fits at whatever zoom it needs, down to what the zoom control can show, and
    // the control follows it there; a tiny sprite stops at the control's largest step.
    if (m_zoomWidget && !m_zoomWidget->zoomSteps().isEmpty()) {
        // The base call changed the transform but not m_zoom. If the scale needs no bounding,
        // paintEvent later sees the difference and updates m_zoom.
        const double fitted = transform().m11();
        const double bounded = qBound(ZoomWidget::LowestZoom, fitted, m_zoomWidget->zoomSteps().last());
        if (bounded != fitted)
            zoomTo(bounded, ZoomWidget::ZoomAtCenter);
        else
            m_zoomWidget->setZoom(fitted);
    }
}

void EditorGraphicsView::setAutoFit(bool autoFit)
{
    if (!m_autoFitAllowed)
        return;
    m_autoFit = autoFit;
    if (autoFit)
        fitInView();
}

void EditorGraphicsView::triggerAutoFit()
{
    if (autoFitInForce())
        fitInView();
}

void EditorGraphicsView::setScene(EditorScene *scene)
{
    m_scene = scene;
    QGraphicsView::setScene(scene);
    if (!scene)
        return;
    // With the scene as context object the connection ends when the scene is deleted, so the
    // captured pointer is not used after that.
    connect(this, &EditorGraphicsView::zoomChanged, scene, [scene](double zoom) {
        scene->scaleFactorChanged(float(zoom));
    });
    if (autoFitInForce())
        fitInView();
}

void EditorGraphicsView::applyMode(int mode)
{
    // Sets only Qt's state and leaves m_mode to the callers.
    switch (mode) {
    case PanMode:
        setDragMode(QGraphicsView::ScrollHandDrag);
        setInteractive(false);
        break;
    case RubberBandMode:
        setDragMode(QGraphicsView::RubberBandDrag);
        setInteractive(true);
        break;
    case EditMode:
        setDragMode(QGraphicsView::NoDrag);
        setInteractive(true);
        break;
    // A view that is not interactive passes no mouse events to items, so in SelectMode the view's
    // own mouse handlers do the selecting.
    case ViewMode:
    case SelectMode:
        setDragMode(QGraphicsView::NoDrag);
        setInteractive(false);
        break;
    default:
        break;
    }
}

void EditorGraphicsView::setInteractionMode(EditorGraphicsView::InteractionMode mode)
{
    m_mode = mode;
    applyMode(mode);
}

void EditorGraphicsView::enterTemporaryPan()
{
    // A call made while already in PanMode would save PanMode as the mode to return to, so both
    // callers check m_mode first.
    m_savedMode = m_mode;
    m_mode = PanMode;
    applyMode(PanMode);
}

void EditorGraphicsView::endTemporaryPan()
{
    m_spaceReleasePending = false;
    setInteractionMode(m_savedMode);
    // If the pointer left during the pan, viewportEvent kept the filter so that the Space release
    // could still be heard; it can go now.
    if (!m_pointerInside)
        followSpaceKey(false);
}

void EditorGraphicsView::finishItemDrag()
{
    // Ends a drag held by an item by making up a left-button release; without a mouse grabber
    // there is nothing to end.
    QGraphicsScene *shown = scene();
    if (!shown || !shown->mouseGrabberItem())
        return;
    // Where the pointer was last seen: a drag that moved is never taken for a click.
    QMouseEvent release(QEvent::MouseButtonRelease, m_lastMousePosition,
                        viewport()->mapTo(window(), m_lastMousePosition), m_lastMouseGlobalPosition,
                        Qt::LeftButton, Qt::NoButton, m_lastModifiers, QPointingDevice::primaryPointingDevice());
    // Calls the base handler directly, so the mode and selection handling of this class's
    // mouseReleaseEvent does not run.
    QGraphicsView::mouseReleaseEvent(&release);
}

bool EditorGraphicsView::event(QEvent *event)
{
    if (event->type() == QEvent::Gesture)
        return handleGestureEvent(static_cast<QGestureEvent *>(event));
    return QGraphicsView::event(event);
}

bool EditorGraphicsView::handleGestureEvent(QGestureEvent *event)
{
    auto *pinch = static_cast<QPinchGesture *>(event->gesture(Qt::PinchGesture));
    if (!pinch)
        return true;
    return handlePinch(pinch);
}

bool EditorGraphicsView::handlePinch(QPinchGesture *pinch)
{
    // Pinch updates that do not change the scale are taken as handled without zooming.
    if (!(pinch->changeFlags() & QPinchGesture::ScaleFactorChanged))
        return true;
    // scaleFactor covers the step since the previous update, so it multiplies the current zoom.
    // The result stays within 0.1 and 10: 8 times 1.5 would be 12 and stops at 10.
    double zoom = m_zoom * pinch->scaleFactor();
    zoom = qMin(zoom, 10.0);
    zoom = qMax(zoom, 0.1);
    zoomTo(zoom, ZoomWidget::ZoomAtCursor);
    return true;
}

QGraphicsItem *EditorGraphicsView::selectableItemAt(const QPoint &position) const
{
    // The list runs from the topmost item down, so the first hit is the uppermost selectable one;
    // others above it are passed over.
    const QList<QGraphicsItem *> found = items(position);
    for (QGraphicsItem *item : found) {
        if (item->flags() & QGraphicsItem::ItemIsSelectable)
            return item;
    }
    return nullptr;
}

void EditorGraphicsView::beginSelection(const QPoint &position, bool ctrl)
{
    m_pressPoint = position;
    m_preselection.clear();
    // With Ctrl, the items selected at the press are remembered and the band adds to them;
    // otherwise the set stays empty and the band alone decides.
    if (ctrl && scene()) {
        const QList<QGraphicsItem *> selected = scene()->selectedItems();
        m_preselection = QSet<QGraphicsItem *>(selected.begin(), selected.end());
    }
}

void EditorGraphicsView::updateRubberBandSelection(const QPoint &position)
{
    // The point (-1, -1) means that no press is being tracked.
    if (m_pressPoint == QPoint(-1, -1))
        return;
    // QRect counts both corner pixels: a move of 4 right and 4 down gives 5 + 5 = 10 and still
    // counts as a click, while 5 and 4 give 11 and bring up the band. Once shown, the band stays
    // even if it shrinks again.
    const QRect rect = QRect(m_pressPoint, position).normalized();
    if (m_rubberBand) {
        m_rubberBand->setGeometry(rect);
    } else if (rect.width() + rect.height() > 10) {
        m_rubberBand = new QRubberBand(QRubberBand::Rectangle, viewport());
        m_rubberBand->setGeometry(rect);
        m_rubberBand->show();
    } else {
        return;
    }
    if (!scene())
        return;
    const QList<QGraphicsItem *> under = items(rect, Qt::IntersectsItemShape);
    const QSet<QGraphicsItem *> underSet(under.begin(), under.end());
    const QList<QGraphicsItem *> selected = scene()->selectedItems();
    // Drops the items the band has left, except those of the preselection, before adding the ones
    // it now touches.
    for (QGraphicsItem *item : selected) {
        if (!m_preselection.contains(item) && !underSet.contains(item))
            item->setSelected(false);
    }
    for (QGraphicsItem *item : under) {
        if (!item->isSelected() && (item->flags() & QGraphicsItem::ItemIsSelectable))
            item->setSelected(true);
    }
}

void EditorGraphicsView::endSelection()
{
    delete m_rubberBand;
    m_rubberBand = nullptr;
    m_preselection.clear();
    m_pressPoint = QPoint(-1, -1);
}

void EditorGraphicsView::mousePressEvent(QMouseEvent *event)
{
    // On a press, buttons() includes the button just pressed. handleSpace reads this record to
    // tell whether a drag is under way.
    m_heldButtons = event->buttons();
    m_lastMousePosition = event->position();
    m_lastMouseGlobalPosition = event->globalPosition();
    m_lastModifiers = event->modifiers();
    if (event->button() == Qt::MiddleButton && m_mode != PanMode) {
        enterTemporaryPan();
        QMouseEvent fake = leftButtonEvent(event, Qt::LeftButton);
        QGraphicsView::mousePressEvent(&fake);
        return;
    }
    if (event->button() == Qt::LeftButton && m_mode == SelectMode) {
        // Without Ctrl the press selects at once. With Ctrl the toggle waits for the release,
        // since the press may still grow into a band.
        m_ctrlAtPress = (event->modifiers() & Qt::ControlModifier) ? 1 : 0;
        QGraphicsItem *clicked = selectableItemAt(event->position().toPoint());
        if (!m_ctrlAtPress && scene()) {
            scene()->clearSelection();
            if (clicked)
                clicked->setSelected(true);
        }
        beginSelection(event->position().toPoint(), m_ctrlAtPress);
    }
    QGraphicsView::mousePressEvent(event);
}

void EditorGraphicsView::mouseMoveEvent(QMouseEvent *event)
{
    m_lastMousePosition = event->position();
    m_lastMouseGlobalPosition = event->globalPosition();
    m_lastModifiers = event->modifiers();
    if (event->buttons() == Qt::LeftButton && m_mode == SelectMode)
        updateRubberBandSelection(event->position().toPoint());
    QGraphicsView::mouseMoveEvent(event);
}

void EditorGraphicsView::mouseReleaseEvent(QMouseEvent *event)
{
    // On a release, buttons() no longer includes the released button, so NoButton means that
    // nothing is held.
    m_heldButtons = event->buttons();
    if (event->button() == Qt::MiddleButton) {
        QMouseEvent fake = leftButtonEvent(event, Qt::NoButton);
        // The hand drag must get its release while the pan's drag mode is still set, so the former
        // mode comes back afterwards.
        QGraphicsView::mouseReleaseEvent(&fake);
        m_spaceReleasePending = false;
        setInteractionMode(m_savedMode);
        return;
    }
    if (event->button() == Qt::LeftButton && m_mode == SelectMode) {
        // A Ctrl click toggles the item under the press point if no band came up. This has to run
        // before endSelection, which clears both the band and the point.
        QGraphicsItem *pressed = m_pressPoint == QPoint(-1, -1) ? nullptr : selectableItemAt(m_pressPoint);
        if (!m_rubberBand && m_ctrlAtPress && pressed)
            pressed->setSelected(!pressed->isSelected());
        endSelection();
    }
    QGraphicsView::mouseReleaseEvent(event);
    // Space was let go during the drag; the pan ends here, after the base class has finished the
    // drag.
    if (m_spaceReleasePending && m_heldButtons == Qt::NoButton)
        endTemporaryPan();
}

void EditorGraphicsView::wheelEvent(QWheelEvent *event)
{
    event->accept();
    int dx = event->angleDelta().x();
    int dy = event->angleDelta().y();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool fromMouse = event->device() && event->device()->type() == QInputDevice::DeviceType::Mouse;
    // The factor also applies to the zoom delta below: 120 becomes 600.
    if (modifiers & Qt::ControlModifier) {
        dx *= 5;
        dy *= 5;
    }
    if (modifiers & Qt::AltModifier) {
        int delta = dy;
        // Some platforms report a wheel turned with Alt as horizontal, so a mouse's delta may be
        // found on x.
        if (fromMouse && dy == 0)
            delta = dx;
        emit mouseZoom(delta);
        return;
    }
    // Shift turns a vertical mouse wheel sideways; a delta already on x takes the ordinary path
    // below.
    if ((modifiers & Qt::ShiftModifier) && fromMouse && dx == 0 && dy != 0) {
        scrollBy(-dy, 0);
        return;
    }
    // Wheel deltas are positive upwards and to the left, while scroll bar values grow downwards
    // and to the right, hence the signs.
    scrollBy(-dx, -dy);
}

void EditorGraphicsView::scrollBy(int dx, int dy)
{
    QScrollBar *h = horizontalScrollBar();
    QScrollBar *v = verticalScrollBar();
    h->setValue(qBound(h->minimum(), h->value() + dx, h->maximum()));
    v->setValue(qBound(v->minimum(), v->value() + dy, v->maximum()));
}

void EditorGraphicsView::keyPressEvent(QKeyEvent *event)
{
    // handleSpace returns false for marked repeats, which then go on to the base class.
    if (event->key() == Qt::Key_Space && handleSpace(event))
        return;
    QGraphicsView::keyPressEvent(event);
}

void EditorGraphicsView::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && handleSpace(event))
        return;
    QGraphicsView::keyReleaseEvent(event);
}

// A held key repeats. Under X11 each repeat is a release and a press with one time stamp, which
// Qt marks as repeated only when it finds the press already waiting behind the release; the
// others arrive as a plain release and press. So a press always means Space is down, and a
// release that comes while a drag of the pan is under way ends the pan only with that drag.
bool EditorGraphicsView::handleSpace(QKeyEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        m_spaceReleasePending = false;
        if (event->isAutoRepeat())
            return false;
        // No pan starts while a mouse button is held, since that would change the drag mode in the
        // middle of a drag; the press is still used up.
        if (m_mode != PanMode && QApplication::mouseButtons() == Qt::NoButton)
            enterTemporaryPan();
        return true;
    }
    if (event->isAutoRepeat())
        return false;
    if (m_mode == PanMode && m_heldButtons != Qt::NoButton) {
        m_spaceReleasePending = true;
        return true;
    }
    endTemporaryPan();
    return true;
}

void EditorGraphicsView::paintEvent(QPaintEvent *event)
{
    // Picks up a scale set without zoomTo, as the base fitInView does, and tells the listeners.
    // After zoomTo both values are equal and nothing is emitted.
    const double scale = transform().m11();
    if (scale != m_zoom) {
        m_zoom = scale;
        emit zoomChanged(m_zoom);
    }
    QGraphicsView::paintEvent(event);
}

void EditorGraphicsView::resizeEvent(QResizeEvent *event)
{
    // The base class goes first, so the fit works on the new layout.
    QGraphicsView::resizeEvent(event);
    if (!m_scene)
        return;
    m_scene->viewResized(viewport()->size());
    if (autoFitInForce())
        fitInView();
}

bool EditorGraphicsView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Enter) {
        m_pointerInside = true;
        followSpaceKey(true);
    } else if (event->type() == QEvent::Leave) {
        m_pointerInside = false;
        // PanMode with a different saved mode is taken for a temporary pan: the filter stays so
        // that the Space release is heard, and endTemporaryPan removes it.
        if (m_mode != PanMode || m_savedMode == PanMode)
            followSpaceKey(false);
    }
    if (m_scene) {
        if (event->type() == QEvent::Enter)
            m_scene->pointerEntered(event);
        else if (event->type() == QEvent::Leave)
            m_scene->pointerLeft(event);
    }
    return QGraphicsView::viewportEvent(event);
}

void EditorGraphicsView::followSpaceKey(bool follow)
{
    // A repeated call with the same value does nothing. qApp is null once the application object
    // is gone, which the destructor may meet.
    if (follow == m_followingSpace || !qApp)
        return;
    m_followingSpace = follow;
    if (follow)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool EditorGraphicsView::takesSpaceFrom(QObject *receiver) const
{
    // The view and its viewport get Space through their own key handlers. Objects that are not
    // widgets, such as the native window object, see a key before the focused widget does and must
    // let it pass.
    if (receiver == this || receiver == viewport() || !receiver->isWidgetType())
        return false;
    const auto *widget = static_cast<const QWidget *>(receiver);
    if (widget->window() != window())
        return false;
    // The focused widget keeps a Space it acts on: it types, presses, toggles, opens or selects.
    const QWidget *focus = QApplication::focusWidget();
    return !(focus && usesSpace(focus));
}

bool EditorGraphicsView::usesSpace(const QWidget *widget)
{
    // The input-method attribute covers text fields, so their classes need no listing here.
    return widget->testAttribute(Qt::WA_InputMethodEnabled) || qobject_cast<const QAbstractButton *>(widget)
        || qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractItemView *>(widget)
        || qobject_cast<const QAbstractSpinBox *>(widget);
}

bool EditorGraphicsView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Space && takesSpaceFrom(watched)) {
            // The result is ignored on purpose: repeats are swallowed too, so the watched widget
            // gets no part of a Space meant for panning.
            handleSpace(key);
            return true;
        }
    }
    return QGraphicsView::eventFilter(watched, event);
}
