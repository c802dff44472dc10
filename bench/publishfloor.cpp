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

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: publish_floor <bodies> <output file>\n");
        return 2;
    }
    Output out;
    ProcessProject::writeBox2dBodies(out, std::atoi(argv[1]));
    return out.writeTo(argv[2]) ? 0 : 1;
}
