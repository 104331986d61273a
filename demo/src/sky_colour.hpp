// The background colour. Shared with the image checker of the tests, which
// counts sky pixels by it.
#pragma once

#include <cstdint>

namespace demo {

struct rgb8 {
    uint8_t r, g, b;
};

inline constexpr rgb8 sky_colour{142, 192, 234};

}  // namespace demo
