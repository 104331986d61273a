// The library's outputs on a fixed set of inputs, for comparing two builds
// (two architectures, two systems) byte for byte: tests/compare_outputs.sh
// has one build write the inputs, each build call its own library on them,
// and compares what they wrote.
//
//   korvel_outputs --inputs INPUTS [CORPUS_FOLDER...]   writes the inputs
//   korvel_outputs INPUTS OUTPUTS                        writes the outputs
//   korvel_outputs --foreign LIBRARY                     the other build's
//       library, for another machine, is refused by this machine's loader
//       (support/shared_library.hpp): no handle, and the loader's own
//       message, naming the file
//
// The inputs are the suite's kinds of sections (empty, full, checkerboards,
// random densities, terrain, caves) at full and cut-short capacities, every
// file of the fuzzers' corpora read as a section and as planes and boxes,
// batches of hostile and ordinary floats, and dot products of special
// values and NaNs of every payload. They are made once and read by both
// builds, so that only the library differs between the two runs. Each
// output is the call's result and the FNV-1a hash of its whole output
// buffer, which was filled with a pattern first, so bytes written past
// what the result says show too.
#include <korvel.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/hostile_values.hpp"
#include "support/sections.hpp"
#include "support/shared_library.hpp"

namespace korvel::test {
namespace {

enum kind : uint8_t { mesh_call = 'm', cull_call = 'c', dot_call = 'd' };

struct writer {
    std::vector<uint8_t> bytes;
    template <class T>
    void put(const T& value) {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof value);
    }
    void put_bytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
};

struct reader {
    std::vector<uint8_t> bytes;
    size_t at = 0;
    bool done() const { return at >= bytes.size(); }
    template <class T>
    T get() {
        T value;
        std::memcpy(&value, bytes.data() + at, sizeof value);
        at += sizeof value;
        return value;
    }
    const uint8_t* take(size_t size) {
        const uint8_t* p = bytes.data() + at;
        at += size;
        return p;
    }
};

uint64_t fnv1a64(const void* data, size_t size) {
    uint64_t h = 0xcbf29ce484222325u;
    for (size_t i = 0; i < size; ++i) h = (h ^ static_cast<const uint8_t*>(data)[i]) * 0x100000001b3u;
    return h;
}

// ---- the inputs -------------------------------------------------------------

const int32_t capacities[] = {KORVEL_MAX_SECTION_VERTICES, 30000, 5472, 1002, 37, 6, 5, 0, -6};

void put_mesh(writer& w, const section_grid& section) {
    for (int32_t capacity : capacities) {
        w.put(mesh_call);
        w.put_bytes(section.data(), section.size());
        w.put(capacity);
    }
}

void put_cull(writer& w, const float (&planes)[24], const std::vector<float>& boxes, int32_t count) {
    w.put(cull_call);
    w.put_bytes(planes, sizeof planes);
    w.put(count);
    w.put_bytes(boxes.data(), size_t(count > 0 ? count : 0) * 6 * sizeof(float));
}

void put_sections(writer& w) {
    std::mt19937 rng(36);
    put_mesh(w, empty_section());
    put_mesh(w, filled_section(1));
    put_mesh(w, filled_section(255));
    put_mesh(w, checkerboard_section(1));
    put_mesh(w, checkerboard_section(200));
    for (double density : {0.003, 0.02, 0.08, 0.3, 0.6, 0.95})
        for (int i = 0; i < 3; ++i) put_mesh(w, random_section(rng, density));
    for (int base : {2, 6, 9, 13}) put_mesh(w, terrain_section(rng, base));
    for (int i = 0; i < 3; ++i) put_mesh(w, cave_section(rng));
}

void put_culls(writer& w) {
    std::mt19937 rng(3636);
    std::uniform_real_distribution<float> coordinate(-600.0f, 600.0f), coefficient(-1.0f, 1.0f);
    for (int32_t count : {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 64, 65, 200, 1000, 4099, 0, -3})
        for (int hostile = 0; hostile < 2; ++hostile) {
            float planes[24];
            for (float& p : planes) p = hostile ? hostile_value(rng) : coefficient(rng) * 2.0f;
            std::vector<float> boxes(size_t(count > 0 ? count : 0) * 6);
            for (size_t i = 0; i < boxes.size(); ++i) {
                const float v = hostile ? hostile_value(rng) : coordinate(rng);
                // An ordinary box's max is above its min.
                boxes[i] = hostile || i % 6 < 3 ? v : boxes[i - 3] + (v < 0 ? -v : v) * 0.05f;
            }
            put_cull(w, planes, boxes, count);
        }
}

void put_dots(writer& w) {
    // Special values first, with NaNs of distinct payloads, signs and
    // quietness, so that the NaN a product or sum returns shows whose it is.
    const uint32_t pool[] = {0x00000000u, 0x80000000u, 0x3F800000u, 0xBF800000u, 0x7F800000u, 0xFF800000u,
                             0x7FC00000u, 0xFFC00000u, 0x7FC12345u, 0xFFE54321u, 0x7F800001u, 0xFF812345u,
                             0x00000001u, 0x80000001u, 0x00800000u, 0x7F7FFFFFu, 0xFF7FFFFFu, 0x4B800001u,
                             0x1E3CE508u, 0x5F800000u};
    std::mt19937 rng(363636);
    for (int i = 0; i < 40000; ++i) {
        w.put(dot_call);
        for (int k = 0; k < 6; ++k) w.put(rng() % 3 == 0 ? uint32_t(rng()) : pool[rng() % std::size(pool)]);
    }
}

// Each corpus file as a section (its bytes over and over) and as floats:
// the first 96 bytes the planes, the rest boxes.
void put_corpus(writer& w, const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.empty()) continue;
        section_grid section;
        for (size_t i = 0; i < section.size(); ++i) section[i] = bytes[i % bytes.size()];
        put_mesh(w, section);
        float planes[24];
        std::vector<uint8_t> cycle(96 + 24 * 9);
        for (size_t i = 0; i < cycle.size(); ++i) cycle[i] = bytes[i % bytes.size()];
        std::memcpy(planes, cycle.data(), sizeof planes);
        std::vector<float> boxes(6 * 9);
        std::memcpy(boxes.data(), cycle.data() + 96, boxes.size() * sizeof(float));
        put_cull(w, planes, boxes, 9);
    }
}

// ---- the outputs ------------------------------------------------------------

constexpr size_t canary_bytes = 64;
constexpr uint8_t pattern = 0xA5;

void mesh_output(reader& r, writer& w, std::vector<uint8_t>& buffer) {
    const uint8_t* section = r.take(KORVEL_SECTION_BYTES);
    const auto capacity = r.get<int32_t>();
    const size_t room = size_t(capacity > 0 ? capacity : 0) * sizeof(korvel_face_vertex);
    buffer.assign(room + canary_bytes, pattern);
    const int32_t result =
        korvel_mesh_chunk_section(section, reinterpret_cast<korvel_face_vertex*>(buffer.data()), capacity);
    w.put(result);
    w.put(fnv1a64(buffer.data(), buffer.size()));
}

void cull_output(reader& r, writer& w, std::vector<uint8_t>& buffer) {
    korvel_frustum_planes planes;
    std::memcpy(&planes, r.take(sizeof planes), sizeof planes);
    const auto count = r.get<int32_t>();
    std::vector<korvel_aabb> boxes(size_t(count > 0 ? count : 0));
    std::memcpy(boxes.data(), r.take(boxes.size() * sizeof(korvel_aabb)), boxes.size() * sizeof(korvel_aabb));
    buffer.assign((boxes.size() + 7) / 8 + canary_bytes, pattern);
    const int32_t result = korvel_cull_aabb_batch(&planes, boxes.data(), count, buffer.data());
    w.put(result);
    w.put_bytes(buffer.data(), buffer.size());
}

void dot_output(reader& r, writer& w) {
    float v[6];
    for (float& f : v) f = r.get<float>();
    w.put(korvel_vec3_dot(v[0], v[1], v[2], v[3], v[4], v[5]));
}

bool write_file(const char* path, const writer& w) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(w.bytes.data()), std::streamsize(w.bytes.size()));
    return bool(out);
}

}  // namespace
}  // namespace korvel::test

int main(int argc, char** argv) {
    using namespace korvel::test;
    if (argc >= 3 && std::strcmp(argv[1], "--inputs") == 0) {
        writer w;
        put_sections(w);
        put_culls(w);
        put_dots(w);
        for (int i = 3; i < argc; ++i) put_corpus(w, argv[i]);
        return write_file(argv[2], w) ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--foreign") == 0) {
        namespace library = korvel::test::shared_library;
        const library::handle handle = library::open(argv[2]);
        const std::string error = handle == nullptr ? library::last_error() : "loaded";
        const bool refused = handle == nullptr && error.find(argv[2]) != std::string::npos;
        std::printf("%s %s: %s\n", refused ? "ok  " : "FAIL", argv[2], error.c_str());
        return refused ? 0 : 1;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s --inputs INPUTS [CORPUS_FOLDER...] | %s INPUTS OUTPUTS | %s --foreign LIBRARY\n",
                     argv[0], argv[0], argv[0]);
        return 2;
    }
    reader r;
    {
        std::ifstream in(argv[1], std::ios::binary);
        r.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    writer w;
    std::vector<uint8_t> buffer;
    size_t calls[3] = {0, 0, 0};
    while (!r.done()) {
        switch (r.get<uint8_t>()) {
            case mesh_call: mesh_output(r, w, buffer); ++calls[0]; break;
            case cull_call: cull_output(r, w, buffer); ++calls[1]; break;
            case dot_call: dot_output(r, w); ++calls[2]; break;
            default: std::fprintf(stderr, "%s: not an inputs file\n", argv[1]); return 1;
        }
    }
    std::printf("%zu meshings, %zu culls, %zu dot products\n", calls[0], calls[1], calls[2]);
    return write_file(argv[2], w) ? 0 : 1;
}
