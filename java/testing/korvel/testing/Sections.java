package korvel.testing;

import java.util.SplittableRandom;

/** Sections for tests and benchmarks, each 4,096 block ids indexed y*256 + z*16 + x. */
public final class Sections {
    private Sections() {}

    public static int index(int x, int y, int z) {
        return y * 256 + z * 16 + x;
    }

    public static byte[] empty() {
        return new byte[4096];
    }

    public static byte[] filled(int block) {
        byte[] s = new byte[4096];
        java.util.Arrays.fill(s, (byte) block);
        return s;
    }

    /** The largest mesh: every voxel with x + y + z even, all six faces showing. */
    public static byte[] checkerboard(int block) {
        byte[] s = new byte[4096];
        for (int y = 0; y < 16; ++y)
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x)
                    if ((x + y + z) % 2 == 0) s[index(x, y, z)] = (byte) block;
        return s;
    }

    /** Each voxel solid with probability {@code density}, ids 1..255. */
    public static byte[] random(SplittableRandom rng, double density) {
        byte[] s = new byte[4096];
        for (int i = 0; i < 4096; ++i)
            if (rng.nextDouble() < density) s[i] = (byte) rng.nextInt(1, 256);
        return s;
    }

    /** Rolling ground, stone (1) under grass (2), below a height field around {@code baseHeight}. */
    public static byte[] terrain(SplittableRandom rng, int baseHeight) {
        double px = rng.nextDouble(6.283), pz = rng.nextDouble(6.283);
        byte[] s = new byte[4096];
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x) {
                double h = baseHeight + 3.0 * Math.sin(x * 0.4 + px) + 2.0 * Math.cos(z * 0.3 + pz);
                for (int y = 0; y < 16 && y < h; ++y) s[index(x, y, z)] = (byte) (y + 1 >= h ? 2 : 1);
            }
        return s;
    }

    /** Solid stone with six spherical caves carved out. */
    public static byte[] caves(SplittableRandom rng) {
        byte[] s = filled(1);
        for (int hole = 0; hole < 6; ++hole) {
            double cx = rng.nextDouble(16), cy = rng.nextDouble(16), cz = rng.nextDouble(16);
            double r = 1.5 + rng.nextDouble(2.0);
            for (int y = 0; y < 16; ++y)
                for (int z = 0; z < 16; ++z)
                    for (int x = 0; x < 16; ++x)
                        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz) < r * r)
                            s[index(x, y, z)] = 0;
        }
        return s;
    }
}
