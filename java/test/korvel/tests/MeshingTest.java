package korvel.tests;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.SplittableRandom;
import java.util.TreeSet;
import java.util.stream.Stream;
import korvel.Korvel;
import korvel.testing.Sections;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Meshing through the binding gives, byte for byte, what the Java reference
 * and the C library (through its own entry) give, whatever kind of buffer
 * holds the section and the output and wherever their positions are, and
 * writes nothing outside the returned records.
 */
class MeshingTest {
    static Stream<Arguments> sections() {
        SplittableRandom rng = new SplittableRandom(29);
        List<Arguments> cases = new ArrayList<>();
        cases.add(Arguments.of("empty", Sections.empty()));
        for (int[] v : new int[][] {{0, 0, 0}, {15, 15, 15}, {7, 8, 9}, {15, 0, 3}}) {
            byte[] s = Sections.empty();
            s[Sections.index(v[0], v[1], v[2])] = (byte) 255;
            cases.add(Arguments.of("one voxel at " + Arrays.toString(v), s));
        }
        cases.add(Arguments.of("filled with 1", Sections.filled(1)));
        cases.add(Arguments.of("filled with 255", Sections.filled(255)));
        cases.add(Arguments.of("checkerboard", Sections.checkerboard(200)));
        byte[] inverse = Sections.checkerboard(1);
        for (int i = 0; i < inverse.length; ++i) inverse[i] = (byte) (inverse[i] == 0 ? 7 : 0);
        cases.add(Arguments.of("inverse checkerboard", inverse));
        for (double density : new double[] {0.02, 0.3, 0.5, 0.7, 0.98}) {
            cases.add(Arguments.of("random, density " + density, Sections.random(rng, density)));
        }
        for (int height : new int[] {2, 8, 14}) {
            cases.add(Arguments.of("terrain at height " + height, Sections.terrain(rng, height)));
        }
        cases.add(Arguments.of("caves", Sections.caves(rng)));
        return cases.stream();
    }

    /** Where the output lives: the kinds of buffer the binding takes, at positions other than 0. */
    enum Output {
        DIRECT_FROM_0, DIRECT_FROM_36, HEAP_SLICE, ARRAY
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("sections")
    void wholeMeshMatchesBothOraclesInEveryKindOfOutput(String name, byte[] section) {
        for (Output kind : Output.values()) {
            meshAndCompare(section, kind, Korvel.MAX_SECTION_VERTICES, 5);
        }
    }

    /**
     * Every capacity from 1 to past the mesh's end for small meshes, and
     * around every sampled multiple of 6 and the mesh's end for large ones;
     * the output's remaining bytes end in a partial record, which is never
     * written.
     */
    @ParameterizedTest(name = "{0}")
    @MethodSource("sections")
    void everyCapacityBoundaryGivesTheLongestPrefixOfWholeFaces(String name, byte[] section) {
        int records = Fixtures.expectedMesh(section, new byte[Korvel.MAX_SECTION_VERTICES * 12],
                Korvel.MAX_SECTION_VERTICES).count;
        TreeSet<Integer> capacities = new TreeSet<>();
        for (int c = 1; c <= Math.min(records + 13, 160); ++c) capacities.add(c);
        for (int k = 0; k <= 40; ++k) {
            int face = (int) ((long) records * k / 40 / 6 * 6);
            for (int d = -1; d <= 1; ++d) capacities.add(face + d);
        }
        for (int d = -13; d <= 13; ++d) capacities.add(records + d);
        capacities.add(Korvel.MAX_SECTION_VERTICES);
        for (int capacity : capacities) {
            if (capacity >= 1 && capacity <= Korvel.MAX_SECTION_VERTICES) {
                meshAndCompare(section, capacity % 2 == 0 ? Output.DIRECT_FROM_36 : Output.ARRAY, capacity,
                        capacity % 12);
            }
        }
    }

    /** One mesh call on an output of {@code capacity} records plus {@code tail} bytes, checked in full. */
    private static void meshAndCompare(byte[] section, Output kind, int capacity, int tail) {
        int before = kind == Output.DIRECT_FROM_36 ? 36 : kind == Output.HEAP_SLICE ? 12 : 0;
        int after = 24;
        int bytes = capacity * Korvel.RECORD_BYTES + tail;
        byte[] region = new byte[bytes];
        int result;
        byte[] image;
        int regionStart = before;
        if (kind == Output.ARRAY) {
            byte[] out = Fixtures.canaryArray(bytes);
            System.arraycopy(out, 0, region, 0, bytes);
            result = Korvel.meshSection(section.clone(), out);
            image = out;
            regionStart = 0;
        } else {
            ByteBuffer out;
            if (kind == Output.HEAP_SLICE) {
                byte[] backing = Fixtures.canaryArray(20 + before + bytes + after);
                out = ByteBuffer.wrap(backing, 20, before + bytes + after).slice();  // arrayOffset 20
            } else {
                out = Fixtures.canaryDirect(before + bytes + after);
            }
            out.position(before).limit(before + bytes);
            out.duplicate().get(region);
            ByteBuffer in = ByteBuffer.allocateDirect(Korvel.SECTION_BYTES).put(section).flip();
            result = Korvel.meshSection(in, out);
            assertEquals(before, out.position(), "out's position moved");
            assertEquals(before + bytes, out.limit(), "out's limit moved");
            image = Fixtures.contents(out);
        }
        Fixtures.Result expected = Fixtures.expectedMesh(section, region, capacity);
        assertEquals(expected.count, result, "records written (" + kind + ", capacity " + capacity + ")");
        byte[] expectedImage = image.clone();
        System.arraycopy(expected.bytes, 0, expectedImage, regionStart, bytes);
        // Outside the region, expectedImage keeps what image has, so check
        // those bytes against the canaries they were filled with.
        for (int i = 0; i < regionStart; ++i) expectedImage[i] = canaryOf(kind, i);
        for (int i = regionStart + bytes; i < image.length; ++i) expectedImage[i] = canaryOf(kind, i);
        assertArrayEquals(expectedImage, image, "output bytes (" + kind + ", capacity " + capacity + ")");
    }

    private static byte canaryOf(Output kind, int i) {
        return Fixtures.canary(kind == Output.HEAP_SLICE ? i + 20 : i);
    }

    /** The section is read from its position, in any kind of buffer, and left as it was. */
    @Test
    void sectionIsReadFromItsPositionInEveryKindOfBuffer() {
        SplittableRandom rng = new SplittableRandom(4);
        byte[] section = Sections.terrain(rng, 9);
        Fixtures.Result mesh = Fixtures.expectedMesh(section, new byte[Korvel.MAX_SECTION_VERTICES * 12],
                Korvel.MAX_SECTION_VERTICES);
        int records = mesh.count;
        byte[] expected = Arrays.copyOf(mesh.bytes, records * 12);
        byte[] noise = Fixtures.randomBytes(rng, 4096 + 300);
        System.arraycopy(section, 0, noise, 101, 4096);

        ByteBuffer direct = ByteBuffer.allocateDirect(noise.length).put(noise).position(101);
        ByteBuffer heap = ByteBuffer.wrap(noise.clone()).position(101);
        ByteBuffer slice = ByteBuffer.wrap(noise.clone(), 50, 4096 + 200).slice().position(51);
        ByteBuffer readOnlyDirect = direct.asReadOnlyBuffer().position(101);
        ByteBuffer readOnlyHeap = ByteBuffer.wrap(noise.clone()).asReadOnlyBuffer().position(101);  // copied
        List<ByteBuffer> inputs = List.of(direct, heap, slice, readOnlyDirect, readOnlyHeap);

        for (ByteBuffer in : inputs) {
            int position = in.position(), limit = in.limit();
            byte[] inputBefore = Fixtures.contents(in);
            ByteBuffer out = ByteBuffer.allocateDirect(Korvel.MAX_SECTION_VERTICES * 12);
            assertEquals(records, Korvel.meshSection(in, out), in.toString());
            byte[] got = new byte[records * 12];
            out.get(0, got);
            assertArrayEquals(expected, got, in.toString());
            assertEquals(position, in.position());
            assertEquals(limit, in.limit());
            assertArrayEquals(inputBefore, Fixtures.contents(in), "the section was written");
        }
    }

    /** The records' fields at the offsets the constants name, for one voxel at the origin. */
    @Test
    void recordsOfOneVoxelAreTheDocumentedCorners() {
        byte[] section = Sections.empty();
        section[0] = 7;
        ByteBuffer out = ByteBuffer.allocateDirect(64 * Korvel.RECORD_BYTES).order(ByteOrder.LITTLE_ENDIAN);
        assertEquals(36, Korvel.meshSection(ByteBuffer.allocateDirect(4096).put(section).flip(), out));
        int[] faceOrder = {Korvel.FACE_NEG_Y, Korvel.FACE_POS_Y, Korvel.FACE_NEG_X, Korvel.FACE_POS_X,
            Korvel.FACE_NEG_Z, Korvel.FACE_POS_Z};
        int[][] firstCorner = {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}};
        int[] us = {0, 1, 1, 0, 1, 0};
        int[] vs = {0, 0, 1, 0, 1, 1};
        for (int f = 0; f < 6; ++f) {
            for (int k = 0; k < 6; ++k) {
                int at = (6 * f + k) * Korvel.RECORD_BYTES;
                assertEquals(faceOrder[f], out.get(at + Korvel.OFFSET_FACE));
                assertEquals(us[k], out.getShort(at + Korvel.OFFSET_U));
                assertEquals(vs[k], out.getShort(at + Korvel.OFFSET_V));
                assertEquals(7, out.getShort(at + Korvel.OFFSET_BLOCK));
                assertEquals(Korvel.LIGHT, out.getShort(at + Korvel.OFFSET_LIGHT) & 0xFFFF);
            }
            int at = 6 * f * Korvel.RECORD_BYTES;
            assertArrayEquals(firstCorner[f], new int[] {out.get(at + Korvel.OFFSET_X),
                out.get(at + Korvel.OFFSET_Y), out.get(at + Korvel.OFFSET_Z)}, "face " + faceOrder[f]);
        }
    }

    @Test
    void largestMeshFillsExactlyTheDocumentedMaximum() {
        ByteBuffer out = ByteBuffer.allocateDirect(Korvel.MAX_SECTION_VERTICES * Korvel.RECORD_BYTES);
        assertEquals(Korvel.MAX_SECTION_VERTICES, Korvel.meshSection(
                ByteBuffer.wrap(Sections.checkerboard(1)), out));
    }
}
