// The culler for every x86-64 CPU (SSE, 4 boxes a register), and the
// WebAssembly build's.
#define KORVEL_ISA baseline
#include "culling/simd_sse2.hpp"
#include "culling/cull.inl"
