#include "outlinesimplification.h"

#include "exactpredicates.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The differences are taken in double and only then rounded, so large coordinates lose no more
// than the single-precision result itself.
float squaredDistance(const QPointF &a, const QPointF &b)
{
    const float dx = float(a.x() - b.x());
    const float dy = float(a.y() - b.y());
    return dx * dx + dy * dy;
}

// The extent of a block of points.
struct PointBox
{
    double x0, x1, y0, y1;
};

// One chord of Douglas-Peucker: what every point's exact distance to it needs.
class Chord
{
public:
    Chord(const QPointF &a, const QPointF &b)
        : m_a(a), m_b(b), m_ab(b - a), m_length2(float(QPointF::dotProduct(m_ab, m_ab)))
    {
    }

    float squaredDistance(const QPointF &p) const
    {
        const float dot = float((p.x() - m_a.x()) * m_ab.x() + (p.y() - m_a.y()) * m_ab.y());
        if (dot <= 0)
            return ::squaredDistance(p, m_a);
        if (dot >= m_length2)
            return ::squaredDistance(p, m_b);
        // The ratio in double, so that a point exactly on the chord lands exactly on its foot.
        const double ratio = double(dot) / double(m_length2);
        return ::squaredDistance(p, QPointF(m_a.x() + m_ab.x() * ratio, m_a.y() + m_ab.y() * ratio));
    }

protected:
    QPointF m_a;
    QPointF m_b;
    QPointF m_ab;
    float m_length2;
};

// A chord that also estimates distances cheaply, for the long runs where only a few points can
// be the farthest.
class EstimatingChord : public Chord
{
public:
    EstimatingChord(const QPointF &a, const QPointF &b)
        : Chord(a, b), m_inverseLength2(1.0 / QPointF::dotProduct(m_ab, m_ab))
    {
    }

    // squaredDistance without its division: exact for points beyond the chord's ends, the
    // squared distance from the chord's line for the others.
    double estimate(const QPointF &p) const
    {
        const double px = p.x() - m_a.x();
        const double py = p.y() - m_a.y();
        const float dot = float(px * m_ab.x() + py * m_ab.y());
        if (dot <= 0)
            return ::squaredDistance(p, m_a);
        if (dot >= m_length2)
            return ::squaredDistance(p, m_b);
        const double cross = px * m_ab.y() - py * m_ab.x();
        return cross * cross * m_inverseLength2;
    }

    // The largest estimate of a point in the box when every such point lies between the chord's
    // ends, else infinity. Rounding is monotonic, so each product and sum of estimate() for a
    // point inside the box lies between those for the box's sides, computed the same way; the
    // bound is exact, not only close.
    double bound(const PointBox &box) const
    {
        const double x0 = box.x0 - m_a.x();
        const double x1 = box.x1 - m_a.x();
        const double y0 = box.y0 - m_a.y();
        const double y1 = box.y1 - m_a.y();
        const double alongX0 = x0 * m_ab.x();
        const double alongX1 = x1 * m_ab.x();
        const double alongY0 = y0 * m_ab.y();
        const double alongY1 = y1 * m_ab.y();
        const float dotLow = float(std::min(alongX0, alongX1) + std::min(alongY0, alongY1));
        const float dotHigh = float(std::max(alongX0, alongX1) + std::max(alongY0, alongY1));
        if (!(dotLow > 0 && dotHigh < m_length2))
            return std::numeric_limits<double>::infinity();
        const double acrossX0 = x0 * m_ab.y();
        const double acrossX1 = x1 * m_ab.y();
        const double acrossY0 = y0 * m_ab.x();
        const double acrossY1 = y1 * m_ab.x();
        const double cross = std::max(std::max(acrossX0, acrossX1) - std::min(acrossY0, acrossY1),
                                      std::max(acrossY0, acrossY1) - std::min(acrossX0, acrossX1));
        return cross * cross * m_inverseLength2;
    }

    // The least estimate a point needs for its squaredDistance to reach the given value, when
    // every coordinate is at most reach in size. The estimate and the rounded distance of a
    // point between the chord's ends differ by the rounding of the cross product and the foot
    // (at most 2^-47 reach across the chord), the single-precision ratio (2^-21 of the chord's
    // length along it) and the single-precision squares (2^-20 of the result); the bound takes
    // each generously.
    double estimateFloor(float value, double reach) const
    {
        const double across = reach * 0x1p-47;
        const double along = std::sqrt(QPointF::dotProduct(m_ab, m_ab)) * 0x1p-21 + across;
        const double needed = (double(value) - 1e-30) / (1 + 0x1p-20) - along * along;
        if (!(needed > 0))
            return -std::numeric_limits<double>::infinity();
        const double root = std::sqrt(needed) - across;
        if (!(root > 0))
            return -std::numeric_limits<double>::infinity();
        return root * root * (1 - 0x1p-40);
    }

private:
    double m_inverseLength2;
};

// Douglas-Peucker over one array of points; scratch holds a value per point.
class DouglasPeucker
{
public:
    DouglasPeucker(const QPointF *points, int count, float tolerance2, double reach, char *keep, double *scratch)
        : m_points(points), m_tolerance2(tolerance2), m_reach(reach), m_keep(keep), m_scratch(scratch),
          m_blockCount(count / block), m_blocks(new Block[size_t(m_blockCount)])
    {
        for (int b = 0; b < m_blockCount; ++b) {
            const QPointF *p = points + b * block;
            PointBox box = { p[0].x(), p[0].x(), p[0].y(), p[0].y() };
            for (int k = 1; k < block; ++k) {
                box.x0 = std::min(box.x0, p[k].x());
                box.x1 = std::max(box.x1, p[k].x());
                box.y0 = std::min(box.y0, p[k].y());
                box.y1 = std::max(box.y1, p[k].y());
            }
            m_blocks[b].box = box;
        }
    }

    // Only the left part recurses; the right part loops, which keeps the depth down on long runs.
    void run(int first, int last)
    {
        while (first + 1 < last) {
            const int farthest = farthestFrom(first, last);
            if (farthest < 0)
                return;
            m_keep[farthest] = 1;
            run(first, farthest);
            first = farthest;
        }
    }

private:
    // Below this many points between the ends, estimating costs more than it saves.
    static constexpr int shortRun = 8;
    // Long runs look at blocks of this many points (those whose index divided by it is the
    // same) by their boxes first, when at least minBlocks of them lie inside the run.
    static constexpr int block = 8;
    static constexpr int minBlocks = 3;

    // The largest estimate, the first point that has it, and the largest estimate of all other
    // points, whatever the order the points come in; without branches, since the estimates
    // follow no pattern a predictor learns. An estimate that is not a number changes nothing.
    struct Largest
    {
        double largest = -1;
        double second = -1;
        int likely = 0;

        void add(double estimate, int i)
        {
            const bool larger = estimate > largest || (estimate == largest && i < likely);
            const double lesser = largest < estimate ? largest : estimate;
            second = lesser > second ? lesser : second;
            likely = larger ? i : likely;
            largest = larger ? estimate : largest;
        }
    };

    void estimate(const EstimatingChord &chord, int from, int to, Largest *largest) const
    {
        for (int i = from; i < to; ++i) {
            const double estimate = chord.estimate(m_points[i]);
            m_scratch[i] = estimate;
            largest->add(estimate, i);
        }
    }

    // The first point strictly between first and last with the largest squaredDistance, when
    // that is above the tolerance and above 0.
    int farthestFrom(int first, int last)
    {
        if (last - first - 1 <= shortRun)
            return farthestExactly(Chord(m_points[first], m_points[last]), first, last, nullptr, 0);
        return farthestEstimated(first, last);
    }

    // Every point between first and last whose estimate (when given) reaches the floor pays for
    // its exact distance.
    int farthestExactly(const Chord &chord, int first, int last, const double *estimates, double floor) const
    {
        float farthest2 = 0;
        int farthest = -1;
        for (int i = first + 1; i < last; ++i) {
            if (estimates && estimates[i] < floor)
                continue;
            const float distance2 = chord.squaredDistance(m_points[i]);
            if (distance2 > farthest2) {
                farthest2 = distance2;
                farthest = i;
            }
        }
        if (!(m_tolerance2 < farthest2))
            return -1;
        return farthest;
    }

    // The estimates find the few points that can be the farthest, so only those pay for the
    // exact distance; the answer is the same as from every exact distance.
    int farthestEstimated(int first, int last)
    {
        const EstimatingChord chord(m_points[first], m_points[last]);
        Largest found;
        found.likely = first + 1;
        const int blockBegin = (first + block) / block;
        const int blockEnd = last / block;
        if (blockEnd - blockBegin < minBlocks) {
            estimate(chord, first + 1, last, &found);
        } else {
            // The loose ends, then the block that may hold the farthest point, then every
            // block that may hold a point as far as the farthest found so far. A block passed
            // over holds no point that is the farthest or ties with it, and its bound stands in
            // for its estimates among the others.
            estimate(chord, first + 1, blockBegin * block, &found);
            estimate(chord, blockEnd * block, last, &found);
            int best = blockBegin;
            for (int b = blockBegin; b < blockEnd; ++b) {
                m_blocks[b].bound = chord.bound(m_blocks[b].box);
                if (!(m_blocks[b].bound <= m_blocks[best].bound))
                    best = b;
            }
            estimate(chord, best * block, (best + 1) * block, &found);
            double passed = -1;
            for (int b = blockBegin; b < blockEnd; ++b) {
                const double bound = m_blocks[b].bound;
                m_blocks[b].skipped = b != best && bound < found.largest;
                if (m_blocks[b].skipped)
                    passed = std::max(passed, bound);
                else if (b != best)
                    estimate(chord, b * block, (b + 1) * block, &found);
            }
            found.second = std::max(found.second, passed);
        }
        const int likely = found.likely;
        const double second = found.second;

        const float likely2 = chord.squaredDistance(m_points[likely]);
        const double floor = chord.estimateFloor(likely2, m_reach);
        // Usually no other point comes near enough to matter.
        if (second < floor)
            return m_tolerance2 < likely2 && likely2 > 0 ? likely : -1;
        // The blocks passed over get their estimates after all, unless none of them can reach
        // the floor.
        if (blockEnd - blockBegin >= minBlocks) {
            for (int b = blockBegin; b < blockEnd; ++b) {
                if (!m_blocks[b].skipped)
                    continue;
                if (m_blocks[b].bound < floor) {
                    std::fill(m_scratch + b * block, m_scratch + (b + 1) * block,
                              -std::numeric_limits<double>::infinity());
                } else {
                    Largest ignored;
                    estimate(chord, b * block, (b + 1) * block, &ignored);
                }
            }
        }
        return farthestExactly(chord, first, last, m_scratch, floor);
    }

    const QPointF *m_points;
    float m_tolerance2;
    double m_reach;
    char *m_keep;
    double *m_scratch;
    // A block's box, and for the chord at hand its bound and whether it was passed over; all
    // set before they are read.
    struct Block
    {
        PointBox box;
        double bound;
        bool skipped;
    };
    int m_blockCount;
    std::unique_ptr<Block[]> m_blocks;
};

// The largest coordinate in size.
double reachOf(const QPointF *points, int count)
{
    double reach = 0;
    for (int i = 0; i < count; ++i) {
        const double x = std::fabs(points[i].x());
        const double y = std::fabs(points[i].y());
        reach = std::max(reach, std::max(x, y));
    }
    return reach;
}

// Pixel outlines lie on half pixels, well inside the range where the plain determinant of double
// coordinates is exact (differences within 22 bits, products within 46); anything else takes the
// exact test.
bool onHalfPixels(const QPointF &p)
{
    constexpr double limit = 1 << 20;
    const double x = p.x() * 2;
    const double y = p.y() * 2;
    return std::fabs(x) <= limit && std::fabs(y) <= limit && x == double(int(x)) && y == double(int(y));
}

// The sign of the turn a, b, c, exact either way.
class TurnSign
{
public:
    explicit TurnSign(bool halfPixels) : m_halfPixels(halfPixels) {}
    template<typename Points>
    static TurnSign forPoints(const Points &points)
    {
        bool halfPixels = true;
        for (const QPointF &p : points)
            halfPixels = halfPixels && onHalfPixels(p);
        return TurnSign(halfPixels);
    }

    int operator()(const QPointF &a, const QPointF &b, const QPointF &c) const
    {
        if (m_halfPixels) {
            const double det = (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
            return (det > 0) - (det < 0);
        }
        return orientationSign(a.x(), a.y(), b.x(), b.y(), c.x(), c.y());
    }

    // Qt's fuzzy point comparison, which is plain equality on half pixels.
    bool same(const QPointF &a, const QPointF &b) const
    {
        return m_halfPixels ? a.x() == b.x() && a.y() == b.y() : a == b;
    }

    bool halfPixels() const { return m_halfPixels; }

private:
    bool m_halfPixels;
};

// The points of a ring in the order it reads, in one array: read in place when the ring starts
// at its first point unflipped, else copied once, since every pass reads them again.
class RingReader
{
public:
    explicit RingReader(const OutlineRing &ring) : m_points(ring.points), m_count(ring.count)
    {
        if (ring.start != 0 || ring.flipped)
            copy(ring);
        bool halfPixels = true;
        for (int i = 0; !ring.halfPixels && i < m_count; ++i)
            halfPixels = halfPixels && onHalfPixels(m_points[i]);
        m_orientation = TurnSign(halfPixels);
    }

    int size() const { return m_count; }
    const QPointF *data() const { return m_points; }

    // Point i of the ring, 0 <= i < size().
    const QPointF &at(int i) const { return m_points[i]; }

    // Exact for the ring's points and so for every subset of them.
    const TurnSign &orientation() const { return m_orientation; }

private:
    void copy(const OutlineRing &ring)
    {
        m_copy.resize(size_t(ring.count));
        QPointF *out = m_copy.data();
        const auto append = [&out, &ring](int from, int to) {
            if (ring.flipped) {
                for (int k = from; k < to; ++k)
                    *out++ = QPointF(ring.points[k].x(), ring.flipHeight - ring.points[k].y());
            } else {
                out = std::copy(ring.points + from, ring.points + to, out);
            }
        };
        append(ring.start, ring.count);
        append(0, ring.start);
        m_points = m_copy.data();
    }

    const QPointF *m_points;
    int m_count;
    std::vector<QPointF> m_copy;
    TurnSign m_orientation{ false };
};

// Whether the kept points of the ring (ascending indices) enclose area.
bool keptEncloseArea(const RingReader &ring, const std::vector<int> &kept)
{
    if (kept.size() < 3)
        return false;
    const TurnSign &orientation = ring.orientation();
    const QPointF a = ring.at(kept.front());
    size_t other = 1;
    while (other < kept.size() && orientation.same(ring.at(kept[other]), a))
        ++other;
    if (other == kept.size())
        return false;
    const QPointF b = ring.at(kept[other]);
    for (size_t i = other + 1; i < kept.size(); ++i) {
        if (orientation(a, b, ring.at(kept[i])) != 0)
            return true;
    }
    return false;
}

int farthestFrom(const RingReader &ring, const QPointF &from)
{
    int farthest = 0;
    float farthest2 = -1;
    for (int i = 0; i < ring.size(); ++i) {
        const float distance2 = squaredDistance(ring.at(i), from);
        if (distance2 > farthest2) {
            farthest2 = distance2;
            farthest = i;
        }
    }
    return farthest;
}

// Three points of the ring far apart: two ends of a long diameter and the point farthest from the
// line through them. All three are corners of the ring's hull, so they turn the way the ring
// does. Empty when the whole ring lies on one line.
std::vector<int> spanningTriangle(const RingReader &ring)
{
    const TurnSign &orientation = ring.orientation();
    const int first = farthestFrom(ring, ring.at(0));
    const int second = farthestFrom(ring, ring.at(first));
    const QPointF a = ring.at(first);
    const QPointF ab = ring.at(second) - a;
    int third = -1;
    double third2 = 0;
    for (int i = 0; i < ring.size(); ++i) {
        const QPointF ap = ring.at(i) - a;
        const double cross = std::fabs(ab.x() * ap.y() - ab.y() * ap.x());
        if (cross > third2 && orientation(a, ring.at(second), ring.at(i)) != 0) {
            third2 = cross;
            third = i;
        }
    }
    if (third < 0)
        return {};
    std::vector<int> triangle = { first, second, third };
    std::sort(triangle.begin(), triangle.end());
    return triangle;
}

// How two edges that share no vertex of the ring's order meet.
enum class Contact { None, SharedEnd, Improper };

bool withinBox(const QPointF &a, const QPointF &b, const QPointF &p)
{
    return std::min(a.x(), b.x()) <= p.x() && p.x() <= std::max(a.x(), b.x())
           && std::min(a.y(), b.y()) <= p.y() && p.y() <= std::max(a.y(), b.y());
}

// Crossing, overlapping or a vertex on the other edge's inside are improper; meeting only at an
// end point of both, where the ring passes the same corner twice, is a shared end.
Contact contact(const TurnSign &orientation, const QPointF &a, const QPointF &b, const QPointF &c, const QPointF &d)
{
    // An edge whose ends lie strictly on one side of the other's line lies there whole, so the
    // two cannot meet; most pairs end here.
    const int o1 = orientation(a, b, c);
    const int o2 = orientation(a, b, d);
    if (o1 * o2 > 0)
        return Contact::None;
    const int o3 = orientation(c, d, a);
    const int o4 = orientation(c, d, b);
    if (o3 * o4 > 0)
        return Contact::None;
    if (o1 * o2 < 0 && o3 * o4 < 0)
        return Contact::Improper;
    if (o1 == 0 && o2 == 0 && o3 == 0 && o4 == 0) {
        // One line: compare the extents along the axis the edges run on.
        const bool alongX = std::fabs(b.x() - a.x()) + std::fabs(d.x() - c.x())
                            >= std::fabs(b.y() - a.y()) + std::fabs(d.y() - c.y());
        const double a1 = alongX ? a.x() : a.y();
        const double b1 = alongX ? b.x() : b.y();
        const double c1 = alongX ? c.x() : c.y();
        const double d1 = alongX ? d.x() : d.y();
        const double overlap = std::min(std::max(a1, b1), std::max(c1, d1))
                               - std::max(std::min(a1, b1), std::min(c1, d1));
        if (overlap > 0)
            return Contact::Improper;
        if (overlap < 0)
            return Contact::None;
        const auto same = [&orientation](const QPointF &p, const QPointF &q) { return orientation.same(p, q); };
        return (same(a, c) || same(a, d) || same(b, c) || same(b, d)) ? Contact::SharedEnd : Contact::Improper;
    }
    bool touching = false;
    bool shared = true;
    const auto touch = [&](int side, const QPointF &p, const QPointF &s, const QPointF &t,
                           const QPointF &other1, const QPointF &other2) {
        if (side == 0 && withinBox(s, t, p)) {
            touching = true;
            shared = shared && (orientation.same(p, other1) || orientation.same(p, other2));
        }
    };
    touch(o1, c, a, b, a, b);
    touch(o2, d, a, b, a, b);
    touch(o3, a, c, d, c, d);
    touch(o4, b, c, d, c, d);
    if (!touching)
        return Contact::None;
    return shared ? Contact::SharedEnd : Contact::Improper;
}

// Whether direction x from v lies strictly inside the counter-clockwise turn from u to w.
bool insideTurn(const TurnSign &orientation, const QPointF &v, const QPointF &u, const QPointF &w, const QPointF &x)
{
    const int uw = orientation(v, u, w);
    const int ux = orientation(v, u, x);
    const int xw = orientation(v, x, w);
    if (uw > 0)
        return ux > 0 && xw > 0;
    if (uw < 0)
        return !(orientation(v, w, x) >= 0 && orientation(v, x, u) >= 0);
    if (QPointF::dotProduct(u - v, w - v) > 0)
        return false;
    return ux > 0;
}

bool onRay(const TurnSign &orientation, const QPointF &v, const QPointF &ray, const QPointF &x)
{
    return orientation(v, ray, x) == 0 && QPointF::dotProduct(ray - v, x - v) > 0;
}

// Two passes of the ring through one corner v, arriving from u1 and u2 and leaving to w1 and
// w2, cross there when the second pass comes in on one side of the first and leaves on the
// other. Passes that run along each other are left to the overlap test of their edges.
bool passesCross(const TurnSign &orientation, const QPointF &v, const QPointF &u1, const QPointF &w1, const QPointF &u2,
                 const QPointF &w2)
{
    if (orientation.same(u1, v) || orientation.same(w1, v) || orientation.same(u2, v) || orientation.same(w2, v))
        return false;
    for (const QPointF &x : { u2, w2 }) {
        if (onRay(orientation, v, u1, x) || onRay(orientation, v, w1, x))
            return false;
    }
    return insideTurn(orientation, v, u1, w1, u2) != insideTurn(orientation, v, u1, w1, w2);
}

// The edges of the kept points, edge j from kept[j] to kept[j + 1] (the last one closing the
// ring), with a uniform grid over their boxes so that only edges near each other are compared.
class KeptEdges
{
public:
    KeptEdges(const RingReader &ring, const std::vector<int> &kept)
        : m_ring(ring), m_kept(kept), m_count(int(kept.size()))
    {
        // With a closing copy of the first point, so that every edge ends at the point after it.
        m_points.reserve(kept.size() + 1);
        for (int index : kept)
            m_points.push_back(ring.at(index));
        if (!kept.empty())
            m_points.push_back(m_points.front());
        m_orientation = ring.orientation().halfPixels() ? ring.orientation() : TurnSign::forPoints(m_points);
    }

    int count() const { return m_count; }
    const QPointF &start(int edge) const { return m_points[size_t(edge)]; }
    const QPointF &end(int edge) const { return m_points[size_t(edge) + 1]; }
    int next(int edge) const { return edge + 1 == m_count ? 0 : edge + 1; }
    int previous(int edge) const { return edge == 0 ? count() - 1 : edge - 1; }

    // The ring point strictly between the ends of the edge that lies farthest from it, with its
    // squared distance; -1 when the edge is an edge of the ring itself.
    int farthestInside(int edge, float *distance2) const
    {
        const int n = m_ring.size();
        const int from = m_kept[edge];
        const int to = m_kept[next(edge)];
        const Chord chord(start(edge), end(edge));
        int farthest = -1;
        float farthest2 = -1;
        for (int i = from + 1 == n ? 0 : from + 1; i != to; i = i + 1 == n ? 0 : i + 1) {
            const float d2 = chord.squaredDistance(m_ring.at(i));
            if (d2 > farthest2) {
                farthest2 = d2;
                farthest = i;
            }
        }
        *distance2 = farthest2;
        return farthest;
    }

    // The edges to split so that fewer edges meet where they should not.
    std::vector<int> faultyEdges() const
    {
        std::vector<int> faulty;
        for (int e = 0; e < count(); ++e)
            checkWithNext(e, &faulty);
        if (count() >= 4)
            compareNearbyEdges(&faulty);
        return unique(std::move(faulty));
    }

    // The same, where every pair of edges not among the given ones (ascending) is known to be
    // sound. Each pair is compared once and in the order faultyEdges takes it, since the edge
    // split for a pair depends on that order when both stray equally far.
    std::vector<int> faultyEdgesAmong(const std::vector<int> &edges) const
    {
        std::vector<int> faulty;
        for (int e : edges) {
            checkWithNext(e, &faulty);
            for (int f = 0; f < count(); ++f) {
                if (f == e || (f < e && std::binary_search(edges.begin(), edges.end(), f)))
                    continue;
                compare(std::min(e, f), std::max(e, f), &faulty);
            }
        }
        return unique(std::move(faulty));
    }

private:
    static std::vector<int> unique(std::vector<int> edges)
    {
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        return edges;
    }

    // A zero-length edge, or an edge and the next one folding back along each other.
    void checkWithNext(int e, std::vector<int> *faulty) const
    {
        const int f = next(e);
        const QPointF &v = end(e);
        if (m_orientation.same(start(e), v))
            faulty->push_back(e);
        else if (count() > 2 && !m_orientation.same(end(f), v) && m_orientation(start(e), v, end(f)) == 0
                 && QPointF::dotProduct(start(e) - v, end(f) - v) > 0)
            addWorse({ e, f }, faulty);
    }

    // Of the edges given, the one that strays farthest from the ring, when any can be split.
    void addWorse(std::initializer_list<int> edges, std::vector<int> *faulty) const
    {
        int worst = -1;
        float worst2 = -1;
        for (int edge : edges) {
            float distance2 = 0;
            if (farthestInside(edge, &distance2) >= 0 && distance2 > worst2) {
                worst2 = distance2;
                worst = edge;
            }
        }
        if (worst >= 0)
            faulty->push_back(worst);
    }

    bool adjacent(int e, int f) const { return next(e) == f || next(f) == e; }

    void compareNearbyEdges(std::vector<int> *faulty) const
    {
        const int k = count();
        double minX = m_points[0].x(), maxX = minX, minY = m_points[0].y(), maxY = minY;
        for (const QPointF &p : m_points) {
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
        const double width = maxX - minX;
        const double height = maxY - minY;
        // About two cells per edge, never so many along one side that a thin ring fills a row
        // of empty cells.
        double cell = std::sqrt(width * height / (2.0 * k));
        cell = std::max({ cell, width / (2.0 * k), height / (2.0 * k) });
        if (!(cell > 0) || !std::isfinite(cell)) {
            compareAll(faulty);
            return;
        }
        const int columns = int(std::min(width / cell, 2.0 * k)) + 1;
        const int rows = int(std::min(height / cell, 2.0 * k)) + 1;
        const auto column = [&](double x) { return std::clamp(int((x - minX) / cell), 0, columns - 1); };
        const auto row = [&](double y) { return std::clamp(int((y - minY) / cell), 0, rows - 1); };

        struct Box { int c0, c1, r0, r1; };
        struct Extent { double x0, x1, y0, y1; };
        std::vector<Box> boxes(k);
        std::vector<Extent> extents(k);
        std::vector<int> cellStart(size_t(columns) * rows + 1, 0);
        for (int e = 0; e < k; ++e) {
            const QPointF &a = start(e);
            const QPointF &b = end(e);
            Extent &extent = extents[e];
            extent = { std::min(a.x(), b.x()), std::max(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.y(), b.y()) };
            Box &box = boxes[e];
            box = { column(extent.x0), column(extent.x1), row(extent.y0), row(extent.y1) };
            for (int r = box.r0; r <= box.r1; ++r) {
                for (int c = box.c0; c <= box.c1; ++c)
                    ++cellStart[size_t(r) * columns + c + 1];
            }
        }
        for (size_t i = 1; i < cellStart.size(); ++i)
            cellStart[i] += cellStart[i - 1];
        std::vector<int> entries(size_t(cellStart.back()));
        std::vector<int> fill(cellStart.begin(), cellStart.end() - 1);
        for (int e = 0; e < k; ++e) {
            const Box &box = boxes[e];
            for (int r = box.r0; r <= box.r1; ++r) {
                for (int c = box.c0; c <= box.c1; ++c)
                    entries[size_t(fill[size_t(r) * columns + c]++)] = e;
            }
        }
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const size_t cellIndex = size_t(r) * columns + c;
                const int begin = cellStart[cellIndex];
                const int end = cellStart[cellIndex + 1];
                for (int i = begin; i < end; ++i) {
                    for (int j = i + 1; j < end; ++j) {
                        const int e = entries[size_t(i)];
                        const int f = entries[size_t(j)];
                        const Extent &x = extents[e];
                        const Extent &y = extents[f];
                        if (x.x1 < y.x0 || y.x1 < x.x0 || x.y1 < y.y0 || y.y1 < x.y0)
                            continue;
                        // Each pair once: in the cell where the overlap of their boxes begins.
                        if (std::max(boxes[e].c0, boxes[f].c0) != c || std::max(boxes[e].r0, boxes[f].r0) != r)
                            continue;
                        compare(e, f, faulty);
                    }
                }
            }
        }
    }

    void compareAll(std::vector<int> *faulty) const
    {
        for (int e = 0; e < count(); ++e) {
            for (int f = e + 1; f < count(); ++f)
                compare(e, f, faulty);
        }
    }

    void compare(int e, int f, std::vector<int> *faulty) const
    {
        if (adjacent(e, f))
            return;
        const QPointF &a = start(e);
        const QPointF &b = end(e);
        const QPointF &c = start(f);
        const QPointF &d = end(f);
        if (std::max(a.x(), b.x()) < std::min(c.x(), d.x()) || std::max(c.x(), d.x()) < std::min(a.x(), b.x())
            || std::max(a.y(), b.y()) < std::min(c.y(), d.y()) || std::max(c.y(), d.y()) < std::min(a.y(), b.y()))
            return;
        const TurnSign &orientation = m_orientation;
        switch (contact(orientation, a, b, c, d)) {
        case Contact::None:
            break;
        case Contact::Improper:
            addWorse({ e, f }, faulty);
            break;
        case Contact::SharedEnd:
            // Each pair of passes through a corner is looked at once: from the two edges that
            // arrive there.
            if (orientation.same(end(e), end(f))
                && passesCross(orientation, end(e), start(e), end(next(e)), start(f), end(next(f))))
                addWorse({ e, next(e), f, next(f) }, faulty);
            break;
        }
    }

    const RingReader &m_ring;
    const std::vector<int> &m_kept;
    int m_count;
    std::vector<QPointF> m_points;
    TurnSign m_orientation{ false };
};

// Puts back, for every edge that meets another where the ring does not, the ring point that
// strays farthest from it, until no such edge is left. The ring itself never meets itself so,
// which bounds the work; edges of the ring that do are left as they are.
void keepApart(const RingReader &ring, std::vector<int> *kept)
{
    // After the first round only the edges next to a point put back can be at fault: the new
    // edges, and the edge before each, whose pass through a corner looks at the edge after it.
    std::vector<int> changed;
    bool everyEdge = true;
    for (;;) {
        std::vector<int> added;
        {
            const KeptEdges edges(ring, *kept);
            for (int edge : everyEdge ? edges.faultyEdges() : edges.faultyEdgesAmong(changed)) {
                float distance2 = 0;
                const int point = edges.farthestInside(edge, &distance2);
                if (point >= 0)
                    added.push_back(point);
            }
        }
        if (added.empty())
            return;
        std::sort(added.begin(), added.end());
        const auto middle = kept->insert(kept->end(), added.begin(), added.end());
        std::inplace_merge(kept->begin(), middle, kept->end());

        const int k = int(kept->size());
        changed.clear();
        for (int j = 0; j < k; ++j) {
            if (std::binary_search(added.begin(), added.end(), (*kept)[size_t(j)])) {
                for (int back : { 2, 1, 0 })
                    changed.push_back((j - back + k) % k);
            }
        }
        std::sort(changed.begin(), changed.end());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        // Each changed edge is compared with every other; many of them are cheaper on the grid.
        everyEdge = changed.size() > 32;
    }
}

} // namespace

int longestEdgeStart(const QPointF *points, int count)
{
    int longest = 0;
    float longest2 = -1;
    for (int i = 0; i < count; ++i) {
        const float length2 = squaredDistance(points[i], points[i + 1 == count ? 0 : i + 1]);
        if (length2 > longest2) {
            longest2 = length2;
            longest = i;
        }
    }
    return longest;
}

QPolygonF rotateToLongestEdge(const QPolygonF &polygon)
{
    const int n = int(polygon.size());
    if (n == 0)
        return polygon;
    const int longest = longestEdgeStart(polygon.constData(), n);
    QPolygonF rotated;
    rotated.reserve(n);
    for (int k = 1; k <= n; ++k)
        rotated.append(polygon.at((longest + k) % n));
    return rotated;
}

void simplifyDouglasPeucker(float tolerance, const QPolygonF &polygon, int first, int last,
                            QList<bool> &keep)
{
    std::vector<char> flags(size_t(polygon.size()), 0);
    std::vector<double> scratch(size_t(polygon.size()));
    DouglasPeucker simplification(polygon.constData(), int(polygon.size()), tolerance * tolerance,
                                        reachOf(polygon.constData(), int(polygon.size())),
                                        flags.data(), scratch.data());
    simplification.run(first, last);
    for (int i = first + 1; i < last; ++i) {
        if (flags[size_t(i)])
            keep[i] = true;
    }
}

QPolygonF simplifyRing(const OutlineRing &outline, float tolerance)
{
    const RingReader ring(outline);
    const int n = ring.size();
    if (n == 0)
        return QPolygonF();
    const float tolerance2 = tolerance * tolerance;

    // The radial pass, with the ring index of every point it keeps; one more slot for the
    // closing copy of the first point.
    const QPointF *points = ring.data();
    // Both are filled before they are read, so neither is cleared first.
    std::vector<QPointF> radial;
    radial.reserve(size_t(n) + 1);
    const std::unique_ptr<int[]> source(new int[size_t(n) + 1]);
    radial.push_back(points[0]);
    source[0] = 0;
    bool lastDropped = false;
    for (int i = 1; i < n; ++i) {
        lastDropped = tolerance2 > squaredDistance(points[i], radial.back());
        if (!lastDropped) {
            source[radial.size()] = i;
            radial.push_back(points[i]);
        }
    }
    if (lastDropped) {
        source[radial.size()] = n - 1;
        radial.push_back(points[n - 1]);
    }
    int count = int(radial.size());
    // The outline is a ring: the points just before the first one are its neighbours too.
    while (count > 3 && tolerance2 > squaredDistance(radial[size_t(count) - 1], radial[0]))
        --count;

    const int m = count;
    std::vector<char> keep(size_t(m) + 1, 0);
    const std::unique_ptr<double[]> scratch(new double[size_t(m) + 1]);
    radial.resize(size_t(m));
    radial.push_back(radial.front());
    DouglasPeucker simplification(radial.data(), m + 1, tolerance2, reachOf(radial.data(), m), keep.data(),
                                  scratch.get());
    keep[0] = 1;
    if (m <= 3) {
        keep[size_t(m) - 1] = 1;
        simplification.run(0, m - 1);
    } else {
        // Around the ring from the first point to the point farthest from it and back, so that
        // no other point is kept only for being an end of the chain.
        int farthest = 1;
        float farthest2 = 0;
        for (int i = 1; i < m; ++i) {
            const float distance2 = squaredDistance(radial[size_t(i)], radial[0]);
            if (distance2 > farthest2) {
                farthest2 = distance2;
                farthest = i;
            }
        }
        keep[size_t(farthest)] = 1;
        simplification.run(0, farthest);
        simplification.run(farthest, m);
    }

    // The flagged points in order, gathered without branches since the flags follow no pattern;
    // the first point is always among them.
    const std::unique_ptr<int[]> flagged(new int[size_t(m)]);
    int flaggedCount = 0;
    for (int i = 0; i < m; ++i) {
        flagged[size_t(flaggedCount)] = i;
        flaggedCount += keep[size_t(i)];
    }
    int firstKept = 0;
    if (m > 3 && flaggedCount > 3) {
        // The first point is only an end of both chains: it goes like any other point when the
        // chord between its kept neighbours passes within the tolerance of it and what it spans.
        const int before = flagged[size_t(flaggedCount) - 1];
        const int after = flagged[1];
        const Chord chord(radial[size_t(before)], radial[size_t(after)]);
        bool covered = true;
        for (int i = before + 1 == m ? 0 : before + 1; covered && i != after; i = i + 1 == m ? 0 : i + 1)
            covered = chord.squaredDistance(radial[size_t(i)]) <= tolerance2;
        if (covered)
            firstKept = 1;
    }

    std::vector<int> kept(size_t(flaggedCount - firstKept));
    for (size_t j = 0; j < kept.size(); ++j)
        kept[j] = source[size_t(flagged[j + size_t(firstKept)])];
    if (!keptEncloseArea(ring, kept)) {
        std::vector<int> triangle = spanningTriangle(ring);
        if (!triangle.empty())
            kept = std::move(triangle);
    }
    if (kept.size() >= 3)
        keepApart(ring, &kept);

    QPolygonF result(qsizetype(kept.size()));
    QPointF *out = result.data();
    for (int index : kept)
        *out++ = ring.at(index);
    return result;
}

QPolygonF simplifyPolygon(const QPolygonF &polygon, float tolerance)
{
    OutlineRing ring;
    ring.points = polygon.constData();
    ring.count = int(polygon.size());
    return simplifyRing(ring, tolerance);
}

bool enclosesArea(const QPolygonF &polygon)
{
    OutlineRing outline;
    outline.points = polygon.constData();
    outline.count = int(polygon.size());
    const RingReader ring(outline);
    std::vector<int> all(size_t(polygon.size()));
    for (int i = 0; i < int(all.size()); ++i)
        all[size_t(i)] = i;
    return keptEncloseArea(ring, all);
}
