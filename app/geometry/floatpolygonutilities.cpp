/*
 * Checks, cleans and rebuilds polygons in single precision. The FloatPolygon methods work on two
 * parallel coordinate arrays, and area() also stores its result, so callers such as isUsable
 * cannot be const. traceOuterBoundary copies an outline into an OutlineGraph, splits crossing
 * connections until none are left, merges coincident nodes and only then walks the outside; a
 * graph marked broken on the way yields an empty polygon. decomposeConvexFloat hands a copy,
 * turned one way round, to the ear clipper and its triangles to the convex merge.
 */
#include "floatpolygonutilities.h"

#include "convexdecomposition.h"
#include "earclipping.h"
#include "floattriangle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

namespace {

// One threshold for three quantities: the smallest accepted area, the shortest edge whose normal
// is scaled, and the cross product below which segments count as parallel.
constexpr float floatEpsilon = 1.1920929e-7f;
// convexHullFloat uses it as a sine, isUsable as an angle in radians, about 2 degrees. At this
// size the two differ by less than 0.00001.
constexpr float straightSine = 0.03490659f;
constexpr int maxPolygonVertices = 8;

float cross(const FloatPoint &a, const FloatPoint &b)
{
    return a.x * b.y - a.y * b.x;
}

float dot(const FloatPoint &a, const FloatPoint &b)
{
    return a.x * b.x + a.y * b.y;
}

FloatPoint minus(const FloatPoint &a, const FloatPoint &b)
{
    return { a.x - b.x, a.y - b.y };
}

FloatPoint unit(const FloatPoint &v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    if (length == 0.0f)
        return v;
    return { v.x / length, v.y / length };
}

} // namespace

FloatPolygon::FloatPolygon(const FloatPoint *points, int count) : m_count(count)
{
    m_x.reserve(count);
    m_y.reserve(count);
    for (int i = 0; i < count; ++i) {
        m_x.push_back(points[i].x);
        m_y.push_back(points[i].y);
    }
}

// Shoelace sum, starting with the edge from the last vertex to the first. Positive means
// counter-clockwise in y-up: the square (0,0), (1,0), (1,1), (0,1) adds 0 + 0 + 1 + 1 = 2 and
// gives 1.
float FloatPolygon::area()
{
    const int n = m_count;
    float sum = 0.0f;
    if (n > 0) {
        sum = m_x[n - 1] * m_y[0] - m_x[0] * m_y[n - 1];
        for (int i = 0; i + 1 < n; ++i)
            sum += m_x[i] * m_y[i + 1] - m_x[i + 1] * m_y[i];
    }
    m_area = sum * 0.5f;
    m_areaValid = true;
    return m_area;
}

bool FloatPolygon::isCounterClockwiseFloat()
{
    return area() > 0.0f;
}

void FloatPolygon::reverse()
{
    std::reverse(m_x.begin(), m_x.end());
    std::reverse(m_y.begin(), m_y.end());
    m_areaValid = false;
}

std::vector<FloatPoint> FloatPolygon::points() const
{
    std::vector<FloatPoint> result;
    result.reserve(m_count);
    for (int i = 0; i < m_count; ++i)
        result.push_back({ m_x[i], m_y[i] });
    return result;
}

void FloatPolygon::print() const
{
    std::printf("float xv[] = {");
    for (int i = 0; i < m_count; ++i)
        std::printf("%ff,", double(m_x[i]));
    std::printf("};\nfloat yv[] = {");
    for (int i = 0; i < m_count; ++i)
        std::printf("%ff,", double(m_y[i]));
    std::printf("};\n");
    std::fflush(stdout);
}

// Drops a vertex where the outline hardly turns. Both edge directions are scaled to length 1, so
// their cross product is the sine of the turn, whatever the edge lengths.
void FloatPolygon::removeCollinear(float tolerance)
{
    const int n = m_count;
    if (n < 4)
        return;
    // Neighbours are those of the polygon before the clean-up, so a run of straight vertices is
    // judged on the original outline.
    int remaining = n;
    std::vector<float> x;
    std::vector<float> y;
    x.reserve(n);
    y.reserve(n);
    for (int l = 0; l < n; ++l) {
        const int prev = l == 0 ? n - 1 : l - 1;
        const int next = l == n - 1 ? 0 : l + 1;
        const FloatPoint d0 { m_x[l] - m_x[prev], m_y[l] - m_y[prev] };
        const FloatPoint d1 { m_x[next] - m_x[l], m_y[next] - m_y[l] };
        const float length0 = std::sqrt(dot(d0, d0));
        const float length1 = std::sqrt(dot(d1, d1));
        bool drop = false;
        if (length0 > 0.0f && length1 > 0.0f) {
            const FloatPoint u0 { d0.x / length0, d0.y / length0 };
            const FloatPoint u1 { d1.x / length1, d1.y / length1 };
            // The sine is also near 0 where a spike turns straight back; the positive dot product
            // keeps that vertex. The test on remaining stops at a triangle.
            drop = tolerance > std::fabs(cross(u0, u1)) && dot(u0, u1) > 0.0f && remaining > 3;
        }
        if (drop) {
            --remaining;
        } else {
            x.push_back(m_x[l]);
            y.push_back(m_y[l]);
        }
    }
    if (remaining != n)
        setVertices(std::move(x), std::move(y));
}

// Averages the centroids of the triangles from the origin to each edge, weighted by signed area;
// the origin adds nothing, hence two vertices times a third. Either winding works, but the area is
// the divisor and must not be 0.
FloatPoint FloatPolygon::centroid() const
{
    float cx = 0.0f;
    float cy = 0.0f;
    float total = 0.0f;
    for (int i = 0; i < m_count; ++i) {
        const int next = i + 1 < m_count ? i + 1 : 0;
        const float triangleArea = (m_x[i] * m_y[next] - m_x[next] * m_y[i]) * 0.5f;
        total += triangleArea;
        cx += triangleArea * ((m_x[i] + m_x[next]) * 0.33333334f);
        cy += triangleArea * ((m_y[i] + m_y[next]) * 0.33333334f);
    }
    return { cx / total, cy / total };
}

// Tests each pair of edges once. Neighbours share an end point, which segmentIntersectionFloat
// does not report, so they need no exception. Edges running along each other do not count either.
bool FloatPolygon::isSimple() const
{
    const int n = m_count;
    for (int i = 0; i < n; ++i) {
        const FloatPoint a { m_x[i], m_y[i] };
        const FloatPoint b { m_x[(i + 1) % n], m_y[(i + 1) % n] };
        for (int j = i + 1; j < n; ++j) {
            const FloatPoint c { m_x[j], m_y[j] };
            const FloatPoint d { m_x[(j + 1) % n], m_y[(j + 1) % n] };
            FloatPoint crossing;
            if (segmentIntersectionFloat(a, b, c, d, &crossing))
                return false;
        }
    }
    return true;
}

// Each failure overwrites the reason, so the message printed is the last one, not the first. The
// normals point outwards only in counter-clockwise order; a clockwise outline has a negative area
// and fails that check.
bool FloatPolygon::isUsable(bool printErrors)
{
    const int n = m_count;
    bool usable = true;
    std::string reason;
    auto fail = [&](std::string text) {
        usable = false;
        reason = std::move(text);
    };

    if (!isSimple()) {
        fail("must be simple (cannot intersect itself).\n");
    } else if (!isConvex()) {
        fail("must be convex.\n");
    } else if (n < 3 || n > maxPolygonVertices) {
        char text[64];
        std::snprintf(text, sizeof text, "must have between 3 and %d vertices.\n", maxPolygonVertices);
        fail(text);
    }
    if (area() < floatEpsilon)
        fail("area is too small.\n");

    std::vector<FloatPoint> normals(n);
    const std::vector<FloatPoint> vertices = points();
    for (int i = 0; i < n; ++i) {
        const FloatPoint edge = minus(vertices[(i + 1) % n], vertices[i]);
        // The edge turned right by 90 degrees: (1,0) becomes (0,-1), out of a counter-clockwise
        // polygon.
        FloatPoint normal { edge.y, -edge.x };
        const float length = std::sqrt(dot(normal, normal));
        if (length >= floatEpsilon)
            normal = { normal.x / length, normal.y / length };
        normals[i] = normal;
    }

    const FloatPoint middle = n > 0 ? centroid() : FloatPoint();
    for (int j = 0; j < n; ++j) {
        const int previous = j == 0 ? n - 1 : j - 1;
        // Rounding can push the product just past 1, where asin gives NaN and the comparison below
        // would let the vertex pass.
        const float sine = std::clamp(cross(normals[previous], normals[j]), -1.0f, 1.0f);
        if (std::asin(sine) <= straightSine) {
            fail("sides are too close to parallel.\n");
            break;
        }
        for (int k = 0; k < n; ++k) {
            if (k == j || k == (j + 1) % n)
                continue;
            // The dot product is the distance in front of edge j, so other vertices must lie more
            // than 0.005 behind it. A rectangle 0.004 high fails: its upper corners give -0.004
            // against the bottom edge.
            if (dot(minus(vertices[k], vertices[j]), normals[j]) >= -0.005f)
                fail("polygon is too thin.\n");
        }
        const FloatPoint fromMiddle = minus(vertices[j], middle);
        if (dot(fromMiddle, normals[previous]) < 0.0f || dot(fromMiddle, normals[j]) < 0.0f)
            fail("core shape generation would move edge past centroid (too thin).\n");
    }

    if (!usable && printErrors) {
        std::printf("Found invalid polygon, %s", reason.empty() ? "don't know why.\n" : reason.c_str());
        std::fflush(stdout);
    }
    return usable;
}

bool PolygonNode::connect(int node)
{
    // Tested before the room, so a full node still accepts a neighbour it already has, and no
    // duplicates arise.
    if (isConnected(node))
        return true;
    if (connectionCount >= maxConnections)
        return false;
    connected[connectionCount++] = node;
    return true;
}

void PolygonNode::disconnect(int node)
{
    for (int i = 0; i < connectionCount; ++i) {
        if (connected[i] == node) {
            std::copy(connected + i + 1, connected + connectionCount, connected + i);
            --connectionCount;
            return;
        }
    }
}

bool PolygonNode::isConnected(int node) const
{
    // Slots from connectionCount on hold old values or 0, and 0 is a node index too, so they are
    // not searched.
    return std::find(connected, connected + connectionCount, node) != connected + connectionCount;
}

// Solves p1 + t * d1 = p3 + u * d2. For (0,0)-(2,2) and (0,2)-(2,0) the denominator is -8, t and u
// are both -4 / -8 = 0.5, and the crossing is (1,1). crossing may be null and is written only on
// success.
bool segmentIntersectionFloat(const FloatPoint &p1, const FloatPoint &p2, const FloatPoint &p3,
                              const FloatPoint &p4, FloatPoint *crossing)
{
    if (p1 == p3 || p1 == p4 || p2 == p3 || p2 == p4)
        return false;
    if (std::max(p1.x, p2.x) < std::min(p3.x, p4.x) || std::max(p3.x, p4.x) < std::min(p1.x, p2.x))
        return false;
    if (std::max(p1.y, p2.y) < std::min(p3.y, p4.y) || std::max(p3.y, p4.y) < std::min(p1.y, p2.y))
        return false;
    const FloatPoint d1 = minus(p2, p1);
    const FloatPoint d2 = minus(p4, p3);
    const float denominator = cross(d1, d2);
    // The product shrinks with the lengths as well as the angle, so tiny segments are rejected
    // too: two of length 0.0003 at a right angle give 0.00000009.
    if (std::fabs(denominator) < floatEpsilon)
        return false;
    const FloatPoint w = minus(p3, p1);
    const float t = cross(w, d2) / denominator;
    const float u = cross(w, d1) / denominator;
    if (!(t > 0.0f && t < 1.0f && u > 0.0f && u < 1.0f))
        return false;
    if (crossing)
        *crossing = { p1.x + t * d1.x, p1.y + t * d1.y };
    return true;
}

// Each step picks the direction closest to the last one. Starting at the lowest point towards
// negative x makes the hull clockwise in y-up, with the starting point last. For the square (0,0),
// (1,0), (1,1), (0,1) the first pick is (0,1), whose dot product 0 beats -1 and -0.71.
FloatPolygon convexHullFloat(const float *x, const float *y, int count)
{
    if (count < 1)
        return FloatPolygon();
    int start = 0;
    for (int i = 1; i < count; ++i) {
        if (y[i] < y[start])
            start = i;
    }
    std::vector<float> hullX;
    std::vector<float> hullY;
    FloatPoint reference { -1.0f, 0.0f };
    int current = start;
    // Exact arithmetic always returns to the start; the bound keeps rounding from looping.
    for (int steps = 0; steps < count; ++steps) {
        int chosen = -1;
        float best = 0.0f;
        FloatPoint chosenDirection;
        for (int i = 0; i < count; ++i) {
            if (i == current)
                continue;
            FloatPoint direction { x[i] - x[current], y[i] - y[current] };
            const float length = std::sqrt(dot(direction, direction));
            const float divisor = length == 0.0f ? 1.0f : length;
            direction = { direction.x / divisor, direction.y / divisor };
            const float value = dot(direction, reference);
            if (chosen < 0 || value > best) {
                chosen = i;
                best = value;
                chosenDirection = direction;
            }
        }
        // Happens only for a single point, which therefore yields an empty hull.
        if (chosen < 0)
            break;
        hullX.push_back(x[chosen]);
        hullY.push_back(y[chosen]);
        reference = chosenDirection;
        current = chosen;
        if (chosen == start)
            break;
    }
    FloatPolygon hull;
    hull.setVertices(std::move(hullX), std::move(hullY));
    hull.removeCollinear(straightSine);
    return hull;
}

namespace {

// The outline graph of traceOuterBoundary: nodes by index, bounded so hostile input cannot
// grow it without end.
class OutlineGraph
{
public:
    explicit OutlineGraph(const FloatPolygon &polygon)
    {
        const int n = polygon.count();
        // The bound on all nodes; the graph grows only as crossings are found.
        m_limit = size_t(n) * size_t(n);
        m_nodes.reserve(size_t(n));
        m_active.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            PolygonNode node;
            node.position = { polygon.x(i), polygon.y(i) };
            m_nodes.push_back(node);
            m_active.push_back(true);
        }
        for (int i = 0; i < n; ++i) {
            link(i, (i + 1) % n);
            link(i, (i + n - 1) % n);
        }
    }

    bool broken() const { return m_broken; }
    // The reference points into m_nodes and goes stale when split adds a node; traceBoundaryOf
    // takes such references only after the last split.
    const PolygonNode &node(int index) const { return m_nodes[size_t(index)]; }
    int size() const { return int(m_nodes.size()); }
    bool isActive(int index) const { return m_active[size_t(index)]; }

    // Splits the first pair of crossing connections at their crossing; false when none cross.
    bool splitFirstCrossing()
    {
        const int count = size();
        for (int a = 0; a < count; ++a) {
            for (int ia = 0; ia < m_nodes[a].connectionCount; ++ia) {
                const int b = m_nodes[a].connected[ia];
                if (b < a)
                    continue;
                for (int c = 0; c < count; ++c) {
                    if (c == a || c == b)
                        continue;
                    for (int ic = 0; ic < m_nodes[c].connectionCount; ++ic) {
                        const int d = m_nodes[c].connected[ic];
                        if (d < c || d == a || d == b)
                            continue;
                        FloatPoint crossing;
                        if (!segmentIntersectionFloat(m_nodes[a].position, m_nodes[b].position,
                                                      m_nodes[c].position, m_nodes[d].position, &crossing))
                            continue;
                        // Returns at once because split rewrites the lists these loops run over.
                        // At the node limit split changes nothing but the broken flag, which the
                        // caller has to check before searching again.
                        split(a, b, c, d, crossing);
                        return true;
                    }
                }
            }
        }
        return false;
    }

    // Merges the first pair of nearly coincident connected nodes; false when none is left.
    // Sets broken when a merge is due with fewer than 4 active nodes.
    bool mergeFirstPair()
    {
        const int count = size();
        for (int i = 0; i < count; ++i) {
            if (!m_active[i] || m_nodes[i].connectionCount == 0)
                continue;
            for (int j = i + 1; j < count; ++j) {
                if (!m_active[j] || m_nodes[j].connectionCount == 0)
                    continue;
                const FloatPoint d = minus(m_nodes[i].position, m_nodes[j].position);
                // Squared distance against floatEpsilon squared, which saves the root. The two
                // nodes need not be linked to each other.
                if (dot(d, d) > 1.4210855e-14f)
                    continue;
                if (activeCount() < 4) {
                    m_broken = true;
                    return false;
                }
                merge(i, j);
                return true;
            }
        }
        return false;
    }

private:
    // A self link turns up when merge joins two linked nodes, and is ignored. A full node can
    // leave a link listed at one end only, but the graph is then broken and discarded.
    void link(int a, int b)
    {
        if (a == b)
            return;
        if (!m_nodes[a].connect(b) || !m_nodes[b].connect(a))
            m_broken = true;
    }

    void unlink(int a, int b)
    {
        m_nodes[a].disconnect(b);
        m_nodes[b].disconnect(a);
    }

    void split(int a, int b, int c, int d, const FloatPoint &crossing)
    {
        if (m_nodes.size() >= m_limit) {
            m_broken = true;
            return;
        }
        // The old connections must go before the four links through the new node replace them, or
        // the same crossing would be found again.
        unlink(a, b);
        unlink(c, d);
        PolygonNode node;
        node.position = crossing;
        m_nodes.push_back(node);
        m_active.push_back(true);
        const int added = size() - 1;
        for (int end : { a, b, c, d })
            link(added, end);
    }

    void merge(int keep, int gone)
    {
        PolygonNode &goneNode = m_nodes[gone];
        // unlink moves the later entries up, so entry 0 is taken until the list is empty. No node
        // is added here, which keeps goneNode valid.
        while (goneNode.connectionCount > 0) {
            const int neighbour = goneNode.connected[0];
            unlink(gone, neighbour);
            link(keep, neighbour);
        }
        m_active[gone] = false;
    }

    int activeCount() const
    {
        return int(std::count(m_active.begin(), m_active.end(), true));
    }

    std::vector<PolygonNode> m_nodes;
    std::vector<bool> m_active;
    size_t m_limit = 0;
    bool m_broken = false;
};

// Splitting has to finish before merging: several edges through one point can give crossings that
// differ only by rounding, and the merge joins them into one junction for the walk.
FloatPolygon traceBoundaryOf(const FloatPolygon &polygon)
{
    OutlineGraph graph(polygon);
    while (!graph.broken() && graph.splitFirstCrossing()) {
    }
    while (!graph.broken() && graph.mergeFirstPair()) {
    }
    if (graph.broken())
        return FloatPolygon();

    int start = -1;
    for (int i = 0; i < graph.size(); ++i) {
        if (!graph.isActive(i) || graph.node(i).connectionCount < 2)
            continue;
        const FloatPoint &p = graph.node(i).position;
        if (start < 0) {
            start = i;
            continue;
        }
        const FloatPoint &best = graph.node(start).position;
        if (p.y < best.y || (p.y == best.y && p.x > best.x))
            start = i;
    }
    if (start < 0)
        return FloatPolygon();

    std::vector<float> x;
    std::vector<float> y;
    // The walk enters the lowest node as if heading right, so it sets off counter-clockwise in
    // y-up along the outside.
    FloatPoint incoming { 1.0f, 0.0f };
    int previous = -1;
    int current = start;
    // Every connection is walked at most once in each direction.
    const int maxSteps = graph.size() * PolygonNode::maxConnections + 1;
    for (int step = 0; step < maxSteps; ++step) {
        const PolygonNode &node = graph.node(current);
        x.push_back(node.position.x);
        y.push_back(node.position.y);
        int next = -1;
        if (node.connectionCount == 1) {
            next = node.connected[0];
        } else {
            // Takes the right-most way on: a right turn beats the others, the sharpest right turn
            // has the smallest dot product, and without one the slightest left turn has the
            // largest. Heading (1,0) with ways (0,1), (1,0) and (0,-1), the cross products are 1,
            // 0 and -1, so (0,-1) is chosen.
            bool bestIsRight = false;
            float bestDot = 0.0f;
            for (int k = 0; k < node.connectionCount; ++k) {
                const int candidate = node.connected[k];
                if (candidate == previous)
                    continue;
                const FloatPoint outgoing = unit(minus(graph.node(candidate).position, node.position));
                const bool isRight = cross(incoming, outgoing) < 0.0f;
                const float value = dot(incoming, outgoing);
                bool better = next < 0;
                if (!better && isRight != bestIsRight)
                    better = isRight;
                else if (!better)
                    better = isRight ? value < bestDot : value > bestDot;
                if (better) {
                    next = candidate;
                    bestIsRight = isRight;
                    bestDot = value;
                }
            }
        }
        if (next < 0 || next == start)
            break;
        incoming = unit(minus(graph.node(next).position, node.position));
        previous = current;
        current = next;
    }
    FloatPolygon boundary;
    boundary.setVertices(std::move(x), std::move(y));
    return boundary;
}

} // namespace

FloatPolygon traceOuterBoundary(const FloatPolygon &polygon)
{
    // An outline with very many crossings may need more memory than there is: that is an input
    // beyond the tracer's bounds as well.
    try {
        return traceBoundaryOf(polygon);
    } catch (const std::bad_alloc &) {
        return FloatPolygon();
    }
}

// Needs a copy because area() stores its result and the vertices may be reversed: the ear clipper
// gets an outline with an area of 0 or less. The array has room for n - 2 triangles, 4 for a
// hexagon.
int decomposeConvexFloat(const FloatPolygon &polygon, FloatPolygon *pieces, int capacity)
{
    const int n = polygon.count();
    if (n < 3)
        return 0;
    FloatPolygon oriented(polygon);
    if (oriented.area() > 0.0f)
        oriented.reverse();
    std::vector<FloatTriangle> triangles(size_t(n - 2));
    const int count = earClipTriangulate(oriented.xData(), oriented.yData(), n, triangles.data());
    if (count <= 0)
        return -1;
    return mergeTrianglesConvex(triangles.data(), count, pieces, capacity);
}
