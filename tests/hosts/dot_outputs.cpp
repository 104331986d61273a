// Writes the bits of korvel_vec3_dot's result for a fixed sequence of
// arguments to FILE, four bytes a call: raw bit patterns (every kind of NaN
// payload, infinities, subnormals), values where rounding and the choice of
// NaN show, and ordinary values. The same sequence on every build, so two
// builds' libraries compare byte for byte (the mesher's and culler's
// outputs come from the corpus replays' --outputs).
//
//   korvel_dot_outputs FILE
#include <bit>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "korvel.h"
#include "splitmix64.hpp"

namespace {

constexpr int calls = 1 << 20;

// Quiet and signalling NaNs of both signs and several payloads, the
// infinities, both zeros, the extremes of each range, and values whose
// products round or cancel.
constexpr uint32_t edge_bits[] = {
    0x7FC00000u, 0xFFC00000u, 0x7FC00001u, 0xFFD55555u, 0x7FA00000u, 0xFF800001u, 0x7F800001u, 0x7FFFFFFFu,
    0x7F800000u, 0xFF800000u, 0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu, 0x7F7FFFFFu, 0x00800000u,
    0x3F800000u, 0xBF800000u, 0x3F800001u, 0x4B800000u, 0x33800000u, 0x1E3CE508u, 0x60AD78ECu,
};

float argument(uint64_t& state) {
    const uint64_t r = korvel::fuzz::splitmix64(state);
    switch (r & 3) {
        case 0:
        case 1:
            return std::bit_cast<float>(uint32_t(r >> 32));
        case 2:
            return std::bit_cast<float>(edge_bits[(r >> 32) % std::size(edge_bits)]);
        default:
            return float(int32_t(r >> 40) % 2001 - 1000) / 7.0f;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    std::vector<uint32_t> results;
    results.reserve(calls);
    uint64_t state = 0x646F74ull;
    for (int i = 0; i < calls; ++i) {
        float a[6];
        for (float& f : a) f = argument(state);
        results.push_back(std::bit_cast<uint32_t>(korvel_vec3_dot(a[0], a[1], a[2], a[3], a[4], a[5])));
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr || std::fwrite(results.data(), sizeof results[0], results.size(), file) != results.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 2;
    }
    std::printf("%d dot products written\n", calls);
    return 0;
}
