# aarch64's paths (src/paths.cmake): one, the baseline, NEON (Advanced
# SIMD), which every aarch64 CPU has and which needs no flag. Another path
# (SVE, say) is added only once it measures faster on hardware.
korvel_path(neon)
