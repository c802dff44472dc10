#ifndef OUTLINETRACER_H
#define OUTLINETRACER_H

#include <QImage>
#include <QPoint>
#include <QPolygonF>

// Follows the border of the opaque region of a sprite image and keeps it as one closed outline
// in image pixels (y down). The tracer dialog owns one and re-traces on every change of its values.
class OutlineTracer
{
public:
    enum TraceMode { Natural = 0, Straight = 1 };

    OutlineTracer();
    ~OutlineTracer();

    // (0, 0) asks the next trace to search the first opaque pixel itself.
    void setStartPoint(const QPoint &pixel);
    QPoint startPoint() const { return m_startPoint; }

    void trace(const QImage &image, int alphaThreshold, int mode);
    void traceNatural(int x, int y);
    void traceStraight(int x, int y);

    bool isOpaque(int x, int y) const;

    QPolygonF outline() const { return m_outline; }
    QPolygonF simplifiedOutline(float tolerance) const;

    int alphaThreshold() const { return m_alphaThreshold; }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    bool findStart(QPoint *start) const;

    // Always a 32-bit ARGB format, so the alpha of a pixel is the top byte of its scan-line word.
    QImage m_image;
    qint32 m_alphaThreshold = 0;
    qint32 m_width = 0;
    qint32 m_height = 0;
    QPoint m_startPoint;
    QPolygonF m_outline;
    // The start of the first longest edge of m_outline, found while tracing.
    int m_longestEdge = 0;
    // Cache key of the image m_image was converted from; 0 when it is the caller's image itself.
    qint64 m_sourceKey = 0;
};

#endif
