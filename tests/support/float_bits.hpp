// Exact float comparison: by bit pattern, so -0 differs from +0 and NaNs
// compare by payload.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace korvel::test {

inline uint32_t bits_of(float f) { return std::bit_cast<uint32_t>(f); }
inline float float_of(uint32_t bits) { return std::bit_cast<float>(bits); }

inline constexpr float inf = std::numeric_limits<float>::infinity();
inline constexpr float qnan = std::numeric_limits<float>::quiet_NaN();
inline const float negative_nan = std::bit_cast<float>(0xFFC00000u);
inline const float min_subnormal = std::numeric_limits<float>::denorm_min();

}  // namespace korvel::test
