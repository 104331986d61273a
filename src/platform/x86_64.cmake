# x86-64's paths (src/paths.cmake), best first. The baseline is SSE2, which
# every x86-64 CPU has, and needs no flag.
#
# AVX-512: F for 16 floats a register and the mask registers, BW for byte
# shuffles of 64 bytes, VL for the same on 16 and 32 bytes, POPCNT for the
# count of visible boxes.
korvel_path(avx512 -mavx512f -mavx512bw -mavx512vl -mpopcnt)
korvel_path(avx2 -mavx2)
korvel_path(baseline)
