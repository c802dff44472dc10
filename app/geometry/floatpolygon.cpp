/*
 * Builds float polygons, grows them by triangles and tests their convexity. addTriangle locates
 * the common edge with sharedCorners, copies the vertices with the triangle's remaining corner
 * inserted, and leaves the original untouched. Assignment and setVertices invalidate the cached
 * area along with the vertices they replace.
 */
#include "floatpolygon.h"

#include "floattriangle.h"

#include <utility>

FloatPolygon::FloatPolygon(const float *x, const float *y, int count)
    : m_x(x, x + count), m_y(y, y + count), m_count(count)
{
}

FloatPolygon::FloatPolygon(const FloatTriangle &triangle)
    : m_x({triangle.x(0), triangle.x(1), triangle.x(2)}),
      m_y({triangle.y(0), triangle.y(1), triangle.y(2)}),
      m_count(3)
{
}

FloatPolygon &FloatPolygon::operator=(const FloatPolygon &other)
{
    if (this != &other) {
        m_x = other.m_x;
        m_y = other.m_y;
        m_count = other.m_count;
        m_areaValid = false;
    }
    return *this;
}

void FloatPolygon::setVertices(std::vector<float> x, std::vector<float> y)
{
    // Read before the move, which leaves x in an unspecified state. Only x is counted, so y must
    // have the same length.
    m_count = int(x.size());
    m_x = std::move(x);
    m_y = std::move(y);
    m_areaValid = false;
}

SharedCorners sharedCorners(const float *x, const float *y, int count, const FloatTriangle &triangle)
{
    SharedCorners shared;
    for (int p = 0; p < count; ++p) {
        int match = -1;
        for (int k = 0; k < 3; ++k) {
            if (x[p] == triangle.x(k) && y[p] == triangle.y(k)) {
                match = k;
                break;
            }
        }
        if (match < 0)
            continue;
        if (shared.firstP < 0) {
            shared.firstP = p;
            shared.firstT = match;
        } else {
            // Each further match overwrites this pair, so it ends at the last matching vertex.
            shared.secondP = p;
            shared.secondT = match;
        }
    }
    return shared;
}

std::optional<FloatPolygon> FloatPolygon::addTriangle(const FloatTriangle &triangle) const
{
    const int n = m_count;
    if (n < 1)
        return std::nullopt;

    auto [firstP, firstT, secondP, secondT] = sharedCorners(m_x.data(), m_y.data(), n, triangle);

    // Vertices 0 and n - 1 are neighbours across the closing edge, so the new corner has to follow
    // the last vertex, not vertex 0.
    if (firstP == 0 && secondP == n - 1)
        firstP = n - 1; // the shared edge is the closing one
    else if (secondP < 0)
        return std::nullopt;

    // Index of the corner to insert: shared corners 1 and 2 leave 0, 0 and 1 leave 2, 0 and 2
    // leave 1.
    int added = 0;
    if (firstT == 0 || secondT == 0)
        added = (firstT == 1 || secondT == 1) ? 2 : 1;

    std::vector<float> x;
    std::vector<float> y;
    x.reserve(n + 1);
    y.reserve(n + 1);
    for (int p = 0; p < n; ++p) {
        x.push_back(m_x[p]);
        y.push_back(m_y[p]);
        if (p == firstP) {
            x.push_back(triangle.x(added));
            y.push_back(triangle.y(added));
        }
    }
    FloatPolygon result;
    result.setVertices(std::move(x), std::move(y));
    return result;
}

bool FloatPolygon::isConvex() const
{
    bool positive = false;
    bool negative = false;
    for (int i = 0; i < m_count; ++i) {
        const int prev = i == 0 ? m_count - 1 : i - 1;
        const int next = i == m_count - 1 ? 0 : i + 1;
        const float cross = (m_x[i] - m_x[prev]) * (m_y[next] - m_y[i])
                            - (m_y[i] - m_y[prev]) * (m_x[next] - m_x[i]);
        // An exact zero sets positive, so a clockwise polygon with one straight vertex sets both
        // flags and is reported as not convex.
        if (cross >= 0.0f)
            positive = true;
        else
            negative = true;
    }
    return !(positive && negative);
}
