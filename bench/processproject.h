#ifndef PROCESSPROJECT_H
#define PROCESSPROJECT_H

#include <QPointF>
#include <QPolygonF>

#include <cmath>
#include <cstdint>

// The polygons of the --process benchmark projects: every body on a 256 by 256 sprite with
// processFixtures stars of 2 x processTips vertices each, whole pixels, as traced outlines are.
// Each vertex is moved by its own seeded amount, so that no two outlines of a project are alike,
// as in users' sprite sheets, and no sharing of equal points makes a figure look better. Shared
// by the benchmark programs and the plain floor program, which must publish the same polygons.
namespace ProcessProject {

constexpr int processFixtures = 5;
constexpr int processTips = 25;
constexpr int spriteSize = 256;
constexpr double anchor = 128.0;

// A well-mixed 32-bit value of three small integers (a stateless hash, the same everywhere).
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    std::uint64_t x = (std::uint64_t(a) * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t(b) << 21) ^ (std::uint64_t(c) << 42)
                      ^ 0xD1B54A32D192ED03ull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 32;
    return std::uint32_t(x);
}

// Up to +-3 pixels on each tip's and notch's radius: the star stays simple, its outline distinct.
inline QPolygonF processPolygon(int body, int fixture)
{
    const double cx = 60 + 30 * fixture;
    const double cy = 80 + 20 * (fixture % 3);
    const double radius = 40 + (body % 9);
    const double turn = 0.05 * fixture + 0.01 * (body % 5);
    QPolygonF polygon;
    for (int i = 0; i < processTips * 2; ++i) {
        const double angle = turn + M_PI * i / processTips;
        const double jitter = double(int(mix(std::uint32_t(body), std::uint32_t(fixture), std::uint32_t(i)) % 7) - 3);
        const double r = (i % 2 == 0) ? radius + jitter : radius * 0.45 + jitter / 2;
        polygon << QPointF(std::round(cx + r * std::cos(angle)), std::round(cy + r * std::sin(angle)));
    }
    return polygon;
}

} // namespace ProcessProject

#endif
