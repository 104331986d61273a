package korvel.tests;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.FloatBuffer;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.SplittableRandom;
import java.util.stream.Stream;
import korvel.Korvel;
import korvel.testing.JavaReference;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Culling through the binding sets the same bits and counts as the Java
 * reference and the C library, on ordinary and hostile floats, for every
 * kind of buffer, and leaves the bits past the count and the bytes after
 * the bitset as they were.
 */
class CullingTest {
    /** Floats where a culler goes wrong: NaNs, infinities, signed zeros, subnormals, extremes. */
    static final float[] HOSTILE = {
        Float.NaN, Float.intBitsToFloat(0xFFC00000), Float.intBitsToFloat(0x7F800001),
        Float.intBitsToFloat(0xFF812345), Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY, 0.0f, -0.0f,
        Float.MIN_VALUE, -Float.MIN_VALUE, Float.intBitsToFloat(0x007FFFFF), Float.intBitsToFloat(0x807FFFFF),
        Float.MIN_NORMAL, -Float.MIN_NORMAL, Float.MAX_VALUE, -Float.MAX_VALUE, 1.0f, -1.0f, 0.5f, -2.0f,
        1e-30f, -1e30f, 3e38f,
    };

    /** Visible inside: |x| <= z, |y| <= z, 1 <= z <= 200 (a camera at the origin looking down +z). */
    static final float[] FRUSTUM = {1, 0, 1, 0, -1, 0, 1, 0, 0, 1, 1, 0, 0, -1, 1, 0, 0, 0, 1, -1, 0, 0, -1, 200};

    /** Where the buffers live; the last two mix direct boxes with a heap bitset and heap boxes with a direct one. */
    enum Input {
        ARRAYS, DIRECT_AT_POSITIONS, HEAP_AT_POSITIONS, COPIED_VIEWS, DIRECT_BOXES_HEAP_BITS, HEAP_BOXES_DIRECT_BITS
    }

    static Stream<Arguments> batches() {
        List<Arguments> cases = new ArrayList<>();
        for (String mix : new String[] {"ordinary", "hostile boxes", "hostile planes", "hostile both"}) {
            for (int count = 0; count <= 17; ++count) cases.add(Arguments.of(mix, count));
            cases.add(Arguments.of(mix, 100_003));
        }
        return cases.stream();
    }

    @ParameterizedTest(name = "{0}, {1} boxes")
    @MethodSource("batches")
    void bitsAndCountMatchBothOraclesForEveryKindOfInput(String mix, int count) {
        SplittableRandom rng = new SplittableRandom(mix.hashCode() * 31L + count);
        for (Input kind : Input.values()) {
            for (int round = 0; round < (count > 17 ? 1 : 20); ++round) {
                float[] planes = mix.endsWith("planes") || mix.endsWith("both") ? hostilePlanes(rng) : jittered(rng);
                float[] boxes = boxes(rng, count, mix.contains("boxes") || mix.endsWith("both"));
                cullAndCompare(planes, boxes, count, kind, rng);
            }
        }
    }

    @Test
    void ordinaryBatchesHaveBothVisibleAndCulledBoxes() {
        SplittableRandom rng = new SplittableRandom(1);
        int count = 4096;
        float[] boxes = boxes(rng, count, false);
        int visible = Korvel.cullBoxes(FRUSTUM, boxes, count, new byte[Korvel.bitsetBytes(count)]);
        assertTrue(visible > count / 10 && visible < count * 9 / 10, visible + " of " + count + " visible");
    }

    /** A bitset of no bytes shares none with the planes it lies in: nothing to refuse, nothing written. */
    @Test
    void anEmptyBatchsBitsOverlapNothing() {
        ByteBuffer shared = Fixtures.canaryDirect(96).order(ByteOrder.nativeOrder());
        byte[] before = Fixtures.contents(shared);
        assertEquals(0, Korvel.cullBoxes(shared.asFloatBuffer(), directFloats(0), 0, shared.duplicate().position(40)));
        assertArrayEquals(before, Fixtures.contents(shared));
    }

    /**
     * The rules one case at a time, against a known answer: five planes that
     * keep everything (0, 0, 0, 1), and one plane under test.
     */
    static Stream<Arguments> rules() {
        float nan = Float.NaN, inf = Float.POSITIVE_INFINITY, sub = Float.MIN_VALUE;
        return Stream.of(
                Arguments.of("outside", new float[] {1, 0, 0, 0}, new float[] {-2, 0, 0, -1, 0, 0}, false),
                Arguments.of("inside", new float[] {1, 0, 0, 0}, new float[] {-2, 0, 0, 1, 0, 0}, true),
                Arguments.of("s = -0 keeps", new float[] {1, 0, 0, -0.0f}, new float[] {-2, -0.0f, -0.0f, -0.0f, 0, 0}, true),
                Arguments.of("s = +0 keeps", new float[] {1, 0, 0, 0}, new float[] {-2, 0, 0, 0, 0, 0}, true),
                Arguments.of("NaN s keeps", new float[] {1, 0, 0, nan}, new float[] {-2, 0, 0, -1, 0, 0}, true),
                Arguments.of("NaN coefficient keeps", new float[] {nan, 1, 0, -1}, new float[] {0, -5, 0, 0, -5, 0}, true),
                Arguments.of("-0 coefficient picks min", new float[] {-0.0f, 1, 0, -1},
                        new float[] {-inf, 0, 0, 1, 0.5f, 0}, true),
                Arguments.of("+0 coefficient picks min", new float[] {0.0f, 1, 0, -1},
                        new float[] {inf, 0, 0, 1, 0.5f, 0}, true),
                Arguments.of("subnormal coefficient picks max", new float[] {sub, 0, 0, 0},
                        new float[] {1, 0, 0, -1, 0, 0}, false),
                Arguments.of("subnormal product keeps its sign", new float[] {-sub, 0, 0, 0},
                        new float[] {1, 0, 0, 1, 0, 0}, false),
                Arguments.of("product underflowing to -0 keeps", new float[] {-sub, 0, 0, 0},
                        new float[] {0.5f, 0, 0, 1, 0, 0}, true),
                Arguments.of("subnormal offset", new float[] {0, 0, 0, -sub}, new float[] {0, 0, 0, 1, 1, 1}, false),
                Arguments.of("infinite box max", new float[] {1, 0, 0, -1e30f}, new float[] {0, 0, 0, inf, 0, 0}, true),
                Arguments.of("infinite box min only", new float[] {-1, 0, 0, 0}, new float[] {inf, 0, 0, inf, 0, 0},
                        false),
                Arguments.of("inf - inf is NaN and keeps", new float[] {1, 1, 0, 0}, new float[] {0, 0, 0, inf, -inf, 0},
                        true),
                Arguments.of("sum overflows to -inf", new float[] {-Float.MAX_VALUE, -Float.MAX_VALUE, 0, 0},
                        new float[] {2, 2, 0, 0, 0, 0}, false),
                Arguments.of("rounded in order ((ax + by) + cz) + d", new float[] {1, 1, 1, -0.25f},
                        new float[] {0, 0, 0, 1e8f, -1e8f, 0.5f}, true));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("rules")
    void documentedRuleHolds(String rule, float[] plane, float[] box, boolean visible) {
        for (int slot = 0; slot < 6; ++slot) {
            float[] planes = new float[24];
            for (int k = 0; k < 6; ++k) planes[4 * k + 3] = 1;
            System.arraycopy(plane, 0, planes, 4 * slot, 4);
            byte[] bits = {(byte) 0b1010_1010};
            int got = Korvel.cullBoxes(planes, box, 1, bits);
            assertEquals(visible ? 1 : 0, got, rule + ", plane " + slot);
            assertEquals((byte) (0b1010_1010 | (visible ? 1 : 0)), bits[0], rule + ": bits 1..7 must keep their values");
            Fixtures.Result expected = Fixtures.expectedCull(planes, box, 1, new byte[] {(byte) 0b1010_1010});
            assertEquals(expected.bytes[0], bits[0], rule);
        }
    }

    static Stream<Arguments> dots() {
        List<Arguments> cases = new ArrayList<>();
        cases.add(Arguments.of(new float[] {1, 2, 3, 4, 5, 6}));
        cases.add(Arguments.of(new float[] {1e8f, 1, -1e8f, 1, 1, 1}));  // rounding order shows
        cases.add(Arguments.of(new float[] {0.1f, 0.2f, 0.3f, 0.7f, 0.11f, 0.13f}));
        cases.add(Arguments.of(new float[] {-0.0f, 0.0f, -0.0f, 1, 1, 1}));
        cases.add(Arguments.of(new float[] {Float.MAX_VALUE, Float.MAX_VALUE, 0, 2, -2, 0}));
        SplittableRandom rng = new SplittableRandom(8);
        for (int i = 0; i < 200; ++i) {
            float[] v = new float[6];
            for (int k = 0; k < 6; ++k) v[k] = rng.nextInt(3) == 0 ? HOSTILE[rng.nextInt(HOSTILE.length)]
                    : (float) rng.nextDouble(-1e3, 1e3);
            cases.add(Arguments.of(v));
        }
        return cases.stream();
    }

    @ParameterizedTest
    @MethodSource("dots")
    void vec3DotRoundsEachStepInOrder(float[] v) {
        float got = Korvel.vec3Dot(v[0], v[1], v[2], v[3], v[4], v[5]);
        float want = JavaReference.vec3Dot(v[0], v[1], v[2], v[3], v[4], v[5]);
        if (Float.isNaN(want)) {
            assertTrue(Float.isNaN(got), "expected NaN, got " + got);
        } else {
            assertEquals(Float.floatToRawIntBits(want), Float.floatToRawIntBits(got), want + " vs " + got);
        }
    }

    @Test
    void versionAndInit() {
        Korvel.init();
        assertEquals(Korvel.INTERFACE_VERSION, Korvel.version());
    }

    // ---- helpers ------------------------------------------------------------

    private static float[] jittered(SplittableRandom rng) {
        float[] p = FRUSTUM.clone();
        for (int i = 0; i < 24; ++i) p[i] += (float) rng.nextDouble(-0.2, 0.2);
        return p;
    }

    private static float[] hostilePlanes(SplittableRandom rng) {
        float[] p = jittered(rng);
        for (int i = 0; i < 24; ++i) if (rng.nextInt(3) == 0) p[i] = HOSTILE[rng.nextInt(HOSTILE.length)];
        return p;
    }

    /** Boxes scattered over the frustum and around it; min and max not validated, as in C. */
    private static float[] boxes(SplittableRandom rng, int count, boolean hostile) {
        float[] b = new float[6 * count];
        for (int i = 0; i < count; ++i) {
            for (int axis = 0; axis < 3; ++axis) {
                float lo = (float) rng.nextDouble(-150, 250), size = (float) rng.nextDouble(0, 20);
                b[6 * i + axis] = lo;
                b[6 * i + 3 + axis] = lo + size;
            }
            if (hostile) {
                for (int k = 0; k < 6; ++k) if (rng.nextInt(4) == 0) b[6 * i + k] = HOSTILE[rng.nextInt(HOSTILE.length)];
            }
        }
        return b;
    }

    /**
     * One cull through {@code kind} of buffers, bits pre-set at random,
     * checked in full. An empty batch gives 0 and writes nothing, where the
     * C function returns -1.
     */
    private static void cullAndCompare(float[] planes, float[] boxes, int count, Input kind, SplittableRandom rng) {
        int bitsBytes = Korvel.bitsetBytes(count);
        byte[] bitsBefore = Fixtures.randomBytes(rng, bitsBytes);
        Fixtures.Result expected = count == 0 ? new Fixtures.Result(0, bitsBefore)
                : Fixtures.expectedCull(planes, boxes, count, bitsBefore);
        int after = 5;
        int got;
        byte[] image;      // the bitset's buffer after the call, bytes 0 to capacity
        int bitsAt;        // where the bitset starts in it
        int canaryShift;   // the canary index of image[0]
        switch (kind) {
            case ARRAYS: {
                byte[] bits = Fixtures.canaryArray(bitsBytes + after);
                System.arraycopy(bitsBefore, 0, bits, 0, bitsBytes);
                got = Korvel.cullBoxes(planes.clone(), boxes.clone(), count, bits);
                image = bits;
                bitsAt = 0;
                canaryShift = 0;
                break;
            }
            case DIRECT_AT_POSITIONS: {
                FloatBuffer p = directFloats(3 + 24).position(3);
                p.duplicate().put(planes);
                FloatBuffer b = directFloats(5 + boxes.length).position(5);
                b.duplicate().put(boxes);
                bitsAt = 2;
                canaryShift = 0;
                ByteBuffer bits = Fixtures.canaryDirect(bitsAt + bitsBytes + after);
                bits.position(bitsAt).duplicate().put(bitsBefore);
                got = Korvel.cullBoxes(p, b, count, bits);
                assertEquals(3, p.position(), "planes' position moved");
                assertEquals(5, b.position(), "boxes' position moved");
                assertEquals(bitsAt, bits.position(), "bits' position moved");
                image = Fixtures.contents(bits);
                break;
            }
            case COPIED_VIEWS: {
                // Inputs with no reachable array, which the binding copies:
                // a big-endian view of a heap ByteBuffer, a read-only heap
                // FloatBuffer.
                ByteBuffer planeBytes = ByteBuffer.allocate(4 * (2 + 24)).order(ByteOrder.BIG_ENDIAN);
                FloatBuffer p = planeBytes.asFloatBuffer();
                p.position(2).duplicate().put(planes);
                float[] ba = new float[3 + boxes.length];
                System.arraycopy(boxes, 0, ba, 3, boxes.length);
                FloatBuffer b = FloatBuffer.wrap(ba).asReadOnlyBuffer().position(3);
                bitsAt = 1;
                canaryShift = 0;
                ByteBuffer bits = ByteBuffer.wrap(Fixtures.canaryArray(bitsAt + bitsBytes + after)).position(bitsAt);
                bits.duplicate().put(bitsBefore);
                got = Korvel.cullBoxes(p, b, count, bits);
                assertEquals(2, p.position(), "planes' position moved");
                assertEquals(3, b.position(), "boxes' position moved");
                image = Fixtures.contents(bits);
                break;
            }
            case DIRECT_BOXES_HEAP_BITS: {
                FloatBuffer b = directFloats(5 + boxes.length).position(5);
                b.duplicate().put(boxes);
                bitsAt = 2;
                canaryShift = 0;
                ByteBuffer bits = ByteBuffer.wrap(Fixtures.canaryArray(bitsAt + bitsBytes + after)).position(bitsAt);
                bits.duplicate().put(bitsBefore);
                got = Korvel.cullBoxes(FloatBuffer.wrap(planes.clone()), b, count, bits);
                image = Fixtures.contents(bits);
                break;
            }
            case HEAP_BOXES_DIRECT_BITS: {
                FloatBuffer p = directFloats(24);
                p.duplicate().put(planes);
                float[] ba = new float[2 + boxes.length];
                System.arraycopy(boxes, 0, ba, 2, boxes.length);
                bitsAt = 1;
                canaryShift = 0;
                ByteBuffer bits = Fixtures.canaryDirect(bitsAt + bitsBytes + after);
                bits.position(bitsAt).duplicate().put(bitsBefore);
                got = Korvel.cullBoxes(p, FloatBuffer.wrap(ba).position(2), count, bits);
                image = Fixtures.contents(bits);
                break;
            }
            default: {
                float[] pa = new float[7 + 24];
                System.arraycopy(planes, 0, pa, 7, 24);
                FloatBuffer p = FloatBuffer.wrap(pa, 2, 29).slice().position(5);  // arrayOffset 2
                float[] ba = new float[1 + boxes.length];
                System.arraycopy(boxes, 0, ba, 1, boxes.length);
                FloatBuffer b = FloatBuffer.wrap(ba).position(1);
                bitsAt = 3;
                canaryShift = 4;
                byte[] backing = Fixtures.canaryArray(canaryShift + bitsAt + bitsBytes + after);
                ByteBuffer bits = ByteBuffer.wrap(backing, canaryShift, bitsAt + bitsBytes + after).slice()
                        .position(bitsAt);
                bits.duplicate().put(bitsBefore);
                got = Korvel.cullBoxes(p, b, count, bits);
                image = Fixtures.contents(bits);
                break;
            }
        }
        assertEquals(expected.count, got, kind + ": visible count");
        assertArrayEquals(expected.bytes, Arrays.copyOfRange(image, bitsAt, bitsAt + bitsBytes), kind + ": bits");
        for (int i = 0; i < image.length; ++i) {
            if (i < bitsAt || i >= bitsAt + bitsBytes) {
                assertEquals(Fixtures.canary(i + canaryShift), image[i], kind + ": byte " + i + " outside the bitset");
            }
        }
    }

    private static FloatBuffer directFloats(int n) {
        return ByteBuffer.allocateDirect(4 * n).order(ByteOrder.nativeOrder()).asFloatBuffer();
    }
}
