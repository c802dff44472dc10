#ifndef SHAPEEDITOR_H
#define SHAPEEDITOR_H

#include "handleposlistener.h"

#include <QPolygonF>
#include <QWidget>

#include <functional>

class EditorGraphicsView;
class Element;
class Exporter;
class FixtureEditorScene;
class GRecentFileWidget;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class ShapeHandle;
class ZoomWidget;

// The document window's centre panel: a tool bar over a start page of recent projects and the
// editor view of the current body's fixture editor scene, which the panel owns and replaces when
// the body changes. Changes the document only through the scene's undo steps.
class ShapeEditor : public QWidget, public HandlePosListener
{
    Q_OBJECT

public:
    // Runs the tracer for a body; true with the polygon when the user accepted. Tests replace it.
    using TracerRunner = std::function<bool(Element *element, QWidget *parent, QPolygonF &polygon)>;

    explicit ShapeEditor(QWidget *parent = nullptr);
    ~ShapeEditor() override;

    void setZoomWidget(ZoomWidget *zoomWidget);
    void handlePositionChanged(const QPointF &position) override;
    void setTracerRunner(const TracerRunner &runner) { m_tracerRunner = runner; }
    // Ends a drag of a vertex, shape or the anchor under way where it stands, and commits a value
    // still being typed into the x, y or r field; each becomes one undo step. A text that is no
    // usable number puts the handle back where the document has it.
    void commitPendingEdit();

    FixtureEditorScene *scene() const { return m_scene; }
    EditorGraphicsView *view() const { return m_view; }
    Element *element() const { return m_element; }
    ShapeHandle *currentHandle() const { return m_currentHandle; }

signals:
    void sceneChanged(FixtureEditorScene *scene);

public slots:
    void setElement(Element *element);
    void exporterChanged(Exporter *exporter);
    void shapeHandleActivated(ShapeHandle *handle);
    void shapeHandleDeactivated(ShapeHandle *handle) override;

private slots:
    void on_addCircleButton_clicked();
    void on_addPolygonButton_clicked();
    void on_tracerButton_clicked();
    void on_copyButton_clicked();
    void on_pasteButton_clicked();
    void on_deleteButton_clicked();
    void on_flipHorizontally_clicked();
    void on_flipVertically_clicked();
    void on_vertexXLineEdit_textEdited(const QString &text);
    void on_vertexYLineEdit_textEdited(const QString &text);

private:
    void setupForm();
    QToolButton *addToolButton(QHBoxLayout *layout, const QString &name, const QString &icon, const QString &tip,
                               const QString &text);
    void updateButtons();
    void showVertexEdits(bool show, bool radius = false);
    void writeVertexEdits(const QPointF &position, bool whileTyping);
    bool applyTypedValue(QLineEdit *edit);
    void commitTypedValue(QLineEdit *edit);

    FixtureEditorScene *m_scene = nullptr;
    Element *m_element = nullptr;
    Exporter *m_exporter = nullptr;
    ShapeHandle *m_currentHandle = nullptr;
    TracerRunner m_tracerRunner;
    // The edit the user is typing into: the handle's reports leave its text alone until the
    // value is committed (Return or leaving the field).
    QLineEdit *m_typingEdit = nullptr;

    QWidget *m_toolbar = nullptr;
    QList<QToolButton *> m_editButtons;
    QToolButton *m_addCircleButton = nullptr;
    QLabel *m_vertexXLabel = nullptr;
    QLineEdit *m_vertexXLineEdit = nullptr;
    QLabel *m_vertexYLabel = nullptr;
    QLineEdit *m_vertexYLineEdit = nullptr;
    QStackedWidget *m_stackedWidget = nullptr;
    GRecentFileWidget *m_recentFiles = nullptr;
    EditorGraphicsView *m_view = nullptr;
};

#endif
