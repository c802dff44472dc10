#include "earclipping.h"

#include "exactpredicates.h"
#include "floatpolygon.h"
#include "floattriangle.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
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
    std::vector<Entry> entries(n);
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

// Ear clipping of one polygon without pinch points. Instead of testing every vertex in every
// round, it keeps each vertex's ear state and refreshes only what a cut can change: the two
// neighbours of the cut vertex, and the vertices whose ear triangle the cut vertex was blocking
// (each non-ear remembers one blocking vertex). Candidate blockers come from a uniform grid; the
// containment test rejects everything outside a triangle's bounding box anyway, so the answers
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
    enum class State { Reflex, Blocked, Ear };

    struct EarOrder
    {
        bool operator()(const std::pair<float, int> &a, const std::pair<float, int> &b) const
        {
            return a.first > b.first || (a.first == b.first && a.second < b.second);
        }
    };

    void evaluate(int i);
    bool switchToExact();
    // A vertex in the closed ear triangle: by the plain test until the clipper has switched, and
    // also by the exact test when asked.
    int findBlocker(const FloatTriangle &triangle, int i, int prev, int next, bool exact) const;
    int cellX(float value) const;
    int cellY(float value) const;

    const float *m_x;
    const float *m_y;
    int m_n;
    std::vector<int> m_prev;
    std::vector<int> m_next;
    std::vector<char> m_alive;
    std::vector<State> m_state;
    std::vector<int> m_witness;
    std::vector<float> m_measure;
    std::vector<std::vector<int>> m_blocked;
    std::set<std::pair<float, int>, EarOrder> m_ears;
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
    std::vector<int> m_cellStart;
    std::vector<float> m_cellX;
    std::vector<float> m_cellY;
    std::vector<int> m_cellVertex;
    std::vector<int> m_slot;
};

EarClipper::EarClipper(const float *x, const float *y, int n)
    : m_x(x), m_y(y), m_n(n), m_prev(n), m_next(n), m_alive(n, 1), m_state(n, State::Reflex),
      m_witness(n, -1), m_measure(n, 0.0f), m_blocked(n)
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
    const int side = std::max(1, int(std::sqrt(double(n) / 2.0)));
    m_columns = side;
    m_rows = side;
    m_scaleX = maxX > m_minX ? m_columns / (maxX - m_minX) : 0.0;
    m_scaleY = maxY > m_minY ? m_rows / (maxY - m_minY) : 0.0;
    const size_t cells = size_t(m_columns) * size_t(m_rows);
    std::vector<int> cellOf(n);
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
    std::vector<int> fill(m_cellStart.begin(), m_cellStart.end() - 1);
    for (int i = 0; i < n; ++i) {
        const int slot = fill[cellOf[i]]++;
        m_cellX[slot] = x[i];
        m_cellY[slot] = y[i];
        m_cellVertex[slot] = i;
        m_slot[i] = slot;
    }
}

int EarClipper::cellX(float value) const
{
    return std::clamp(int((double(value) - m_minX) * m_scaleX), 0, m_columns - 1);
}

int EarClipper::cellY(float value) const
{
    return std::clamp(int((double(value) - m_minY) * m_scaleY), 0, m_rows - 1);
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
    const int column0 = cellX(lowX);
    const int column1 = cellX(highX);
    const int row1 = cellY(highY);
    for (int row = cellY(lowY); row <= row1; ++row) {
        const size_t rowStart = size_t(row) * m_columns;
        const int end = m_cellStart[rowStart + column1 + 1];
        for (int slot = m_cellStart[rowStart + column0]; slot < end; ++slot) {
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

void EarClipper::evaluate(int i)
{
    if (m_state[i] == State::Ear && !std::isnan(m_measure[i]))
        m_ears.erase({m_measure[i], i});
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
    // triangle) would overlap the rest; only such false ears are refused, in the same scan. Flat
    // corners stay ears, as the plain test has them.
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
    const FloatTriangle triangle(m_x[i], m_y[i], m_x[next], m_y[next], m_x[prev], m_y[prev]);
    const int blocker = findBlocker(triangle, i, prev, next, confirm);
    if (blocker >= 0) {
        m_state[i] = State::Blocked;
        m_witness[i] = blocker;
        m_blocked[blocker].push_back(i);
        return;
    }
    m_state[i] = State::Ear;
    m_measure[i] = earMeasure(m_x, m_y, prev, i, next);
    if (!std::isnan(m_measure[i]))
        m_ears.insert({m_measure[i], i});
}

bool EarClipper::switchToExact()
{
    if (m_exact)
        return false;
    m_exact = true;
    for (std::vector<int> &blocked : m_blocked)
        blocked.clear();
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
        if (m_ears.empty() && !switchToExact())
            return count > 0 ? count : -1;
        const int best = m_ears.begin()->second;
        m_ears.erase(m_ears.begin());
        const int prev = m_prev[best];
        const int next = m_next[best];
        triangles[count++] = FloatTriangle(m_x[best], m_y[best], m_x[next], m_y[next], m_x[prev],
                                           m_y[prev]);
        m_alive[best] = 0;
        if (m_useGrid)
            m_cellX[m_slot[best]] = NAN;
        m_state[best] = State::Reflex;
        m_next[prev] = next;
        m_prev[next] = prev;
        if (--remaining == 3)
            break;
        evaluate(prev);
        evaluate(next);
        std::vector<int> blocked;
        blocked.swap(m_blocked[best]);
        for (int k : blocked) {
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
// both parts (first part first) would, recursively. A part is a range of one array of vertex
// indices: the split of a range at positions i < j rotates it to i..j-1, j..end, start..i-1, so
// both parts are ranges again, and nothing is copied per level. Pinch candidates are the pairs of
// coinciding vertices, found once for the whole polygon: a part's pinch points are always among
// its parent's.
class PinchSplitter
{
public:
    PinchSplitter(const float *x, const float *y, int n);
    int run(FloatTriangle *triangles);

private:
    bool findPartPinch(int low, int high, int &first, int &second) const;
    int triangulateLeaf(int low, int high, FloatTriangle *triangles) const;
    void collectPartners();

    const float *m_x;
    const float *m_y;
    int m_n;
    std::vector<int> m_order;
    std::vector<int> m_where;
    // Coinciding vertices of each vertex, m_partners[m_partnerStart[v] ...].
    std::vector<int> m_partnerStart;
    std::vector<int> m_partners;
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
    std::vector<std::pair<int, int>> pairs;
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
        std::vector<Entry> entries;
        entries.reserve(n);
        for (int i = 0; i < n; ++i) {
            if (std::isfinite(m_x[i]) && std::isfinite(m_y[i]))
                entries.push_back({std::floor(double(m_x[i]) / cellSize),
                                   std::floor(double(m_y[i]) / cellSize), i});
        }
        std::sort(entries.begin(), entries.end());
        for (const Entry &e : entries) {
            double columns[3] = {e.cx - 1, e.cx, e.cx + 1};
            double rows[3] = {e.cy - 1, e.cy, e.cy + 1};
            for (int a = 0; a < 3; ++a) {
                if (a > 0 && columns[a] == columns[a - 1])
                    continue;
                for (int b = 0; b < 3; ++b) {
                    if (b > 0 && rows[b] == rows[b - 1])
                        continue;
                    auto it = std::lower_bound(entries.begin(), entries.end(),
                                               Entry{columns[a], rows[b], e.index + 1});
                    for (; it != entries.end() && it->cx == columns[a] && it->cy == rows[b]; ++it) {
                        if (isClose(m_x, m_y, e.index, it->index)) {
                            pairs.emplace_back(e.index, it->index);
                            if (pairs.size() > budget) {
                                m_searchParts = true;
                                return;
                            }
                        }
                    }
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
    std::vector<int> fill(m_partnerStart.begin(), m_partnerStart.end() - 1);
    for (const auto &pair : pairs) {
        m_partners[fill[pair.first]++] = pair.second;
        m_partners[fill[pair.second]++] = pair.first;
    }
}

// The first pair of positions (first, second), second > first + 1, of coinciding vertices in the
// part low..high-1, as the scan over all pairs of that part finds it.
bool PinchSplitter::findPartPinch(int low, int high, int &first, int &second) const
{
    if (m_searchParts) {
        std::vector<float> x(size_t(high - low));
        std::vector<float> y(size_t(high - low));
        for (int k = low; k < high; ++k) {
            x[k - low] = m_x[m_order[k]];
            y[k - low] = m_y[m_order[k]];
        }
        if (!findPinch(x.data(), y.data(), high - low, first, second))
            return false;
        first += low;
        second += low;
        return true;
    }
    for (int a = low; a < high; ++a) {
        const int v = m_order[a];
        int best = high;
        for (int k = m_partnerStart[v]; k < m_partnerStart[v + 1]; ++k) {
            const int position = m_where[m_partners[k]];
            if (position >= a + 2 && position < best)
                best = position;
        }
        if (best < high) {
            first = a;
            second = best;
            return true;
        }
    }
    return false;
}

int PinchSplitter::triangulateLeaf(int low, int high, FloatTriangle *triangles) const
{
    const int size = high - low;
    std::vector<float> x(size);
    std::vector<float> y(size);
    for (int k = 0; k < size; ++k) {
        x[k] = m_x[m_order[low + k]];
        y[k] = m_y[m_order[low + k]];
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
    std::vector<std::pair<int, int>> parts{{0, m_n}};
    while (!parts.empty()) {
        const auto [low, high] = parts.back();
        parts.pop_back();
        if (high - low < 3)
            continue;
        int first = 0;
        int second = 0;
        if (findPartPinch(low, high, first, second)) {
            std::rotate(m_order.begin() + low, m_order.begin() + first, m_order.begin() + high);
            for (int k = low; k < high; ++k)
                m_where[m_order[k]] = k;
            const int middle = low + (second - first);
            parts.emplace_back(middle, high);
            parts.emplace_back(low, middle);
            continue;
        }
        const int found = triangulateLeaf(low, high, triangles + count);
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
