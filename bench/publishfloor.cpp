// The floor of a --process publish of the benchmark project: what any program must do for the
// same files, in plain C++. It decomposes the same polygons with the same decomposition and writes
// the built-in exporter's bytes for them (box2d-json unless named; chipmunk-json into a folder of
// files), the numbers through std::to_chars, without a template engine, a second process or a
// project file. bench/compare-process.py runs it beside the program and checks that the files are
// the same bytes.
//
//     publish_floor <bodies> <output file or folder> [exporter folder name]

#include "convexdecomposition.h"
#include "polygonhelpers.h"
#include "processproject.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace {

class Output
{
public:
    explicit Output(std::string folder = {}) : m_folder(std::move(folder)) {}
    void text(const char *text) { m_bytes += text; }
    // The shortest digits that read back as the same double, as the program publishes them for
    // the whole-pixel values of this project.
    void number(double value)
    {
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
        m_bytes.append(buffer, result.ptr);
    }
    // Ends the file being written and starts the next one inside the folder. A split file ends
    // with its last line, without the line break that the marker line after it took.
    void file(const std::string &name)
    {
        m_ok = m_ok && (m_path.empty() || writeSplitFile());
        m_path = m_folder + "/" + name;
        m_bytes.clear();
    }
    bool finish() { return m_ok && (m_path.empty() || writeSplitFile()); }
    bool writeTo(const char *path) const
    {
        std::FILE *file = std::fopen(path, "wb");
        if (!file)
            return false;
        const bool written = std::fwrite(m_bytes.data(), 1, m_bytes.size(), file) == m_bytes.size();
        return std::fclose(file) == 0 && written;
    }

private:
    bool writeSplitFile()
    {
        if (!m_bytes.empty() && m_bytes.back() == '\n')
            m_bytes.pop_back();
        return writeTo(m_path.c_str());
    }

    std::string m_folder;
    std::string m_path;
    std::string m_bytes;
    bool m_ok = true;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: publish_floor <bodies> <output file or folder> [exporter folder name]\n");
        return 2;
    }
    const int bodies = std::atoi(argv[1]);
    const char *exporter = argc == 4 ? argv[3] : "box2d-json";
    if (std::strcmp(exporter, "chipmunk-json") == 0) {
        const std::string folder = argv[2];
        ::mkdir(folder.c_str(), 0755);
        ::mkdir((folder + "/bodies").c_str(), 0755);
        Output out(folder);
        ProcessProject::writeChipmunkBodies(out, bodies);
        return out.finish() ? 0 : 1;
    }
    Output out;
    if (std::strcmp(exporter, "generic-json") == 0)
        ProcessProject::writeGenericJsonBodies(out, bodies);
    else if (std::strcmp(exporter, "generic-xml") == 0)
        ProcessProject::writeGenericXmlBodies(out, bodies);
    else
        ProcessProject::writeBox2dBodies(out, bodies);
    return out.writeTo(argv[2]) ? 0 : 1;
}
