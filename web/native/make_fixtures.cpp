// Writes the native library's outputs on shared inputs as JSON, for the npm
// package's tests to compare with the WebAssembly build byte for byte:
//
//   npm run fixtures      (web/native/fixtures.mjs: builds libkorvel and this
//                          program, rewrites web/test/fixtures/native.json)
//
// The package's tests run it too and fail when the checked-in file is not
// what the library writes now.
// Inputs and outputs are base64; meshes, which reach 864 KiB, are kept as
// their record count and an FNV-1a 64-bit hash of the records' bytes.
#include <korvel.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/float_bits.hpp"
#include "support/frustum.hpp"
#include "support/hostile_values.hpp"
#include "support/sections.hpp"

namespace korvel::test {
namespace {

// Takes three bytes at a time into a 24-bit number and emits four 6-bit digits. A short last group
// reads its missing bytes as zero, so nothing past size is touched, and '=' replaces the digits
// that carry no data: the single byte 0x4D gives n = 0x4D0000, digits 19 and 16, hence "TQ==".
// Zero bytes give an empty string.
std::string base64(const void* data, size_t size) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* p = static_cast<const uint8_t*>(data);
    std::string s;
    for (size_t i = 0; i < size; i += 3) {
        const uint32_t n = uint32_t(p[i]) << 16 | (i + 1 < size ? uint32_t(p[i + 1]) << 8 : 0u) |
                           (i + 2 < size ? uint32_t(p[i + 2]) : 0u);
        s += digits[n >> 18 & 63];
        s += digits[n >> 12 & 63];
        s += i + 1 < size ? digits[n >> 6 & 63] : '=';
        s += i + 2 < size ? digits[n & 63] : '=';
    }
    return s;
}

// XORs before multiplying, which is what makes it the 1a variant, and relies on unsigned
// wraparound to stay modulo 2^64. With size 0 it returns the starting value unchanged.
uint64_t fnv1a64(const void* data, size_t size) {
    uint64_t h = 0xcbf29ce484222325u;
    for (size_t i = 0; i < size; ++i) h = (h ^ static_cast<const uint8_t*>(data)[i]) * 0x100000001b3u;
    return h;
}

// Special values first, with NaNs of distinct payloads, signs and
// quietness, so the NaN a product or sum returns shows whose it is.
const uint32_t dot_pool[] = {0x00000000u, 0x80000000u, 0x3F800000u, 0xBF800000u, 0x7F800000u, 0xFF800000u,
                             0x7FC00000u, 0xFFC00000u, 0x7FC12345u, 0xFFE54321u, 0x7F800001u, 0xFF812345u,
                             0x00000001u, 0x80000001u, 0x00800000u, 0x7F7FFFFFu, 0xFF7FFFFFu, 0x4B800001u,
                             0x1E3CE508u, 0x5F800000u};

// Each case is an array of seven unsigned integers: the six inputs' bit patterns, then the
// result's. JSON has no NaN or infinity, and decimal floats would lose the NaN payloads.
void dots(std::mt19937& rng) {
    std::printf("\"dots\":[");
    for (int i = 0; i < 1200; ++i) {
        uint32_t in[6];
        // About a third of the inputs are arbitrary bit patterns; the rest come from the pool, so
        // special values often meet within one product or sum.
        for (uint32_t& v : in) v = rng() % 3 == 0 ? uint32_t(rng()) : dot_pool[rng() % std::size(dot_pool)];
        const float r = korvel_vec3_dot(float_of(in[0]), float_of(in[1]), float_of(in[2]), float_of(in[3]),
                                        float_of(in[4]), float_of(in[5]));
        std::printf("%s[%u,%u,%u,%u,%u,%u,%u]", i ? "," : "", in[0], in[1], in[2], in[3], in[4], in[5], bits_of(r));
    }
    std::printf("]");
}

void meshes(std::mt19937& rng) {
    std::vector<section_bytes> sections = {empty_section(), filled_section(7), checkerboard_section(255)};
    for (double density : {0.01, 0.3, 0.7}) sections.push_back(random_section(rng, density));
    for (int h : {3, 9, 14}) sections.push_back(terrain_section(rng, h));
    sections.push_back(cave_section(rng));
    std::vector<korvel_face_vertex> out(KORVEL_MAX_SECTION_VERTICES);
    std::printf(",\"meshes\":[");
    bool first = true;
    for (const section_bytes& s : sections) {
        // The run at full capacity supplies the record count from which the capacities below are
        // derived: an exact fit and one record short.
        const int32_t all = korvel_mesh_chunk_section(s.data(), out.data(), KORVEL_MAX_SECTION_VERTICES);
        std::printf("%s{\"section\":\"%s\",\"results\":[", first ? "" : ",", base64(s.data(), s.size()).c_str());
        first = false;
        bool first_capacity = true;
        for (int32_t capacity : {KORVEL_MAX_SECTION_VERTICES, all, all - 1, 7, 1}) {
            // A section with no records makes all and all - 1 come to 0 and -1; both are skipped.
            if (capacity <= 0) continue;
            const int32_t n = korvel_mesh_chunk_section(s.data(), out.data(), capacity);
            // Only the n records returned are hashed, because out is shared by all runs and may
            // hold older records beyond them. The hash is quoted hex since a JavaScript number is
            // exact only up to 2^53.
            std::printf("%s{\"capacity\":%d,\"records\":%d,\"fnv1a64\":\"%016llx\"}", first_capacity ? "" : ",",
                        capacity, n, static_cast<unsigned long long>(fnv1a64(out.data(), size_t(n) * sizeof out[0])));
            first_capacity = false;
        }
        std::printf("]}");
    }
    std::printf("]");
}

void cull(const planes_array& planes, const std::vector<float>& boxes, std::mt19937& rng, bool first) {
    const int32_t count = int32_t(boxes.size() / 6);
    std::vector<uint8_t> bits(size_t(KORVEL_BITSET_BYTES(count)));
    // Random starting bytes, recorded as prior before the call overwrites them, let the comparison
    // also show what happens to bits the call leaves alone.
    for (uint8_t& b : bits) b = uint8_t(rng());
    const std::string prior = base64(bits.data(), bits.size());
    const int32_t visible = korvel_cull_aabb_batch(reinterpret_cast<const korvel_frustum_planes*>(planes.data()),
                                                   reinterpret_cast<const korvel_aabb*>(boxes.data()), count,
                                                   bits.data());
    std::printf("%s{\"planes\":\"%s\",\"boxes\":\"%s\",\"prior\":\"%s\",\"visible\":%d,\"bits\":\"%s\"}",
                first ? "" : ",", base64(planes.data(), sizeof planes).c_str(),
                base64(boxes.data(), boxes.size() * sizeof(float)).c_str(), prior.c_str(), visible,
                base64(bits.data(), bits.size()).c_str());
}

void culls(std::mt19937& rng) {
    std::printf(",\"culls\":[");
    // Trial 0 has 1000 boxes; the others cycle through every count from 1 to 17, for instance 17
    // at trial 16 and 1 at trial 17.
    for (int trial = 0; trial < 40; ++trial)
        cull(random_camera(rng), scene_boxes(rng, size_t(trial == 0 ? 1000 : 1 + trial % 17)), rng, trial == 0);
    // Overwrites about a third of the plane floats and a quarter of the box floats with hostile
    // values.
    for (int trial = 0; trial < 200; ++trial) {
        planes_array planes = random_camera(rng);
        for (float& f : planes)
            if (rng() % 3 == 0) f = hostile_value(rng);
        std::vector<float> boxes = scene_boxes(rng, 1 + rng() % 20);
        for (float& f : boxes)
            if (rng() % 4 == 0) f = hostile_value(rng);
        cull(planes, boxes, rng, false);
    }
    std::printf("]");
}

}  // namespace
}  // namespace korvel::test

int main() {
    // One generator feeds all three parts, so an added or removed draw changes every input after
    // it. Their order also matters to the JSON: meshes and culls print their own leading comma,
    // while dots relies on the one after the version.
    std::mt19937 rng(1515);
    std::printf("{\"version\":%d,", korvel_get_version());
    korvel::test::dots(rng);
    korvel::test::meshes(rng);
    korvel::test::culls(rng);
    std::printf("}\n");
    return 0;
}
