// The culler for every x86-64 CPU: SSE, 4 boxes a register.
#define KORVEL_ISA baseline
#include "culling/cull_kernel.inl"
