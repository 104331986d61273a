// Seeded value noise: a hash of the lattice point gives each integer corner
// a value in [0, 1], smoothly interpolated in between. Octave sums (fbm) of
// the 2-D noise make the terrain's hills; the 3-D noise carves the caves.
#pragma once

#include <cstdint>

namespace demo {

class value_noise {
public:
    explicit value_noise(uint64_t seed) : seed_(seed) {}

    float at(float x, float y) const;           // 2-D, in [0, 1]
    float at(float x, float y, float z) const;  // 3-D, in [0, 1]

    // Sum of `octaves` layers, each at twice the frequency and half the
    // weight of the one before, rescaled to [0, 1].
    float fractal(float x, float y, int octaves) const;

    // A value in [0, 1) per integer lattice point, for scattering objects.
    float lattice(int32_t x, int32_t y, int32_t z) const;

private:
    uint64_t seed_;
};

}  // namespace demo
