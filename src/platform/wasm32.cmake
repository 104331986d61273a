# WebAssembly's one path (src/paths.cmake): the baseline, the x86-64
# baseline's sources (SSE2) compiled for SIMD128, emscripten translating the
# intrinsics (cmake/wasm.cmake gives every file -msimd128 -msse2).
korvel_path(baseline)
