/*
 * Streams the included sections of a world mesh into an OBJ text file. write_obj walks the
 * sections in order and gives write_section the number of vertices written so far, because face
 * indices run on through the whole file. The running totals therefore serve both as that offset
 * and as the result.
 */
#include "obj_export.hpp"

#include <charconv>
#include <fstream>
#include <stdexcept>

namespace demo {
namespace {

// Hand-formatted integers: a default world has millions of lines, and
// stream formatting would dominate the export.
class line_writer {
public:
    explicit line_writer(std::ofstream& out) : out_(out) {}

    line_writer& text(std::string_view s) {
        out_.write(s.data(), std::streamsize(s.size()));
        return *this;
    }
    line_writer& number(long long value) {
        char digits[24];
        // A 64-bit value needs at most 19 digits and a sign, so 24 characters always suffice.
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out_.write(digits, end - digits);
        return *this;
    }

private:
    std::ofstream& out_;
};

void write_section(line_writer& out, const section_mesh& section, long long first_vertex) {
    const int ox = section.coord.x * section_edge, oy = section.coord.y * section_edge,
              oz = section.coord.z * section_edge;
    out.text("o section_").number(section.coord.x).text("_").number(section.coord.y).text("_").number(section.coord.z).text("\n");
    for (const korvel_face_vertex& r : section.records)
        out.text("v ").number(ox + r.x).text(" ").number(oy + r.y).text(" ").number(oz + r.z).text("\n");
    // OBJ indices count from 1 across the whole file.
    const long long count = (long long)section.records.size();
    for (long long i = 0; i < count; i += 3) {
        // With 36 vertices already written, the first triangle here is 37 38 39 and the second 40
        // 41 42.
        const long long a = first_vertex + i + 1;
        out.text("f ").number(a).text(" ").number(a + 1).text(" ").number(a + 2).text("\n");
    }
}

}  // namespace

obj_totals write_obj(const std::string& path, const world_mesh& mesh, const std::vector<bool>& include) {
    std::ofstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot open " + path + " for writing");
    line_writer out(file);
    out.text("# korvel demo: one vertex per face-vertex record, two triangles per face\n");
    obj_totals totals;
    for (size_t i = 0; i < mesh.sections.size(); ++i) {
        const section_mesh& section = mesh.sections[i];
        // include runs parallel to mesh.sections and needs an entry for each. Skipped sections
        // leave the totals alone, so the indices stay gapless.
        if (!include[i] || section.records.empty()) continue;
        write_section(out, section, totals.vertices);
        totals.vertices += (long long)section.records.size();
        totals.triangles += (long long)section.records.size() / 3;
    }
    // Closing flushes what is still buffered, so a late write error shows in the check that
    // follows.
    file.close();
    if (!file) throw std::runtime_error("writing " + path + " failed");
    return totals;
}

}  // namespace demo
