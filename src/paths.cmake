# The instruction-set paths of both operations, best first and the baseline
# last: one line each, the path's name and the compile flags of its
# translation units, which are mesher/mesher_<name>.cpp and
# culling/culler_<name>.cpp. The baseline runs on every x86-64 CPU and is
# the one the WebAssembly build compiles (its SSE2 through SIMD128).
# src/CMakeLists.txt, cmake/wasm.cmake and web/bench/bench.mjs all read this
# file, so a path's sources and flags are written here alone.
set(korvel_operations mesher/mesher culling/culler)
set(korvel_paths)
function(korvel_path name)
  set(korvel_paths ${korvel_paths} ${name} PARENT_SCOPE)
  set(korvel_path_flags_${name} ${ARGN} PARENT_SCOPE)
endfunction()

# AVX-512: F for 16 floats a register and the mask registers, BW for byte
# shuffles of 64 bytes, VL for the same on 16 and 32 bytes, POPCNT for the
# count of visible boxes.
korvel_path(avx512 -mavx512f -mavx512bw -mavx512vl -mpopcnt)
korvel_path(avx2 -mavx2)
korvel_path(baseline)

# Each mesher path is one large function whose inner loops are a few dozen
# bytes: where they fall across the CPU's 64-byte fetch blocks moves its
# speed. Starting the functions on a block fixes that layout against where
# the linker puts them, and starting each loop on a 32-byte boundary keeps
# a change in the code before a loop from moving it by less than that.
# Whether a loop then starts on a block or 32 bytes into one still follows
# that code, and the face walk's word loops are slower on a block's start
# (docs/design/mesher.md, "Where the word loops fall").
set(korvel_mesher_path_flags -falign-functions=64 -falign-loops=32)
