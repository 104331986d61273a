/*
 * Transposes six four-float planes into one array per coefficient, with flags from the signs.
 */
#include "culling/plane_set.hpp"

namespace korvel::culling {

plane_set read_planes(const float* planes) {
    plane_set set;
    for (int p = 0; p < plane_count; ++p) {
        set.a[p] = planes[4 * p + 0];
        set.b[p] = planes[4 * p + 1];
        set.c[p] = planes[4 * p + 2];
        set.d[p] = planes[4 * p + 3];
        // Coefficients (1, -2, 0) give true, false, false: max x, min y, min z.
        set.x_max[p] = set.a[p] > 0.0f;
        set.y_max[p] = set.b[p] > 0.0f;
        set.z_max[p] = set.c[p] > 0.0f;
    }
    return set;
}

}  // namespace korvel::culling
