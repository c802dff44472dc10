/*
 * Traces the border of an image's opaque pixels into a polygon, thins a polygon down to some of
 * its own points, and paints random test images from a seed. traceOutline finds a pixel whose top
 * side lies on the border and hands it to one of two walkers, which share one opacity test.
 * simplifiedOutline flips such an outline, moves its start and passes it to simplifyPolygon. There
 * the work is done on ascending indices into the ring, so two neighbouring entries name the
 * stretch their edge replaces. Distances are compared as floats, while side and crossing questions
 * go to an exact sign test.
 */
#include "testsupportoutline.h"

#include "exactpredicates.h"

#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace Reference {

namespace {

// Both followers visit every border side or corner once; the bound only stops a broken walk.
qint64 walkLimit(const QImage &image)
{
    // The casts come before the products, so a large image cannot overflow int. A 1 x 1 image
    // gives 4 * 2 * 2 + 4 = 20 steps, against the 4 sides of its one pixel.
    return 4 * (qint64(image.width()) + 1) * (qint64(image.height()) + 1) + 4;
}

// Pixels outside the image count as transparent, so a region touching the image edge still has a
// closed border and the walkers may probe column -1 or width. Alpha equal to the threshold is
// transparent too; with threshold 255 nothing is opaque.
class Opacity
{
public:
    Opacity(const QImage &image, int threshold) : m_image(image), m_threshold(threshold) {}

    bool operator()(int x, int y) const
    {
        return x >= 0 && x < m_image.width() && y >= 0 && y < m_image.height()
               && qAlpha(m_image.pixel(x, y)) > m_threshold;
    }

private:
    // Held by reference, so the image must outlive this object.
    const QImage &m_image;
    int m_threshold;
};

// Pixel (x, y) is the square from (x, y) to (x + 1, y + 1); the walk keeps the opaque region on
// its right and emits the midpoint of every border side.
QPolygonF followSides(const Opacity &opaque, int x, int y, qint64 limit)
{
    enum Side { Top, Right, Bottom, Left };
    const auto midpoint = [](int px, int py, Side side) {
        switch (side) {
        case Top: return QPointF(px + 0.5, py);
        case Right: return QPointF(px + 1, py + 0.5);
        case Bottom: return QPointF(px + 0.5, py + 1);
        case Left: break;
        }
        return QPointF(px, py + 0.5);
    };
    // One row per side the walk is on. The first test looks diagonally ahead to the left, the
    // second straight ahead, each with the side to go on along. Because the diagonal comes first,
    // pixels that touch only at a corner are walked as one region.
    struct Step
    {
        int firstX, firstY;
        Side firstSide;
        int secondX, secondY;
        Side secondSide;
        Side otherwise;
    };
    // The first opaque test wins; otherwise the walk turns round the pixel's corner.
    const Step steps[4] = {
        { 1, -1, Left, 1, 0, Top, Right },
        { 1, 1, Top, 0, 1, Right, Bottom },
        { -1, 1, Right, -1, 0, Bottom, Left },
        { -1, -1, Bottom, 0, -1, Left, Top },
    };
    QPolygonF outline;
    // The start is appended last, when the walk comes back to it. A lone pixel (2, 3) starts at
    // (2.5, 3) and gives (3, 3.5), (2.5, 4), (2, 3.5), (2.5, 3).
    const QPointF start = midpoint(x, y, Top);
    Side side = Top;
    for (qint64 n = 0; n < limit; ++n) {
        const Step &step = steps[side];
        if (opaque(x + step.firstX, y + step.firstY)) {
            x += step.firstX;
            y += step.firstY;
            side = step.firstSide;
        } else if (opaque(x + step.secondX, y + step.secondY)) {
            x += step.secondX;
            y += step.secondY;
            side = step.secondSide;
        } else {
            side = step.otherwise;
        }
        const QPointF point = midpoint(x, y, side);
        outline.append(point);
        if (point == start)
            break;
    }
    return outline;
}

// Corner (X, Y) touches the pixels NW (X - 1, Y - 1), NE (X, Y - 1), SW (X - 1, Y) and SE (X, Y);
// the walk emits the corners where it turns.
QPolygonF followCorners(const Opacity &opaque, int x, int y, qint64 limit)
{
    // The order is clockwise on screen, and the turns rely on it: adding 1 modulo 4 turns right,
    // adding 3 turns left.
    enum Heading { East, South, West, North };
    QPolygonF outline;
    const QPointF start(x, y);
    Heading heading = East;
    for (qint64 n = 0; n < limit; ++n) {
        // The two pixels ahead of the corner just reached, seen along the heading. Left opaque
        // turns left whatever the right one is, which joins diagonal pixels as followSides does;
        // only right opaque goes straight on without a point; neither turns right.
        bool left = false;
        bool right = false;
        switch (heading) {
        case East:
            ++x;
            left = opaque(x, y - 1);
            right = opaque(x, y);
            break;
        case South:
            ++y;
            left = opaque(x, y);
            right = opaque(x - 1, y);
            break;
        case West:
            --x;
            left = opaque(x - 1, y);
            right = opaque(x - 1, y - 1);
            break;
        case North:
            --y;
            left = opaque(x - 1, y - 1);
            right = opaque(x, y - 1);
            break;
        }
        const QPointF corner(x, y);
        if (left) {
            heading = Heading((heading + 3) % 4);
            outline.append(corner);
        } else if (!right) {
            heading = Heading((heading + 1) % 4);
            outline.append(corner);
        }
        // The start corner is in the outline only if the walk turns there; where the top edge runs
        // on to the left of it, the walk passes straight over. A lone pixel (2, 3) gives (3, 3),
        // (3, 4), (2, 4), (2, 3).
        if (corner == start)
            break;
    }
    return outline;
}

// Differences are taken in double and rounded to float before squaring. The tolerance tests and
// farthest-point searches build on this, so another precision can change which point wins a near
// tie.
float squaredDistance(const QPointF &a, const QPointF &b)
{
    const float dx = float(a.x() - b.x());
    const float dy = float(a.y() - b.y());
    return dx * dx + dy * dy;
}

// The squared distance of p from the segment a-b.
float segmentDistance(const QPointF &a, const QPointF &b, const QPointF &p)
{
    const double abx = b.x() - a.x();
    const double aby = b.y() - a.y();
    const float dot = float((p.x() - a.x()) * abx + (p.y() - a.y()) * aby);
    const float length2 = float(abx * abx + aby * aby);
    // Also catches a == b, where dot and length2 are both 0, so the division further down never
    // meets a zero length. For a (0, 0), b (4, 0), p (1, 3): dot 4, length2 16, ratio 0.25, foot
    // (1, 0), result 9.
    if (dot <= 0)
        return squaredDistance(p, a);
    if (dot >= length2)
        return squaredDistance(p, b);
    const double ratio = double(dot) / double(length2);
    return squaredDistance(p, QPointF(a.x() + abx * ratio, a.y() + aby * ratio));
}

// Zero means exactly on one line. Callers use the sign alone, or the product of two signs to tell
// whether two points lie on opposite sides.
int turn(const QPointF &a, const QPointF &b, const QPointF &c)
{
    return exactOrientationSign(a.x(), a.y(), b.x(), b.y(), c.x(), c.y());
}

// Marks the points strictly between first and last that must stay; the two ends are left to the
// caller. The part before the split is done by recursion and the part after it by moving first, so
// splits to the right add no stack depth.
void douglasPeucker(const std::vector<QPointF> &points, float tolerance2, int first, int last,
                    std::vector<char> &keep)
{
    while (first + 1 < last) {
        float farthest2 = 0;
        int farthest = -1;
        for (int i = first + 1; i < last; ++i) {
            const float distance2 = segmentDistance(points[size_t(first)], points[size_t(last)], points[size_t(i)]);
            if (distance2 > farthest2) {
                farthest2 = distance2;
                farthest = i;
            }
        }
        // A point exactly at the tolerance is dropped. This also covers farthest being -1:
        // farthest2 is then 0, which a squared tolerance cannot be below, so keep is not indexed
        // with -1.
        if (!(tolerance2 < farthest2))
            return;
        keep[size_t(farthest)] = 1;
        douglasPeucker(points, tolerance2, first, farthest, keep);
        first = farthest;
    }
}

// At least three kept points, not all on one line.
bool enclosesArea(const QPolygonF &ring, const std::vector<int> &kept)
{
    if (kept.size() < 3)
        return false;
    const QPointF a = ring.at(kept.front());
    size_t other = 1;
    // Copies of the first point are skipped, since a line needs two different points before a
    // third can be tested against it.
    while (other < kept.size() && ring.at(kept[other]) == a)
        ++other;
    if (other == kept.size())
        return false;
    const QPointF b = ring.at(kept[other]);
    for (size_t i = other + 1; i < kept.size(); ++i) {
        if (turn(a, b, ring.at(kept[i])) != 0)
            return true;
    }
    return false;
}

// Of equally far points the lowest index wins. Starting from -1 lets a distance of 0 count, so a
// ring of identical points gives index 0.
int farthestFrom(const QPolygonF &ring, const QPointF &from)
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

// Two ends of a long diameter and the point farthest from the line through them.
std::vector<int> spanningTriangle(const QPolygonF &ring)
{
    const int first = farthestFrom(ring, ring.at(0));
    const int second = farthestFrom(ring, ring.at(first));
    const QPointF a = ring.at(first);
    const QPointF ab = ring.at(second) - a;
    int third = -1;
    double third2 = 0;
    for (int i = 0; i < ring.size(); ++i) {
        const QPointF ap = ring.at(i) - a;
        const double cross = std::fabs(ab.x() * ap.y() - ab.y() * ap.x());
        // The cross product, twice the triangle's area, ranks the candidates, but the exact sign
        // must agree, so rounding cannot let in a point that lies on the line.
        if (cross > third2 && turn(a, ring.at(second), ring.at(i)) != 0) {
            third2 = cross;
            third = i;
        }
    }
    // The whole ring lies on one line or in one point, and no triangle exists.
    if (third < 0)
        return {};
    std::vector<int> triangle = { first, second, third };
    // The three were found in order of distance; users of kept indices need ring order.
    std::sort(triangle.begin(), triangle.end());
    return triangle;
}

// Improper covers a crossing, an overlap along a common line, and an end resting inside the other
// edge.
enum class Contact { None, SharedEnd, Improper };

bool withinBox(const QPointF &a, const QPointF &b, const QPointF &p)
{
    return std::min(a.x(), b.x()) <= p.x() && p.x() <= std::max(a.x(), b.x())
           && std::min(a.y(), b.y()) <= p.y() && p.y() <= std::max(a.y(), b.y());
}

// How the edges a-b and c-d meet: not at all, only at an end of both, or otherwise.
Contact contact(const QPointF &a, const QPointF &b, const QPointF &c, const QPointF &d)
{
    const int o1 = turn(a, b, c);
    const int o2 = turn(a, b, d);
    const int o3 = turn(c, d, a);
    const int o4 = turn(c, d, b);
    // Both ends of one edge lie strictly on the same side of the other, so they cannot meet.
    if (o1 * o2 > 0 || o3 * o4 > 0)
        return Contact::None;
    if (o1 * o2 < 0 && o3 * o4 < 0)
        return Contact::Improper;
    if (o1 == 0 && o2 == 0 && o3 == 0 && o4 == 0) {
        // All four points are on one line, so the edges are compared as intervals along the axis
        // they extend further on. From 0 to 4 against 3 to 6 the overlap is min(4, 6) - max(0, 3)
        // = 1, improper; against 4 to 6 it is 0 and the common end decides.
        const bool alongX = std::fabs(b.x() - a.x()) + std::fabs(d.x() - c.x())
                            >= std::fabs(b.y() - a.y()) + std::fabs(d.y() - c.y());
        const auto along = [alongX](const QPointF &p) { return alongX ? p.x() : p.y(); };
        const double overlap = std::min(std::max(along(a), along(b)), std::max(along(c), along(d)))
                               - std::max(std::min(along(a), along(b)), std::min(along(c), along(d)));
        if (overlap > 0)
            return Contact::Improper;
        if (overlap < 0)
            return Contact::None;
        return (a == c || a == d || b == c || b == d) ? Contact::SharedEnd : Contact::Improper;
    }
    bool touching = false;
    bool shared = true;
    // A zero sign puts p on the line through s and t, and the box test narrows that to the
    // segment. One touch away from the ends of s-t is enough to clear shared for good.
    const auto touch = [&](int side, const QPointF &p, const QPointF &s, const QPointF &t) {
        if (side == 0 && withinBox(s, t, p)) {
            touching = true;
            shared = shared && (p == s || p == t);
        }
    };
    touch(o1, c, a, b);
    touch(o2, d, a, b);
    touch(o3, a, c, d);
    touch(o4, b, c, d);
    if (!touching)
        return Contact::None;
    return shared ? Contact::SharedEnd : Contact::Improper;
}

// Whether direction x from v lies strictly inside the counter-clockwise turn from u to w.
bool insideTurn(const QPointF &v, const QPointF &u, const QPointF &w, const QPointF &x)
{
    const int uw = turn(v, u, w);
    if (uw > 0)
        return turn(v, u, x) > 0 && turn(v, x, w) > 0;
    // The turn is wider than a half circle, so the test is made on the rest: x is inside unless it
    // lies in the closed wedge from w to u.
    if (uw < 0)
        return !(turn(v, w, x) >= 0 && turn(v, x, u) >= 0);
    // With u and w on one line through v, the same direction leaves an empty turn, and opposite
    // directions leave the half plane on one side of u.
    if (QPointF::dotProduct(u - v, w - v) > 0)
        return false;
    return turn(v, u, x) > 0;
}

bool onRay(const QPointF &v, const QPointF &ray, const QPointF &x)
{
    return turn(v, ray, x) == 0 && QPointF::dotProduct(ray - v, x - v) > 0;
}

// Two passes through the corner v (u1 -> v -> w1 and u2 -> v -> w2) cross when the second one
// comes in on one side of the first and leaves on the other.
bool passesCross(const QPointF &v, const QPointF &u1, const QPointF &w1, const QPointF &u2, const QPointF &w2)
{
    // An arm of zero length has no direction, and an arm lying on one of the first pass's arms has
    // no side; both count as not crossing. With v (0, 0), u1 (-1, 0), w1 (1, 0), the pass (0, -1)
    // to (0, 1) crosses, while (-1, 1) to (1, 1) only touches.
    if (u1 == v || w1 == v || u2 == v || w2 == v)
        return false;
    for (const QPointF &x : { u2, w2 }) {
        if (onRay(v, u1, x) || onRay(v, w1, x))
            return false;
    }
    return insideTurn(v, u1, w1, u2) != insideTurn(v, u1, w1, w2);
}

// The edges between the kept points of a ring, edge j from kept[j] to the next kept point.
class Edges
{
public:
    Edges(const QPolygonF &ring, const std::vector<int> &kept) : m_ring(ring), m_kept(kept) {}

    int count() const { return int(m_kept.size()); }
    int next(int e) const { return (e + 1) % count(); }
    QPointF start(int e) const { return m_ring.at(m_kept[size_t(e)]); }
    QPointF end(int e) const { return m_ring.at(m_kept[size_t(next(e))]); }

    // The ring point strictly between the edge's ends farthest from it; -1 when there is none.
    int farthestInside(int e, float *distance2) const
    {
        const int n = int(m_ring.size());
        int farthest = -1;
        // Starting below 0 lets a point lying on the edge itself be found, so -1 is returned only
        // when the ends are neighbours in the ring. Indices wrap: in a ring of 10, the edge from 8
        // to 1 looks at 9 and 0.
        float farthest2 = -1;
        for (int i = (m_kept[size_t(e)] + 1) % n; i != m_kept[size_t(next(e))]; i = (i + 1) % n) {
            const float d2 = segmentDistance(start(e), end(e), m_ring.at(i));
            if (d2 > farthest2) {
                farthest2 = d2;
                farthest = i;
            }
        }
        *distance2 = farthest2;
        return farthest;
    }

    // Gives the edges that should get a ring point back. The first loop looks at each edge alone
    // and with its successor, for zero length and for folding straight back on itself; the second
    // looks at pairs that are not neighbours. The set keeps an edge with several faults from being
    // listed twice.
    std::set<int> faulty() const
    {
        std::set<int> edges;
        for (int e = 0; e < count(); ++e) {
            const int f = next(e);
            const QPointF v = end(e);
            if (start(e) == v)
                edges.insert(e);
            else if (end(f) != v && turn(start(e), v, end(f)) == 0
                     && QPointF::dotProduct(start(e) - v, end(f) - v) > 0)
                addWorse({ e, f }, &edges);
        }
        // With three edges or fewer, every pair is neighbouring and has been looked at above.
        if (count() < 4)
            return edges;
        for (int e = 0; e < count(); ++e) {
            for (int f = e + 1; f < count(); ++f)
                compare(e, f, &edges);
        }
        return edges;
    }

private:
    // Of the edges at fault, picks the one that strays farthest from the ring stretch it replaces;
    // the first wins a tie. Edges with no ring point left inside are passed over, and if that
    // holds for all of them, nothing is added and the contact stays as the ring has it.
    void addWorse(std::initializer_list<int> candidates, std::set<int> *edges) const
    {
        int worst = -1;
        float worst2 = -1;
        for (int e : candidates) {
            float distance2 = 0;
            if (farthestInside(e, &distance2) >= 0 && distance2 > worst2) {
                worst2 = distance2;
                worst = e;
            }
        }
        if (worst >= 0)
            edges->insert(worst);
    }

    void compare(int e, int f, std::set<int> *edges) const
    {
        // Neighbours share an end by construction, which would otherwise look like a contact.
        if (next(e) == f || next(f) == e)
            return;
        const QPointF a = start(e), b = end(e), c = start(f), d = end(f);
        if (std::max(a.x(), b.x()) < std::min(c.x(), d.x()) || std::max(c.x(), d.x()) < std::min(a.x(), b.x())
            || std::max(a.y(), b.y()) < std::min(c.y(), d.y()) || std::max(c.y(), d.y()) < std::min(a.y(), b.y()))
            return;
        switch (contact(a, b, c, d)) {
        case Contact::None:
            break;
        case Contact::Improper:
            addWorse({ e, f }, edges);
            break;
        case Contact::SharedEnd:
            // A common point is judged from the two edges that end there, together with the edges
            // that leave it. Other shared ends need nothing here.
            if (b == d && passesCross(b, a, end(next(e)), c, end(next(f))))
                addWorse({ e, next(e), f, next(f) }, edges);
            break;
        }
    }

    const QPolygonF &m_ring;
    const std::vector<int> &m_kept;
};

// Puts back, for every kept edge that meets another where the ring does not, the ring point
// farthest from it, until no such edge is left.
void keepApart(const QPolygonF &ring, std::vector<int> *kept)
{
    for (;;) {
        std::vector<int> added;
        {
            // Edges refers to kept directly, so the new points are gathered first and inserted
            // after it has gone out of scope. Different edges replace separate stretches, so no
            // index is added twice.
            const Edges edges(ring, *kept);
            for (int e : edges.faulty()) {
                float distance2 = 0;
                const int point = edges.farthestInside(e, &distance2);
                if (point >= 0)
                    added.push_back(point);
            }
        }
        // The loop ends because each round without this return adds at least one index that was
        // not kept, and the ring has a limited number of them.
        if (added.empty())
            return;
        kept->insert(kept->end(), added.begin(), added.end());
        std::sort(kept->begin(), kept->end());
    }
}

} // namespace

QPolygonF traceOutline(const QImage &image, int threshold, int mode, const QPoint &start)
{
    if (mode != 0 && mode != 1)
        return QPolygonF();
    const Opacity opaque(image, threshold);
    int x = start.x();
    int y = start.y();
    // QPoint calls (0, 0) null, so that start means a search row by row for the first opaque
    // pixel, not that pixel itself.
    if (start.isNull()) {
        bool found = false;
        for (y = 0; !found && y < image.height(); ++y) {
            for (x = 0; !found && x < image.width(); ++x)
                found = opaque(x, y);
        }
        if (!found)
            return QPolygonF();
        // Both loops still step once after the hit: a hit at (5, 2) leaves x at 6 and y at 3.
        --x;
        --y;
    } else {
        if (!opaque(x, y))
            return QPolygonF();
        // Climbs until the pixel above is transparent, because both walkers begin along the
        // pixel's top side and need it to be border. Row 0 stops it at the latest.
        while (opaque(x, y - 1))
            --y;
    }
    return mode == 0 ? followSides(opaque, x, y, walkLimit(image)) : followCorners(opaque, x, y, walkLimit(image));
}

QPolygonF simplifiedOutline(const QPolygonF &outline, int height, float tolerance)
{
    if (outline.isEmpty())
        return QPolygonF();
    QPolygonF flipped;
    // Mirrors y, so with height 10 a y of 3 becomes 7. This also reverses the ring's sense of
    // rotation.
    for (const QPointF &p : outline)
        flipped.append(QPointF(p.x(), height - p.y()));
    return simplifyPolygon(rotateToLongestEdge(flipped), tolerance);
}

// Makes the longest edge the closing one, from the last point to the first. With four points and
// the longest edge from 1 to 2, the order becomes 2, 3, 0, 1. The first of equally long edges is
// taken, and an empty polygon stays empty.
QPolygonF rotateToLongestEdge(const QPolygonF &polygon)
{
    const int n = int(polygon.size());
    int longest = 0;
    float longest2 = -1;
    for (int i = 0; i < n; ++i) {
        const float length2 = squaredDistance(polygon.at(i), polygon.at((i + 1) % n));
        if (length2 > longest2) {
            longest2 = length2;
            longest = i;
        }
    }
    QPolygonF rotated;
    for (int k = 1; k <= n; ++k)
        rotated.append(polygon.at((longest + k) % n));
    return rotated;
}

// The result holds unmoved points of the ring in ring order. A first pass drops points that crowd
// the one before, Douglas-Peucker thins the rest, and the last steps restore area and separate
// edges that came to meet.
QPolygonF simplifyPolygon(const QPolygonF &ring, float tolerance)
{
    const int n = int(ring.size());
    if (n == 0)
        return QPolygonF();
    const float tolerance2 = tolerance * tolerance;

    // The radial pass, by ring index.
    std::vector<int> source = { 0 };
    bool lastDropped = false;
    for (int i = 1; i < n; ++i) {
        // Measured from the last point taken, not from the previous ring point. At tolerance 1, x
        // values 0, 0.5, 1, 1.5 drop 0.5, keep 1, which is exactly at the tolerance, and drop 1.5,
        // which then comes back below as the ring's last point. Tolerance 0 drops nothing, not
        // even duplicates.
        lastDropped = tolerance2 > squaredDistance(ring.at(i), ring.at(source.back()));
        if (!lastDropped)
            source.push_back(i);
    }
    if (lastDropped)
        source.push_back(n - 1);
    // Around the ring the last points are neighbours of the first one.
    size_t m = source.size();
    // Stops at three points, so this trimming cannot by itself reduce a ring to a line.
    while (m > 3 && tolerance2 > squaredDistance(ring.at(source[m - 1]), ring.at(source[0])))
        --m;
    source.resize(m);

    // Douglas-Peucker from the first point to the one farthest from it and on round to the first.
    std::vector<QPointF> points;
    for (int index : source)
        points.push_back(ring.at(index));
    // The first point is repeated at index m, so the second half can run up to it as an ordinary
    // end; keep has m + 1 entries for that reason.
    points.push_back(points.front());
    std::vector<char> keep(m + 1, 0);
    keep[0] = 1;
    if (m <= 3) {
        keep[m - 1] = 1;
        douglasPeucker(points, tolerance2, 0, int(m) - 1, keep);
    } else {
        // Index 1 stands if all points coincide with the first, which keeps the split a valid
        // interior index.
        int farthest = 1;
        float farthest2 = 0;
        for (size_t i = 1; i < m; ++i) {
            const float distance2 = squaredDistance(points[i], points[0]);
            if (distance2 > farthest2) {
                farthest2 = distance2;
                farthest = int(i);
            }
        }
        keep[size_t(farthest)] = 1;
        douglasPeucker(points, tolerance2, 0, farthest, keep);
        douglasPeucker(points, tolerance2, farthest, int(m), keep);
    }

    std::vector<int> flagged;
    for (size_t i = 0; i < m; ++i) {
        if (keep[i])
            flagged.push_back(int(i));
    }
    // The first point goes when the chord between its kept neighbours covers what it spans.
    size_t firstKept = 0;
    // The first point was kept merely because the split began there. More than three flagged
    // points are required so that at least three remain. The check walks from the last kept point
    // through index 0 to the second one, and like Douglas-Peucker accepts a point exactly at the
    // tolerance.
    if (m > 3 && flagged.size() > 3) {
        const int before = flagged.back();
        const int after = flagged[1];
        bool covered = true;
        for (int i = (before + 1) % int(m); covered && i != after; i = (i + 1) % int(m))
            covered = segmentDistance(points[size_t(before)], points[size_t(after)], points[size_t(i)]) <= tolerance2;
        if (covered)
            firstKept = 1;
    }
    std::vector<int> kept;
    for (size_t j = firstKept; j < flagged.size(); ++j)
        kept.push_back(source[size_t(flagged[j])]);

    // A large tolerance can leave two points or a line. The triangle replaces that, unless the
    // ring itself has no area, in which case the thin result stands.
    if (!enclosesArea(ring, kept)) {
        std::vector<int> triangle = spanningTriangle(ring);
        if (!triangle.empty())
            kept = triangle;
    }
    if (kept.size() >= 3)
        keepApart(ring, &kept);

    QPolygonF result;
    for (int index : kept)
        result.append(ring.at(index));
    return result;
}

// Sets entries strictly between first and last and clears none, so marks already in keep survive.
// The entries at first and last are left as they are.
void simplifyDouglasPeucker(float tolerance, const QPolygonF &polygon, int first, int last, QList<bool> &keep)
{
    const std::vector<QPointF> points(polygon.cbegin(), polygon.cend());
    std::vector<char> flags(points.size(), 0);
    douglasPeucker(points, tolerance * tolerance, first, last, flags);
    for (int i = first + 1; i < last; ++i) {
        if (flags[size_t(i)])
            keep[i] = true;
    }
}

} // namespace Reference

namespace Sprites {

// Paints a lobed blob with a solid core, a noisy rim and loose specks outside. The random draws
// run in a fixed order, so adding or moving one changes the image for every seed.
QImage ragged(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(size, size, QImage::Format_ARGB32);
    const double centre = size / 2.0;
    // For size 64 the radius is 12.8 up to 22.4, and a lobe can push the edge to about 29 of the
    // 32 from centre to side. A stretch below 1 lengthens the shape vertically, so it may be cut
    // off by the image border.
    const double radius = size * (0.2 + random.bounded(0.15));
    const double stretch = 0.7 + random.bounded(0.6);
    const int lobes = 1 + int(random.bounded(5));
    const double lobeDepth = random.bounded(0.3);
    const double rim = 1 + random.bounded(std::max(2.0, size / 32.0));
    for (int y = 0; y < size; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - centre;
            const double dy = (y + 0.5 - centre) * stretch;
            const double angle = std::atan2(dy, dx);
            const double edge = radius * (1 + lobeDepth * std::cos(lobes * angle));
            const double distance = std::sqrt(dx * dx + dy * dy);
            // Drawn for each pixel, used or not, so the noise at a pixel does not depend on the
            // region it falls in.
            const quint32 noise = random.generate();
            int alpha = 0;
            if (distance < edge)
                alpha = 255 - int(noise & 3);
            else if (distance < edge + rim)
                alpha = int(noise >> 24) & (noise & 0x100 ? 0xff : 0x3f);
            else if (distance < edge + 3 * rim && (noise & 0xf) == 0)
                alpha = int(noise >> 24);
            line[x] = qRgba(90, 60, 30, alpha);
        }
    }
    return image;
}

// Paints with antialiasing, so borders pass through intermediate alpha values: a filled blob of
// curves and three partly transparent strokes from the middle.
QImage smooth(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The margin keeps the strokes' control points inside the image; a pen's width can still reach
    // past them.
    const auto point = [&random, size](double margin) {
        return QPointF(margin + random.bounded(size - 2 * margin), margin + random.bounded(size - 2 * margin));
    };
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 80, 120));
    const QPointF middle(size / 2.0, size / 2.0);
    QPainterPath blob;
    const int bumps = 3 + int(random.bounded(6));
    // Runs to bumps inclusive, so the last curve returns to the starting direction. Its radius is
    // drawn anew, and the fill closes the gap with a straight line.
    for (int k = 0; k <= bumps; ++k) {
        const double angle = 2 * M_PI * k / bumps;
        const double radius = size * (0.15 + random.bounded(0.2));
        const QPointF p = middle + radius * QPointF(std::cos(angle), std::sin(angle));
        if (k == 0)
            blob.moveTo(p);
        else
            blob.quadTo(middle + size * 0.45 * QPointF(std::cos(angle - M_PI / bumps), std::sin(angle - M_PI / bumps)), p);
    }
    painter.drawPath(blob);
    painter.setBrush(Qt::NoBrush);
    for (int k = 0; k < 3; ++k) {
        QPen pen(QColor(120, 40, 80, 128 + int(random.bounded(128))));
        pen.setWidthF(1 + random.bounded(std::max(1.0, size / 24.0)));
        painter.setPen(pen);
        QPainterPath stroke(middle);
        stroke.cubicTo(point(1), point(1), point(2));
        painter.drawPath(stroke);
    }
    return image;
}

// Paints without antialiasing, so pixels are either fully opaque or fully transparent. Everything
// is centred, which gives outlines many equal lengths and distances, where the first-wins rules
// for ties decide.
QImage symmetric(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    const double middle = size / 2.0;
    for (int k = 0; k < 4; ++k) {
        // Half extents: drawEllipse takes them as radii, while the rectangle doubles them.
        const double width = 1 + random.bounded(size * 0.45);
        const double height = 1 + random.bounded(size * 0.45);
        if (random.bounded(2))
            painter.drawEllipse(QPointF(middle, middle), width, height);
        else
            painter.drawRect(QRectF(middle - width, middle - height, 2 * width, 2 * height));
    }
    // A diamond: long diagonal runs of single steps.
    const double reach = 1 + random.bounded(size * 0.5);
    painter.drawPolygon(QPolygonF({ { middle - reach, middle }, { middle, middle - reach },
                                    { middle + reach, middle }, { middle, middle + reach } }));
    return image;
}

} // namespace Sprites
