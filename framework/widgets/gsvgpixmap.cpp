/*
 * Renders an SVG file into the pixmap object itself. Both constructors load a renderer and pass it
 * to render(), which scales the logical size to device pixels, paints, and then assigns the result
 * to its own base class. Without a valid default size the one-argument constructor leaves a null
 * pixmap.
 */
#include "gsvgpixmap.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <limits>

namespace {

int scaledExtent(int logical, qreal ratio)
{
    // Size 15 at ratio 1.25 is 18.75 and gives 19; the limits below avoid an undefined
    // out-of-range cast.
    const double scaled = std::round(double(logical) * ratio);
    if (scaled >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (scaled <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(scaled);
}

} // namespace

GSvgPixmap::GSvgPixmap(const QString &fileName)
{
    QSvgRenderer renderer(fileName);
    const QSize size = renderer.defaultSize();
    if (size.isValid())
        render(fileName, renderer, size);
}

GSvgPixmap::GSvgPixmap(const QString &fileName, const QSize &logicalSize)
{
    QSvgRenderer renderer(fileName);
    render(fileName, renderer, logicalSize);
}

GSvgPixmap::~GSvgPixmap() = default;

void GSvgPixmap::render(const QString &, QSvgRenderer &renderer, const QSize &logicalSize)
{
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    const QSize physical(scaledExtent(logicalSize.width(), ratio), scaledExtent(logicalSize.height(), ratio));
    QPixmap pixmap(physical);
    pixmap.fill(Qt::transparent);
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    {
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(physical)));
    }
    // Set after painting, so that the painter above works in physical pixels.
    pixmap.setDevicePixelRatio(ratio);
    QPixmap::operator=(pixmap);
}
