#ifndef SVGICON_H
#define SVGICON_H

#include <QIcon>
#include <QPixmap>
#include <QString>

// An icon over a new GSvgIconEngine for the file, following the colour scheme and the accent
// colour. Every call reads the file again.
QIcon svgIcon(const QString &fileName);

// The icon's pixmap at its first available size, or a null pixmap.
QPixmap pixmapFromIcon(const QIcon &icon);

#endif
