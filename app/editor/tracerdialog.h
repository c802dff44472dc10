#ifndef TRACERDIALOG_H
#define TRACERDIALOG_H

#include "outlinetracer.h"

#include <QDialog>
#include <QGraphicsPixmapItem>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPolygonF>
#include <QStringList>

class CheckeredBackgroundRect;
class EditorGraphicsView;
class EditorScene;
class Element;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QGraphicsEllipseItem;
class QGraphicsPolygonItem;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;
class TracerDialog;
class ZoomWidget;

// The sprite image in the tracer's preview; a press on it chooses the tracer's start pixel.
class PixmapItem : public QGraphicsPixmapItem
{
public:
    PixmapItem(const QPixmap &pixmap, EditorScene *scene, TracerDialog *dialog);
    ~PixmapItem() override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;

private:
    TracerDialog *m_dialog;
};

// The modal "Tracer" dialog: traces the opaque outline of a body's image (or of the combined
// alpha of all its frames) with the user's tolerance, threshold and mode, previews it, and hands
// the polygon to the shape editor on OK. Keeps its values in the settings group "tracer".
class TracerDialog : public QDialog
{
    Q_OBJECT

public:
    TracerDialog(Element *element, QWidget *parent = nullptr);
    ~TracerDialog() override;

    QPolygonF polygon() const { return m_polygon; }
    void updatePreview();
    void setStartPoint(const QPoint &pixel);

    EditorGraphicsView *view() const { return m_view; }
    ZoomWidget *zoomWidget() const { return m_zoom; }
    EditorScene *previewScene() const { return m_scene; }
    QGraphicsPolygonItem *outlineItem() const { return m_outlineItem; }
    PixmapItem *pixmapItem() const { return m_pixmapItem; }
    const QList<QGraphicsEllipseItem *> &vertexDots() const { return m_vertexDots; }

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void on_alphaThresholdSpinBox_valueChanged(int value);
    void on_toleranceSpinBox_valueChanged(double value);
    void on_traceModeComboBox_currentIndexChanged(int index);
    void on_animationTraceMode_currentIndexChanged(int index);
    void on_animationPhaseSlider_valueChanged(int position);

private:
    void setupForm();
    void readSettings();
    void writeSettings();
    QImage combinedImage(int frameMode, int threshold) const;

    EditorScene *m_scene;
    OutlineTracer m_tracer;
    QPixmap m_framePixmap;
    QImage m_traceImage;
    bool m_stale = true;
    int m_combinedThreshold = -1;
    QStringList m_combinedFrames;
    QGraphicsPolygonItem *m_outlineItem = nullptr;
    QPolygonF m_polygon;
    Element *m_element;
    PixmapItem *m_pixmapItem = nullptr;
    CheckeredBackgroundRect *m_background = nullptr;
    QList<QGraphicsEllipseItem *> m_vertexDots;
    bool m_ready = false;

    EditorGraphicsView *m_view = nullptr;
    ZoomWidget *m_zoom = nullptr;
    QDoubleSpinBox *m_tolerance = nullptr;
    QSpinBox *m_threshold = nullptr;
    QComboBox *m_traceMode = nullptr;
    QLabel *m_phaseLabel = nullptr;
    QSlider *m_phaseSlider = nullptr;
    QLabel *m_frameModeLabel = nullptr;
    QComboBox *m_frameMode = nullptr;
    QLineEdit *m_vertexCount = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};

// Runs the tracer modally for the body; true with the traced polygon when the user accepted.
bool runTracerDialog(Element *element, QWidget *parent, QPolygonF &polygon);

#endif
