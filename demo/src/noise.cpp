/*
 * Computes repeatable value noise: pseudo-random numbers at integer lattice points, blended
 * smoothly in between. The at overloads find the cell around a point, hash its corners and
 * interpolate one axis at a time, and fractal sums scaled layers of the 2D form. Results depend
 * only on the seed and the arguments.
 */
#include "noise.hpp"

#include <cmath>

namespace demo {
namespace {

// splitmix64's finaliser: cheap and well mixed, so neighbouring lattice
// points get unrelated values.
uint64_t mix(uint64_t h) {
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    return h ^ (h >> 31);
}

float unit_hash(uint64_t seed, int32_t x, int32_t y, int32_t z) {
    // mix maps 0 to 0, so without the added constant seed 0 would give exactly 0 at the origin.
    uint64_t h = mix(seed + 0x9e3779b97f4a7c15ull);
    h = mix(h ^ uint64_t(uint32_t(x)));
    h = mix(h ^ (uint64_t(uint32_t(y)) << 21));
    h = mix(h ^ (uint64_t(uint32_t(z)) << 42));
    // The top 24 bits fit a float exactly, so the result runs from 0 up to but not including 1.
    return float(h >> 40) / float(1u << 24);
}

// Smoothstep weights hide the lattice's grid lines.
float fade(float t) { return t * t * (3 - 2 * t); }
float lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

float value_noise::lattice(int32_t x, int32_t y, int32_t z) const { return unit_hash(seed_, x, y, z); }

float value_noise::at(float x, float y) const {
    // floor rounds down where a cast would round towards zero: x = -0.25 lies in cell -1 with
    // offset 0.75.
    const float fx = std::floor(x), fy = std::floor(y);
    const int32_t ix = int32_t(fx), iy = int32_t(fy);
    const float tx = fade(x - fx), ty = fade(y - fy);
    const float bottom = lerp(lattice(ix, iy, 0), lattice(ix + 1, iy, 0), tx);
    const float top = lerp(lattice(ix, iy + 1, 0), lattice(ix + 1, iy + 1, 0), tx);
    return lerp(bottom, top, ty);
}

float value_noise::at(float x, float y, float z) const {
    const float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const int32_t ix = int32_t(fx), iy = int32_t(fy), iz = int32_t(fz);
    const float tx = fade(x - fx), ty = fade(y - fy), tz = fade(z - fz);
    auto plane = [&](int32_t k) {
        const float near_row = lerp(lattice(ix, iy, k), lattice(ix + 1, iy, k), tx);
        const float far_row = lerp(lattice(ix, iy + 1, k), lattice(ix + 1, iy + 1, k), tx);
        return lerp(near_row, far_row, ty);
    };
    return lerp(plane(iz), plane(iz + 1), tz);
}

float value_noise::fractal(float x, float y, int octaves) const {
    float sum = 0, weight = 1, total = 0;
    for (int octave = 0; octave < octaves; ++octave) {
        // Each octave is shifted so their lattice points do not line up.
        sum += weight * at(x + 17.3f * float(octave), y - 9.1f * float(octave));
        total += weight;
        x *= 2;
        y *= 2;
        weight /= 2;
    }
    // Dividing by the summed weights keeps the range of a single octave; three octaves weigh 1 +
    // 0.5 + 0.25 = 1.75. octaves must be at least 1, or total is still 0 here.
    return sum / total;
}

}  // namespace demo
