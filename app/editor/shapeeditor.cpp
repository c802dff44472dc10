/*
 * Builds the shape panel, a toolbar above a stack of the recent files page and the view, and makes
 * a new FixtureEditorScene for each element it is given. Buttons and shortcuts call the scene's
 * operations. The x and y edits belong to m_currentHandle, which the scene's handle signals set
 * and clear: typing moves that handle at once, and finishing the edit commits the move.
 * m_typingEdit marks the edit whose text is not committed yet, so a change of element has to call
 * commitPendingEdit() before the old scene goes.
 */
#include "shapeeditor.h"

#include "editorgraphicsview.h"
#include "element.h"
#include "exporter.h"
#include "fixtureeditorscene.h"
#include "grecentfilewidget.h"
#include "shape.h"
#include "shapecirclehandle.h"
#include "shapehandle.h"
#include "svgicon.h"
#include "theme.h"
#include "toolbarstylesheet.h"
#include "tracerdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
const QPolygonF DefaultTriangle({QPointF(0, 0), QPointF(40, 40), QPointF(0, 40)});

// What the edits show for a handle: a radius handle may rest anywhere around the centre, and its
// edit shows the radius.
QPointF reportedPosition(const ShapeHandle *handle)
{
    // The edit must show the distance, not the x coordinate: a radius handle at (12, 16) is
    // reported as (20, 0).
    if (const auto *radius = dynamic_cast<const ShapeCircleHandle *>(handle))
        return QPointF(radius->radius(), 0);
    return handle->pos();
}
} // namespace

ShapeEditor::ShapeEditor(QWidget *parent)
    : QWidget(parent)
    , m_tracerRunner(runTracerDialog)
{
    setupForm();
    setDynamicStyleSheet(m_toolbar, toolbarStyleSheet);
    m_view->setFlipY(true);
    m_view->setBackgroundBrush(QColor(128, 128, 128, 255));

    auto *copy = new QShortcut(QKeySequence::Copy, this);
    // Copy and paste answer anywhere in the window. The two delete shortcuts below need the focus
    // inside this panel, so Delete pressed elsewhere removes no shape.
    copy->setContext(Qt::WindowShortcut);
    connect(copy, &QShortcut::activated, this, &ShapeEditor::on_copyButton_clicked);
    auto *paste = new QShortcut(QKeySequence::Paste, this);
    paste->setContext(Qt::WindowShortcut);
    connect(paste, &QShortcut::activated, this, &ShapeEditor::on_pasteButton_clicked);
    auto *remove = new QShortcut(QKeySequence::Delete, this);
    remove->setContext(Qt::WidgetWithChildrenShortcut);
    connect(remove, &QShortcut::activated, this, &ShapeEditor::on_deleteButton_clicked);
    auto *backspace = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Backspace")), this);
    backspace->setContext(Qt::WidgetWithChildrenShortcut);
    connect(backspace, &QShortcut::activated, this, &ShapeEditor::on_deleteButton_clicked);

    updateButtons();
    showVertexEdits(false);
}

ShapeEditor::~ShapeEditor()
{
    // The scene's handles report their destruction to the panel while it is still whole.
    m_view->setScene(nullptr);
    // The view does not own its scene, so the panel deletes it, after detaching the view.
    delete m_scene;
    m_scene = nullptr;
}

QToolButton *ShapeEditor::addToolButton(QHBoxLayout *layout, const QString &name, const QString &icon,
                                        const QString &tip, const QString &text)
{
    auto *button = new QToolButton(m_toolbar);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setStatusTip(tip);
    button->setText(text);
    button->setIcon(svgIcon(icon));
    button->setFixedSize(34, 34);
    button->setIconSize(QSize(24, 24));
    layout->addWidget(button);
    m_editButtons.append(button);
    return button;
}

void ShapeEditor::setupForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ShapeEditor"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHorizontalStretch(100);
    setSizePolicy(policy);

    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    auto *bar = new QHBoxLayout(m_toolbar);
    bar->setObjectName(QStringLiteral("horizontalLayout"));
    m_addCircleButton = addToolButton(bar, QStringLiteral("addCircleButton"),
                                      QStringLiteral(":tov_icons/toolbar/add-circle.svg"), tr("Add circle"), tr("+P"));
    addToolButton(bar, QStringLiteral("addPolygonButton"), QStringLiteral(":tov_icons/toolbar/add-polygon.svg"),
                  tr("Add polygon"), tr("+P"));
    addToolButton(bar, QStringLiteral("tracerButton"), QStringLiteral(":tov_icons/toolbar/magic-wand.svg"),
                  tr("Shape tracer"), tr("..."));
    QToolButton *copy = addToolButton(bar, QStringLiteral("copyButton"), QStringLiteral(":tov_icons/toolbar/copy.svg"),
                                      tr("Copy"), tr("Copy"));
    copy->setMinimumSize(34, 34);
    QToolButton *paste = addToolButton(bar, QStringLiteral("pasteButton"),
                                       QStringLiteral(":tov_icons/toolbar/paste.svg"), tr("Paste"), tr("Paste"));
    paste->setMinimumSize(34, 34);
    addToolButton(bar, QStringLiteral("deleteButton"), QStringLiteral(":tov_icons/toolbar/delete.svg"),
                  tr("Delete polygon"), tr("-"));
    bar->addItem(new QSpacerItem(60, 20, QSizePolicy::Maximum, QSizePolicy::Minimum));
    addToolButton(bar, QStringLiteral("flipHorizontally"), QStringLiteral(":tov_icons/toolbar/flip-horizontal.svg"),
                  tr("Flip horizontaly"), QString());
    addToolButton(bar, QStringLiteral("flipVertically"), QStringLiteral(":tov_icons/toolbar/flip-vertical.svg"),
                  tr("Flip vertically"), QString());
    bar->addItem(new QSpacerItem(60, 20, QSizePolicy::Maximum, QSizePolicy::Minimum));
    m_vertexXLabel = new QLabel(tr("x:"), m_toolbar);
    m_vertexXLabel->setObjectName(QStringLiteral("vertexXLabel"));
    bar->addWidget(m_vertexXLabel);
    m_vertexXLineEdit = new QLineEdit(m_toolbar);
    m_vertexXLineEdit->setObjectName(QStringLiteral("vertexXLineEdit"));
    m_vertexXLineEdit->setMinimumSize(0, 0);
    m_vertexXLineEdit->setMaximumWidth(80);
    bar->addWidget(m_vertexXLineEdit);
    m_vertexYLabel = new QLabel(tr("y:"), m_toolbar);
    m_vertexYLabel->setObjectName(QStringLiteral("vertexYLabel"));
    bar->addWidget(m_vertexYLabel);
    m_vertexYLineEdit = new QLineEdit(m_toolbar);
    m_vertexYLineEdit->setObjectName(QStringLiteral("vertexYLineEdit"));
    m_vertexYLineEdit->setMinimumSize(0, 0);
    m_vertexYLineEdit->setMaximumWidth(80);
    bar->addWidget(m_vertexYLineEdit);
    bar->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // The bar keeps room for the edits while they are hidden, and the label for the wider of the
    // texts it shows, so the bar's width never depends on the active handle: in a narrow window a
    // wider bar widens the window, which moves the view under the pointer that pressed a handle.
    const QList<QWidget *> edits{m_vertexXLabel, m_vertexXLineEdit, m_vertexYLabel, m_vertexYLineEdit};
    for (QWidget *edit : edits) {
        QSizePolicy policy = edit->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        edit->setSizePolicy(policy);
    }
    int labelWidth = 0;
    for (const QString &text : {QStringLiteral("x:"), QStringLiteral("r:")}) {
        m_vertexXLabel->setText(text);
        labelWidth = qMax(labelWidth, m_vertexXLabel->minimumSizeHint().width());
    }
    m_vertexXLabel->setText(tr("x:"));
    m_vertexXLabel->setMinimumWidth(labelWidth);
    layout->addWidget(m_toolbar);

    m_stackedWidget = new QStackedWidget(this);
    m_stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    m_recentFiles = new GRecentFileWidget(nullptr, QColor());
    m_recentFiles->setObjectName(QStringLiteral("recentFilesPage"));
    // The stack takes ownership of its pages. This one gets index 0 and the view index 1, the
    // numbers used below and in updateButtons().
    m_stackedWidget->addWidget(m_recentFiles);
    m_view = new EditorGraphicsView(nullptr, false);
    m_view->setObjectName(QStringLiteral("graphicsView"));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    m_stackedWidget->addWidget(m_view);
    m_stackedWidget->setCurrentIndex(0);
    layout->addWidget(m_stackedWidget);

    // Must follow the creation of all the named widgets, as it looks up only the children that
    // exist now.
    QMetaObject::connectSlotsByName(this);
    // editingFinished comes on Return and again when the focus leaves; commitTypedValue() ignores
    // the second one because nothing is being typed any more.
    connect(m_vertexXLineEdit, &QLineEdit::editingFinished, this, [this] { commitTypedValue(m_vertexXLineEdit); });
    connect(m_vertexYLineEdit, &QLineEdit::editingFinished, this, [this] { commitTypedValue(m_vertexYLineEdit); });
}

void ShapeEditor::setZoomWidget(ZoomWidget *zoomWidget)
{
    m_view->setZoomWidget(zoomWidget);
}

void ShapeEditor::setElement(Element *element)
{
    // The element already shown keeps its scene, and with it the current shape and the selected
    // vertices; only the shapes are brought up to date.
    if (element == m_element && m_scene) {
        m_scene->rebuildShapes();
        updateButtons();
        return;
    }
    // A value typed for the body being left belongs to that body.
    commitPendingEdit();
    m_element = element;
    // The view lets go of the scene before the scene is deleted.
    m_view->setScene(nullptr);
    delete m_scene;
    m_scene = nullptr;
    if (element) {
        m_scene = new FixtureEditorScene(m_exporter, element);
        // Sent before a fixture is selected, so a receiver that connects to the scene here still
        // gets its first currentShapeChanged. The panel's own connections are made before the
        // selection for the same reason.
        emit sceneChanged(m_scene);
        connect(m_scene, &ShapeEditorScene::shapeHandleActivated, this, &ShapeEditor::shapeHandleActivated);
        connect(m_scene, &ShapeEditorScene::shapeHandleDeactivated, this, &ShapeEditor::shapeHandleDeactivated);
        m_scene->selectFirstFixture();
        m_view->setScene(m_scene);
    }
    updateButtons();
}

void ShapeEditor::exporterChanged(Exporter *exporter)
{
    // Kept even without a scene, because setElement() hands it to the next scene it makes.
    m_exporter = exporter;
    if (!m_scene)
        return;
    m_scene->exporterChanged(exporter);
    updateButtons();
}

void ShapeEditor::updateButtons()
{
    // Without an exporter the circle button stays as it was.
    if (m_exporter)
        m_addCircleButton->setVisible(m_exporter->supportsCircles());
    const bool hasBody = m_element != nullptr;
    for (QToolButton *button : std::as_const(m_editButtons))
        button->setEnabled(hasBody);
    // The first element replaces the recent files page with the view. A null element later
    // disables the buttons but does not switch back.
    if (hasBody)
        m_stackedWidget->setCurrentIndex(1);
}

// A radius needs one number, so it uses the x edit under the label "r:" and hides the y edit.
// Hiding the edits also clears them, so no value of an earlier handle is left behind.
void ShapeEditor::showVertexEdits(bool show, bool radius)
{
    if (show) {
        m_vertexXLabel->show();
        m_vertexXLineEdit->show();
        m_vertexYLabel->setVisible(!radius);
        m_vertexYLineEdit->setVisible(!radius);
        m_vertexXLabel->setText(radius ? QStringLiteral("r:") : QStringLiteral("x:"));
    } else {
        m_vertexXLabel->hide();
        m_vertexXLineEdit->hide();
        m_vertexYLabel->hide();
        m_vertexYLineEdit->hide();
        m_vertexXLineEdit->clear();
        m_vertexYLineEdit->clear();
    }
}

void ShapeEditor::shapeHandleActivated(ShapeHandle *handle)
{
    if (!handle) {
        showVertexEdits(false);
        return;
    }
    m_currentHandle = handle;
    // Text typed for the previous handle must not be committed to this one, and with no edit
    // marked as being typed in, the call below fills both.
    m_typingEdit = nullptr;
    handle->setListener(this);
    showVertexEdits(true, dynamic_cast<ShapeCircleHandle *>(handle) != nullptr);
    // Fills the edits at once instead of waiting for the handle's first move.
    handlePositionChanged(reportedPosition(handle));
}

void ShapeEditor::handlePositionChanged(const QPointF &position)
{
    // Moves caused by typing arrive here as well as drags, hence the flag that spares the edit
    // being typed in.
    writeVertexEdits(position, true);
}

// With whileTyping set, the edit in use is left alone: after "1." the handle stands at 1, and
// writing that back would remove the point under the user's cursor. Numbers get six significant
// digits, so 123.45678 shows as 123.457.
void ShapeEditor::writeVertexEdits(const QPointF &position, bool whileTyping)
{
    if (!whileTyping || m_typingEdit != m_vertexXLineEdit)
        m_vertexXLineEdit->setText(QString::number(position.x(), 'g', 6));
    if (!whileTyping || m_typingEdit != m_vertexYLineEdit)
        m_vertexYLineEdit->setText(QString::number(position.y(), 'g', 6));
}

void ShapeEditor::shapeHandleDeactivated(ShapeHandle *handle)
{
    // When the selection passes from one handle to another, the new one may be activated before
    // the old one is deactivated. The late report of the old handle must not hide the edits of the
    // new one.
    if (handle == m_currentHandle) {
        m_currentHandle = nullptr;
        m_typingEdit = nullptr;
        showVertexEdits(false);
    } else if (!m_currentHandle) {
        showVertexEdits(false);
    }
}

void ShapeEditor::on_addCircleButton_clicked()
{
    if (m_scene)
        m_scene->addCircle();
}

void ShapeEditor::on_addPolygonButton_clicked()
{
    // The triangle is moved to the middle of the view, whereas a traced outline keeps its own
    // coordinates.
    if (m_scene)
        m_scene->addPolygon(DefaultTriangle, true);
}

void ShapeEditor::on_tracerButton_clicked()
{
    if (!m_scene || !m_element)
        return;
    QPolygonF polygon;
    // False means that there is no outline to add.
    if (!m_tracerRunner(m_element, this, polygon))
        return;
    // An outline of fewer than three vertices is no polygon fixture.
    if (polygon.size() < 3 || !m_scene)
        return;
    m_scene->addPolygon(polygon, false);
}

void ShapeEditor::on_copyButton_clicked()
{
    if (m_scene)
        m_scene->copyCurrentFixture();
}

void ShapeEditor::on_pasteButton_clicked()
{
    if (m_scene)
        m_scene->pasteFixture();
}

void ShapeEditor::on_deleteButton_clicked()
{
    if (!m_scene)
        return;
    // With something selected the scene tries to delete vertices first; otherwise the whole
    // current shape goes.
    if (!m_scene->selectedItems().isEmpty())
        m_scene->deleteSelection();
    else
        m_scene->deleteCurrentShape();
}

void ShapeEditor::on_flipHorizontally_clicked()
{
    if (m_scene)
        m_scene->flipHorizontally();
}

void ShapeEditor::on_flipVertically_clicked()
{
    if (m_scene)
        m_scene->flipVertically();
}

void ShapeEditor::on_vertexXLineEdit_textEdited(const QString &)
{
    // Set before the value is applied, because moving the handle reports back through
    // handlePositionChanged(), which must already know which edit to spare. textEdited comes only
    // from the user's typing, so setText() does not lead back here.
    m_typingEdit = m_vertexXLineEdit;
    applyTypedValue(m_vertexXLineEdit);
}

void ShapeEditor::on_vertexYLineEdit_textEdited(const QString &)
{
    m_typingEdit = m_vertexYLineEdit;
    applyTypedValue(m_vertexYLineEdit);
}

// Moves the current handle to the typed value without committing it. Returns true only if the text
// was a usable number for this edit and handle.
bool ShapeEditor::applyTypedValue(QLineEdit *edit)
{
    if (!m_currentHandle)
        return false;
    // A partial number ("-", "") is no value yet and moves nothing.
    bool ok = false;
    const double value = edit->text().toDouble(&ok);
    // "inf" and "nan" convert without an error, so they have to be refused separately.
    if (!ok || !std::isfinite(value))
        return false;
    if (dynamic_cast<ShapeCircleHandle *>(m_currentHandle)) {
        if (edit != m_vertexXLineEdit || value < 0)
            return false;
        // The radius, along the direction in which the handle already points.
        const QPointF position = m_currentHandle->pos();
        const double length = std::hypot(position.x(), position.y());
        // A handle at (12, 16) has the length 20; typing 30 scales it by 1.5 to (18, 24). A handle
        // on the centre has no direction and goes to (value, 0).
        m_currentHandle->setPos(length > 0 ? position * (value / length) : QPointF(value, 0));
    } else if (edit == m_vertexXLineEdit) {
        m_currentHandle->setX(value);
    } else {
        m_currentHandle->setY(value);
    }
    return true;
}

// Brings the document up to what the view shows: first a drag under way is ended as if the button
// were released, then a typed value is committed.
void ShapeEditor::commitPendingEdit()
{
    m_view->finishItemDrag();
    if (m_typingEdit)
        commitTypedValue(m_typingEdit);
}

void ShapeEditor::commitTypedValue(QLineEdit *edit)
{
    // Nothing was typed in this edit since the last commit, so leaving it makes no undo step.
    if (m_typingEdit != edit)
        return;
    // Cleared before the commit, so an editingFinished that arrives during it stops at the check
    // above.
    m_typingEdit = nullptr;
    // Committing may change m_currentHandle, so the handle is remembered here and compared at the
    // end before it is used again.
    ShapeHandle *handle = m_currentHandle;
    if (!handle)
        return;
    // The typed value becomes one undo step, as the end of a drag does. A text that is no
    // number may have moved the handle on the way ("1e40" of "1e400"): the shape goes back to
    // what the document holds, so the view never shows what the file will not.
    if (Shape *shape = handle->ownerShape()) {
        // Applying the same text again changes nothing: a radius already at the typed length is
        // scaled by 1. The result tells whether to commit or to go back.
        if (applyTypedValue(edit))
            shape->handleReleased(handle);
        else
            shape->updateFromFixture();
    }
    // Writes both edits, including the one typed in, so a text such as "007" becomes "7" and a
    // refused one gives way to the handle's real value.
    if (m_currentHandle == handle)
        writeVertexEdits(reportedPosition(handle), false);
}
