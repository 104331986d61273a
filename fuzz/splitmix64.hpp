// splitmix64 (Steele, Lea and Flood, "Fast splittable pseudorandom number
// generators", OOPSLA 2014): cheap, and every seed, zero included, gives a
// full-period stream. The fuzz targets extend short inputs with it and the
// corpus replay generates its inputs with it.
#pragma once

#include <cstdint>

namespace korvel::fuzz {

inline uint64_t splitmix64(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace korvel::fuzz
