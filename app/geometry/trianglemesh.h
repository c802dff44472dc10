#ifndef TRIANGLEMESH_H
#define TRIANGLEMESH_H

#include "scratchallocator.h"
#include "trianglef.h"

#include <QHash>
#include <QLineF>
#include <QList>

#include <deque>
#include <memory>
#include <vector>

class QString;

// The fingerprint of a flip loop's state, kept up to date step by step: sums of the hashed
// triangles and edge entries, and a polynomial hash of the edge queue taken relative to its head,
// so that equal queues give equal values wherever they start.
class FlipStateHash
{
public:
    quint64 triangles = 0;
    quint64 edges = 0;

    void pushQueued(quint64 hash);
    void popQueued(quint64 hash);
    quint64 value(size_t queueLength) const;

private:
    quint64 m_queue = 0;
    quint64 m_tailPower = 1;
    quint64 m_headPower = 1;
    quint64 m_headInversePower = 1;
};

// Edges are table keys: hashed on their end points rounded to whole pixels, compared with QLineF's
// fuzzy equality. Integer edges hash the same way without rounding and compare exactly.
size_t qHash(const QLineF &line, size_t seed = 0) noexcept;
size_t qHash(const QLine &line, size_t seed = 0) noexcept;

// The edge with its end points in ascending (x, then y) order.
QLineF normalizedEdge(const QPointF &p1, const QPointF &p2);
QLine normalizedEdge(const QPoint &p1, const QPoint &p2);
bool edgeLess(const QLineF &first, const QLineF &second);
bool edgeLess(const QLine &first, const QLine &second);

// True when the edge a-b between the triangles with the opposite vertices c and d stays. Double
// coordinates are truncated to integers first.
bool inCircleTest(const QPointF &a, const QPointF &b, const QPointF &c, const QPointF &d);
bool inCircleTest(const QPoint &a, const QPoint &b, const QPoint &c, const QPoint &d);
// QMatrix4x4::determinant of the test's rows (1, x, y, x * x + y * y) in single precision, one
// row per point, without building the matrix.
double inCircleDeterminant(const qint64 (&x)[4], const qint64 (&y)[4]);

void tracerAssert(bool condition, const QString &message);

// The (at most two) triangles on one edge of a mesh, as positions in the mesh's triangle list;
// -1 means none.
struct EdgeTriangles
{
    int first = -1;
    int second = -1;

    void add(int triangle);
    void remove(int triangle);
    bool operator==(const EdgeTriangles &other) const
    {
        return first == other.first && second == other.second;
    }
};

template<typename TriangleType>
class KeyedTriangleMesh;

// Turns a triangulation of a simple polygon into a Delaunay triangulation by flipping interior
// edges; outline edges never change. Built, refined and read once by the convex decomposition
// (the double instance TriangleMesh); the integer instance behaves the same on whole points.
template<typename TriangleType>
class BasicTriangleMesh
{
public:
    using Point = decltype(TriangleType().a());
    using Line = typename TriangleType::Line;

    explicit BasicTriangleMesh(const QList<TriangleType> &triangles);
    BasicTriangleMesh(const TriangleType *triangles, int count);
    ~BasicTriangleMesh();
    BasicTriangleMesh(const BasicTriangleMesh &) = delete;
    BasicTriangleMesh &operator=(const BasicTriangleMesh &) = delete;

    void flipToDelaunay();
    QList<TriangleType> triangles() const;
    // The same triangles written to out, which has room for triangleCount of them.
    int triangleCount() const;
    void copyTriangles(TriangleType *out) const;

    // What the last refinement did: edges tested, edges flipped, and whether it stopped at a
    // repeated state instead of an empty queue.
    qint64 stepCount() const;
    qint64 flipCount() const;
    bool stoppedAtCycle() const;

private:
    struct Edge
    {
        quint64 key = 0;
        EdgeTriangles triangles;
        bool queued = false;
    };
    struct Snapshot;

    static bool isPlain(const Point &p);
    static quint64 edgeKey(int u, int v);
    int findOrInsert(quint64 key);
    void insertIndex(int edge);
    void pushQueue(int edge);
    int popQueue();
    void setEdge(int edge, const EdgeTriangles &value);
    void setCorners(int triangle, int a, int b, int c);
    int opposite(int triangle, int u, int v) const;
    void processFrontEdge();
    quint64 fingerprint() const;
    Snapshot snapshot() const;
    bool matches(const Snapshot &snapshot) const;

    std::unique_ptr<KeyedTriangleMesh<TriangleType>> m_keyed;

    // Vertices in point order; each triangle as the numbers of its vertices a, b, c.
    ScratchVector<Point> m_points;
    ScratchVector<int> m_corners;
    ScratchVector<Edge> m_edges;
    // Open addressing over m_edges by key; -1 is a free bucket.
    ScratchVector<int> m_buckets;
    ScratchDeque<int> m_queue;

    qint64 m_steps = 0;
    qint64 m_flips = 0;
    bool m_cycleStopped = false;

    FlipStateHash m_hash;
};

using TriangleMesh = BasicTriangleMesh<TriangleF>;
using IntegerTriangleMesh = BasicTriangleMesh<Triangle>;

extern template class BasicTriangleMesh<TriangleF>;
extern template class BasicTriangleMesh<Triangle>;

#endif
