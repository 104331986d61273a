// Differential fuzzing of the frustum culler: every implementation path this
// CPU runs (the export and each instruction-set path called directly) culls
// the same boxes into its own exactly sized copy of the prior bitset and must
// return what the reference returns and leave every bitset byte equal to the
// reference's, the bits past the count in the last byte included.
//
// How the fuzz data becomes a call. The shaping choices come from the end of
// the data (FuzzedDataProvider's integers), the float bits from the front,
// continued by a generator seeded from the input once the data runs out.
// Planes and boxes are raw bit patterns (NaN, infinities, subnormals and -0
// all appear), picks from a table of such values, small integers (exact
// products, so s lands on +-0), or boxes whose positive vertex is put on a
// plane and nudged by a few ulps, where the evaluation order decides.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "fuzz_support.hpp"
#include "korvel.h"
#include "reference/reference.hpp"
#include "support/guarded_buffer.hpp"
#include "support/implementations.hpp"

namespace {

using korvel::fuzz::byte_stream;
using korvel::fuzz::exact_block;

constexpr int32_t max_count = 600;
constexpr std::size_t plane_floats = KORVEL_FRUSTUM_PLANE_FLOATS;
constexpr std::size_t box_floats = KORVEL_AABB_FLOATS;

float float_from_bits(uint32_t bits) { return std::bit_cast<float>(bits); }

// Values where comparisons and rounding have edges.
float edge_float(uint8_t pick) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float table[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 2.0f, -3.0f, 16.0f, inf, -inf,
                           std::numeric_limits<float>::quiet_NaN(), float_from_bits(0xFFC00000u),
                           float_from_bits(0x7F800001u),  // signalling NaN
                           std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
                           -std::numeric_limits<float>::max(), 1e-30f, 3e38f, 1.0f + 0x1p-23f};
    return table[pick % (sizeof table / sizeof table[0])];
}

// Small integers and halves: products and sums are exact, so s is often
// exactly zero, with either sign.
float small_float(uint8_t byte) { return float(int(byte % 17) - 8) * ((byte & 0x80) ? 0.5f : 1.0f); }

float mixed_float(byte_stream& in) {
    const uint8_t pick = in.next_byte();
    switch (pick % 4) {
        case 0: return edge_float(in.next_byte());
        case 1: return small_float(in.next_byte());
        case 2: return float_from_bits(in.next_u32());
        default: return float(int16_t(in.next_u32())) / 64.0f;  // everyday coordinates
    }
}

enum class value_kind { raw, mixed, small, any };

float shaped_float(value_kind kind, byte_stream& in) {
    switch (kind) {
        case value_kind::raw: return float_from_bits(in.next_u32());
        case value_kind::mixed: return mixed_float(in);
        case value_kind::small: return small_float(in.next_byte());
        default: return shaped_float(value_kind(in.next_byte() % 3), in);
    }
}

value_kind kind_of(uint8_t choice) { return value_kind(choice % 4); }

std::array<float, plane_floats> shaped_planes(uint8_t choice, byte_stream& in) {
    std::array<float, plane_floats> planes{};
    for (float& f : planes) f = shaped_float(kind_of(choice), in);
    return planes;
}

// A box whose positive vertex for `plane` lies on it: X and Y are chosen, Z
// solved from the plane in float and moved by up to two ulps either way, so
// s is a few roundings from zero. The other corner sits `extent` away on
// the far side of each axis (a negative extent makes an inverted box).
void box_near_plane(float* box, const float* plane, byte_stream& in) {
    const float x = mixed_float(in), y = mixed_float(in);
    float z = -((plane[0] * x + plane[1] * y) + plane[3]) / plane[2];
    for (int steps = int(in.next_byte() % 5) - 2; steps != 0; steps += steps > 0 ? -1 : 1)
        z = std::nextafter(z, steps > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity());
    const float vertex[3] = {x, y, z};
    for (int axis = 0; axis < 3; ++axis) {
        const float extent = (in.next_byte() & 0x0F) == 0 ? -1.0f : mixed_float(in);
        const bool max_is_vertex = plane[axis] > 0.0f;
        box[axis + (max_is_vertex ? 3 : 0)] = vertex[axis];
        box[axis + (max_is_vertex ? 0 : 3)] = max_is_vertex ? vertex[axis] - extent : vertex[axis] + extent;
    }
}

std::vector<float> shaped_boxes(uint8_t choice, int32_t count, const std::array<float, plane_floats>& planes,
                                byte_stream& in) {
    std::vector<float> boxes(std::size_t(count) * box_floats);
    const bool near_planes = choice % 5 == 4;
    for (int32_t i = 0; i < count; ++i) {
        float* box = &boxes[std::size_t(i) * box_floats];
        if (near_planes && (in.next_byte() & 3) != 0) {
            box_near_plane(box, &planes[4 * (in.next_byte() % 6)], in);
        } else {
            for (std::size_t f = 0; f < box_floats; ++f) box[f] = shaped_float(kind_of(choice), in);
        }
    }
    return boxes;
}

// Counts that end mid-byte, on and around the 8-box width of a wide path,
// and up to a few hundred.
int32_t shaped_count(uint8_t kind, uint16_t param) {
    switch (kind % 4) {
        case 0: return 1 + param % 17;
        case 1: return std::max(1, 8 * (param % 76) + int(param >> 8) % 3 - 1);
        case 2: return 1 + param % max_count;
        default: return 1 + param % 64;
    }
}

std::vector<uint8_t> prior_bits(uint8_t kind, std::size_t bytes, byte_stream& in) {
    std::vector<uint8_t> bits(bytes);
    for (uint8_t& b : bits) {
        switch (kind % 4) {
            case 0: b = 0x00; break;
            case 1: b = 0xFF; break;
            case 2: b = 0xA5; break;
            default: b = in.next_byte(); break;
        }
    }
    return bits;
}

struct cull_case {
    std::array<float, plane_floats> planes;
    std::vector<float> boxes;
    int32_t count;
    std::vector<uint8_t> bits;  // the prior bitset contents
    std::size_t planes_lead;    // in floats: inputs need only 4-byte alignment
    std::size_t boxes_lead;
    std::size_t bits_lead;      // in bytes
};

struct cull_run {
    int32_t result;
    exact_block bits;
};

// Each input in a block of its own exact size, so a read past it is
// reported; inputs must come back unmodified. The bits block holds the prior
// contents after its lead bytes.
cull_run run_culler(korvel::test::cull_function cull, const cull_case& c) {
    const std::size_t planes_bytes = plane_floats * sizeof(float);
    const std::size_t boxes_bytes = c.boxes.size() * sizeof(float);
    exact_block planes(c.planes_lead * sizeof(float), planes_bytes, 0);
    exact_block boxes(c.boxes_lead * sizeof(float), boxes_bytes, 0);
    std::memcpy(planes.data(), c.planes.data(), planes_bytes);
    std::memcpy(boxes.data(), c.boxes.data(), boxes_bytes);
    cull_run run{0, exact_block(c.bits_lead, c.bits.size(), 0x3C)};
    std::memcpy(run.bits.data(), c.bits.data(), c.bits.size());
    run.result = cull(reinterpret_cast<const float*>(planes.data()), reinterpret_cast<const float*>(boxes.data()),
                      c.count, run.bits.data());
    if (std::memcmp(planes.data(), c.planes.data(), planes_bytes) != 0 ||
        std::memcmp(boxes.data(), c.boxes.data(), boxes_bytes) != 0)
        korvel::fuzz::fail("a culler modified its planes or boxes");
    return run;
}

// The reference must agree with itself before it judges anyone: its count is
// the number of set bits among the first `count`, and the bits past them in
// the last byte kept their prior value.
void check_reference(const cull_case& c, const cull_run& run) {
    const uint8_t* bits = run.bits.whole() + c.bits_lead;
    int32_t set = 0;
    for (int32_t i = 0; i < c.count; ++i) set += bits[i / 8] >> (i % 8) & 1;
    const uint8_t past_count = uint8_t(0xFF << (c.count % 8));
    const bool tail_kept = c.count % 8 == 0 || ((bits[c.bits.size() - 1] ^ c.bits.back()) & past_count) == 0;
    if (set != run.result || !tail_kept) korvel::fuzz::fail("the reference culler disagrees with its own bitset");
}

[[noreturn]] void report_mismatch(const char* path, const cull_case& c, const cull_run& got, const cull_run& expected) {
    char message[512];
    const std::ptrdiff_t at = korvel::fuzz::first_difference(got.bits, expected.bits);
    if (got.result != expected.result) {
        std::snprintf(message, sizeof message, "path '%s' returned %d, reference %d (count %d)", path, got.result,
                      expected.result, c.count);
    } else {
        const std::ptrdiff_t byte = at - std::ptrdiff_t(c.bits_lead);
        const unsigned differing = unsigned(got.bits.whole()[at] ^ expected.bits.whole()[at]);
        const std::ptrdiff_t box = byte * 8 + std::countr_zero(differing);
        std::snprintf(message, sizeof message,
                      "path '%s' bitset byte %td is 0x%02x, reference 0x%02x, prior 0x%02x: first differing bit is "
                      "box %td%s (count %d)",
                      path, byte, got.bits.whole()[at], expected.bits.whole()[at],
                      byte >= 0 ? c.bits[std::size_t(byte)] : 0x3C, box,
                      byte < 0 ? ", before the bitset" : box >= c.count ? ", past the count" : "", c.count);
    }
    korvel::fuzz::fail(message);
}

// A rejected call may not touch its buffers at all: they are made
// inaccessible, so any read or write faults.
void check_rejected(uint8_t which, uint32_t param) {
    korvel::test::guarded_buffer planes(plane_floats * sizeof(float));
    korvel::test::guarded_buffer boxes(8 * box_floats * sizeof(float));
    korvel::test::guarded_buffer bits(1);
    planes.make_inaccessible();
    boxes.make_inaccessible();
    bits.make_inaccessible();
    const int32_t counts[] = {0, -1, std::numeric_limits<int32_t>::min(), -int32_t(param & 0x7FFFFFFF), 8};
    const int32_t count = counts[which % 5];
    const bool valid_count = count > 0;
    const int null_pointer = valid_count ? int(param % 3) : -1;  // a valid count is rejected for a null
    const int32_t result =
        korvel_cull_aabb_batch(null_pointer == 0 ? nullptr : planes.as<korvel_frustum_planes>(),
                               null_pointer == 1 ? nullptr : boxes.as<korvel_aabb>(), count,
                               null_pointer == 2 ? nullptr : bits.data());
    if (result != -1) korvel::fuzz::fail("korvel_cull_aabb_batch accepted a null pointer or a count <= 0");
}

const std::vector<korvel::test::culler_impl>& paths() {
    static const std::vector<korvel::test::culler_impl> impls = korvel::test::culler_impls();
    return impls;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const uint8_t rejection = input.ConsumeIntegral<uint8_t>();
    const uint8_t count_kind = input.ConsumeIntegral<uint8_t>();
    const uint16_t count_param = input.ConsumeIntegral<uint16_t>();
    const uint8_t planes_kind = input.ConsumeIntegral<uint8_t>();
    const uint8_t boxes_kind = input.ConsumeIntegral<uint8_t>();
    const uint8_t bits_kind = input.ConsumeIntegral<uint8_t>();
    const uint16_t leads = input.ConsumeIntegral<uint16_t>();
    const uint32_t seed = input.ConsumeIntegral<uint32_t>();

    // One input in thirty-two checks the argument rejection instead.
    if (rejection % 32 == 0) {
        check_rejected(uint8_t(rejection >> 5), seed);
        return 0;
    }

    byte_stream floats(input.ConsumeRemainingBytes<uint8_t>(), seed);
    cull_case c;
    c.count = shaped_count(count_kind, count_param);
    c.planes = shaped_planes(planes_kind, floats);
    c.boxes = shaped_boxes(boxes_kind, c.count, c.planes, floats);
    c.bits = prior_bits(bits_kind, KORVEL_BITSET_BYTES(std::size_t(c.count)), floats);
    c.planes_lead = leads % 8;
    c.boxes_lead = (leads >> 3) % 8;
    c.bits_lead = (leads >> 6) % 32;

    const cull_run expected = run_culler(korvel::reference::cull_boxes, c);
    check_reference(c, expected);
    for (const auto& path : paths()) {
        const cull_run got = run_culler(path.cull, c);
        if (got.result != expected.result || !korvel::fuzz::same_bytes(got.bits, expected.bits))
            report_mismatch(path.name.c_str(), c, got, expected);
    }
    return 0;
}
