// A host that loads the library at run time, calls every entry point from
// many threads at once, and unloads it again, over and over: loading and
// unloading must leave nothing behind and give the same answers each time.
// The system's loader (dlopen, LoadLibraryW) is support/shared_library.hpp's.
//
//   dlopen_host LIBRARY                   12 loads, 16 threads each
//   dlopen_host LIBRARY --cycles N        N loads, one call of each export a
//                                         load, and the process's address
//                                         space and resident memory must stay
//                                         bounded (hosts that hot-reload
//                                         their plugins do exactly this)
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "korvel.h"
#include "support/frustum.hpp"
#include "support/sections.hpp"
#include "support/shared_library.hpp"

namespace {

using namespace korvel::test;
namespace library = korvel::test::shared_library;

struct entry_points {
    decltype(&korvel_init) init;
    decltype(&korvel_get_version) get_version;
    decltype(&korvel_vec3_dot) vec3_dot;
    decltype(&korvel_mesh_chunk_section) mesh;
    decltype(&korvel_cull_aabb_batch) cull;
};

bool resolve(library::handle lib, entry_points& e) {
    e.init = reinterpret_cast<decltype(e.init)>(library::symbol(lib, "korvel_init"));
    e.get_version = reinterpret_cast<decltype(e.get_version)>(library::symbol(lib, "korvel_get_version"));
    e.vec3_dot = reinterpret_cast<decltype(e.vec3_dot)>(library::symbol(lib, "korvel_vec3_dot"));
    e.mesh = reinterpret_cast<decltype(e.mesh)>(library::symbol(lib, "korvel_mesh_chunk_section"));
    e.cull = reinterpret_cast<decltype(e.cull)>(library::symbol(lib, "korvel_cull_aabb_batch"));
    return e.init && e.get_version && e.vec3_dot && e.mesh && e.cull;
}

struct inputs {
    section_bytes section;
    planes_array planes;
    std::vector<float> boxes;
};

// One result word for everything a thread computes, so threads and loads
// compare in one number; the mesh and bitset bytes all feed into it.
uint64_t run_all(const entry_points& e, const inputs& in) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    const int32_t scalars[2] = {e.init(), e.get_version()};
    mix(scalars, sizeof scalars);
    const float dot = e.vec3_dot(1.5f, -2, 3, 4, 5.25f, -6);
    mix(&dot, sizeof dot);
    std::vector<korvel_face_vertex> out(KORVEL_MAX_SECTION_VERTICES);
    const int32_t records = e.mesh(in.section.data(), out.data(), int32_t(out.size()));
    mix(&records, sizeof records);
    mix(out.data(), size_t(records > 0 ? records : 0) * sizeof(korvel_face_vertex));
    const int32_t count = int32_t(in.boxes.size() / 6);
    std::vector<uint8_t> bits(size_t(KORVEL_BITSET_BYTES(count)), 0);
    const int32_t visible = e.cull(reinterpret_cast<const korvel_frustum_planes*>(in.planes.data()),
                                   reinterpret_cast<const korvel_aabb*>(in.boxes.data()), count, bits.data());
    mix(&visible, sizeof visible);
    mix(bits.data(), bits.size());
    return h;
}

library::handle load(const char* path, entry_points& e) {
    library::handle lib = library::open(path);
    if (lib == nullptr || !resolve(lib, e)) {
        std::fprintf(stderr, "load failed: %s\n", library::last_error().c_str());
        std::exit(1);
    }
    return lib;
}

void unload(library::handle lib) {
    if (!library::close(lib)) {
        std::fprintf(stderr, "unload failed: %s\n", library::last_error().c_str());
        std::exit(1);
    }
}

// Bounds for the whole run of cycles: a leak of even one page a cycle
// exceeds the resident bound over 5,000 cycles, and one of mimalloc's
// initial arenas (2.25 MiB) would exceed the address-space bound at once.
constexpr long address_space_growth_bound_kib = 16 * 1024;
constexpr long resident_growth_bound_kib = 2 * 1024;
constexpr int warm_up_cycles = 10;

int reload_cycles(const char* path, const inputs& in, int cycles) {
    entry_points e{};
    library::handle lib = load(path, e);
    const uint64_t expected = run_all(e, in);
    unload(lib);
    library::memory_use before{};
    int mismatches = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        if (cycle == warm_up_cycles) before = library::current_memory_use();
        lib = load(path, e);
        mismatches += run_all(e, in) != expected;
        unload(lib);
    }
    const library::memory_use after = library::current_memory_use();
    const long address_space = after.address_space_kib - before.address_space_kib;
    const long resident = after.resident_kib - before.resident_kib;
    std::printf("%d load/unload cycles: address space %+ld KiB, resident %+ld KiB, %d mismatches\n", cycles,
                address_space, resident, mismatches);
    const bool ok = mismatches == 0 && address_space < address_space_growth_bound_kib &&
                    resident < resident_growth_bound_kib;
    std::printf("%d passed, %d failed\n", ok ? 1 : 0, ok ? 0 : 1);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool cycles_mode = argc == 4 && std::strcmp(argv[2], "--cycles") == 0;
    if (argc != 2 && !cycles_mode) {
        std::fprintf(stderr, "usage: %s path/to/libkorvel.so|korvel.dll [--cycles N]\n", argv[0]);
        return 2;
    }
    std::mt19937 rng(3);
    const inputs in{terrain_section(rng, 9), random_camera(rng), scene_boxes(rng, 2049)};
    if (cycles_mode) return reload_cycles(argv[1], in, std::atoi(argv[3]));
    constexpr int loads = 12, threads_per_load = 16;
    uint64_t expected = 0;
    int failures = 0;
    for (int round = 0; round < loads; ++round) {
        entry_points e{};
        library::handle lib = load(argv[1], e);
        if (round == 0) expected = run_all(e, in);
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < threads_per_load; ++t)
            threads.emplace_back([&] {
                for (int repeat = 0; repeat < 3; ++repeat)
                    if (run_all(e, in) != expected) ++wrong;
            });
        for (auto& th : threads) th.join();
        failures += wrong.load();
        unload(lib);
    }
    std::printf("%d loads x %d threads: %d mismatches\n", loads, threads_per_load, failures);
    std::printf("%d passed, %d failed\n", failures == 0 ? 1 : 0, failures == 0 ? 0 : 1);
    return failures == 0 ? 0 : 1;
}
