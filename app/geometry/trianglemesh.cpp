/*
 * Flips shared edges of a triangulation until a queue of edges to test runs empty, or until the
 * loop is found to be going round in a cycle. The mesh normally numbers its points and keys edges
 * by pairs of numbers; input whose coordinates could be fuzzily equal goes to a second class keyed
 * by the points, to which the public methods then forward. Both build an edge table, queue the
 * edges with two triangles and work from the front. Changes to table, triangles and queue also
 * update a running hash, which the cycle watch compares after each step.
 */
#include "trianglemesh.h"

#include "error.h"
#include "exactpredicates.h"

#include <QPoint>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Halves round upward, so 2.5 gives 3 and -2.5 gives -2. The limits are tested before the cast,
// because converting a double outside the int range is undefined.
int saturatedRound(double value)
{
    if (std::isnan(value))
        return 0;
    const double rounded = std::floor(value + 0.5);
    if (rounded >= double(INT_MAX))
        return INT_MAX;
    if (rounded <= double(INT_MIN))
        return INT_MIN;
    return int(rounded);
}

// Truncation toward zero; values outside the 32-bit range saturate, which never happens for
// image coordinates.
qint64 truncated(double value)
{
    // NaN would fail both comparisons below and reach the cast, whose result is then undefined.
    if (std::isnan(value))
        return 0;
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return qint64(value);
}

// Order by x, then by y. Vertex numbers follow this order, as does the direction of a normalised
// edge, which is what lets edgeKey compare numbers in place of points.
template<typename Point>
bool pointLess(const Point &p, const Point &q)
{
    return p.x() < q.x() || (p.x() == q.x() && p.y() < q.y());
}

// Each step can be undone (an addition, xors with a right shift, multiplications by odd numbers),
// so two different inputs never give the same output. Collisions can only come from the sums and
// xors built on top.
quint64 mix(quint64 value)
{
    value += 0x9e3779b97f4a7c15ULL;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

// The raw pattern tells 0.0 from -0.0, which == does not. Copying the bytes is the defined way to
// read a double as an integer.
quint64 bits(double value)
{
    quint64 result;
    std::memcpy(&result, &value, sizeof result);
    return result;
}

// Going through quint32 stops the sign from spreading: -1 gives 0xffffffff with the upper half
// zero.
quint64 bits(int value)
{
    return quint32(value);
}

// The seed runs through x and then y, so the order of the coordinates counts, and several points
// are chained by passing one result as the next seed.
template<typename Point>
quint64 hashPoint(quint64 seed, const Point &p)
{
    return mix(mix(seed ^ bits(p.x())) ^ bits(p.y()));
}

template<typename Line>
quint64 hashLine(const Line &line)
{
    return hashPoint(hashPoint(0x51ed27ULL, line.p1()), line.p2());
}

// The index is part of the hash because the hashes of the triangles are added up: without it, two
// triangles exchanging places would leave the sum unchanged.
template<typename Triangle>
quint64 hashTriangle(int index, const Triangle &t)
{
    return hashPoint(hashPoint(hashPoint(mix(quint64(index)), t.a()), t.b()), t.c());
}

// An entry without triangles hashes to 0, so creating or erasing one leaves the running sum as it
// was. The order of the slots is hashed too, because it decides which triangle a flip puts on
// which side of the new diagonal.
template<typename Line>
quint64 hashEntry(const Line &key, const EdgeTriangles &value)
{
    if (value.first < 0 && value.second < 0)
        return 0;
    return mix(hashLine(key) ^ mix(quint64(quint32(value.first)) << 32 | quint32(value.second)));
}

quint64 hashEntry(quint64 key, const EdgeTriangles &value)
{
    if (value.first < 0 && value.second < 0)
        return 0;
    return mix(mix(key) ^ mix(quint64(quint32(value.first)) << 32 | quint32(value.second)));
}

// The counterpart of hashTriangle for vertex numbers. The same three corners in another order hash
// differently, since corner order is part of the state.
quint64 hashCorners(int index, const int *corners)
{
    return mix(mix(mix(mix(quint64(index)) ^ quint32(corners[0])) ^ quint32(corners[1]))
               ^ quint32(corners[2]));
}

// The == of QPointF is fuzzy and could accept a state that is merely close to the saved one; a
// cycle is proven only by an exact repeat.
bool sameBits(const QPointF &p, const QPointF &q)
{
    return bits(p.x()) == bits(q.x()) && bits(p.y()) == bits(q.y());
}

bool sameBits(const QLineF &l, const QLineF &m)
{
    return sameBits(l.p1(), m.p1()) && sameBits(l.p2(), m.p2());
}

bool sameBits(const QPoint &p, const QPoint &q)
{
    return p == q;
}

bool sameBits(const QLine &l, const QLine &m)
{
    return l == m;
}

template<typename Point>
bool sameBits(const BasicTriangle<Point> &s, const BasicTriangle<Point> &t)
{
    return sameBits(s.a(), t.a()) && sameBits(s.b(), t.b()) && sameBits(s.c(), t.c());
}

// An order of bit patterns without geometric meaning: read as unsigned numbers, negative
// coordinates sort above positive ones. It serves to list the entries of two snapshots in the same
// sequence.
template<typename Line>
bool bitsLess(const Line &l, const Line &m)
{
    const quint64 a[4] = {bits(l.x1()), bits(l.y1()), bits(l.x2()), bits(l.y2())};
    const quint64 b[4] = {bits(m.x1()), bits(m.y1()), bits(m.x2()), bits(m.y2())};
    return std::lexicographical_compare(a, a + 4, b, b + 4);
}

// Odd multiplier of the queue's polynomial hash, and its inverse modulo 2^64.
constexpr quint64 queueBase = 0x100000001b3ULL;

// Newton's iteration. An odd number is its own inverse modulo 8, so 3 bits are right at the start
// and each round doubles that: 6, 12, 24, 48, 96. Five rounds cover 64 bits and the sixth changes
// nothing.
quint64 inverseOf(quint64 odd)
{
    quint64 inverse = odd;
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - odd * inverse;
    return inverse;
}

} // namespace

// The queue hash is a sum in which the n-th edge ever pushed is weighted by queueBase to the power
// n, so appending needs no walk over the queue.
void FlipStateHash::pushQueued(quint64 hash)
{
    m_queue += hash * m_tailPower;
    m_tailPower *= queueBase;
}

// Takes the front edge's term out again. The hash passed must be the one given when that edge was
// pushed, and edges must leave in the order they came, or the weights no longer match.
void FlipStateHash::popQueued(quint64 hash)
{
    static const quint64 inverseBase = inverseOf(queueBase);
    m_queue -= hash * m_headPower;
    m_headPower *= queueBase;
    m_headInversePower *= inverseBase;
}

// Multiplying by the inverse power removes the weight of the edges already popped, so equal queues
// hash alike however long the loop has run. With weights starting at 1, pushing g and h and
// popping g leaves h * queueBase, which becomes h, the same as for a new queue holding h alone.
quint64 FlipStateHash::value(size_t queueLength) const
{
    const quint64 queue = m_queue * m_headInversePower;
    return mix(mix(mix(triangles) ^ edges) ^ queue) ^ quint64(queueLength);
}

// Rounds the ends to whole numbers and folds them into one point: x1 = 1 and x2 = 2 give 1 + 257 *
// 2 = 515. The arithmetic is unsigned so that large coordinates wrap instead of overflowing a
// signed int.
size_t qHash(const QLineF &line, size_t seed) noexcept
{
    const quint32 x1 = quint32(saturatedRound(line.x1()));
    const quint32 y1 = quint32(saturatedRound(line.y1()));
    const quint32 x2 = quint32(saturatedRound(line.x2()));
    const quint32 y2 = quint32(saturatedRound(line.y2()));
    const QPoint combined(int(x1 + 257u * x2), int(y1 + 257u * y2));
    return qHash(combined, 0) ^ seed;
}

// The same folding without the rounding, so an edge with whole coordinates hashes alike in both
// versions.
size_t qHash(const QLine &line, size_t seed) noexcept
{
    const QPoint combined(int(quint32(line.x1()) + 257u * quint32(line.x2())),
                          int(quint32(line.y1()) + 257u * quint32(line.y2())));
    return qHash(combined, 0) ^ seed;
}

// Puts the lower point first. Neighbouring triangles usually run along their shared edge in
// opposite directions, and this gives both the same key.
QLine normalizedEdge(const QPoint &p1, const QPoint &p2)
{
    if (p1.x() > p2.x() || (p1.x() == p2.x() && p1.y() > p2.y()))
        return QLine(p2, p1);
    return QLine(p1, p2);
}

// Sorts normalised edges by first point, then by second. Edge keys made of vertex numbers sort in
// this same order.
bool edgeLess(const QLine &first, const QLine &second)
{
    if (first.p1() == second.p1())
        return pointLess(first.p2(), second.p2());
    return pointLess(first.p1(), second.p1());
}

QLineF normalizedEdge(const QPointF &p1, const QPointF &p2)
{
    if (p1.x() > p2.x() || (p1.x() == p2.x() && p1.y() > p2.y()))
        return QLineF(p2, p1);
    return QLineF(p1, p2);
}

// The first points are compared with the fuzzy equality of QPointF, so first points that differ by
// a tiny amount count as a tie and the second points decide.
bool edgeLess(const QLineF &first, const QLineF &second)
{
    if (first.p1() == second.p1())
        return pointLess(first.p2(), second.p2());
    return pointLess(first.p1(), second.p1());
}

namespace {

// The determinant of a general QMatrix4x4, m[column][row], term for term as Qt computes it in
// double precision from the single-precision entries: the same value without building the matrix.
double det2(const double (&m)[4][4], int col0, int col1, int row0, int row1)
{
    return m[col0][row0] * m[col1][row1] - m[col0][row1] * m[col1][row0];
}

double det3(const double (&m)[4][4], int col0, int col1, int col2, int row0, int row1, int row2)
{
    return m[col0][row0] * det2(m, col1, col2, row1, row2) - m[col1][row0] * det2(m, col0, col2, row1, row2)
           + m[col2][row0] * det2(m, col0, col1, row1, row2);
}

// The input is listed row by row, while m is indexed by column first. The order of the products
// matters: regrouping them would change the rounding, and with it the decision on nearly
// cocircular points.
double matrixDeterminant(const float (&values)[16])
{
    double m[4][4];
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col)
            m[col][row] = double(values[row * 4 + col]);
    }
    double det = m[0][0] * det3(m, 1, 2, 3, 1, 2, 3);
    det -= m[1][0] * det3(m, 0, 2, 3, 1, 2, 3);
    det += m[2][0] * det3(m, 0, 1, 3, 1, 2, 3);
    det -= m[3][0] * det3(m, 0, 1, 2, 1, 2, 3);
    return det;
}

} // namespace

// One row (1, x, y, x*x + y*y) for each point; in exact arithmetic the result is zero when the
// four lie on one circle or line. Entries are narrowed to float first, which drops low bits: x =
// 5000 and y = 1 give 25000001, stored as 25000000.
double inCircleDeterminant(const qint64 (&x)[4], const qint64 (&y)[4])
{
    float values[16];
    for (int i = 0; i < 4; ++i) {
        values[4 * i] = 1.0f;
        values[4 * i + 1] = float(x[i]);
        values[4 * i + 2] = float(y[i]);
        // Saturated coordinates reach 2^31 in magnitude: the sum of squares needs all 64 bits
        // unsigned, and the orientation's products need more than 64.
        values[4 * i + 3] = float(quint64(x[i] * x[i]) + quint64(y[i] * y[i]));
    }
    return matrixDeterminant(values);
}

namespace {

// The in-circle test on whole coordinates.
bool inCircleOnIntegers(const qint64 (&x)[4], const qint64 (&y)[4])
{
    const double det = inCircleDeterminant(x, y);
    // Twice the signed area of the first three points. The determinant changes sign with their
    // orientation, so multiplying the two makes the answer independent of the winding.
    const double orient = double(__int128(x[1] - x[0]) * (y[2] - y[0])
                                 - __int128(y[1] - y[0]) * (x[2] - x[0]));
    // A product that is not a number fails the comparison and so flips the edge.
    return det * orient >= 0.0;
}

} // namespace

bool inCircleTest(const QPointF &a, const QPointF &b, const QPointF &c, const QPointF &d)
{
    const QPointF points[4] = {a, b, c, d};
    qint64 x[4];
    qint64 y[4];
    for (int i = 0; i < 4; ++i) {
        x[i] = truncated(points[i].x());
        y[i] = truncated(points[i].y());
    }
    return inCircleOnIntegers(x, y);
}

bool inCircleTest(const QPoint &a, const QPoint &b, const QPoint &c, const QPoint &d)
{
    const qint64 x[4] = {a.x(), b.x(), c.x(), d.x()};
    const qint64 y[4] = {a.y(), b.y(), c.y(), d.y()};
    return inCircleOnIntegers(x, y);
}

// Throws TracerError with the message when the condition is false, so code after the call may rely
// on the condition.
void tracerAssert(bool condition, const QString &message)
{
    if (!condition)
        throw TracerError(message);
}

// Fills first when it is free and otherwise writes second, even if that is taken. On a full entry
// a triangle has to be removed before another is added.
void EdgeTriangles::add(int triangle)
{
    if (first >= 0)
        second = triangle;
    else
        first = triangle;
}

// Clears second for whatever is not in first, so the triangle must be one of the two. The other
// slot stays in place: {7, 9} without 7 is {-1, 9}, and adding 4 then gives {4, 9}.
void EdgeTriangles::remove(int triangle)
{
    if (first == triangle)
        first = -1;
    else
        second = -1;
}

// The flip loop over an edge table keyed by the end points, with their fuzzy equality.
template<typename TriangleType>
class KeyedTriangleMesh
{
public:
    using Point = decltype(TriangleType().a());
    using Line = typename TriangleType::Line;

    explicit KeyedTriangleMesh(const QList<TriangleType> &triangles);

    void flipToDelaunay();
    QList<TriangleType> triangles() const { return m_triangles; }

    // Counts edges taken from the queue, flipped or not; m_flips counts just the flips.
    qint64 m_steps = 0;
    qint64 m_flips = 0;
    bool m_cycleStopped = false;

private:
    struct Snapshot;

    void registerTriangle(int triangle);
    void unregisterTriangle(int triangle);
    void queueEdge(const Line &edge);
    void processFrontEdge();

    using EdgeTable = QHash<Line, EdgeTriangles>;
    // After construction, changes go through setEntry, setTriangle, pushQueue and popQueue, which
    // adjust m_hash along with the data. A direct write would leave the fingerprint describing a
    // different state.
    void setEntry(typename EdgeTable::iterator entry, const EdgeTriangles &value);
    typename EdgeTable::iterator findOrInsert(const Line &edge);
    void setTriangle(int index, const TriangleType &triangle);
    void pushQueue(const Line &edge);
    Line popQueue();
    quint64 fingerprint() const;
    Snapshot snapshot() const;
    bool matches(const Snapshot &snapshot) const;

    QList<TriangleType> m_triangles;
    EdgeTable m_edges;
    // First in, first out. The order in which edges are tested decides which flips happen, so it
    // is part of the state and of the result.
    ScratchDeque<Line> m_queue;
    // Membership of the queue; the same hash and equality as the edge table.
    QHash<Line, int> m_queued;

    FlipStateHash m_hash;
};

// The complete state of the flip loop, compared bit for bit when the fingerprint repeats. Entries
// without triangles behave like absent ones and are left out.
template<typename TriangleType>
struct KeyedTriangleMesh<TriangleType>::Snapshot
{
    QList<TriangleType> triangles;
    ScratchVector<Line> queue;
    ScratchVector<std::pair<Line, EdgeTriangles>> edges;
};

template<typename TriangleType>
KeyedTriangleMesh<TriangleType>::KeyedTriangleMesh(const QList<TriangleType> &triangles) : m_triangles(triangles)
{
    // Collects the triangles of each normalised edge in list order.
    QHash<Line, QList<int>> recorded;
    for (int t = 0; t < m_triangles.size(); ++t) {
        m_hash.triangles += hashTriangle(t, m_triangles.at(t));
        for (int e = 0; e < 3; ++e) {
            const Line edge = m_triangles.at(t).edge(e);
            recorded[normalizedEdge(edge.p1(), edge.p2())].append(t);
        }
    }

    // The key order of a QHash is not fixed, so the edges are sorted to make the initial queue,
    // and thus the resulting triangles, reproducible.
    QList<Line> edges = recorded.keys();
    std::sort(edges.begin(), edges.end(),
              [](const Line &a, const Line &b) { return edgeLess(a, b); });
    m_edges.reserve(edges.size());
    for (const Line &edge : std::as_const(edges)) {
        const QList<int> &owners = recorded.value(edge);
        EdgeTriangles value;
        // The later triangle goes into first and the earlier into second, as in the constructor of
        // BasicTriangleMesh. Exchanging them would change which triangle takes which corners in a
        // flip. Edges with a single triangle lie on the border and are not queued.
        if (owners.size() == 2) {
            value.first = owners.at(1);
            value.second = owners.at(0);
            pushQueue(edge);
        } else if (owners.size() == 1) {
            value.first = owners.at(0);
        } else {
            // Three or more triangles share the edge, which an entry with two slots cannot
            // represent.
            throw TracerError(QStringLiteral("Broken triangulation"));
        }
        // The entry is inserted empty, which hashes to 0, so setEntry has nothing to subtract and
        // adds the real value.
        setEntry(m_edges.insert(edge, EdgeTriangles()), value);
    }
}

namespace {

// Runs step while more says so, watching the fingerprint of the state for a repeat (Brent's
// method: compare with the state saved at the last power of two). A match gives the length of
// the would-be cycle; the state is then saved in full and the loop goes once more round that
// length: only when it arrives at the very same state does it stop and return true.
template<typename More, typename Step, typename Print, typename Save, typename Matches>
bool flipWatchingForCycles(More more, Step step, Print print, Save save, Matches matches)
{
    // The print saved at the start is compared after step 1, the one saved at step 1 after steps 2
    // and 3, the one saved at step 3 after steps 4 to 7. The doubling window eventually outgrows
    // the way into a cycle and the cycle itself, while one saved print is enough.
    qint64 power = 1;
    qint64 length = 0;
    quint64 savedPrint = print();
    qint64 confirmLength = 0;
    qint64 confirmSteps = 0;
    decltype(save()) saved;

    while (more()) {
        step();
        const quint64 current = print();
        // In the confirming round the intermediate states are not compared; only the state exactly
        // confirmLength steps after the saved one counts. Should the queue run empty before that,
        // the loop ends and reports no cycle.
        if (confirmLength > 0) {
            if (++confirmSteps < confirmLength)
                continue;
            if (current == savedPrint && matches(saved))
                return true;
            // Only the fingerprints matched: watch on from here.
            confirmLength = 0;
            savedPrint = current;
            power = 1;
            length = 0;
            continue;
        }
        ++length;
        if (current == savedPrint) {
            // The full state is copied only now, since a copy after each step would cost far more
            // than the step itself.
            saved = save();
            confirmLength = length;
            confirmSteps = 0;
            continue;
        }
        if (length == power) {
            savedPrint = current;
            power *= 2;
            length = 0;
        }
    }
    return false;
}

} // namespace

template<typename TriangleType>
void KeyedTriangleMesh<TriangleType>::flipToDelaunay()
{
    // Nearly cocircular points can make the inexact in-circle test flip edges back and forth for
    // ever; such a loop revisits an earlier state exactly. A run that ends on its own never
    // repeats a state, so the watch leaves its result alone.
    m_cycleStopped = flipWatchingForCycles(
        [this] { return !m_queue.empty(); }, [this] { processFrontEdge(); ++m_steps; },
        [this] { return fingerprint(); }, [this] { return snapshot(); },
        [this](const Snapshot &saved) { return matches(saved); });
}

template<typename TriangleType>
void KeyedTriangleMesh<TriangleType>::processFrontEdge()
{
    const Line edge = popQueue();
    // An edge with fewer than two triangles has no second side to test, and an erased one has no
    // entry at all. Either way the step ends here, with the edge already off the queue.
    const auto found = m_edges.constFind(edge);
    if (found == m_edges.constEnd() || found->first < 0 || found->second < 0)
        return;
    const int t1 = found->first;
    const int t2 = found->second;
    const Point p1 = edge.p1();
    const Point p2 = edge.p2();
    // The two corners off the edge. Together with p1 and p2 they form the quadrilateral whose
    // diagonal may be exchanged.
    const Point o1 = m_triangles.at(t1).oppositeVertex(p1, p2);
    const Point o2 = m_triangles.at(t2).oppositeVertex(p1, p2);
    if (inCircleTest(p1, p2, o1, o2))
        return;
    // Only a strictly convex quadrilateral has its other diagonal inside; flipping any other
    // would make the two triangles overlap.
    if (!isStrictlyConvexQuad(p1.x(), p1.y(), o1.x(), o1.y(), p2.x(), p2.y(), o2.x(), o2.y()))
        return;
    ++m_flips;

    // Both triangles must leave the table while m_triangles still holds their old corners, because
    // unregisterTriangle reads the edges from there.
    unregisterTriangle(t1);
    unregisterTriangle(t2);
    // Looked up afresh, because the calls above may have inserted entries and so invalidated the
    // earlier iterator.
    const auto flipped = m_edges.find(edge);
    if (flipped != m_edges.end()) {
        m_hash.edges -= hashEntry(flipped.key(), flipped.value());
        m_edges.erase(flipped);
    }
    // The two list positions are reused, so the number of triangles never changes: t1 now lies on
    // the side of p1 and t2 on the side of p2, with o1-o2 between them.
    setTriangle(t1, TriangleType(o1, o2, p1));
    setTriangle(t2, TriangleType(o1, o2, p2));
    const Line diagonal = normalizedEdge(o1, o2);
    // Starting from an empty entry, registering t1 and then t2 puts t1 into first and t2 into
    // second.
    setEntry(findOrInsert(diagonal), EdgeTriangles());
    registerTriangle(t1);
    registerTriangle(t2);
    // The new diagonal is queued, and so are the four outer edges, since each now faces a
    // different opposite corner and an earlier verdict on it no longer holds.
    queueEdge(diagonal);
    queueEdge(normalizedEdge(o1, p1));
    queueEdge(normalizedEdge(o2, p1));
    queueEdge(normalizedEdge(o1, p2));
    queueEdge(normalizedEdge(o2, p2));
}

template<typename TriangleType>
void KeyedTriangleMesh<TriangleType>::registerTriangle(int triangle)
{
    // Reads the corners from m_triangles, so setTriangle has to come first when a triangle is
    // replaced.
    for (int e = 0; e < 3; ++e) {
        const Line edge = m_triangles.at(triangle).edge(e);
        const auto entry = findOrInsert(normalizedEdge(edge.p1(), edge.p2()));
        EdgeTriangles value = entry.value();
        value.add(triangle);
        setEntry(entry, value);
    }
}

template<typename TriangleType>
void KeyedTriangleMesh<TriangleType>::unregisterTriangle(int triangle)
{
    // The triangle must still be registered on its three edges: remove clears the second slot when
    // the first one does not match.
    for (int e = 0; e < 3; ++e) {
        const Line edge = m_triangles.at(triangle).edge(e);
        const auto entry = findOrInsert(normalizedEdge(edge.p1(), edge.p2()));
        EdgeTriangles value = entry.value();
        value.remove(triangle);
        setEntry(entry, value);
    }
}

template<typename TriangleType>
void KeyedTriangleMesh<TriangleType>::queueEdge(const Line &edge)
{
    // Border edges are left out, and an edge already waiting is not queued twice, as its test will
    // use the state at the time it is popped.
    const auto entry = findOrInsert(edge);
    if (entry->first < 0 || entry->second < 0)
        return;
    if (m_queued.contains(edge))
        return;
    pushQueue(edge);
}

template<typename TriangleType>
typename KeyedTriangleMesh<TriangleType>::EdgeTable::iterator
KeyedTriangleMesh<TriangleType>::findOrInsert(const Line &edge)
{
    auto entry = m_edges.find(edge);
    if (entry == m_edges.end())
        entry = m_edges.insert(edge, EdgeTriangles());
    return entry;
}

template<typename TriangleType>
void KeyedTriangleMesh<TriangleType>::setEntry(typename EdgeTable::iterator entry,
                            const EdgeTriangles &value)
{
    // The old value has to be hashed out before it is overwritten. Subtracting one term and adding
    // another keeps the sum current without a pass over the table.
    m_hash.edges -= hashEntry(entry.key(), entry.value());
    entry.value() = value;
    m_hash.edges += hashEntry(entry.key(), value);
}

template<typename TriangleType>
void KeyedTriangleMesh<TriangleType>::setTriangle(int index, const TriangleType &triangle)
{
    m_hash.triangles -= hashTriangle(index, m_triangles.at(index));
    m_triangles[index] = triangle;
    m_hash.triangles += hashTriangle(index, triangle);
}

template<typename TriangleType>
void KeyedTriangleMesh<TriangleType>::pushQueue(const Line &edge)
{
    m_queue.push_back(edge);
    m_queued.insert(edge, 0);
    m_hash.pushQueued(hashLine(edge));
}

template<typename TriangleType>
typename KeyedTriangleMesh<TriangleType>::Line KeyedTriangleMesh<TriangleType>::popQueue()
{
    // Expects a non-empty queue, which the loop condition guarantees. The edge leaves the
    // membership table too, so later flips can queue it again.
    const Line edge = m_queue.front();
    m_queue.pop_front();
    m_queued.remove(edge);
    m_hash.popQueued(hashLine(edge));
    return edge;
}

template<typename TriangleType>
quint64 KeyedTriangleMesh<TriangleType>::fingerprint() const
{
    return m_hash.value(m_queue.size());
}

template<typename TriangleType>
typename KeyedTriangleMesh<TriangleType>::Snapshot KeyedTriangleMesh<TriangleType>::snapshot() const
{
    Snapshot result;
    result.triangles = m_triangles;
    result.queue.assign(m_queue.begin(), m_queue.end());
    for (auto it = m_edges.constBegin(); it != m_edges.constEnd(); ++it) {
        if (it->first >= 0 || it->second >= 0)
            result.edges.emplace_back(it.key(), it.value());
    }
    // The iteration order of the hash table can differ between equal tables; sorting makes two
    // snapshots comparable entry by entry.
    std::sort(result.edges.begin(), result.edges.end(),
              [](const auto &l, const auto &m) { return bitsLess(l.first, m.first); });
    return result;
}

template<typename TriangleType>
bool KeyedTriangleMesh<TriangleType>::matches(const Snapshot &saved) const
{
    // Cheap comparisons come first, and the sorted edge list is built only if they pass. The
    // number of triangles needs no check, since flips keep it.
    if (saved.queue.size() != m_queue.size())
        return false;
    for (int i = 0; i < m_triangles.size(); ++i) {
        if (!sameBits(saved.triangles.at(i), m_triangles.at(i)))
            return false;
    }
    for (size_t i = 0; i < m_queue.size(); ++i) {
        if (!sameBits(saved.queue[i], m_queue[i]))
            return false;
    }
    const Snapshot current = snapshot();
    if (current.edges.size() != saved.edges.size())
        return false;
    for (size_t i = 0; i < current.edges.size(); ++i) {
        if (!sameBits(current.edges[i].first, saved.edges[i].first)
            || !(current.edges[i].second == saved.edges[i].second))
            return false;
    }
    return true;
}

template<typename TriangleType>
struct BasicTriangleMesh<TriangleType>::Snapshot
{
    // Queue and edges are stored by edge key, not by position in m_edges, so the comparison does
    // not depend on when an edge was first seen.
    ScratchVector<int> corners;
    ScratchVector<quint64> queue;
    ScratchVector<std::pair<quint64, EdgeTriangles>> edges;
};

namespace {

// A whole or single-precision number that only equals itself under the fuzzy comparison.
bool isPlainCoordinate(double value)
{
    // Negative zero is refused because it equals 0.0 while its bits differ, and the numbering
    // relies on equal points having equal bits.
    if (value == 0.0)
        return !std::signbit(value);
    // Neighbouring single-precision numbers are much further apart than the fuzzy tolerance, so
    // two of them compare equal only if they are the same. 0.5 passes; 0.1 as a double does not
    // survive the trip through float and fails.
    return std::fabs(value) > 1e-12 && std::isfinite(value) && double(float(value)) == value;
}

// Buckets are chosen by the low bits alone, and those of an edge key depend just on the higher
// vertex number. Mixing brings the lower vertex into them.
quint64 bucketHash(quint64 key)
{
    return mix(key);
}

} // namespace

template<typename TriangleType>
bool BasicTriangleMesh<TriangleType>::isPlain(const Point &p)
{
    if constexpr (std::is_same_v<Point, QPoint>)
        return true;
    else
        return isPlainCoordinate(p.x()) && isPlainCoordinate(p.y());
}

// The smaller number goes into the upper 32 bits, so edgeKey(7, 3) and edgeKey(3, 7) are both 3 <<
// 32 | 7, and sorting keys sorts by lower vertex first.
template<typename TriangleType>
quint64 BasicTriangleMesh<TriangleType>::edgeKey(int u, int v)
{
    // Vertex numbers follow point order, so this is the normalised edge.
    if (u > v)
        std::swap(u, v);
    return quint64(quint32(u)) << 32 | quint32(v);
}

template<typename TriangleType>
BasicTriangleMesh<TriangleType>::BasicTriangleMesh(const QList<TriangleType> &triangles)
    : BasicTriangleMesh(triangles.constData(), int(triangles.size()))
{
}

// Edges are kept as pairs of vertex numbers, the vertices numbered in point order, which is the
// edge table keyed by end points as long as equal points are exactly equal. Where the fuzzy point
// equality could take two different coordinates for one (values within 1e-12 of zero, -0, values
// that are not single-precision numbers or not finite), the table keyed by the points themselves
// does the work instead.
template<typename TriangleType>
BasicTriangleMesh<TriangleType>::BasicTriangleMesh(const TriangleType *triangles, int count)
{
    // A single coordinate that is not plain sends the whole mesh to the keyed version, as the two
    // tables cannot be mixed.
    bool plain = true;
    for (int t = 0; t < count; ++t) {
        if (!isPlain(triangles[t].a()) || !isPlain(triangles[t].b()) || !isPlain(triangles[t].c())) {
            plain = false;
            break;
        }
    }
    if (!plain) {
        // From here on m_keyed being set marks the mode. The other members stay empty, and the
        // public methods test the pointer before touching them.
        m_keyed = std::make_unique<KeyedTriangleMesh<TriangleType>>(QList<TriangleType>(triangles, triangles + count));
        return;
    }

    // Number the distinct points in point order. Plain points are equal exactly when their bits
    // are, so a hash finds the distinct ones and only those are sorted.
    const size_t cornerCount = size_t(count) * 3;
    ScratchVector<Point> corners(cornerCount);
    for (int t = 0; t < count; ++t) {
        const TriangleType &triangle = triangles[t];
        corners[size_t(t) * 3] = triangle.a();
        corners[size_t(t) * 3 + 1] = triangle.b();
        corners[size_t(t) * 3 + 2] = triangle.c();
    }
    // A power of two at least twice the number of corners: the mask then works as a modulo, and as
    // the table is at most half full, each probe reaches a free slot.
    size_t tableSize = 16;
    while (tableSize < cornerCount * 2)
        tableSize *= 2;
    ScratchVector<int> slotPoint(tableSize, -1);
    ScratchVector<int> distinctOf(cornerCount);
    ScratchVector<Point> distinct;
    distinct.reserve(cornerCount / 2 + 2);
    for (size_t c = 0; c < cornerCount; ++c) {
        const Point &p = corners[c];
        size_t slot = size_t(bucketHash(hashPoint(0, p))) & (tableSize - 1);
        // Linear probing that compares bits, not the fuzzy ==; it ends at the slot of the same
        // point or at a free one.
        while (slotPoint[slot] >= 0 && !sameBits(distinct[slotPoint[slot]], p))
            slot = (slot + 1) & (tableSize - 1);
        if (slotPoint[slot] < 0) {
            slotPoint[slot] = int(distinct.size());
            distinct.push_back(p);
        }
        distinctOf[c] = slotPoint[slot];
    }
    ScratchVector<int> order(distinct.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // Sorting in point order makes comparing two vertex numbers the same as comparing their
    // points.
    std::sort(order.begin(), order.end(),
              [&](int l, int r) { return pointLess(distinct[l], distinct[r]); });
    ScratchVector<int> numberOf(distinct.size());
    m_points.resize(distinct.size());
    for (size_t k = 0; k < order.size(); ++k) {
        // Turns the sorted order round, from position of discovery to final number. For the
        // distinct points (5,0), (1,2) the order is {1, 0}, so (5,0) gets number 1 and (1,2) gets
        // number 0.
        numberOf[order[k]] = int(k);
        m_points[k] = distinct[order[k]];
    }
    m_corners.resize(cornerCount);
    for (size_t c = 0; c < cornerCount; ++c)
        m_corners[c] = numberOf[distinctOf[c]];
    for (int t = 0; t < count; ++t)
        m_hash.triangles += hashCorners(t, &m_corners[size_t(t) * 3]);

    // Every edge of every triangle, sorted by edge and then by the order of recording: the
    // triangles of an edge in list order. Records are spread by their lower vertex, in recording
    // order, and each vertex's few are sorted by the other one.
    const int pointCount = int(m_points.size());
    // Counts are kept one place up, so that the running sum below turns them into start positions:
    // 2, 0 and 3 records for three vertices become 0, 2, 2, 5, and vertex p owns the range from
    // firstOf[p] up to firstOf[p + 1].
    ScratchVector<int> firstOf(size_t(pointCount) + 1, 0);
    for (int t = 0; t < count; ++t) {
        for (int e = 0; e < 3; ++e)
            ++firstOf[size_t(std::min(m_corners[size_t(t) * 3 + e],
                                      m_corners[size_t(t) * 3 + (e + 1) % 3])) + 1];
    }
    for (int p = 0; p < pointCount; ++p)
        firstOf[size_t(p) + 1] += firstOf[size_t(p)];
    ScratchVector<std::pair<quint64, int>> records(cornerCount);
    {
        // A moving copy of the starts that advances with each record written; firstOf itself is
        // needed again for the sort.
        ScratchVector<int> fill(firstOf.begin(), firstOf.end() - 1);
        for (int t = 0; t < count; ++t) {
            for (int e = 0; e < 3; ++e) {
                const int u = m_corners[size_t(t) * 3 + e];
                const int v = m_corners[size_t(t) * 3 + (e + 1) % 3];
                // The second number encodes triangle and edge together: 7 means edge 1 of triangle
                // 2, and dividing by 3 gives the triangle back.
                records[size_t(fill[size_t(std::min(u, v))]++)] = {edgeKey(u, v), t * 3 + e};
            }
        }
    }
    for (int p = 0; p < pointCount; ++p) {
        // Insertion sort keeps equal keys in recording order, which the spreading preserved.
        for (int i = firstOf[size_t(p)] + 1; i < firstOf[size_t(p) + 1]; ++i) {
            const std::pair<quint64, int> record = records[size_t(i)];
            int j = i;
            while (j > firstOf[size_t(p)] && records[size_t(j) - 1].first > record.first) {
                records[size_t(j)] = records[size_t(j) - 1];
                --j;
            }
            records[size_t(j)] = record;
        }
    }
    // Each outline edge has one record, and each flip adds its new diagonal.
    m_edges.reserve(records.size() + 16);
    // Equal keys are adjacent by now, and each run from i to j holds the triangles of one edge.
    // The runs come in edge order, so the queue starts in the same order as in the keyed version.
    for (size_t i = 0; i < records.size();) {
        size_t j = i + 1;
        while (j < records.size() && records[j].first == records[i].first)
            ++j;
        Edge edge;
        edge.key = records[i].first;
        if (j - i == 2) {
            // The later record goes into first, matching the keyed version, so that both flip
            // alike.
            edge.triangles.first = records[i + 1].second / 3;
            edge.triangles.second = records[i].second / 3;
        } else if (j - i == 1) {
            edge.triangles.first = records[i].second / 3;
        } else {
            throw TracerError(QStringLiteral("Broken triangulation"));
        }
        m_edges.push_back(edge);
        m_hash.edges += hashEntry(edge.key, edge.triangles);
        if (j - i == 2)
            pushQueue(int(m_edges.size()) - 1);
        i = j;
    }
    // Leaves at least half of the buckets free with some room to spare, so the first flips do not
    // force a rebuild at once.
    size_t buckets = 16;
    while (buckets < m_edges.size() * 2 + 16)
        buckets *= 2;
    m_buckets.assign(buckets, -1);
    for (int e = 0; e < int(m_edges.size()); ++e)
        insertIndex(e);
}

// Defined here because destroying the owned keyed mesh needs its complete class, which this file
// defines.
template<typename TriangleType>
BasicTriangleMesh<TriangleType>::~BasicTriangleMesh() = default;

template<typename TriangleType>
QList<TriangleType> BasicTriangleMesh<TriangleType>::triangles() const
{
    if (m_keyed)
        return m_keyed->triangles();
    QList<TriangleType> result(triangleCount());
    copyTriangles(result.data());
    return result;
}

template<typename TriangleType>
int BasicTriangleMesh<TriangleType>::triangleCount() const
{
    return m_keyed ? int(m_keyed->triangles().size()) : int(m_corners.size() / 3);
}

// Writes triangleCount() values to out, which must have room for them. Triangles keep their
// positions from the input list, though flips may have given them other corners.
template<typename TriangleType>
void BasicTriangleMesh<TriangleType>::copyTriangles(TriangleType *out) const
{
    if (m_keyed) {
        const QList<TriangleType> keyed = m_keyed->triangles();
        std::copy(keyed.cbegin(), keyed.cend(), out);
        return;
    }
    for (size_t t = 0; t < m_corners.size(); t += 3)
        out[t / 3] = TriangleType(m_points[m_corners[t]], m_points[m_corners[t + 1]],
                                  m_points[m_corners[t + 2]]);
}

template<typename TriangleType>
qint64 BasicTriangleMesh<TriangleType>::stepCount() const
{
    return m_keyed ? m_keyed->m_steps : m_steps;
}

template<typename TriangleType>
qint64 BasicTriangleMesh<TriangleType>::flipCount() const
{
    return m_keyed ? m_keyed->m_flips : m_flips;
}

template<typename TriangleType>
bool BasicTriangleMesh<TriangleType>::stoppedAtCycle() const
{
    return m_keyed ? m_keyed->m_cycleStopped : m_cycleStopped;
}

template<typename TriangleType>
void BasicTriangleMesh<TriangleType>::flipToDelaunay()
{
    if (m_keyed) {
        m_keyed->flipToDelaunay();
        return;
    }
    m_cycleStopped = flipWatchingForCycles(
        [this] { return !m_queue.empty(); }, [this] { processFrontEdge(); ++m_steps; },
        [this] { return fingerprint(); }, [this] { return snapshot(); },
        [this](const Snapshot &saved) { return matches(saved); });
}

// Expects the edge to be in m_edges already and its key not yet in the index; a second insertion
// would go unnoticed. At least one bucket must be free, or the probe would not end.
template<typename TriangleType>
void BasicTriangleMesh<TriangleType>::insertIndex(int edge)
{
    const size_t mask = m_buckets.size() - 1;
    size_t bucket = size_t(bucketHash(m_edges[edge].key)) & mask;
    while (m_buckets[bucket] >= 0)
        bucket = (bucket + 1) & mask;
    m_buckets[bucket] = edge;
}

// A missing key gets a new entry without triangles, which counts 0 in the hash. Entries are never
// taken out of m_edges, so the returned index stays valid while the table grows, and a flipped
// edge that comes back finds its old entry.
template<typename TriangleType>
int BasicTriangleMesh<TriangleType>::findOrInsert(quint64 key)
{
    const size_t mask = m_buckets.size() - 1;
    size_t bucket = size_t(bucketHash(key)) & mask;
    while (m_buckets[bucket] >= 0) {
        if (m_edges[m_buckets[bucket]].key == key)
            return m_buckets[bucket];
        bucket = (bucket + 1) & mask;
    }
    Edge edge;
    edge.key = key;
    m_edges.push_back(edge);
    const int index = int(m_edges.size()) - 1;
    // Once more than half full, the index is doubled and built again from m_edges, which already
    // includes the new edge. Otherwise the free bucket where the search stopped takes it.
    if (m_edges.size() * 2 > m_buckets.size()) {
        m_buckets.assign(m_buckets.size() * 2, -1);
        for (int e = 0; e < int(m_edges.size()); ++e)
            insertIndex(e);
    } else {
        m_buckets[bucket] = index;
    }
    return index;
}

// Replaces the old term in the hash by the new one; writing to the triangles directly would make
// the fingerprint wrong.
template<typename TriangleType>
void BasicTriangleMesh<TriangleType>::setEdge(int edge, const EdgeTriangles &value)
{
    Edge &entry = m_edges[edge];
    m_hash.edges -= hashEntry(entry.key, entry.triangles);
    entry.triangles = value;
    m_hash.edges += hashEntry(entry.key, value);
}

template<typename TriangleType>
void BasicTriangleMesh<TriangleType>::setCorners(int triangle, int a, int b, int c)
{
    // The old corners must be hashed before they are overwritten, with the triangle's index in
    // both terms.
    int *corners = &m_corners[size_t(triangle) * 3];
    m_hash.triangles -= hashCorners(triangle, corners);
    corners[0] = a;
    corners[1] = b;
    corners[2] = c;
    m_hash.triangles += hashCorners(triangle, corners);
}

// Expects u and v to be two different corners of the triangle. For corners {4, 7, 9} with u = 9
// and v = 4, the first corner is v, so the other end is 9; the second corner is not 9 and 7 is
// returned.
template<typename TriangleType>
int BasicTriangleMesh<TriangleType>::opposite(int triangle, int u, int v) const
{
    const int *corners = &m_corners[size_t(triangle) * 3];
    if (corners[0] != u && corners[0] != v)
        return corners[0];
    const int other = corners[0] == u ? v : u;
    return corners[1] == other ? corners[2] : corners[1];
}

// Does not check for duplicates: callers test the queued flag first. The edge is hashed by its
// key, so its position in m_edges leaves no trace in the fingerprint.
template<typename TriangleType>
void BasicTriangleMesh<TriangleType>::pushQueue(int edge)
{
    m_queue.push_back(edge);
    m_edges[edge].queued = true;
    m_hash.pushQueued(mix(m_edges[edge].key));
}

template<typename TriangleType>
int BasicTriangleMesh<TriangleType>::popQueue()
{
    // The queue must not be empty. Clearing the flag before the edge is tested lets a later flip
    // queue it again.
    const int edge = m_queue.front();
    m_queue.pop_front();
    m_edges[edge].queued = false;
    m_hash.popQueued(mix(m_edges[edge].key));
    return edge;
}

template<typename TriangleType>
void BasicTriangleMesh<TriangleType>::processFrontEdge()
{
    const int edge = popQueue();
    // Taken as a copy, because the entry is emptied further down while the triangle numbers are
    // still in use.
    const EdgeTriangles owners = m_edges[edge].triangles;
    if (owners.first < 0 || owners.second < 0)
        return;
    const int t1 = owners.first;
    const int t2 = owners.second;
    // Undoes edgeKey: the lower vertex number is in the upper half, the higher one in the lower
    // half.
    const int p1 = int(m_edges[edge].key >> 32);
    const int p2 = int(m_edges[edge].key & 0xffffffffu);
    const int o1 = opposite(t1, p1, p2);
    const int o2 = opposite(t2, p1, p2);
    const Point &q1 = m_points[p1];
    const Point &q2 = m_points[p2];
    const Point &r1 = m_points[o1];
    const Point &r2 = m_points[o2];
    if (inCircleTest(q1, q2, r1, r2))
        return;
    // Only a strictly convex quadrilateral has its other diagonal inside; flipping any other
    // would make the two triangles overlap.
    if (!isStrictlyConvexQuad(q1.x(), q1.y(), r1.x(), r1.y(), q2.x(), q2.y(), r2.x(), r2.y()))
        return;
    ++m_flips;

    // Taking both triangles off their edges and putting the new ones on again changes only the
    // four outer edges, each losing one triangle and gaining one, so each is set once.
    const int o1p1 = findOrInsert(edgeKey(o1, p1));
    const int o1p2 = findOrInsert(edgeKey(o1, p2));
    const int o2p1 = findOrInsert(edgeKey(o2, p1));
    const int o2p2 = findOrInsert(edgeKey(o2, p2));
    const auto moved = [this](int outer, int from, int to) {
        // Removing before adding lets the new triangle take over the freed slot: {t1, 5} becomes
        // {t2, 5}, with the neighbour left in place.
        EdgeTriangles value = m_edges[outer].triangles;
        value.remove(from);
        value.add(to);
        setEdge(outer, value);
    };
    moved(o1p1, t1, t1);
    moved(o1p2, t1, t2);
    moved(o2p1, t2, t1);
    moved(o2p2, t2, t2);
    // The flipped edge leaves the table: an entry without triangles is as good as none.
    setEdge(edge, EdgeTriangles());
    // The edge entries above were worked out from the old corners, held in p1, p2, o1 and o2, so
    // the triangles can now be overwritten in place.
    setCorners(t1, o1, o2, p1);
    setCorners(t2, o1, o2, p2);
    const int diagonal = findOrInsert(edgeKey(o1, o2));
    EdgeTriangles across;
    across.add(t1);
    across.add(t2);
    setEdge(diagonal, across);
    // The same sequence as in the keyed version, on which the order of later flips depends. The
    // flag keeps an edge that is already waiting from entering twice.
    for (int queued : {diagonal, o1p1, o2p1, o1p2, o2p2}) {
        const Edge &entry = m_edges[queued];
        if (entry.triangles.first >= 0 && entry.triangles.second >= 0 && !entry.queued)
            pushQueue(queued);
    }
}

template<typename TriangleType>
quint64 BasicTriangleMesh<TriangleType>::fingerprint() const
{
    return m_hash.value(m_queue.size());
}

template<typename TriangleType>
typename BasicTriangleMesh<TriangleType>::Snapshot BasicTriangleMesh<TriangleType>::snapshot() const
{
    Snapshot result;
    result.corners = m_corners;
    for (int edge : m_queue)
        result.queue.push_back(m_edges[edge].key);
    for (const Edge &edge : m_edges) {
        if (edge.triangles.first >= 0 || edge.triangles.second >= 0)
            result.edges.emplace_back(edge.key, edge.triangles);
    }
    // Entries lie in m_edges in the order they were first seen, which can differ between equal
    // states; each key occurs once, so sorting by key gives a unique sequence.
    std::sort(result.edges.begin(), result.edges.end(),
              [](const auto &l, const auto &m) { return l.first < m.first; });
    return result;
}

template<typename TriangleType>
bool BasicTriangleMesh<TriangleType>::matches(const Snapshot &saved) const
{
    // Queue length and corners rule out most false matches before the sorted edge list is built.
    // The points are left out, because flips never change them.
    if (saved.queue.size() != m_queue.size() || saved.corners != m_corners)
        return false;
    for (size_t i = 0; i < m_queue.size(); ++i) {
        if (saved.queue[i] != m_edges[m_queue[i]].key)
            return false;
    }
    const Snapshot current = snapshot();
    return current.edges == saved.edges;
}

// The member definitions are in this file, so both point types are instantiated here for use
// elsewhere.
template class BasicTriangleMesh<TriangleF>;
template class BasicTriangleMesh<Triangle>;
