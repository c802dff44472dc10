#include "earclipping.h"

#include "exactpredicates.h"
#include "floatpolygon.h"
#include "floattriangle.h"
#include "scratchallocator.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr float pinchDistance = 0.001f;
constexpr float unitEpsilon = 1.1920929e-7f;

// Turn at vertex i: the cross product of the incoming and the outgoing edge. Positive is reflex
// for the clockwise order the clipper works in.
inline float turn(float xp, float yp, float xi, float yi, float xn, float yn)
{
    return (xi - xp) * (yn - yi) - (yi - yp) * (xn - xi);
}

inline bool isClose(const float *x, const float *y, int i, int j)
{
    return std::fabs(x[i] - x[j]) < pinchDistance && std::fabs(y[i] - y[j]) < pinchDistance;
}

inline void normalize(float &dx, float &dy)
{
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length >= unitEpsilon) {
        dx /= length;
        dy /= length;
    }
}

// The smallest sine of the ear triangle's corners; not a number when any of them is.
float earMeasure(const float *x, const float *y, int prev, int i, int next)
{
    float e1x = x[next] - x[i];
    float e1y = y[next] - y[i];
    float e0x = x[i] - x[prev];
    float e0y = y[i] - y[prev];
    float e2x = x[prev] - x[next];
    float e2y = y[prev] - y[next];
    normalize(e0x, e0y);
    normalize(e1x, e1y);
    normalize(e2x, e2y);
    const float s01 = std::fabs(e0x * e1y - e0y * e1x);
    const float s20 = std::fabs(e2x * e0y - e2y * e0x);
    const float s21 = std::fabs(e2x * e1y - e2y * e1x);
    if (std::isnan(s01) || std::isnan(s20) || std::isnan(s21))
        return NAN;
    return std::min(s01, std::min(s20, s21));
}

bool allFinite(const float *x, const float *y, int n, float limit)
{
    for (int i = 0; i < n; ++i) {
        if (!(std::fabs(x[i]) <= limit) || !(std::fabs(y[i]) <= limit))
            return false;
    }
    return true;
}

// The first pair (i, j), j > i + 1, of coinciding vertices in (i, j) order. Points closer than
// the pinch distance always fall into the same or neighbouring cells of a grid twice that size,
// so only those cells are searched; without usable coordinates every pair is tried.
bool findPinch(const float *x, const float *y, int n, int &pinchI, int &pinchJ)
{
    if (n <= 2)
        return false;
    if (n < 64 || !allFinite(x, y, n, 1e9f)) {
        for (int i = 0; i < n; ++i) {
            for (int j = i + 2; j < n; ++j) {
                if (isClose(x, y, i, j)) {
                    pinchI = i;
                    pinchJ = j;
                    return true;
                }
            }
        }
        return false;
    }

    struct Entry
    {
        qint64 cx;
        qint64 cy;
        int index;
        bool operator<(const Entry &o) const
        {
            return cx != o.cx ? cx < o.cx : cy != o.cy ? cy < o.cy : index < o.index;
        }
    };
    constexpr double cellSize = 2.0 * double(pinchDistance);
    ScratchVector<Entry> entries(n);
    for (int i = 0; i < n; ++i) {
        entries[i] = {qint64(std::floor(double(x[i]) / cellSize)),
                      qint64(std::floor(double(y[i]) / cellSize)), i};
    }
    std::sort(entries.begin(), entries.end());
    for (int i = 0; i < n; ++i) {
        const qint64 cx = qint64(std::floor(double(x[i]) / cellSize));
        const qint64 cy = qint64(std::floor(double(y[i]) / cellSize));
        int best = INT_MAX;
        for (qint64 dx = -1; dx <= 1; ++dx) {
            for (qint64 dy = -1; dy <= 1; ++dy) {
                auto it = std::lower_bound(entries.begin(), entries.end(),
                                           Entry{cx + dx, cy + dy, i + 2});
                for (; it != entries.end() && it->cx == cx + dx && it->cy == cy + dy; ++it) {
                    if (it->index >= best)
                        break;
                    if (isClose(x, y, i, it->index)) {
                        best = it->index;
                        break;
                    }
                }
            }
        }
        if (best != INT_MAX) {
            pinchI = i;
            pinchJ = best;
            return true;
        }
    }
    return false;
}

// The points a x + b y + c >= 0, taken relative to an origin to keep the terms small.
struct HalfPlane
{
    double a = 0.0;
    double b = 0.0;
    double originX = 0.0;
    double originY = 0.0;
    double c = 0.0;
    // Whole numbers' worth of the terms, for the rounding allowance of the bounds below.
    double scale = 0.0;

    // Narrows [low, high] to a range of x that holds every point of the half-plane with y in
    // [y0, y1]; false when no such point exists. Rounding only widens the range.
    bool clip(double y0, double y1, double &low, double &high) const
    {
        const double t0 = y0 - originY;
        const double t1 = y1 - originY;
        const double best = std::max(b * t0, b * t1) + c;
        const double slack = 1e-9 * (std::fabs(b) * std::max(std::fabs(t0), std::fabs(t1))
                                     + std::fabs(c) + scale);
        if (!std::isfinite(best) || !std::isfinite(slack))
            return true;
        if (a == 0.0)
            return best + slack >= 0.0;
        const double offset = -best / a;
        const double bound = originX + offset;
        const double widen = 1e-9 * std::fabs(originX) + 2.0 * slack / std::fabs(a)
                             + 1e-9 * std::fabs(offset) + 1e-30;
        if (!std::isfinite(bound) || !std::isfinite(widen))
            return true;
        if (a > 0.0)
            low = std::max(low, bound - widen);
        else
            high = std::min(high, bound + widen);
        return low <= high;
    }
};

// Where the single-precision containment test can say yes, as three half-planes, for points in
// the box [boxX0, boxX1] x [boxY0, boxY1]. The test computes, in floats, barycentric coordinates
// u and w from constants of the triangle and g = p - vertex 0; each is within 9 units in the last
// place (relative to its terms' magnitudes) of the exact linear function of p that the same
// constants define, so u >= 0, w >= 0 and u + w <= 1 can only hold near the triangle those
// functions describe. Assumes floats are rounded to nearest, operation by operation, as the
// single-precision code is compiled. False when magnitudes could overflow: then no bound.
bool plainTestRegion(const FloatTriangle &t, double boxX0, double boxX1, double boxY0,
                     double boxY1, HalfPlane (&planes)[3])
{
    const float x0 = t.x(0);
    const float y0 = t.y(0);
    const float ex = t.x(2) - x0;
    const float ey = t.y(2) - y0;
    const float fx = t.x(1) - x0;
    const float fy = t.y(1) - y0;
    const float d00 = ex * ex + ey * ey;
    const float d01 = ex * fx + ey * fy;
    const float d11 = fx * fx + fy * fy;
    const float inv = 1.0f / (d00 * d11 - d01 * d01);
    if (!std::isfinite(inv) || !std::isfinite(d00) || !std::isfinite(d01) || !std::isfinite(d11))
        return false;
    const double gx = std::max(std::fabs(boxX0 - x0), std::fabs(boxX1 - x0));
    const double gy = std::max(std::fabs(boxY0 - y0), std::fabs(boxY1 - y0));
    const double sumE = std::fabs(ex) * gx + std::fabs(ey) * gy;
    const double sumF = std::fabs(fx) * gx + std::fabs(fy) * gy;
    const double termsU = std::fabs(d11) * sumE + std::fabs(d01) * sumF;
    const double termsW = std::fabs(d00) * sumF + std::fabs(d01) * sumE;
    const double magnitude = std::fabs(double(inv)) * std::max(termsU, termsW);
    constexpr double limit = 1e36;
    if (!(sumE * 2 < limit && sumF * 2 < limit && termsU * 2 < limit && termsW * 2 < limit
          && magnitude * 2 < limit))
        return false;
    constexpr double unit = 1.0 / 16777216.0; // 2^-24, a float's unit roundoff
    // Results below the normal range are off by at most 2^-150 each, not by a relative amount.
    const double underflow =
        1e-44 * (std::fabs(double(inv)) * (std::fabs(d00) + std::fabs(d01) + std::fabs(d11) + 1.0)
                 + 1.0);
    const double errorU = 9.0 * unit * std::fabs(double(inv)) * termsU + underflow;
    const double errorW = 9.0 * unit * std::fabs(double(inv)) * termsW + underflow;
    // u is inv * (au gx + bu gy), w is inv * (aw gx + bw gy); products of floats are exact here.
    const double au = double(inv) * (double(d11) * ex - double(d01) * fx);
    const double bu = double(inv) * (double(d11) * ey - double(d01) * fy);
    const double aw = double(inv) * (double(d00) * fx - double(d01) * ex);
    const double bw = double(inv) * (double(d00) * fy - double(d01) * ey);
    const double rounding = 1e-9 * magnitude;
    planes[0] = {au, bu, x0, y0, errorU + rounding, magnitude};
    planes[1] = {aw, bw, x0, y0, errorW + rounding, magnitude};
    planes[2] = {-(au + aw), -(bu + bw), x0, y0, 1.0 + unit + errorU + errorW + 2.0 * rounding,
                 magnitude};
    return true;
}

// The closed triangle (stored turning positively) as three half-planes, a little widened.
void exactTriangleRegion(const FloatTriangle &t, double spanX, double spanY,
                         HalfPlane (&planes)[3])
{
    for (int e = 0; e < 3; ++e) {
        const int f = e == 2 ? 0 : e + 1;
        const double a = -(double(t.y(f)) - t.y(e));
        const double b = double(t.x(f)) - t.x(e);
        const double scale = std::fabs(a) * spanX + std::fabs(b) * spanY;
        planes[e] = {a, b, t.x(e), t.y(e), 1e-9 * scale + 1e-300, scale};
    }
}

// The candidate ears, best measure first and the lower index on a tie. A heap whose entries go
// stale when their vertex leaves or comes back, instead of a tree that allocates per insertion:
// small outlines spent much of their clipping time in the allocator.
class EarQueue
{
public:
    explicit EarQueue(int n) : m_stamp(n, 0), m_member(n, 0) { m_heap.reserve(size_t(n) * 2); }

    void insert(float measure, int vertex)
    {
        m_member[vertex] = 1;
        m_heap.push_back({measure, vertex, ++m_stamp[vertex]});
        std::push_heap(m_heap.begin(), m_heap.end(), after);
    }
    void erase(int vertex) { m_member[vertex] = 0; }
    bool empty()
    {
        dropStale();
        return m_heap.empty();
    }
    // Only when not empty.
    int best()
    {
        dropStale();
        return m_heap.front().vertex;
    }
    void eraseBest()
    {
        dropStale();
        m_member[m_heap.front().vertex] = 0;
        std::pop_heap(m_heap.begin(), m_heap.end(), after);
        m_heap.pop_back();
    }

private:
    struct Entry
    {
        float measure;
        int vertex;
        quint32 stamp;
    };
    // Whether a comes after b: the heap's front is the entry nothing comes before.
    struct After
    {
        bool operator()(const Entry &a, const Entry &b) const
        {
            return a.measure < b.measure || (a.measure == b.measure && a.vertex > b.vertex);
        }
    };
    static constexpr After after{};
    void dropStale()
    {
        while (!m_heap.empty()
               && (!m_member[m_heap.front().vertex]
                   || m_heap.front().stamp != m_stamp[m_heap.front().vertex])) {
            std::pop_heap(m_heap.begin(), m_heap.end(), after);
            m_heap.pop_back();
        }
    }

    ScratchVector<Entry> m_heap;
    ScratchVector<quint32> m_stamp;
    ScratchVector<char> m_member;
};

// Ear clipping of one polygon without pinch points. Instead of testing every vertex in every
// round, it keeps each vertex's ear state and refreshes only what a cut can change: the two
// neighbours of the cut vertex, and the vertices whose ear triangle the cut vertex was blocking
// (each non-ear remembers one blocking vertex); a corner's triangle is searched only when the
// corner is the best remaining candidate. Candidate blockers come from a uniform grid, in the rows
// and columns where the plain or the exact test can say yes (see plainTestRegion), so the answers
// equal a scan over all vertices.
//
// The single-precision containment test is unreliable for long thin triangles: it can take a
// triangle with a vertex inside for an ear, and it can report every remaining vertex as blocked
// although the rest of a simple polygon always has an ear. So each ear it finds is confirmed
// exactly, and when it runs out of ears the clipper goes on with orientation and containment
// decided exactly, which finds the ears every simple polygon has. Wherever the plain test is
// right, the cuts are its own.
class EarClipper
{
public:
    EarClipper(const float *x, const float *y, int n);
    int run(FloatTriangle *triangles);

private:
    // A convex corner is Unchecked until its triangle has been searched for a vertex inside.
    enum class State { Reflex, Unchecked, Blocked, Ear };

    void evaluate(int i);
    bool isEarNow(int i);
    bool switchToExact();
    // A vertex in the closed ear triangle: by the plain test until the clipper has switched, and
    // also by the exact test when asked.
    int findBlocker(const FloatTriangle &triangle, int i, int prev, int next, bool exact) const;
    int cellX(double value) const;
    int cellY(double value) const;
    int liveSlot(int slot) const;
    void addBlocked(int blocker, int vertex);

    const float *m_x;
    const float *m_y;
    int m_n;
    ScratchVector<int> m_prev;
    ScratchVector<int> m_next;
    ScratchVector<char> m_alive;
    ScratchVector<State> m_state;
    ScratchVector<int> m_witness;
    ScratchVector<float> m_measure;
    // Whether the ear, if the plain test takes it, must also pass the exact one.
    ScratchVector<char> m_confirm;
    // The vertices each vertex blocked, as lists through one pool; entries of vertices that have
    // been evaluated again since are skipped when the list is used.
    ScratchVector<int> m_blockedHead;
    ScratchVector<int> m_blockedVertex;
    ScratchVector<int> m_blockedNext;
    EarQueue m_ears;
    bool m_exact = false;

    bool m_useGrid = false;
    double m_minX = 0.0;
    double m_minY = 0.0;
    double m_scaleX = 0.0;
    double m_scaleY = 0.0;
    int m_columns = 1;
    int m_rows = 1;
    // The grid in row-major cell order, so the cells of one row of a bounding box are one run.
    // A clipped vertex's coordinates become not a number there, which no containment test takes.
    ScratchVector<int> m_cellStart;
    ScratchVector<float> m_cellX;
    ScratchVector<float> m_cellY;
    ScratchVector<int> m_cellVertex;
    ScratchVector<int> m_slot;
    // For each slot the first slot at or after it whose vertex is still there (a union-find
    // forest with path halving), so searches step over clipped vertices.
    mutable ScratchVector<int> m_liveSlot;
    // The lowest and highest y of the vertices in each row of cells.
    ScratchVector<float> m_rowLowY;
    ScratchVector<float> m_rowHighY;
};

EarClipper::EarClipper(const float *x, const float *y, int n)
    : m_x(x), m_y(y), m_n(n), m_prev(n), m_next(n), m_alive(n, 1), m_state(n, State::Reflex),
      m_witness(n, -1), m_measure(n, 0.0f), m_confirm(n, 0), m_blockedHead(n, -1), m_ears(n)
{
    for (int i = 0; i < n; ++i) {
        m_prev[i] = i == 0 ? n - 1 : i - 1;
        m_next[i] = i == n - 1 ? 0 : i + 1;
    }
    m_useGrid = n >= 32 && allFinite(x, y, n, 1e30f);
    if (!m_useGrid)
        return;
    double maxX = x[0];
    double maxY = y[0];
    m_minX = x[0];
    m_minY = y[0];
    for (int i = 1; i < n; ++i) {
        m_minX = std::min(m_minX, double(x[i]));
        m_minY = std::min(m_minY, double(y[i]));
        maxX = std::max(maxX, double(x[i]));
        maxY = std::max(maxY, double(y[i]));
    }
    // About two vertices per cell, the cells as near square as the bounding box allows.
    const double cellCount = double(n) / 2.0;
    const double width = maxX - m_minX;
    const double height = maxY - m_minY;
    double columns = std::sqrt(cellCount);
    if (width > 0.0 && height > 0.0)
        columns = std::sqrt(cellCount * (width / height));
    else if (width > 0.0)
        columns = cellCount;
    else if (height > 0.0)
        columns = 1.0;
    m_columns = int(std::clamp(columns, 1.0, cellCount));
    m_rows = std::max(1, int(cellCount / m_columns));
    m_scaleX = maxX > m_minX ? m_columns / (maxX - m_minX) : 0.0;
    m_scaleY = maxY > m_minY ? m_rows / (maxY - m_minY) : 0.0;
    const size_t cells = size_t(m_columns) * size_t(m_rows);
    ScratchVector<int> cellOf(n);
    m_cellStart.assign(cells + 1, 0);
    for (int i = 0; i < n; ++i) {
        cellOf[i] = int(size_t(cellY(y[i])) * m_columns + cellX(x[i]));
        ++m_cellStart[size_t(cellOf[i]) + 1];
    }
    for (size_t c = 0; c < cells; ++c)
        m_cellStart[c + 1] += m_cellStart[c];
    m_cellX.resize(n);
    m_cellY.resize(n);
    m_cellVertex.resize(n);
    m_slot.resize(n);
    m_liveSlot.resize(size_t(n) + 1);
    for (int s = 0; s <= n; ++s)
        m_liveSlot[s] = s;
    ScratchVector<int> fill(m_cellStart.begin(), m_cellStart.end() - 1);
    m_rowLowY.assign(size_t(m_rows), INFINITY);
    m_rowHighY.assign(size_t(m_rows), -INFINITY);
    for (int i = 0; i < n; ++i) {
        const int row = cellOf[i] / m_columns;
        m_rowLowY[row] = std::min(m_rowLowY[row], y[i]);
        m_rowHighY[row] = std::max(m_rowHighY[row], y[i]);
        const int slot = fill[cellOf[i]]++;
        m_cellX[slot] = x[i];
        m_cellY[slot] = y[i];
        m_cellVertex[slot] = i;
        m_slot[i] = slot;
    }
}

// Both never decrease as the value grows, so a range of values maps onto a range of cells.
int EarClipper::cellX(double value) const
{
    return int(std::clamp((value - m_minX) * m_scaleX, 0.0, double(m_columns - 1)));
}

int EarClipper::cellY(double value) const
{
    return int(std::clamp((value - m_minY) * m_scaleY, 0.0, double(m_rows - 1)));
}

int EarClipper::liveSlot(int slot) const
{
    while (m_liveSlot[slot] != slot) {
        m_liveSlot[slot] = m_liveSlot[m_liveSlot[slot]];
        slot = m_liveSlot[slot];
    }
    return slot;
}

void EarClipper::addBlocked(int blocker, int vertex)
{
    m_blockedVertex.push_back(vertex);
    m_blockedNext.push_back(m_blockedHead[blocker]);
    m_blockedHead[blocker] = int(m_blockedVertex.size()) - 1;
}

int EarClipper::findBlocker(const FloatTriangle &triangle, int i, int prev, int next,
                            bool exact) const
{
    // The triangle is stored turning positively; in exact terms it may still be flat, and then
    // contains nothing.
    const bool exactFlat = exact
        && orientationSign(triangle.x(0), triangle.y(0), triangle.x(1), triangle.y(1),
                           triangle.x(2), triangle.y(2)) == 0;
    const auto side = [&](int a, int b, int k) {
        return orientationSign(triangle.x(a), triangle.y(a), triangle.x(b), triangle.y(b), m_x[k],
                               m_y[k]);
    };
    const auto contains = [&](int k) {
        if (!m_exact && triangle.containsPoint(m_x[k], m_y[k]))
            return true;
        if (!exact || exactFlat)
            return false;
        return side(0, 1, k) >= 0 && side(1, 2, k) >= 0 && side(2, 0, k) >= 0;
    };
    if (!m_useGrid) {
        for (int k = m_next[next]; k != prev; k = m_next[k]) {
            if (contains(k))
                return k;
        }
        return -1;
    }
    const float lowX = std::min({triangle.x(0), triangle.x(1), triangle.x(2)});
    const float highX = std::max({triangle.x(0), triangle.x(1), triangle.x(2)});
    const float lowY = std::min({triangle.y(0), triangle.y(1), triangle.y(2)});
    const float highY = std::max({triangle.y(0), triangle.y(1), triangle.y(2)});
    // Which blocker is found does not matter: the ear state depends only on whether there is one.
    // A point in the exact closed triangle lies in its bounding box, which also leaves out the
    // clipped vertices.
    const bool exactTest = exact && !exactFlat;
    if (m_exact && !exactTest)
        return -1;
    const int column0 = cellX(lowX);
    const int column1 = cellX(highX);
    const int row0 = cellY(lowY);
    const int row1 = cellY(highY);
    // A box over several columns is searched row by row only where either test can
    // say yes; for a long thin triangle across the grid that is a narrow band of cells.
    HalfPlane plain[3];
    HalfPlane exactPlanes[3];
    const bool banded = column1 > column0 + 1;
    bool plainBounded = false;
    if (banded) {
        if (!m_exact)
            plainBounded = plainTestRegion(triangle, lowX, highX, lowY, highY, plain);
        if (exactTest)
            exactTriangleRegion(triangle, double(highX) - lowX, double(highY) - lowY, exactPlanes);
    }
    for (int row = row0; row <= row1; ++row) {
        int first = column0;
        int last = column1;
        if (banded) {
            const double y0 = std::max(lowY, m_rowLowY[row]);
            const double y1 = std::min(highY, m_rowHighY[row]);
            if (!(y0 <= y1))
                continue;
            double low = INFINITY;
            double high = -INFINITY;
            const auto unite = [&](const HalfPlane(&planes)[3]) {
                double l = lowX;
                double h = highX;
                for (const HalfPlane &plane : planes) {
                    if (!plane.clip(y0, y1, l, h))
                        return;
                }
                low = std::min(low, l);
                high = std::max(high, h);
            };
            if (!m_exact) {
                if (plainBounded) {
                    unite(plain);
                } else {
                    low = lowX;
                    high = highX;
                }
            }
            if (exactTest)
                unite(exactPlanes);
            if (!(low <= high))
                continue;
            first = std::max(first, cellX(std::max(low, double(lowX))));
            last = std::min(last, cellX(std::min(high, double(highX))));
            if (first > last)
                continue;
        }
        const size_t rowStart = size_t(row) * m_columns;
        const int begin = m_cellStart[rowStart + first];
        const int end = m_cellStart[rowStart + last + 1];
        if (begin == end)
            continue;
        for (int slot = liveSlot(begin); slot < end; slot = liveSlot(slot + 1)) {
            const float px = m_cellX[slot];
            const float py = m_cellY[slot];
            if (!m_exact && triangle.containsPoint(px, py)) {
                const int k = m_cellVertex[slot];
                if (k != i && k != prev && k != next)
                    return k;
                continue;
            }
            if (!exactTest || !(px >= lowX && px <= highX && py >= lowY && py <= highY))
                continue;
            const int k = m_cellVertex[slot];
            if (k != i && k != prev && k != next && side(0, 1, k) >= 0 && side(1, 2, k) >= 0
                && side(2, 0, k) >= 0)
                return k;
        }
    }
    return -1;
}

// The corner's turn and ear measure. Only the corners that come up as the best candidate have
// their triangle searched (isEarNow): the search costs the most, and the chosen ear is the same as
// with every corner searched, since the state of a corner depends on the current polygon alone.
void EarClipper::evaluate(int i)
{
    if ((m_state[i] == State::Ear || m_state[i] == State::Unchecked) && !std::isnan(m_measure[i]))
        m_ears.erase(i);
    const int prev = m_prev[i];
    const int next = m_next[i];
    const auto finite = [this](int k) { return std::isfinite(m_x[k]) && std::isfinite(m_y[k]); };
    // The exact test takes only strictly convex corners: a straight one is no ear of a simple
    // polygon.
    const bool reflex = m_exact
        ? !finite(i) || !finite(prev) || !finite(next)
              || orientationSign(m_x[prev], m_y[prev], m_x[i], m_y[i], m_x[next], m_y[next]) >= 0
        : turn(m_x[prev], m_y[prev], m_x[i], m_y[i], m_x[next], m_y[next]) > 0.0f;
    if (reflex) {
        m_state[i] = State::Reflex;
        return;
    }
    // An ear of the plain test that is none in exact terms (a reflex corner, or a vertex in its
    // triangle) would overlap the rest; only such false ears are refused, in the same search.
    // Flat corners stay ears, as the plain test has them.
    bool confirm = m_exact;
    if (!m_exact) {
        const int exactTurn =
            orientationSign(m_x[prev], m_y[prev], m_x[i], m_y[i], m_x[next], m_y[next]);
        if (exactTurn > 0) {
            m_state[i] = State::Reflex;
            return;
        }
        confirm = exactTurn < 0;
    }
    m_confirm[i] = confirm;
    m_state[i] = State::Unchecked;
    // Ears whose measure is not a number are never chosen, so they are not candidates at all.
    m_measure[i] = earMeasure(m_x, m_y, prev, i, next);
    if (!std::isnan(m_measure[i]))
        m_ears.insert(m_measure[i], i);
}

bool EarClipper::isEarNow(int i)
{
    if (m_state[i] == State::Ear)
        return true;
    const int prev = m_prev[i];
    const int next = m_next[i];
    const FloatTriangle triangle(m_x[i], m_y[i], m_x[next], m_y[next], m_x[prev], m_y[prev]);
    const int blocker = findBlocker(triangle, i, prev, next, m_confirm[i]);
    if (blocker >= 0) {
        m_ears.erase(i);
        m_state[i] = State::Blocked;
        m_witness[i] = blocker;
        addBlocked(blocker, i);
        return false;
    }
    m_state[i] = State::Ear;
    return true;
}

bool EarClipper::switchToExact()
{
    if (m_exact)
        return false;
    m_exact = true;
    std::fill(m_blockedHead.begin(), m_blockedHead.end(), -1);
    m_blockedVertex.clear();
    m_blockedNext.clear();
    for (int i = 0; i < m_n; ++i) {
        if (m_alive[i])
            evaluate(i);
    }
    return !m_ears.empty();
}

int EarClipper::run(FloatTriangle *triangles)
{
    for (int i = 0; i < m_n; ++i)
        evaluate(i);

    int count = 0;
    int remaining = m_n;
    while (remaining > 3) {
        // Ears whose measure is not a number are never chosen; with nothing else left, not even
        // by the exact test, the polygon cannot be clipped further.
        int best = -1;
        while (best < 0) {
            if (m_ears.empty() && !switchToExact())
                return count > 0 ? count : -1;
            if (m_ears.empty())
                continue;
            const int candidate = m_ears.best();
            if (isEarNow(candidate))
                best = candidate;
        }
        m_ears.eraseBest();
        const int prev = m_prev[best];
        const int next = m_next[best];
        triangles[count++] = FloatTriangle(m_x[best], m_y[best], m_x[next], m_y[next], m_x[prev],
                                           m_y[prev]);
        m_alive[best] = 0;
        if (m_useGrid) {
            m_cellX[m_slot[best]] = NAN;
            m_liveSlot[m_slot[best]] = m_slot[best] + 1;
        }
        m_state[best] = State::Reflex;
        m_next[prev] = next;
        m_prev[next] = prev;
        if (--remaining == 3)
            break;
        evaluate(prev);
        evaluate(next);
        int node = m_blockedHead[best];
        m_blockedHead[best] = -1;
        for (; node >= 0; node = m_blockedNext[node]) {
            const int k = m_blockedVertex[node];
            if (m_alive[k] && m_state[k] == State::Blocked && m_witness[k] == best)
                evaluate(k);
        }
    }

    int v0 = 0;
    while (!m_alive[v0])
        ++v0;
    const int v1 = m_next[v0];
    const int v2 = m_next[v1];
    triangles[count++] = FloatTriangle(m_x[v1], m_y[v1], m_x[v2], m_y[v2], m_x[v0], m_y[v0]);
    return count;
}

// Triangulates a polygon part by part, as cutting it at its first pinch point and triangulating
// both parts (first part first) would, recursively. A part is a run of one ring of vertex
// indices: a stretch of one array read cyclically from a start. Of a split at part indices
// i < j, the first part i..j-1 is a run of the same ring, and so is the second, j..end, 0..i-1,
// when the part fills its ring; otherwise only the second part is copied, into a ring of its own.
// Pinch candidates are the pairs of coinciding vertices, found once for the whole polygon: a
// part's pinch points are always among its parent's.
class PinchSplitter
{
public:
    PinchSplitter(const float *x, const float *y, int n);
    int run(FloatTriangle *triangles);

private:
    struct Part
    {
        int low;
        int high;
        int start;
        int length;
    };

    static int position(const Part &part, int index);
    bool findPartPinch(const Part &part, int &first, int &second) const;
    int triangulateLeaf(const Part &part, FloatTriangle *triangles) const;
    void collectPartners();

    const float *m_x;
    const float *m_y;
    int m_n;
    // The rings one after the other, and where each vertex is now.
    ScratchVector<int> m_order;
    ScratchVector<int> m_where;
    // Coinciding vertices of each vertex, m_partners[m_partnerStart[v] ...].
    ScratchVector<int> m_partnerStart;
    ScratchVector<int> m_partners;
    // Too many coinciding vertices for a pair list: each part is searched on its own.
    bool m_searchParts = false;
};

PinchSplitter::PinchSplitter(const float *x, const float *y, int n)
    : m_x(x), m_y(y), m_n(n), m_order(n), m_where(n)
{
    for (int i = 0; i < n; ++i) {
        m_order[i] = i;
        m_where[i] = i;
    }
    collectPartners();
}

void PinchSplitter::collectPartners()
{
    const int n = m_n;
    ScratchVector<std::pair<int, int>> pairs;
    const size_t budget = size_t(n) * 16 + 1024;
    if (n < 64) {
        for (int i = 0; i < n; ++i) {
            for (int j = i + 1; j < n; ++j) {
                if (isClose(m_x, m_y, i, j))
                    pairs.emplace_back(i, j);
            }
        }
    } else {
        // Points closer than the pinch distance fall into the same or neighbouring cells of a
        // grid twice that size. Cells are kept as doubles, so no coordinate overflows them; at
        // magnitudes where a cell and its neighbour are the same number, each is searched once.
        struct Entry
        {
            double cx;
            double cy;
            int index;
            bool operator<(const Entry &o) const
            {
                return cx != o.cx ? cx < o.cx : cy != o.cy ? cy < o.cy : index < o.index;
            }
        };
        constexpr double cellSize = 2.0 * double(pinchDistance);
        ScratchVector<Entry> entries;
        entries.reserve(n);
        for (int i = 0; i < n; ++i) {
            if (std::isfinite(m_x[i]) && std::isfinite(m_y[i]))
                entries.push_back({std::floor(double(m_x[i]) / cellSize),
                                   std::floor(double(m_y[i]) / cellSize), i});
        }
        std::sort(entries.begin(), entries.end());
        // Each pair of neighbouring cells once: from a cell, the rest of it and the cell above
        // follow it in sorted order, and the right-hand column's three cells are one run found
        // by a pointer that only moves forward.
        const auto addPair = [&](int i, int j) {
            if (!isClose(m_x, m_y, i, j))
                return true;
            pairs.emplace_back(std::min(i, j), std::max(i, j));
            return pairs.size() <= budget;
        };
        size_t right = 0;
        for (size_t p = 0; p < entries.size(); ++p) {
            const Entry &e = entries[p];
            for (size_t q = p + 1; q < entries.size() && entries[q].cx == e.cx
                                   && entries[q].cy <= e.cy + 1;
                 ++q) {
                if (!addPair(e.index, entries[q].index)) {
                    m_searchParts = true;
                    return;
                }
            }
            const double column = e.cx + 1;
            if (column == e.cx)
                continue;
            const double row = e.cy - 1;
            while (right < entries.size()
                   && (entries[right].cx < column
                       || (entries[right].cx == column && entries[right].cy < row)))
                ++right;
            for (size_t q = right;
                 q < entries.size() && entries[q].cx == column && entries[q].cy <= e.cy + 1; ++q) {
                if (!addPair(e.index, entries[q].index)) {
                    m_searchParts = true;
                    return;
                }
            }
        }
    }
    m_partnerStart.assign(size_t(n) + 1, 0);
    for (const auto &pair : pairs) {
        ++m_partnerStart[pair.first + 1];
        ++m_partnerStart[pair.second + 1];
    }
    for (int i = 0; i < n; ++i)
        m_partnerStart[i + 1] += m_partnerStart[i];
    m_partners.resize(pairs.size() * 2);
    ScratchVector<int> fill(m_partnerStart.begin(), m_partnerStart.end() - 1);
    for (const auto &pair : pairs) {
        m_partners[fill[pair.first]++] = pair.second;
        m_partners[fill[pair.second]++] = pair.first;
    }
}

int PinchSplitter::position(const Part &part, int index)
{
    const int size = part.high - part.low;
    int at = part.start + index;
    if (at >= part.high)
        at -= size;
    return at;
}

// The first pair of part indices (first, second), second > first + 1, of coinciding vertices, as
// the scan over all pairs of the part finds it.
bool PinchSplitter::findPartPinch(const Part &part, int &first, int &second) const
{
    if (m_searchParts) {
        ScratchVector<float> x(size_t(part.length));
        ScratchVector<float> y(size_t(part.length));
        for (int k = 0; k < part.length; ++k) {
            x[k] = m_x[m_order[position(part, k)]];
            y[k] = m_y[m_order[position(part, k)]];
        }
        return findPinch(x.data(), y.data(), part.length, first, second);
    }
    const int size = part.high - part.low;
    for (int a = 0; a < part.length; ++a) {
        const int v = m_order[position(part, a)];
        int best = part.length;
        for (int k = m_partnerStart[v]; k < m_partnerStart[v + 1]; ++k) {
            const int at = m_where[m_partners[k]];
            if (at < part.low || at >= part.high)
                continue;
            int index = at - part.start;
            if (index < 0)
                index += size;
            if (index >= a + 2 && index < best)
                best = index;
        }
        if (best < part.length) {
            first = a;
            second = best;
            return true;
        }
    }
    return false;
}

int PinchSplitter::triangulateLeaf(const Part &part, FloatTriangle *triangles) const
{
    const int size = part.length;
    ScratchVector<float> x(size);
    ScratchVector<float> y(size);
    for (int k = 0; k < size; ++k) {
        x[k] = m_x[m_order[position(part, k)]];
        y[k] = m_y[m_order[position(part, k)]];
    }
    if (size == 3) {
        triangles[0] = FloatTriangle(x[1], y[1], x[2], y[2], x[0], y[0]);
        return 1;
    }
    return EarClipper(x.data(), y.data(), size).run(triangles);
}

int PinchSplitter::run(FloatTriangle *triangles)
{
    int count = 0;
    ScratchVector<Part> parts{{0, m_n, 0, m_n}};
    while (!parts.empty()) {
        const Part part = parts.back();
        parts.pop_back();
        if (part.length < 3)
            continue;
        int first = 0;
        int second = 0;
        if (findPartPinch(part, first, second)) {
            const Part firstPart{part.low, part.high, position(part, first), second - first};
            const int rest = part.length - (second - first);
            Part secondPart{part.low, part.high, position(part, second), rest};
            if (part.length != part.high - part.low && rest >= 3) {
                const int low = int(m_order.size());
                for (int k = 0; k < rest; ++k) {
                    const int v = m_order[position(part, (second + k) % part.length)];
                    m_order.push_back(v);
                    m_where[v] = low + k;
                }
                secondPart = {low, low + rest, low, rest};
            }
            parts.push_back(secondPart);
            parts.push_back(firstPart);
            continue;
        }
        const int found = triangulateLeaf(part, triangles + count);
        if (found < 0)
            return -1;
        count += found;
    }
    return count;
}

} // namespace

bool isEar(int index, const float *x, const float *y, int count)
{
    if (index >= count || index < 0 || count <= 2)
        return false;
    const int prev = index == 0 ? count - 1 : index - 1;
    const int next = index == count - 1 ? 0 : index + 1;
    if (turn(x[prev], y[prev], x[index], y[index], x[next], y[next]) > 0.0f)
        return false;
    const FloatTriangle triangle(x[index], y[index], x[next], y[next], x[prev], y[prev]);
    for (int k = 0; k < count; ++k) {
        if (k == index || k == prev || k == next)
            continue;
        if (triangle.containsPoint(x[k], y[k]))
            return false;
    }
    return true;
}

bool splitAtPinchPoint(const FloatPolygon &polygon, FloatPolygon &first, FloatPolygon &second)
{
    const int n = polygon.count();
    int i = 0;
    int j = 0;
    if (!findPinch(polygon.xData(), polygon.yData(), n, i, j))
        return false;
    first = FloatPolygon(polygon.xData() + i, polygon.yData() + i, j - i);
    std::vector<float> x(polygon.xData() + j, polygon.xData() + n);
    std::vector<float> y(polygon.yData() + j, polygon.yData() + n);
    x.insert(x.end(), polygon.xData(), polygon.xData() + i);
    y.insert(y.end(), polygon.yData(), polygon.yData() + i);
    second.setVertices(std::move(x), std::move(y));
    return true;
}

int earClipTriangulate(const float *x, const float *y, int count, FloatTriangle *triangles)
{
    if (count < 3)
        return 0;
    return PinchSplitter(x, y, count).run(triangles);
}
