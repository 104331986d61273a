// A host that watches the library: it replaces the C library's allocation
// functions with counting wrappers (the dynamic loader binds the library's
// references to this executable's definitions first), sends standard output
// and error to a file, then calls every entry point and every instruction-set
// path many times. Any allocation or any byte printed during those calls
// fails the run.
//
// No test framework here: it would allocate and print between the counts.
// The library's own heap is opened with local scope and bound directly, so
// no wrapper here could see it; that no entry point reaches it is checked on
// the binary's call graph instead (check_binary.sh).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "korvel.h"
#include "support/frustum.hpp"
#include "support/implementations.hpp"
#include "support/sections.hpp"

namespace {
std::atomic<long> allocations{0};
}

extern "C" {
// glibc's own entry points, so the wrappers need no dlsym (which allocates).
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n) { return ++allocations, __libc_malloc(n); }
void* calloc(size_t n, size_t m) { return ++allocations, __libc_calloc(n, m); }
void* realloc(void* p, size_t n) { return ++allocations, __libc_realloc(p, n); }
void* aligned_alloc(size_t a, size_t n) { return ++allocations, __libc_memalign(a, n); }
void* memalign(size_t a, size_t n) { return ++allocations, __libc_memalign(a, n); }
int posix_memalign(void** out, size_t a, size_t n) {
    ++allocations;
    *out = __libc_memalign(a, n);
    return *out ? 0 : 12;
}
void free(void* p) { __libc_free(p); }

}

namespace {

using namespace korvel::test;

struct workload {
    std::vector<section_bytes> sections;
    std::vector<planes_array> frusta;
    std::vector<float> boxes;
};

workload make_workload() {
    std::mt19937 rng(1);
    workload w;
    w.sections = {empty_section(), filled_section(3), checkerboard_section(), random_section(rng, 0.3),
                  terrain_section(rng, 8), cave_section(rng)};
    for (int i = 0; i < 4; ++i) w.frusta.push_back(random_camera(rng));
    w.boxes = scene_boxes(rng, 1001);
    return w;
}

// Every entry point and path, with good and rejected arguments.
long run_everything(const workload& w, const std::vector<mesher_impl>& meshers,
                    const std::vector<culler_impl>& cullers, korvel_face_vertex* out, uint8_t* bits) {
    long checksum = korvel_init() + korvel_get_version();
    checksum += long(korvel_vec3_dot(1, 2, 3, 4, 5, 6));
    const int32_t count = int32_t(w.boxes.size() / 6);
    for (const mesher_impl& m : meshers)
        for (const section_bytes& s : w.sections)
            for (int32_t capacity : {1, 100, 5000, KORVEL_MAX_SECTION_VERTICES})
                checksum += m.mesh(s.data(), out, capacity);
    for (const culler_impl& c : cullers)
        for (const planes_array& p : w.frusta)
            for (int32_t n : {1, 7, 8, 9, count}) checksum += c.cull(p.data(), w.boxes.data(), n, bits);
    checksum += korvel_mesh_chunk_section(nullptr, out, 1) + korvel_cull_aabb_batch(nullptr, nullptr, 0, bits);
    return checksum;
}

}  // namespace

int main() {
    const workload w = make_workload();
    std::vector<korvel_face_vertex> out(KORVEL_MAX_SECTION_VERTICES);
    std::vector<uint8_t> bits(1001 / 8 + 1);
    // The implementation lists themselves allocate: build them up front.
    const auto meshers = mesher_impls();
    const auto cullers = culler_impls();

    // An anonymous temporary file catches anything written to fds 1 and 2.
    std::FILE* capture_file = std::tmpfile();
    if (capture_file == nullptr) return 2;
    const int capture = fileno(capture_file);
    std::fflush(stdout);
    std::fflush(stderr);
    const int saved_out = dup(1), saved_err = dup(2);
    dup2(capture, 1);
    dup2(capture, 2);

    const long before = allocations.load();
    long checksum = 0;
    for (int round = 0; round < 20; ++round) checksum += run_everything(w, meshers, cullers, out.data(), bits.data());
    const long during = allocations.load() - before;

    dup2(saved_out, 1);
    dup2(saved_err, 2);
    struct stat st {};
    fstat(capture, &st);
    std::fclose(capture_file);

    std::printf("paths: %zu meshers, %zu cullers; checksum %ld\n", meshers.size(), cullers.size(), checksum);
    std::printf("allocations during calls: %ld, bytes printed: %lld\n", during, static_cast<long long>(st.st_size));
    const bool ok = during == 0 && st.st_size == 0;
    std::printf("%s\n", ok ? "1 passed, 0 failed" : "0 passed, 1 failed");
    return ok ? 0 : 1;
}
