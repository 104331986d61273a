// Floats that break careless float code, for the culler's tests and the
// WebAssembly and fixture programs: NaNs of both signs, quiet and
// signalling with payloads, +-inf, +-0, subnormals, the smallest normal, the
// largest finites, values past float's integer precision, and raw bit
// patterns. Spelled with __builtin_bit_cast, not std::bit_cast, so that
// emscripten's older libc++ builds it too.
#pragma once

#include <cstdint>
#include <iterator>
#include <limits>
#include <random>

namespace korvel::test {

// One of the special values two times in three, else any bit pattern.
inline float hostile_value(std::mt19937& rng) {
    using limits = std::numeric_limits<float>;
    static const float pool[] = {0.0f, -0.0f, limits::infinity(), -limits::infinity(), limits::quiet_NaN(),
                                 __builtin_bit_cast(float, 0xFFC00000u), limits::denorm_min(), -limits::denorm_min(),
                                 0x1p-126f, 3.4e38f, -3.4e38f, 1.0f, -1.0f, 0x1p24f, 0x1p100f, -0x1p-100f,
                                 __builtin_bit_cast(float, 0x7F800001u), __builtin_bit_cast(float, 0xFFBFFFFFu),
                                 __builtin_bit_cast(float, 0x807FFFFFu)};
    const uint32_t pick = rng() % 28;
    return pick < std::size(pool) ? pool[pick] : __builtin_bit_cast(float, uint32_t(rng()));
}

}  // namespace korvel::test
