// The six planes of one call, read once, with each plane's positive vertex
// chosen once: per axis, the max field when the coefficient is > 0 (positive
// subnormals and +inf included), otherwise the min field (+0, -0 and NaN,
// whose ordered comparison is false). The choice goes by field position
// alone, never by comparing a box's min with its max.
#pragma once

#include <cstdint>

namespace korvel::culling {

inline constexpr int plane_count = 6;
inline constexpr int box_fields = 6;  // min x, y, z, max x, y, z

struct plane_set {
    float a[plane_count], b[plane_count], c[plane_count], d[plane_count];
    bool x_max[plane_count], y_max[plane_count], z_max[plane_count];
};

// Out of line, in plane_set.cpp (built with baseline flags), on purpose:
// code shared by several instruction-set builds must not be an inline
// function, or the linker could keep one set's copy (AVX2's, say) for all.
plane_set read_planes(const float* planes);

}  // namespace korvel::culling
