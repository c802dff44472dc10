#ifndef GSVGPIXMAP_H
#define GSVGPIXMAP_H

#include <QPixmap>
#include <QSize>
#include <QString>

class QSvgRenderer;

// A pixmap rendered once from an SVG file at the screen's pixel ratio, in the file's own colours.
// A plain value: copy and draw it like any pixmap.
class GSvgPixmap : public QPixmap
{
public:
    explicit GSvgPixmap(const QString &fileName);
    GSvgPixmap(const QString &fileName, const QSize &logicalSize);
    ~GSvgPixmap() override;

    void render(const QString &fileName, QSvgRenderer &renderer, const QSize &logicalSize);
};

#endif
