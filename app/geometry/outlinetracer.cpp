#include "outlinetracer.h"

#include "outlinesimplification.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Reads opacity straight from the scan lines of the tracer's 32-bit copy; the followers call it
// several times per border step, so it avoids QImage::pixel's per-call format dispatch.
class OpacityView
{
public:
    OpacityView(const QImage &image, int width, int height, int threshold)
        : m_bits(image.constBits()), m_bytesPerLine(image.bytesPerLine()), m_width(width),
          m_height(height), m_threshold(threshold)
    {
    }

    bool operator()(int x, int y) const
    {
        if (unsigned(x) >= unsigned(m_width) || unsigned(y) >= unsigned(m_height))
            return false;
        const QRgb *line = reinterpret_cast<const QRgb *>(m_bits + qsizetype(y) * m_bytesPerLine);
        return qAlpha(line[x]) > m_threshold;
    }

private:
    const uchar *m_bits;
    qsizetype m_bytesPerLine;
    int m_width;
    int m_height;
    int m_threshold;
};

// Every border side or corner is visited once per walk, so a walk longer than this cannot
// happen; the bound only keeps a broken image from hanging the dialog.
qint64 walkLimit(int width, int height)
{
    return 4 * (qint64(width) + 1) * (qint64(height) + 1) + 4;
}

// The outline grows by a point per step of a follower, and QList's append does not inline.
class OutlineWriter
{
public:
    // Room for the border of a sprite about as large as the image, so that it rarely grows.
    OutlineWriter(int width, int height) { m_points.reserve(4 * (size_t(width) + size_t(height)) + 16); }

    void append(const QPointF &point) { m_points.push_back(point); }
    int size() const { return int(m_points.size()); }
    const QPointF *data() const { return m_points.data(); }

    // The squared length of the edge from the last point back to the first, in single
    // precision like every edge length of the simplification.
    float closingLength2() const
    {
        const float dx = float(m_points.back().x() - m_points.front().x());
        const float dy = float(m_points.back().y() - m_points.front().y());
        return dx * dx + dy * dy;
    }

    void moveTo(QPolygonF *outline) const
    {
        outline->resize(qsizetype(m_points.size()));
        std::copy(m_points.cbegin(), m_points.cend(), outline->begin());
    }

private:
    std::vector<QPointF> m_points;
};

} // namespace

OutlineTracer::OutlineTracer() = default;

OutlineTracer::~OutlineTracer() = default;

void OutlineTracer::setStartPoint(const QPoint &pixel)
{
    m_startPoint = pixel;
}

bool OutlineTracer::isOpaque(int x, int y) const
{
    return OpacityView(m_image, m_width, m_height, m_alphaThreshold)(x, y);
}

void OutlineTracer::trace(const QImage &image, int alphaThreshold, int mode)
{
    // Both 32-bit ARGB formats keep the unpremultiplied alpha in the top byte; every other
    // format is converted once instead of per pixel. The dialog re-traces the same image on
    // every change of a value, so the conversion is kept until the image changes.
    if (image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_ARGB32_Premultiplied) {
        m_image = image;
        m_sourceKey = 0;
    } else if (image.isNull() || image.cacheKey() != m_sourceKey) {
        m_image = image.convertToFormat(QImage::Format_ARGB32);
        m_sourceKey = image.isNull() ? 0 : image.cacheKey();
    }
    m_width = m_image.width();
    m_height = m_image.height();
    m_alphaThreshold = alphaThreshold;

    // An outline left from an earlier trace would belong to another image or threshold, so a
    // trace that cannot run leaves none behind.
    QPoint start;
    if ((mode != Natural && mode != Straight) || !findStart(&start)) {
        m_outline.clear();
        m_longestEdge = 0;
        return;
    }
    if (mode == Natural)
        traceNatural(start.x(), start.y());
    else
        traceStraight(start.x(), start.y());
}

bool OutlineTracer::findStart(QPoint *start) const
{
    const OpacityView opaque(m_image, m_width, m_height, m_alphaThreshold);
    if (m_startPoint.isNull()) {
        if (m_alphaThreshold >= 255 || m_width <= 0 || m_height <= 0)
            return false;
        if (m_alphaThreshold < 0) {
            *start = QPoint(0, 0);
            return true;
        }
        // Most rows above the sprite are empty, so eight pixels are tested at once: two alphas
        // per 64-bit word, each in its own 32-bit lane, where adding 255 - threshold carries
        // into bit 8 exactly when the alpha is above the threshold.
        constexpr quint64 alphas = 0x000000FF000000FFull;
        constexpr quint64 carries = 0x0000010000000100ull;
        const quint64 lift = quint64(255 - m_alphaThreshold) * 0x0000000100000001ull;
        for (int y = 0; y < m_height; ++y) {
            const uchar *bytes = m_image.constScanLine(y);
            int x = 0;
            for (; x + 8 <= m_width; x += 8) {
                quint64 any = 0;
                for (int k = 0; k < 4; ++k) {
                    quint64 pair;
                    std::memcpy(&pair, bytes + 4 * (x + 2 * k), sizeof pair);
                    any |= ((pair >> 24) & alphas) + lift;
                }
                if (any & carries)
                    break;
            }
            const QRgb *line = reinterpret_cast<const QRgb *>(bytes);
            for (; x < m_width; ++x) {
                if (qAlpha(line[x]) > m_alphaThreshold) {
                    *start = QPoint(x, y);
                    return true;
                }
            }
        }
        return false;
    }
    int x = m_startPoint.x();
    int y = m_startPoint.y();
    if (!opaque(x, y))
        return false;
    while (opaque(x, y - 1))
        --y;
    *start = QPoint(x, y);
    return true;
}

void OutlineTracer::traceNatural(int x, int y)
{
    enum Side { Top, Right, Bottom, Left };
    const OpacityView opaque(m_image, m_width, m_height, m_alphaThreshold);
    OutlineWriter outline(m_width, m_height);

    // Pixel (x, y) is the square from (x, y) to (x + 1, y + 1), as in the image, the editor and
    // the Straight mode, so side midpoints lie half a pixel inside the square's corners.
    const QPointF start(x + 0.5, y);
    Side side = Top;
    // A step along a side of the same kind moves a whole pixel, every other step half a pixel
    // on both axes, so the first longest edge is the first edge of a whole pixel, if any.
    qint64 firstStraight = -1;
    bool closed = false;
    const qint64 limit = walkLimit(m_width, m_height);
    for (qint64 step = 0; step < limit; ++step) {
        bool straight = false;
        switch (side) {
        case Top:
            if (opaque(x + 1, y - 1)) {
                ++x; --y; side = Left;
            } else if (opaque(x + 1, y)) {
                ++x; straight = true;
            } else {
                side = Right;
            }
            break;
        case Right:
            if (opaque(x + 1, y + 1)) {
                ++x; ++y; side = Top;
            } else if (opaque(x, y + 1)) {
                ++y; straight = true;
            } else {
                side = Bottom;
            }
            break;
        case Bottom:
            if (opaque(x - 1, y + 1)) {
                --x; ++y; side = Right;
            } else if (opaque(x - 1, y)) {
                --x; straight = true;
            } else {
                side = Left;
            }
            break;
        case Left:
            if (opaque(x - 1, y - 1)) {
                --x; --y; side = Bottom;
            } else if (opaque(x, y - 1)) {
                --y; straight = true;
            } else {
                side = Top;
            }
            break;
        }
        // Step s makes the edge s - 1; step 0 the closing edge, which is measured at the end.
        if (straight && step > 0 && firstStraight < 0)
            firstStraight = step;
        QPointF point(x + 0.5, y + 0.5);
        switch (side) {
        case Top: point.ry() -= 0.5; break;
        case Right: point.rx() += 0.5; break;
        case Bottom: point.ry() += 0.5; break;
        case Left: point.rx() -= 0.5; break;
        }
        outline.append(point);
        // Midpoints lie on half pixels, where Qt's fuzzy comparison is plain equality.
        if (point.x() == start.x() && point.y() == start.y()) {
            closed = true;
            break;
        }
    }
    outline.moveTo(&m_outline);
    if (closed && outline.size() >= 2) {
        const float longest2 = firstStraight > 0 ? 1.0f : 0.5f;
        m_longestEdge = outline.closingLength2() > longest2 ? outline.size() - 1
                                                            : firstStraight > 0 ? int(firstStraight - 1) : 0;
    } else {
        m_longestEdge = longestEdgeStart(outline.data(), outline.size());
    }
}

void OutlineTracer::traceStraight(int x, int y)
{
    // Headings clockwise in image coordinates: right, down, left, up.
    static const int stepX[4] = { 1, 0, -1, 0 };
    static const int stepY[4] = { 0, 1, 0, -1 };
    // The pixels ahead on the left and on the right, from the corner reached: NE and SE heading
    // right, SE and SW down, SW and NW left, NW and NE up.
    static const int leftX[4] = { 0, 0, -1, -1 };
    static const int leftY[4] = { -1, 0, 0, -1 };
    static const int rightX[4] = { 0, -1, -1, 0 };
    static const int rightY[4] = { 0, 0, -1, -1 };
    const OpacityView opaque(m_image, m_width, m_height, m_alphaThreshold);
    OutlineWriter outline(m_width, m_height);

    const int startX = x;
    const int startY = y;
    int heading = 0;
    // Each edge runs straight along one axis, so its squared length is that of its number of
    // steps, as longestEdgeStart computes it; the first longest one is tracked on the way.
    const auto squaredLength = [](qint64 steps) {
        const float length = float(steps);
        return length * length;
    };
    qint64 run = 0;
    bool first = true;
    float longest2 = -1;
    int longest = 0;
    bool closed = false;
    const qint64 limit = walkLimit(m_width, m_height);
    for (qint64 step = 0; step < limit; ++step) {
        x += stepX[heading];
        y += stepY[heading];
        // Pixels around corner (x, y): NW (x-1, y-1), NE (x, y-1), SW (x-1, y), SE (x, y). The
        // heading picks them from tables rather than by branches, as it changes at every turn.
        const bool leftAhead = opaque(x + leftX[heading], y + leftY[heading]);
        const bool rightAhead = opaque(x + rightX[heading], y + rightY[heading]);
        const QPointF corner(x, y);
        ++run;
        const bool turns = leftAhead || !rightAhead;
        if (turns) {
            heading = leftAhead ? (heading + 3) % 4 : (heading + 1) % 4;
            if (first) {
                first = false;
            } else {
                const float length2 = squaredLength(run);
                if (length2 > longest2) {
                    longest2 = length2;
                    longest = outline.size() - 1;
                }
            }
            outline.append(corner);
            run = 0;
        }
        // Corners are whole pixels, where Qt's fuzzy comparison is plain equality.
        if (x == startX && y == startY) {
            closed = true;
            break;
        }
    }
    outline.moveTo(&m_outline);
    if (closed && outline.size() >= 2) {
        if (outline.closingLength2() > longest2)
            longest = outline.size() - 1;
        m_longestEdge = longest;
    } else {
        m_longestEdge = longestEdgeStart(outline.data(), outline.size());
    }
}

QPolygonF OutlineTracer::simplifiedOutline(float tolerance) const
{
    if (m_outline.isEmpty())
        return QPolygonF();
    OutlineRing ring;
    ring.points = m_outline.constData();
    ring.count = int(m_outline.size());
    // Turning the outline upside down changes no edge's length, so its longest edge is found on
    // the outline as traced.
    ring.start = (m_longestEdge + 1) % ring.count;
    ring.flipped = true;
    ring.flipHeight = m_height;
    ring.halfPixels = m_width < (1 << 18) && m_height < (1 << 18);
    return simplifyRing(ring, tolerance);
}
