// The mesher for every x86-64 CPU (SSE2).
#define KORVEL_ISA baseline
#include "mesher/mesh_kernel.inl"
