// The floor of a --process publish of the benchmark project: what any program must do for the
// same file, in plain C++. It decomposes the same polygons with the same decomposition and writes
// the box2d-json exporter's bytes for them into one file, the numbers through std::to_chars,
// without a template engine, a second process or a project file. bench/compare-process.py runs it
// beside the program and checks that both files are the same bytes.
//
//     publish_floor <bodies> <output file>

#include "convexdecomposition.h"
#include "polygonhelpers.h"
#include "processproject.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class Output
{
public:
    void text(const char *text) { m_bytes += text; }
    // The shortest digits that read back as the same double, as the program publishes them for
    // the whole-pixel values of this project.
    void number(double value)
    {
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
        m_bytes.append(buffer, result.ptr);
    }
    bool writeTo(const char *path) const
    {
        std::FILE *file = std::fopen(path, "wb");
        if (!file)
            return false;
        const bool written = std::fwrite(m_bytes.data(), 1, m_bytes.size(), file) == m_bytes.size();
        return std::fclose(file) == 0 && written;
    }

private:
    std::string m_bytes;
};

void writeBodies(Output &out, int bodies)
{
    using namespace ProcessProject;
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

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: publish_floor <bodies> <output file>\n");
        return 2;
    }
    Output out;
    writeBodies(out, std::atoi(argv[1]));
    return out.writeTo(argv[2]) ? 0 : 1;
}
