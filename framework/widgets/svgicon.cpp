/*
 * Wraps a new engine in a QIcon, which then owns it, and reads pixmaps back out of icons.
 */
#include "svgicon.h"

#include "gsvgiconengine.h"

QIcon svgIcon(const QString &fileName)
{
    return QIcon(new GSvgIconEngine(fileName));
}

QPixmap pixmapFromIcon(const QIcon &icon)
{
    const QList<QSize> sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
    if (sizes.isEmpty())
        return QPixmap();
    return icon.pixmap(sizes.first(), QIcon::Normal, QIcon::Off);
}
