#ifndef EDITORGRAPHICSVIEW_H
#define EDITORGRAPHICSVIEW_H

#include "zoomwidget.h"

#include <QGraphicsView>
#include <QPointer>
#include <QList>
#include <QMetaObject>
#include <QSet>

class EditorScene;
class QGestureEvent;
class QPinchGesture;
class QRubberBand;

// The zoomable, pannable view of the editor's scenes: its own zoom factor applied as the whole
// transform (mirrored for y-up scenes), zoom about the centre or the cursor, pinch and Alt+wheel
// zoom, temporary panning with Space or the middle button, five interaction modes and fitting.
// Owns neither its scene nor its zoom control.
class EditorGraphicsView : public QGraphicsView
{
    Q_OBJECT

public:
    enum InteractionMode { PanMode = 0, RubberBandMode = 1, EditMode = 2, ViewMode = 3, SelectMode = 4 };
    Q_ENUM(InteractionMode)

    explicit EditorGraphicsView(QWidget *parent = nullptr, bool autoFitAllowed = false);
    ~EditorGraphicsView() override;

    void setZoomWidget(ZoomWidget *zoomWidget);
    void setFlipY(bool flipY);
    double zoom() const { return m_zoom; }
    InteractionMode interactionMode() const { return m_mode; }
    bool autoFit() const { return m_autoFit; }
    void clearZoomWidgetConnections();
    void applyTransform();
    bool handleGestureEvent(QGestureEvent *event);
    bool handlePinch(QPinchGesture *pinch);
    void scrollBy(int dx, int dy);
    EditorScene *editorScene() const { return m_scene; }
    // Ends a drag of a scene item that is under way as letting go of the button there would,
    // so that the document holds what the view shows before anything reads it.
    void finishItemDrag();

signals:
    void mouseZoom(int delta);
    void zoomChanged(double zoom);

public slots:
    void zoomTo(double value, ZoomWidget::ZoomOrigin origin);
    virtual void fitInView();
    void setAutoFit(bool autoFit);
    void triggerAutoFit();
    void setScene(EditorScene *scene);
    void setInteractionMode(EditorGraphicsView::InteractionMode mode);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyMode(int mode);
    void enterTemporaryPan();
    void endTemporaryPan();
    // True when the Space key event was taken for the temporary pan.
    bool handleSpace(QKeyEvent *event);
    QGraphicsItem *selectableItemAt(const QPoint &position) const;
    void beginSelection(const QPoint &position, bool ctrl);
    void updateRubberBandSelection(const QPoint &position);
    void endSelection();
    bool autoFitInForce() const { return m_autoFitAllowed && m_autoFit; }
    bool takesSpaceFrom(QObject *receiver) const;
    static bool usesSpace(const QWidget *widget);
    void followSpaceKey(bool follow);

    EditorScene *m_scene = nullptr;
    double m_zoom = 1.0;
    QPoint m_anchorPoint;
    QPointF m_anchorScenePoint;
    bool m_flipY = false;
    const bool m_autoFitAllowed;
    bool m_autoFit = false;
    QList<QMetaObject::Connection> m_zoomConnections;
    InteractionMode m_mode = RubberBandMode;
    InteractionMode m_savedMode = RubberBandMode;
    int m_ctrlAtPress = 0;
    QPoint m_pressPoint = QPoint(-1, -1);
    QRubberBand *m_rubberBand = nullptr;
    QSet<QGraphicsItem *> m_preselection;
    QPointer<ZoomWidget> m_zoomWidget;
    // While the pointer is over the viewport, or a pan begun there is under way, Space pans
    // unless the widget with the keyboard focus acts on it.
    bool m_pointerInside = false;
    bool m_followingSpace = false;
    // A Space release came during a drag of the pan: the pan ends with the drag, unless a press
    // shows first that the key is still held.
    bool m_spaceReleasePending = false;
    Qt::MouseButtons m_heldButtons;
    QPointF m_lastMousePosition;
    QPointF m_lastMouseGlobalPosition;
    Qt::KeyboardModifiers m_lastModifiers;
};

#endif
