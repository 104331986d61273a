// Every entry point runs in KORVEL_STACK_BYTES of stack: on a fiber whose
// stack is exactly that size, with an inaccessible page below it, and from a
// signal handler on an alternate stack of the size the header asks for. The
// fiber's stack is painted first, so the test also reports (and bounds) how
// much of it the calls really used.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "korvel.h"
#include "support/frustum.hpp"
#include "support/sections.hpp"

namespace korvel::test {
namespace {

// A stack of `bytes` (rounded up to whole pages) that ends at the top of
// its mapping, with an inaccessible page below it: overflowing it faults.
class guarded_stack {
public:
    explicit guarded_stack(std::size_t bytes) : page_(std::size_t(sysconf(_SC_PAGESIZE))) {
        bytes_ = (bytes + page_ - 1) / page_ * page_;
        void* mapping = mmap(nullptr, bytes_ + page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED) return;
        mapping_ = static_cast<uint8_t*>(mapping);
        mprotect(mapping_, page_, PROT_NONE);
    }
    ~guarded_stack() {
        if (mapping_ != nullptr) munmap(mapping_, bytes_ + page_);
    }
    guarded_stack(const guarded_stack&) = delete;
    guarded_stack& operator=(const guarded_stack&) = delete;

    bool ok() const { return mapping_ != nullptr; }
    // The usable stack: the last `bytes` bytes of the mapping.
    uint8_t* base(std::size_t bytes) const { return mapping_ + page_ + bytes_ - bytes; }

private:
    std::size_t page_, bytes_ = 0;
    uint8_t* mapping_ = nullptr;
};

constexpr uint8_t paint = 0xA5;

// The sanitizers' instrumentation enlarges every frame (and swapcontext
// confuses their view of the stack), so the documented figure is the plain
// build's: under them the fiber test is skipped, and the signal handler's
// runs on an alternate stack with room for the instrumentation, so that
// what it checks there (every entry point is safe to call from a handler)
// is still checked.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// Inputs and expected results for one call of each entry point, worked out
// on the test's own stack first. The mesher is called twice: on a
// checkerboard, which it walks layer by layer, and on scattered blocks,
// which it walks voxel by voxel.
struct work {
    section_bytes section, scattered;
    planes_array planes;
    std::vector<float> boxes;
    std::vector<korvel_face_vertex> mesh = std::vector<korvel_face_vertex>(KORVEL_MAX_SECTION_VERTICES);
    std::vector<korvel_face_vertex> scattered_mesh = std::vector<korvel_face_vertex>(KORVEL_MAX_SECTION_VERTICES);
    std::vector<uint8_t> bits = std::vector<uint8_t>(KORVEL_BITSET_BYTES(1003));
    int32_t records = 0, scattered_records = 0, visible = 0;
    float dot = 0;
};

void run_every_entry_point(work& w) {
    w.dot = korvel_init() == 0 && korvel_get_version() == KORVEL_VERSION ? korvel_vec3_dot(1, 2, 3, 4, 5, 6) : -1;
    w.records = korvel_mesh_chunk_section(w.section.data(), w.mesh.data(), int32_t(w.mesh.size()));
    w.scattered_records =
        korvel_mesh_chunk_section(w.scattered.data(), w.scattered_mesh.data(), int32_t(w.scattered_mesh.size()));
    w.visible = korvel_cull_aabb_batch(reinterpret_cast<const korvel_frustum_planes*>(w.planes.data()),
                                       reinterpret_cast<const korvel_aabb*>(w.boxes.data()),
                                       int32_t(w.boxes.size() / 6), w.bits.data());
}

work make_work() {
    std::mt19937 rng(11);
    return work{.section = checkerboard_section(),
                .scattered = random_section(rng, 0.01),
                .planes = random_camera(rng),
                .boxes = scene_boxes(rng, 1003)};
}

void expect_same_results(const work& got, const work& want) {
    EXPECT_EQ(got.dot, 32.0f);
    EXPECT_EQ(got.records, want.records);
    EXPECT_EQ(got.scattered_records, want.scattered_records);
    EXPECT_EQ(got.visible, want.visible);
    EXPECT_EQ(std::memcmp(got.mesh.data(), want.mesh.data(), std::size_t(want.records) * sizeof(korvel_face_vertex)),
              0);
    EXPECT_EQ(std::memcmp(got.scattered_mesh.data(), want.scattered_mesh.data(),
                          std::size_t(want.scattered_records) * sizeof(korvel_face_vertex)),
              0);
    EXPECT_EQ(got.bits, want.bits);
}

work* fiber_work = nullptr;
ucontext_t caller_context, fiber_context;

void fiber_main() {
    run_every_entry_point(*fiber_work);
    swapcontext(&fiber_context, &caller_context);
}

TEST(Stack, EveryEntryPointRunsOnAFiberOfTheDocumentedSize) {
    if (sanitized) GTEST_SKIP() << "sanitizer builds use more stack than the documented figure";
    work want = make_work();
    run_every_entry_point(want);

    guarded_stack stack(KORVEL_STACK_BYTES);
    ASSERT_TRUE(stack.ok());
    uint8_t* base = stack.base(KORVEL_STACK_BYTES);
    std::memset(base, paint, KORVEL_STACK_BYTES);

    work got = make_work();
    fiber_work = &got;
    ASSERT_EQ(getcontext(&fiber_context), 0);
    fiber_context.uc_stack.ss_sp = base;
    fiber_context.uc_stack.ss_size = KORVEL_STACK_BYTES;
    fiber_context.uc_link = nullptr;
    makecontext(&fiber_context, fiber_main, 0);
    ASSERT_EQ(swapcontext(&caller_context, &fiber_context), 0);
    expect_same_results(got, want);

    // The lowest byte written tells the deepest the calls went.
    std::size_t untouched = 0;
    while (untouched < KORVEL_STACK_BYTES && base[untouched] == paint) ++untouched;
    const std::size_t used = KORVEL_STACK_BYTES - untouched;
    std::printf("stack used on the fiber: %zu of %d bytes\n", used, KORVEL_STACK_BYTES);
    // The documented figure keeps a margin of a quarter: using more means
    // the header's promise no longer has one.
    EXPECT_LE(used, std::size_t(KORVEL_STACK_BYTES) * 3 / 4);
}

work* handler_work = nullptr;

void call_everything_in_handler(int) { run_every_entry_point(*handler_work); }

TEST(Stack, EveryEntryPointRunsInASignalHandlerOnTheDocumentedAlternateStack) {
    work want = make_work();
    run_every_entry_point(want);

    const std::size_t documented = KORVEL_STACK_BYTES;
    const std::size_t bytes = std::size_t(sysconf(_SC_MINSIGSTKSZ)) + (sanitized ? 16 * documented : documented);
    guarded_stack stack(bytes);
    ASSERT_TRUE(stack.ok());
    stack_t alternate{}, previous{};
    alternate.ss_sp = stack.base(bytes);
    alternate.ss_size = bytes;
    ASSERT_EQ(sigaltstack(&alternate, &previous), 0);

    struct sigaction action {}, previous_action{};
    action.sa_handler = call_everything_in_handler;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous_action), 0);

    work got = make_work();
    handler_work = &got;
    raise(SIGUSR1);
    sigaction(SIGUSR1, &previous_action, nullptr);
    sigaltstack(&previous, nullptr);
    expect_same_results(got, want);
}

}  // namespace
}  // namespace korvel::test
