// A plain main for a fuzz target, so that its checks run in every build and
// with every compiler, not only under libFuzzer: it feeds the target's entry
// point every file named on the command line (a directory stands for the
// files in it, in name order), then a fixed set of generated inputs. A
// mismatch traps inside the target, as it does under libFuzzer, and the
// test fails with the target's own message.
//
// Usage: korvel_replay_TARGET [FILE_OR_DIRECTORY...]
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "splitmix64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

// How many generated inputs follow the files, and how long they get: enough
// calls to reach each of the targets' shaping choices (a byte each) several
// times, short enough for a test of a second or two. 4096 bytes cover a
// whole section's edits.
constexpr int generated_inputs = 300;
constexpr std::size_t longest_generated = 4096;

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", path.string().c_str());
        std::exit(2);
    }
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::filesystem::path> files_named(int argc, char** argv) {
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        if (!std::filesystem::is_directory(arg)) {
            files.push_back(arg);
            continue;
        }
        std::vector<std::filesystem::path> entries;
        for (const auto& entry : std::filesystem::directory_iterator(arg))
            if (entry.is_regular_file()) entries.push_back(entry.path());
        std::sort(entries.begin(), entries.end());
        files.insert(files.end(), entries.begin(), entries.end());
    }
    return files;
}

// A fixed seed: the same inputs in every run, so a failure reproduces.
class generator {
public:
    uint64_t next() { return korvel::fuzz::splitmix64(state_); }

private:
    uint64_t state_ = 0x6B6F7276656Cull;
};

// Every length from 0 to 31 once (the targets read their choices from the
// last bytes, so short inputs leave some at zero), then lengths spread up
// to longest_generated.
std::vector<uint8_t> generated_input(generator& rng, int i) {
    const std::size_t size = i < 32 ? std::size_t(i) : std::size_t(rng.next() % (longest_generated + 1));
    std::vector<uint8_t> bytes(size);
    for (auto& byte : bytes) byte = uint8_t(rng.next() >> 56);
    return bytes;
}

// libFuzzer never passes a null pointer, not even for an empty input.
void run_one(const std::vector<uint8_t>& bytes) {
    static const uint8_t no_bytes = 0;
    LLVMFuzzerTestOneInput(bytes.empty() ? &no_bytes : bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::filesystem::path> files = files_named(argc, argv);
    for (const auto& path : files) run_one(read_file(path));
    generator rng;
    for (int i = 0; i < generated_inputs; ++i) run_one(generated_input(rng, i));
    std::printf("%zu files and %d generated inputs passed\n", files.size(), generated_inputs);
    return 0;
}
