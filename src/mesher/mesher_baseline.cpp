// The mesher for every x86-64 CPU (SSE2), and the WebAssembly build's.
#define KORVEL_ISA baseline
#include "mesher/simd_sse2.hpp"
#include "mesher/mesh.inl"
