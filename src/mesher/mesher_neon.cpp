// The mesher for every aarch64 CPU (NEON).
#define KORVEL_ISA neon
#include "mesher/simd_neon.hpp"
#include "mesher/mesh.inl"
