// The ceilings' code that is the same on every architecture; the loops of
// plain vector stores and loads are in ceilings_<arch>.cpp.
#include "ceilings.hpp"

#include <cstring>

namespace korvel::bench {

uint32_t or_of_words(const uint8_t* src, size_t bytes) {
    uint32_t acc = 0;
    for (size_t offset = 0; offset + 4 <= bytes; offset += 4) {
        uint32_t word;
        std::memcpy(&word, src + offset, 4);
        acc |= word;
    }
    return acc;
}

}  // namespace korvel::bench
