#ifndef PROCESSPROJECT_H
#define PROCESSPROJECT_H

#include "convexdecomposition.h"
#include "polygonhelpers.h"

#include <QList>
#include <QPointF>
#include <QPolygonF>

#include <cmath>
#include <cstdint>
#include <string>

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

// { "x": .., "y": .. }, ... of a polygon's vertices.
template <class Out>
void writeJsonPoints(Out &out, const QPolygonF &polygon)
{
    for (qsizetype v = 0; v < polygon.size(); ++v) {
        out.text(v == 0 ? "{ \"x\": " : ", { \"x\": ");
        out.number(polygon.at(v).x());
        out.text(", \"y\": ");
        out.number(polygon.at(v).y());
        out.text(" }");
    }
}

// The box2d-json exporter's bytes for the project's bodies, as the program publishes them: what the
// plain floor writes and what the benchmark's own baseline writer compares against. Out takes
// text(const char *) and number(double).
template <class Out>
void writeBox2dBodies(Out &out, int bodies)
{
    out.text("\n{\n    \"format\": \"ostrel-box2d\",\n    \"version\": 1,\n    \"ptmRatio\": 32,\n"
             "    \"collisionBits\": [],\n    \"bodies\": [\n");
    const QPointF origin(anchor, anchor);
    for (int b = 0; b < bodies; ++b) {
        out.text("        {\n            \"name\": \"sprite ");
        out.number(b);
        out.text("\",\n            \"type\": \"dynamic\",\n            \"fixedRotation\": false,\n"
                 "            \"bullet\": false,\n            \"allowSleep\": true,\n"
                 "            \"linearDamping\": 0,\n            \"angularDamping\": 0,\n"
                 "            \"gravityScale\": 1,\n"
                 "            \"size\": { \"width\": 256, \"height\": 256 },\n"
                 "            \"anchorPoint\": { \"x\": 128, \"y\": 128 },\n"
                 "            \"anchorPointRel\": { \"x\": 0.5, \"y\": 0.5 },\n            \"fixtures\": [\n");
        for (int f = 0; f < processFixtures; ++f) {
            out.text("                {\n                    \"density\": 1,\n                    \"friction\": 0.2,\n"
                     "                    \"restitution\": 0,\n                    \"isSensor\": false,\n"
                     "                    \"userData\": \"\",\n"
                     "                    \"filter\": { \"categoryBits\": 1, \"maskBits\": 65535, \"groupIndex\": 0 },\n"
                     "                    \"shape\": \"polygon\",\n                    \"polygons\": [\n");
            const QList<QPolygonF> pieces = decomposeConvex(processPolygon(b, f));
            for (qsizetype p = 0; p < pieces.size(); ++p) {
                const QPolygonF piece = ensureCounterClockwise(pieces.at(p)).translated(-origin);
                out.text("                        [");
                for (qsizetype v = 0; v < piece.size(); ++v) {
                    out.text(v == 0 ? "{ \"x\": " : ", { \"x\": ");
                    out.number(piece.at(v).x());
                    out.text(", \"y\": ");
                    out.number(piece.at(v).y());
                    out.text(" }");
                }
                out.text(p + 1 < pieces.size() ? "],\n" : "]\n");
            }
            out.text(f + 1 < processFixtures ? "                    ]\n                },\n"
                                             : "                    ]\n                }\n");
        }
        out.text(b + 1 < bodies ? "            ]\n        },\n" : "            ]\n        }\n");
    }
    out.text("    ]\n}\n");
}

// The chipmunk-json exporter's files for the same bodies: out.file(name) starts each file, as the
// marker lines do. Pieces are clockwise, relative to the anchor point, y up.
template <class Out>
void writeChipmunkBodies(Out &out, int bodies)
{
    out.file("index.json");
    out.text("{\n    \"format\": \"ostrel-chipmunk\",\n    \"version\": 1,\n    \"layers\": [],\n    \"bodies\": [\n");
    for (int b = 0; b < bodies; ++b) {
        out.text("        { \"name\": \"sprite ");
        out.number(b);
        out.text("\", \"file\": \"bodies/");
        out.number(b + 1);
        out.text("-sprite-");
        out.number(b);
        out.text(b + 1 < bodies ? ".json\" },\n" : ".json\" }\n");
    }
    out.text("    ]\n}\n");
    const QPointF origin(anchor, anchor);
    for (int b = 0; b < bodies; ++b) {
        out.file("bodies/" + std::to_string(b + 1) + "-sprite-" + std::to_string(b) + ".json");
        out.text("{\n    \"format\": \"ostrel-chipmunk-body\",\n    \"version\": 1,\n    \"name\": \"sprite ");
        out.number(b);
        out.text("\",\n    \"type\": \"dynamic\",\n    \"mass\": 1,\n    \"fixedRotation\": false,\n"
                 "    \"size\": { \"width\": 256, \"height\": 256 },\n"
                 "    \"anchorPoint\": { \"x\": 128, \"y\": 128 },\n"
                 "    \"anchorPointRel\": { \"x\": 0.5, \"y\": 0.5 },\n    \"shapes\": [\n");
        for (int f = 0; f < processFixtures; ++f) {
            out.text("        {\n            \"elasticity\": 0,\n            \"friction\": 0.7,\n"
                     "            \"sensor\": false,\n            \"collisionType\": 0,\n"
                     "            \"filter\": { \"group\": 0, \"categories\": 1, \"mask\": 4294967295 },\n"
                     "            \"kind\": \"polygons\",\n            \"polygons\": [\n");
            const QList<QPolygonF> pieces = decomposeConvex(processPolygon(b, f));
            for (qsizetype p = 0; p < pieces.size(); ++p) {
                const QPolygonF piece = ensureClockwise(pieces.at(p)).translated(-origin);
                out.text("                [");
                writeJsonPoints(out, piece);
                out.text(p + 1 < pieces.size() ? "],\n" : "]\n");
            }
            out.text(f + 1 < processFixtures ? "            ]\n        },\n" : "            ]\n        }\n");
        }
        out.text("    ]\n}\n");
    }
}

// The generic-json exporter's file: y down from the sprite's top-left corner, clockwise in those
// coordinates, each outline whole and in pieces.
template <class Out>
void writeGenericJsonBodies(Out &out, int bodies)
{
    out.text("\n{\n    \"format\": \"ostrel-generic\",\n    \"version\": 1,\n    \"scale\": 1,\n    \"bodies\": [\n");
    const auto toExport = [](const QPolygonF &polygon) {
        QPolygonF mapped;
        mapped.reserve(polygon.size());
        for (const QPointF &point : polygon)
            mapped.append(QPointF(point.x(), spriteSize - point.y()));
        return ensureClockwise(mapped);
    };
    for (int b = 0; b < bodies; ++b) {
        out.text("        {\n            \"name\": \"sprite ");
        out.number(b);
        out.text("\",\n            \"tag\": \"\",\n            \"size\": { \"width\": 256, \"height\": 256 },\n"
                 "            \"anchorPoint\": { \"x\": 128, \"y\": 128 },\n"
                 "            \"anchorPointRel\": { \"x\": 0.5, \"y\": 0.5 },\n            \"fixtures\": [\n");
        for (int f = 0; f < processFixtures; ++f) {
            out.text("                {\n                    \"type\": \"polygon\",\n                    \"density\": 1,\n"
                     "                    \"friction\": 0.5,\n                    \"restitution\": 0,\n"
                     "                    \"isSensor\": false,\n                    \"layer\": 0,\n"
                     "                    \"hull\": [");
            const QPolygonF outline = processPolygon(b, f);
            writeJsonPoints(out, toExport(outline));
            out.text("],\n                    \"polygons\": [\n");
            const QList<QPolygonF> pieces = decomposeConvex(outline);
            for (qsizetype p = 0; p < pieces.size(); ++p) {
                out.text("                        [");
                writeJsonPoints(out, toExport(pieces.at(p)));
                out.text(p + 1 < pieces.size() ? "],\n" : "]\n");
            }
            out.text(f + 1 < processFixtures ? "                    ]\n                },\n"
                                             : "                    ]\n                }\n");
        }
        out.text(b + 1 < bodies ? "            ]\n        },\n" : "            ]\n        }\n");
    }
    out.text("    ]\n}\n");
}

// The generic-xml exporter's file: y up, relative to the anchor point, counter-clockwise.
template <class Out>
void writeGenericXmlBodies(Out &out, int bodies)
{
    out.text("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<bodies format=\"ostrel-generic\" version=\"1\" scale=\"1\">\n");
    const QPointF origin(anchor, anchor);
    const auto points = [&out](const QPolygonF &polygon) {
        for (const QPointF &point : polygon) {
            out.text("<point x=\"");
            out.number(point.x());
            out.text("\" y=\"");
            out.number(point.y());
            out.text("\"/>");
        }
    };
    for (int b = 0; b < bodies; ++b) {
        out.text("    <body name=\"sprite ");
        out.number(b);
        out.text("\" tag=\"\" dynamic=\"true\" width=\"256\" height=\"256\">\n"
                 "        <anchorPoint x=\"128\" y=\"128\" relX=\"0.5\" relY=\"0.5\"/>\n");
        for (int f = 0; f < processFixtures; ++f) {
            out.text("        <fixture type=\"polygon\" density=\"1\" friction=\"0.5\" restitution=\"0\" isSensor=\"false\""
                     " material=\"default\">\n            <hull>");
            const QPolygonF outline = processPolygon(b, f);
            points(ensureCounterClockwise(outline).translated(-origin));
            out.text("</hull>\n");
            for (const QPolygonF &piece : decomposeConvex(outline)) {
                out.text("            <polygon>");
                points(ensureCounterClockwise(piece).translated(-origin));
                out.text("</polygon>\n");
            }
            out.text("        </fixture>\n");
        }
        out.text("    </body>\n");
    }
    out.text("</bodies>\n");
}

} // namespace ProcessProject

#endif
