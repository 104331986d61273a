package korvel.testing;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;

/**
 * The mesher and the culler written out plainly in Java, from the rules of
 * korvel.h: the tests' second oracle, and the pure-Java baseline the
 * benchmark measures the binding against. Same records, same bits.
 */
public final class JavaReference {
    private JavaReference() {}

    // Face order within a voxel, and each face's neighbour step and the
    // coordinate that must not be at the section's edge.
    private static final int[] FACE_ORDER = {0, 1, 4, 5, 2, 3};
    private static final int[] U = {0, 1, 1, 0, 1, 0};
    private static final int[] V = {0, 0, 1, 0, 1, 1};

    /**
     * Writes the mesh of {@code section} into {@code out} from its position,
     * little-endian records, at most {@code capacity} records (whole faces
     * only), and returns the records written. Changes no position.
     */
    public static int mesh(byte[] section, ByteBuffer out, int capacity) {
        ByteBuffer o = out.duplicate().order(ByteOrder.LITTLE_ENDIAN);
        int base = out.position();
        int n = 0;
        for (int y = 0; y < 16; ++y) {
            for (int z = 0; z < 16; ++z) {
                for (int x = 0; x < 16; ++x) {
                    int i = y * 256 + z * 16 + x;
                    int block = section[i] & 0xFF;
                    if (block == 0) {
                        continue;
                    }
                    for (int face : FACE_ORDER) {
                        if (!visible(section, face, i, x, y, z) || n + 6 > capacity) {
                            continue;
                        }
                        for (int k = 0; k < 6; ++k) {
                            writeCorner(o, base + 12 * (n + k), face, x, y, z, U[k], V[k], block);
                        }
                        n += 6;
                    }
                }
            }
        }
        return n;
    }

    private static boolean visible(byte[] s, int face, int i, int x, int y, int z) {
        switch (face) {
            case 0: return y == 0 || s[i - 256] == 0;
            case 1: return y == 15 || s[i + 256] == 0;
            case 2: return z == 0 || s[i - 16] == 0;
            case 3: return z == 15 || s[i + 16] == 0;
            case 4: return x == 0 || s[i - 1] == 0;
            default: return x == 15 || s[i + 1] == 0;
        }
    }

    private static void writeCorner(ByteBuffer o, int at, int face, int x, int y, int z, int u, int v, int block) {
        int cx, cy, cz;
        switch (face) {
            case 0: cx = x + u; cy = y; cz = z + v; break;
            case 1: cx = x + u; cy = y + 1; cz = z + v; break;
            case 2: cx = x + u; cy = y + v; cz = z; break;
            case 3: cx = x + u; cy = y + v; cz = z + 1; break;
            case 4: cx = x; cy = y + v; cz = z + u; break;
            default: cx = x + 1; cy = y + v; cz = z + u; break;
        }
        o.put(at, (byte) cx);
        o.put(at + 1, (byte) cy);
        o.put(at + 2, (byte) cz);
        o.put(at + 3, (byte) face);
        o.putShort(at + 4, (short) u);
        o.putShort(at + 6, (short) v);
        o.putShort(at + 8, (short) block);
        o.putShort(at + 10, (short) 0xF0F0);
    }

    /**
     * Culls {@code count} boxes of {@code boxes} against {@code planes}, one
     * bit each in {@code bits} from index 0, and returns the visible count.
     */
    public static int cull(float[] planes, float[] boxes, int count, byte[] bits) {
        float[] p = planes.clone();
        // Per plane and axis, the box field of the positive vertex: the max
        // field when the coefficient is > 0 (so +0, -0 and NaN pick min).
        int[] field = new int[18];
        for (int k = 0; k < 6; ++k) {
            for (int axis = 0; axis < 3; ++axis) {
                field[3 * k + axis] = p[4 * k + axis] > 0.0f ? axis + 3 : axis;
            }
        }
        int visible = 0;
        for (int i = 0; i < count; ++i) {
            int box = 6 * i;
            boolean rejected = false;
            for (int k = 0; k < 6 && !rejected; ++k) {
                float ax = p[4 * k] * boxes[box + field[3 * k]];
                float by = p[4 * k + 1] * boxes[box + field[3 * k + 1]];
                float cz = p[4 * k + 2] * boxes[box + field[3 * k + 2]];
                float s = ((ax + by) + cz) + p[4 * k + 3];
                rejected = s < 0.0f;
            }
            int bit = 1 << (i % 8);
            if (rejected) {
                bits[i / 8] = (byte) (bits[i / 8] & ~bit);
            } else {
                bits[i / 8] = (byte) (bits[i / 8] | bit);
                ++visible;
            }
        }
        return visible;
    }

    /** ((ax*bx + ay*by) + az*bz), each step rounded to float (Java float arithmetic never fuses). */
    public static float vec3Dot(float ax, float ay, float az, float bx, float by, float bz) {
        float p = ax * bx;
        float q = ay * by;
        float r = az * bz;
        return (p + q) + r;
    }
}
