/*
 * Shows a body's sprite image over a checkerboard and fits the scene rectangle around it. The
 * constructor registers as an observer, and a notification rebuilds both backdrop items through
 * updateImage only when the picture or its name differs from the one shown. The body must outlive
 * the scene, because the destructor still calls it to unregister.
 */
#include "shapeeditorscene.h"

#include "checkeredbackgroundrect.h"
#include "element.h"
#include "globalsettings.h"
#include "spriteimageitem.h"


#include <algorithm>

namespace {
QColor gridColor(const GlobalSettings &settings, const QString &key, uint fallback)
{
    // Only red, green and blue are taken over, so the colour is opaque: 0xFFC4C4C4 gives 196, 196,
    // 196.
    const QRgb rgb = settings.value(key, fallback).toUInt();
    return QColor(qRed(rgb), qGreen(rgb), qBlue(rgb));
}
} // namespace

ShapeEditorScene::ShapeEditorScene(Element *element, QObject *)
    : m_element(element)
{
    // Handles move all the time and shapes are rebuilt wholesale: a spatial index would be
    // rebuilt more often than it is asked.
    setItemIndexMethod(QGraphicsScene::NoIndex);
    m_element->addObserver(this);
    updateImage();
    setBackgroundBrush(QColor(128, 128, 128));
}

ShapeEditorScene::~ShapeEditorScene()
{
    m_element->removeObserver(this);
}

void ShapeEditorScene::observableChanged(Observable *)
{
    if (m_imageItem && m_element->image().cacheKey() == m_shownImageKey
        && m_element->currentImageName() == m_shownImageName)
        return;
    updateImage();
}

void ShapeEditorScene::handleActivated(ShapeHandle *)
{
}

void ShapeEditorScene::handleDeactivated(ShapeHandle *)
{
}

void ShapeEditorScene::updateImage()
{
    const QPixmap pixmap = m_element->pixmap();
    m_shownImageKey = m_element->image().cacheKey();
    m_shownImageName = m_element->currentImageName();
    delete m_imageItem;
    delete m_background;

    m_imageItem = new SpriteImageItem(pixmap);
    m_imageItem->setData(0, QStringLiteral("Image: ") + m_element->currentImageName());
    m_imageItem->setZValue(-10000);
    // The flip makes y run up, and the move below brings the image back above the origin: at 64
    // pixels high, its top edge lies at y 64.
    m_imageItem->setTransform(QTransform::fromScale(1, -1));
    m_imageItem->setPos(0, m_imageItem->boundingRect().height());
    addItem(m_imageItem);

    m_background = new CheckeredBackgroundRect(pixmap.size(), 8);
    const GlobalSettings settings;
    m_background->setColors(gridColor(settings, QStringLiteral("gridColor1"), 0xFFFFFFFF),
                            gridColor(settings, QStringLiteral("gridColor2"), 0xFFC4C4C4));
    m_background->setZValue(-20000);
    addItem(m_background);

    updateSceneRect();
}

void ShapeEditorScene::updateSceneRect()
{
    const QRectF image = m_imageItem ? m_imageItem->boundingRect() : QRectF();
    const QRectF all = itemsBoundingRect();
    // The larger overhang of either side is added to both, which keeps the image centred: with an
    // image 100 wide and a shape reaching x 130, dx is 30 + 10, so the scene runs from -40 to 140.
    const double dx = std::max(all.right() - image.right(), image.x() - all.x()) + 0.1 * image.width();
    const double dy = std::max(all.bottom() - image.bottom(), image.y() - all.y()) + 0.1 * image.height();
    setSceneRect(image.adjusted(-dx, -dy, dx, dy));
}
