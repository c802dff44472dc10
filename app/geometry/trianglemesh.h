#ifndef TRIANGLEMESH_H
#define TRIANGLEMESH_H

#include "trianglef.h"

#include <QHash>
#include <QLineF>
#include <QList>

#include <deque>

class QString;

// Edges are table keys: hashed on their end points rounded to whole pixels, compared with QLineF's
// fuzzy equality.
size_t qHash(const QLineF &line, size_t seed = 0) noexcept;

// The edge with its end points in ascending (x, then y) order.
QLineF normalizedEdge(const QPointF &p1, const QPointF &p2);
bool edgeLess(const QLineF &first, const QLineF &second);

// True when the edge a-b between the triangles with the opposite vertices c and d stays.
bool inCircleTest(const QPointF &a, const QPointF &b, const QPointF &c, const QPointF &d);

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
// edges; outline edges never change. Built, refined and read once by the convex decomposition.
class TriangleMesh
{
public:
    explicit TriangleMesh(const QList<TriangleF> &triangles);

    void flipToDelaunay();
    QList<TriangleF> triangles() const { return m_triangles; }

    // What the last refinement did: edges tested, edges flipped, and whether it stopped at a
    // repeated state instead of an empty queue.
    qint64 stepCount() const { return m_steps; }
    qint64 flipCount() const { return m_flips; }
    bool stoppedAtCycle() const { return m_cycleStopped; }

private:
    struct Snapshot;

    void registerTriangle(int triangle);
    void unregisterTriangle(int triangle);
    void queueEdge(const QLineF &edge);
    void processFrontEdge();

    // Incremental fingerprint of the whole loop state, used to notice a flip cycle.
    void setEntry(QHash<QLineF, EdgeTriangles>::iterator entry, const EdgeTriangles &value);
    QHash<QLineF, EdgeTriangles>::iterator findOrInsert(const QLineF &edge);
    void setTriangle(int index, const TriangleF &triangle);
    void pushQueue(const QLineF &edge);
    QLineF popQueue();
    quint64 fingerprint() const;
    Snapshot snapshot() const;
    bool matches(const Snapshot &snapshot) const;

    QList<TriangleF> m_triangles;
    QHash<QLineF, EdgeTriangles> m_edges;
    std::deque<QLineF> m_queue;
    // Membership of the queue; the same hash and equality as the edge table.
    QHash<QLineF, int> m_queued;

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

#endif
