#ifndef TRIANGLEMESH_H
#define TRIANGLEMESH_H

#include "trianglef.h"

#include <QHash>
#include <QLineF>
#include <QList>

#include <deque>

class QString;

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

    void flipToDelaunay();
    QList<TriangleType> triangles() const { return m_triangles; }

    // What the last refinement did: edges tested, edges flipped, and whether it stopped at a
    // repeated state instead of an empty queue.
    qint64 stepCount() const { return m_steps; }
    qint64 flipCount() const { return m_flips; }
    bool stoppedAtCycle() const { return m_cycleStopped; }

private:
    struct Snapshot;

    void registerTriangle(int triangle);
    void unregisterTriangle(int triangle);
    void queueEdge(const Line &edge);
    void processFrontEdge();

    // Incremental fingerprint of the whole loop state, used to notice a flip cycle.
    using EdgeTable = QHash<Line, EdgeTriangles>;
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
    std::deque<Line> m_queue;
    // Membership of the queue; the same hash and equality as the edge table.
    QHash<Line, int> m_queued;

    qint64 m_steps = 0;
    qint64 m_flips = 0;
    bool m_cycleStopped = false;

    quint64 m_triangleHash = 0;
    quint64 m_edgeHash = 0;
    quint64 m_queueHash = 0;
    quint64 m_tailPower = 1;
    quint64 m_headPower = 1;
    quint64 m_headInversePower = 1;
};

using TriangleMesh = BasicTriangleMesh<TriangleF>;
using IntegerTriangleMesh = BasicTriangleMesh<Triangle>;

extern template class BasicTriangleMesh<TriangleF>;
extern template class BasicTriangleMesh<Triangle>;

#endif
