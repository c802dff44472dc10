/*
 * Traces the outline of a sprite image into a polygon and previews it over that image.
 * Construction builds the widgets, fills the scene and restores the saved values while m_ready is
 * still false, then runs the first trace. From then on a changed control or a press on the image
 * leads to updatePreview(), which picks the source image, traces and simplifies it and rebuilds
 * the overlay. The polygon left by the last run is what runTracerDialog() hands back on
 * acceptance.
 */
#include "tracerdialog.h"

#include "checkeredbackgroundrect.h"
#include "editorgraphicsview.h"
#include "editorscene.h"
#include "element.h"
#include "globalsettings.h"
#include "outlinesimplification.h"
#include "zoomwidget.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGraphicsSceneMouseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Colours are stored as 32-bit ARGB numbers. fromRgba() keeps their alpha, which QColor's plain
// QRgb constructor would ignore.
QColor gridColor(const GlobalSettings &settings, const QString &key, uint fallback)
{
    return QColor::fromRgba(settings.value(key, fallback).toUInt());
}
} // namespace

PixmapItem::PixmapItem(const QPixmap &pixmap, EditorScene *scene, TracerDialog *dialog)
    : QGraphicsPixmapItem(pixmap)
    , m_dialog(dialog)
{
    // Presses on transparent pixels choose a start pixel too.
    setShapeMode(QGraphicsPixmapItem::BoundingRectShape);
    // The scene owns the item from here on and deletes it along with itself.
    scene->addItem(this);
    // The dialog also gives the item a (1, -1) scale, so it extends from this position towards y =
    // 0. Row 10 of a 64 pixel high image lies at scene y 64 - 10 = 54.
    setPos(0, pixmap.height());
}

PixmapItem::~PixmapItem() = default;

void PixmapItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Item coordinates already have the position and the vertical flip undone, so y counts rows
    // from the image's top. A press at (10.6, 3.2) selects pixel (11, 3).
    const QPointF pos = event->pos();
    m_dialog->setStartPoint(QPoint(int(std::round(pos.x())), int(std::round(pos.y()))));
    m_dialog->updatePreview();
    event->accept();
}

// The order of steps matters: setupForm() creates the widgets and connects the slots, the combo
// boxes need their entries before readSettings() selects one, and the pixmap item must exist
// before the phase slider moves, because its slot writes to that item.
TracerDialog::TracerDialog(Element *element, QWidget *parent)
    : QDialog(parent)
    , m_scene(new EditorScene)
    , m_framePixmap(element->pixmap())
    , m_element(element)
{
    setupForm();

    m_view->setScene(m_scene);
    m_view->setFlipY(true);
    m_view->setZoomWidget(m_zoom);
    m_view->setInteractionMode(EditorGraphicsView::EditMode);
    m_view->setBackgroundBrush(QColor(128, 128, 128, 255));
    m_scene->setBackgroundBrush(QColor(128, 128, 128, 255));

    m_pixmapItem = new PixmapItem(m_framePixmap, m_scene, this);
    m_pixmapItem->setTransform(QTransform::fromScale(1, -1));

    m_outlineItem = new QGraphicsPolygonItem;
    // Without this the outline, which lies above the image, could take presses meant for the
    // pixmap item.
    m_outlineItem->setAcceptedMouseButtons(Qt::NoButton);
    m_scene->addItem(m_outlineItem);

    // The item data carries the mode handed to the tracer, while the settings store the index, so
    // reordering entries changes what a saved index selects.
    m_traceMode->addItem(QStringLiteral("Natural"), int(OutlineTracer::Natural));
    m_traceMode->addItem(QStringLiteral("Straight"), int(OutlineTracer::Straight));
    m_frameMode->addItem(QStringLiteral("Single frame"), 0);
    m_frameMode->addItem(QStringLiteral("All frames - intersection"), 1);
    m_frameMode->addItem(QStringLiteral("All frames - union"), 2);

    readSettings();

    const int images = element->imageCount();
    // A single image has no phases to step through. The hidden frame mode keeps its restored
    // value, so such an element is still traced through combinedImage() unless that value is
    // "Single frame".
    if (images < 2) {
        m_phaseSlider->hide();
        m_phaseLabel->hide();
        m_frameMode->hide();
        m_frameModeLabel->hide();
    } else {
        m_phaseSlider->setRange(0, images - 1);
    }
    const int current = int(element->imageFileNames().indexOf(element->currentImageName()));
    // indexOf() gives -1 for a name not in the list, which becomes phase 0. A non-zero phase fires
    // the slider's slot here and loads that frame; phase 0 fires nothing and keeps the element's
    // pixmap.
    m_phaseSlider->setValue(qMax(0, current));

    // Up to here the slots fired by restored values return early from updatePreview(), so opening
    // the dialog traces once instead of once per value.
    m_ready = true;
    updatePreview();
    raise();
}

void TracerDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Each sprite opens whole in the preview, whatever the last one needed.
    if (!event->spontaneous())
        m_view->fitInView();
}

// Runs after OK and Cancel alike, so the values are saved either way. Saving comes first because
// it reads the widgets. The scene has no parent and is deleted here, after the view lets go of it,
// and takes its remaining items with it; the widgets go later as children of the dialog.
TracerDialog::~TracerDialog()
{
    writeSettings();
    delete m_outlineItem;
    m_outlineItem = nullptr;
    m_view->setScene(nullptr);
    delete m_scene;
}

// The object names are part of the wiring: connectSlotsByName() matches them against the
// on_<name>_<signal> slots, so renaming a widget without its slot silently disconnects it.
void TracerDialog::setupForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TracerDialog"));
    resize(606, 522);
    setWindowTitle(tr("Tracer"));

    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_3"));
    outer->setSpacing(25);

    auto *previewBlock = new QVBoxLayout;
    previewBlock->setObjectName(QStringLiteral("verticalLayout"));
    previewBlock->setSpacing(0);
    m_view = new EditorGraphicsView(this, false);
    m_view->setObjectName(QStringLiteral("graphicsView"));
    previewBlock->addWidget(m_view);
    auto *zoomRow = new QHBoxLayout;
    zoomRow->setObjectName(QStringLiteral("horizontalLayout"));
    zoomRow->addStretch(50);
    m_zoom = new ZoomWidget(this, false);
    m_zoom->setObjectName(QStringLiteral("zoomSlider"));
    m_zoom->setMinimumHeight(38);
    zoomRow->addWidget(m_zoom, 0);
    zoomRow->addStretch(50);
    previewBlock->addLayout(zoomRow);
    outer->addLayout(previewBlock);

    auto *controls = new QVBoxLayout;
    controls->setObjectName(QStringLiteral("verticalLayout_2"));
    controls->setSpacing(6);
    auto *grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout"));
    // Passing the dialog as parent gives each label an owner even before the grid is added to the
    // outer layout.
    const auto label = [this](const QString &name, const QString &text) {
        auto *widget = new QLabel(text, this);
        widget->setObjectName(name);
        return widget;
    };
    grid->addWidget(label(QStringLiteral("label"), tr("Tolerance")), 0, 0);
    m_tolerance = new QDoubleSpinBox(this);
    m_tolerance->setObjectName(QStringLiteral("toleranceSpinBox"));
    m_tolerance->setRange(0, 100);
    m_tolerance->setSingleStep(0.1);
    grid->addWidget(m_tolerance, 0, 1);
    grid->addItem(new QSpacerItem(37, 17, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 2);
    grid->addWidget(label(QStringLiteral("label_2"), tr("Transparency threshold")), 0, 3);
    m_threshold = new QSpinBox(this);
    m_threshold->setObjectName(QStringLiteral("alphaThresholdSpinBox"));
    m_threshold->setRange(0, 255);
    grid->addWidget(m_threshold, 0, 4);
    grid->addItem(new QSpacerItem(172, 18, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 5);
    grid->addWidget(label(QStringLiteral("label_4"), tr("Trace mode")), 1, 0);
    m_traceMode = new QComboBox(this);
    m_traceMode->setObjectName(QStringLiteral("traceModeComboBox"));
    grid->addWidget(m_traceMode, 1, 1);
    m_phaseLabel = label(QStringLiteral("animationPhaseLabel"), tr("Animation phase"));
    grid->addWidget(m_phaseLabel, 2, 0);
    m_phaseSlider = new QSlider(Qt::Horizontal, this);
    m_phaseSlider->setObjectName(QStringLiteral("animationPhaseSlider"));
    grid->addWidget(m_phaseSlider, 2, 1);
    m_frameModeLabel = label(QStringLiteral("animationTraceModeLabel"), tr("Frame mode"));
    grid->addWidget(m_frameModeLabel, 2, 3);
    m_frameMode = new QComboBox(this);
    m_frameMode->setObjectName(QStringLiteral("animationTraceMode"));
    grid->addWidget(m_frameMode, 2, 4);
    grid->addWidget(label(QStringLiteral("label_3"), tr("Vertexes")), 3, 0);
    m_vertexCount = new QLineEdit(this);
    m_vertexCount->setObjectName(QStringLiteral("vertexLineEdit"));
    m_vertexCount->setReadOnly(true);
    m_vertexCount->setMaxLength(16);
    m_vertexCount->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    grid->addWidget(m_vertexCount, 3, 1);
    grid->addItem(new QSpacerItem(37, 17, QSizePolicy::Expanding, QSizePolicy::Minimum), 3, 2);
    grid->setColumnStretch(5, 100);
    controls->addLayout(grid);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    m_buttons->setObjectName(QStringLiteral("buttonBox"));
    m_buttons->setFocusPolicy(Qt::StrongFocus);
    controls->addWidget(m_buttons);
    outer->addLayout(controls);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setTabOrder(m_tolerance, m_threshold);
    setTabOrder(m_threshold, m_traceMode);
    setTabOrder(m_traceMode, m_phaseSlider);
    setTabOrder(m_phaseSlider, m_frameMode);
    setTabOrder(m_frameMode, m_vertexCount);
    setTabOrder(m_vertexCount, m_buttons);
    setTabOrder(m_buttons, m_view);
    // This finds only children that already exist and are named, so it has to stay after the last
    // widget is created.
    QMetaObject::connectSlotsByName(this);
}

// With nothing stored, the dialog starts with Straight tracing, tolerance 1, threshold 0 and the
// intersection of all frames.
void TracerDialog::readSettings()
{
    GlobalSettings settings;
    settings.beginGroup(QStringLiteral("tracer"));
    m_traceMode->setCurrentIndex(settings.value(QStringLiteral("traceModeIndex"), 1).toInt());
    m_tolerance->setValue(settings.value(QStringLiteral("tolerance"), 1.0f).toFloat());
    m_threshold->setValue(int(settings.value(QStringLiteral("alphaThreshold"), 0.0f).toFloat()));
    m_frameMode->setCurrentIndex(settings.value(QStringLiteral("animationTraceMode"), 1).toInt());
    const QByteArray geometry = settings.value(QStringLiteral("windowGeometry")).toByteArray();
    // Saved geometry replaces the default size set in setupForm().
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    settings.endGroup();
}

// Keys and group must match readSettings(). The threshold is written as an integer and read
// through a float, which gives the same number for 0 to 255.
void TracerDialog::writeSettings()
{
    GlobalSettings settings;
    settings.beginGroup(QStringLiteral("tracer"));
    settings.setValue(QStringLiteral("traceModeIndex"), m_traceMode->currentIndex());
    settings.setValue(QStringLiteral("tolerance"), float(m_tolerance->value()));
    settings.setValue(QStringLiteral("alphaThreshold"), m_threshold->value());
    settings.setValue(QStringLiteral("animationTraceMode"), m_frameMode->currentIndex());
    settings.setValue(QStringLiteral("zoom"), m_zoom->zoom());
    settings.setValue(QStringLiteral("windowGeometry"), saveGeometry());
    settings.endGroup();
}

// Only stores the pixel; the outline changes with the next updatePreview(), which the caller has
// to run.
void TracerDialog::setStartPoint(const QPoint &pixel)
{
    m_tracer.setStartPoint(pixel);
}

// Merges the alpha of all frames into one image: the lowest alpha per pixel for an intersection,
// the highest for a union. With threshold 100, alphas 200 and 80 count as 200 and 0, so the
// intersection yields 0 and the union 200.
QImage TracerDialog::combinedImage(int frameMode, int threshold) const
{
    const bool intersection = frameMode == 1;
    QImage combined(m_element->size(), QImage::Format_ARGB32);
    // An empty element size gives a null image, which has no scan lines to fill.
    if (combined.isNull())
        return combined;
    // The start alpha is the neutral value of each operation: 255, so that any lower alpha
    // replaces it, or 0, so that any higher one does.
    combined.fill(intersection ? 0xFFFFFF00u : 0x00FFFF00u);
    for (int k = 0; k < m_element->imageCount(); ++k) {
        // Only the alpha is read, the top byte in both 32-bit ARGB formats; others are converted.
        QImage frame = m_element->imageFrame(k);
        if (frame.format() != QImage::Format_ARGB32 && frame.format() != QImage::Format_ARGB32_Premultiplied)
            frame.convertTo(QImage::Format_ARGB32);
        // Frames may differ in size from the element; only the overlapping area is read and
        // written.
        const int width = qMin(frame.width(), combined.width());
        const int height = qMin(frame.height(), combined.height());
        for (int y = 0; y < height; ++y) {
            const QRgb *source = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
            QRgb *target = reinterpret_cast<QRgb *>(combined.scanLine(y));
            for (int x = 0; x < width; ++x) {
                uint e = source[x] >> 24;
                // An alpha equal to the threshold is kept; only lower ones count as transparent.
                if (int(e) < threshold)
                    e = 0;
                const uint f = target[x] >> 24;
                if (intersection ? e < f : e > f)
                    target[x] = (e << 24) | 0xFF00FFu;
            }
        }
    }
    return combined;
}

// Rebuilds everything derived from the controls: trace image, polygon, overlay, vertex count, OK
// button and background. It is called directly as well as from the slots, and repeated calls
// replace the previous items instead of adding to them.
void TracerDialog::updatePreview()
{
    if (!m_ready)
        return;
    const float tolerance = float(m_tolerance->value());
    const int threshold = m_threshold->value();
    const int mode = m_traceMode->currentData().toInt();
    const int frameMode = m_frameMode->currentData().toInt();

    if (frameMode == 0) {
        // This overwrites the combined image, so going back to a combined mode depends on m_stale
        // being set to build it again.
        m_traceImage = m_framePixmap.toImage();
    } else if (m_stale || threshold != m_combinedThreshold || m_element->imageFileNames() != m_combinedFrames) {
        // The threshold cuts the frames' alpha while combining, so a new threshold or another
        // set of frames needs a new image.
        m_stale = false;
        m_combinedThreshold = threshold;
        m_combinedFrames = m_element->imageFileNames();
        m_traceImage = combinedImage(frameMode, threshold);
    }

    m_tracer.trace(m_traceImage, threshold, mode);
    m_polygon = m_tracer.simplifiedOutline(tolerance);

    m_outlineItem->setPolygon(m_polygon);
    m_outlineItem->setPos(0, 0);
    QPen outline(QColor(0, 0, 0, 255));
    // A cosmetic pen keeps the same width on screen at every zoom.
    outline.setCosmetic(true);
    m_outlineItem->setPen(outline);
    m_outlineItem->setBrush(QColor(255, 0, 0, 128));

    // Deleting a graphics item also takes it out of its scene, so no removeItem() is needed.
    qDeleteAll(m_vertexDots);
    m_vertexDots.clear();
    m_vertexDots.reserve(m_polygon.size());
    for (const QPointF &point : std::as_const(m_polygon)) {
        // The dots keep their screen size at every zoom, as the editor's handles do.
        auto *dot = new QGraphicsEllipseItem(-3, -3, 6, 6);
        dot->setPos(point);
        dot->setFlag(QGraphicsItem::ItemIgnoresTransformations);
        dot->setPen(QColor(0, 0, 0, 255));
        dot->setBrush(QColor(255, 255, 255, 196));
        m_scene->addItem(dot);
        m_vertexDots.append(dot);
    }

    // A polygon fixture needs area: fewer than three vertices, or all on one line, make none.
    const bool usable = enclosesArea(m_polygon);
    m_vertexCount->setText(usable ? QString::number(m_polygon.size())
                                  : tr("%1 (no shape)").arg(m_polygon.size()));
    // Disabling OK keeps an unusable polygon from being accepted, which callers of
    // runTracerDialog() rely on.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(usable);

    // The background is made anew because its size follows the shown frame, which can change with
    // the phase. On the first run the pointer is null and the delete does nothing.
    delete m_background;
    m_background = new CheckeredBackgroundRect(m_framePixmap.size(), 8);
    const GlobalSettings settings;
    m_background->setColors(gridColor(settings, QStringLiteral("gridColor1"), 0xFFFFFFFF),
                            gridColor(settings, QStringLiteral("gridColor2"), 0xFFC4C4C4));
    // Items with equal Z stack in insertion order, so without a lower value this newly added
    // background would cover the image and the outline.
    m_background->setZValue(-100);
    m_scene->addItem(m_background);
    m_scene->setSceneRect(0, 0, m_framePixmap.width(), m_framePixmap.height());
}

void TracerDialog::on_alphaThresholdSpinBox_valueChanged(int)
{
    updatePreview();
}

void TracerDialog::on_toleranceSpinBox_valueChanged(double)
{
    updatePreview();
}

void TracerDialog::on_traceModeComboBox_currentIndexChanged(int)
{
    updatePreview();
}

void TracerDialog::on_animationTraceMode_currentIndexChanged(int)
{
    // Intersection and union differ even with the same threshold and frames, so the cached image
    // cannot be kept across a mode change.
    m_stale = true;
    updatePreview();
}

// In a combined mode the phase changes only the frame shown behind the outline, since the trace
// still uses all frames.
void TracerDialog::on_animationPhaseSlider_valueChanged(int position)
{
    // Keys and the wheel move the slider as well as a drag does.
    m_framePixmap = m_element->imagePixmap(position);
    m_pixmapItem->setPixmap(m_framePixmap);
    // The flipped item hangs from its position, so a frame of another height needs a new one to
    // keep its bottom edge at y = 0.
    m_pixmapItem->setPos(0, m_framePixmap.height());
    updatePreview();
}

// Leaves polygon untouched when the user cancels. On acceptance it is copied out before the
// dialog, a local object, is destroyed and saves its settings.
bool runTracerDialog(Element *element, QWidget *parent, QPolygonF &polygon)
{
    TracerDialog dialog(element, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    polygon = dialog.polygon();
    return true;
}
