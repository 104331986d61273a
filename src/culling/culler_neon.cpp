// The culler for every aarch64 CPU (NEON, 4 boxes a register).
#define KORVEL_ISA neon
#include "culling/simd_neon.hpp"
#include "culling/cull.inl"
