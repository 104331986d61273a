package korvel.tests;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.Buffer;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.FloatBuffer;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.function.BooleanSupplier;
import java.util.function.IntPredicate;
import java.util.function.IntSupplier;
import java.util.function.IntToDoubleFunction;
import java.util.stream.Stream;
import korvel.Korvel;
import korvel.testing.Sections;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestFactory;

/**
 * Callers that misuse their own buffers from other threads. A caller may
 * get a wrong answer or an exception then, but never memory outside its
 * buffers read or written:
 *
 * <ul>
 * <li>a thread moves one argument's position back and forth while another
 *     calls; the argument is a slice of a larger buffer whose bytes outside
 *     the slice are canaries (outputs) or data that would change the
 *     answer if read (inputs), direct and array-backed alike;</li>
 * <li>two threads mesh into disjoint slices of one array, which neither may
 *     undo for the other (the suite also runs under -Xcheck:jni, where the
 *     JVM hands out copies of arrays).</li>
 * </ul>
 */
class RacingCallersTest {
    static final long RACE_NANOS = 250_000_000L;
    static final int FULL_RECORDS = 9216;  // a section filled solid: its 6 x 256 boundary faces
    static final int MESH_BYTES = FULL_RECORDS * Korvel.RECORD_BYTES;
    static final int COUNT = 8000;  // boxes: a bitset of exactly 1,000 bytes
    static final int BITS_BYTES = Korvel.bitsetBytes(COUNT);
    static final int GUARD = 64;  // bytes or floats before each slice

    /** Boxes that lie inside {@link CullingTest#FRUSTUM}, and planes that keep nothing. */
    static final float[] VISIBLE_BOX = {-1, -1, 10, 1, 1, 12};
    static final float[] KEEP_NOTHING = {0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1};

    /**
     * One raced argument: {@code raced} is the caller's slice whose position
     * a second thread moves between 0 and {@code far}; {@code call} makes
     * one call with it and {@code rightResult} accepts what that call may
     * return; {@code untouched} says whether every byte outside the
     * caller's buffers is as it was.
     */
    static final class Race {
        final String name;
        final Buffer raced;
        final int far;
        final IntSupplier call;
        final IntPredicate rightResult;
        final BooleanSupplier untouched;

        Race(String name, Buffer raced, int far, IntSupplier call, IntPredicate rightResult,
                BooleanSupplier untouched) {
            this.name = name;
            this.raced = raced;
            this.far = far;
            this.call = call;
            this.rightResult = rightResult;
            this.untouched = untouched;
        }
    }

    enum Memory {
        DIRECT, ARRAY
    }

    /** {@code bytes} bytes with canaries: direct or on an array. */
    static ByteBuffer canaryBytes(Memory memory, int bytes) {
        return memory == Memory.DIRECT ? Fixtures.canaryDirect(bytes) : ByteBuffer.wrap(Fixtures.canaryArray(bytes));
    }

    /** {@code floats} floats, each {@code value(i)}: direct in native order or on an array. */
    static FloatBuffer floats(Memory memory, int floats, IntToDoubleFunction value) {
        FloatBuffer f = memory == Memory.DIRECT
                ? ByteBuffer.allocateDirect(4 * floats).order(ByteOrder.nativeOrder()).asFloatBuffer()
                : FloatBuffer.wrap(new float[floats]);
        for (int i = 0; i < floats; ++i) f.put(i, (float) value.applyAsDouble(i));
        return f;
    }

    static ByteBuffer fullSection(Memory memory) {
        return memory == Memory.DIRECT ? ByteBuffer.allocateDirect(4096).put(Sections.filled(1)).flip()
                : ByteBuffer.wrap(Sections.filled(1));
    }

    /** The planes of {@link CullingTest#FRUSTUM}, which keep {@link #VISIBLE_BOX}. */
    static FloatBuffer frustum(Memory memory) {
        return floats(memory, Korvel.PLANE_FLOATS, i -> CullingTest.FRUSTUM[i]);
    }

    static FloatBuffer visibleBoxes(Memory memory) {
        return floats(memory, Korvel.BOX_FLOATS * COUNT, i -> VISIBLE_BOX[i % 6]);
    }

    /** A mesh of the full section written into the caller's 110,592-byte slice, raced to 12 bytes from its end. */
    static Race out(Memory memory) {
        ByteBuffer parent = canaryBytes(memory, GUARD + 2 * MESH_BYTES);
        byte[] before = Fixtures.contents(parent);
        ByteBuffer out = parent.slice(GUARD, MESH_BYTES);
        ByteBuffer section = ByteBuffer.wrap(Sections.filled(1));
        return new Race("out, " + memory, out, MESH_BYTES - 12, () -> Korvel.meshSection(section, out),
                r -> r == FULL_RECORDS || r == 0, () -> outsideUnchanged(parent, before, GUARD, MESH_BYTES));
    }

    /** 8,000 visible boxes culled into the caller's 1,000-byte slice, raced to its last byte. */
    static Race bits(Memory memory) {
        ByteBuffer parent = canaryBytes(memory, GUARD + 2 * BITS_BYTES);
        byte[] before = Fixtures.contents(parent);
        ByteBuffer bits = parent.slice(GUARD, BITS_BYTES);
        FloatBuffer planes = frustum(memory), boxes = visibleBoxes(memory);
        return new Race("bits, " + memory, bits, BITS_BYTES - 1, () -> Korvel.cullBoxes(planes, boxes, COUNT, bits),
                r -> r == COUNT, () -> outsideUnchanged(parent, before, GUARD, BITS_BYTES));
    }

    /** The full section in the caller's slice, another one (a checkerboard) after it. */
    static Race section(Memory memory) {
        ByteBuffer parent = canaryBytes(memory, GUARD + 2 * 4096);
        parent.put(GUARD, Sections.filled(1)).put(GUARD + 4096, Sections.checkerboard(1));
        ByteBuffer section = parent.slice(GUARD, 4096);
        ByteBuffer out = ByteBuffer.allocateDirect(Korvel.MAX_SECTION_VERTICES * Korvel.RECORD_BYTES);
        ByteBuffer expected = ByteBuffer.allocateDirect(out.capacity());
        Korvel.meshSection(fullSection(Memory.DIRECT), expected);
        return new Race("section, " + memory, section, 2048, () -> {
            int records = Korvel.meshSection(section, out);
            return out.slice(0, MESH_BYTES).equals(expected.slice(0, MESH_BYTES)) ? records : -records;
        }, r -> r == FULL_RECORDS, () -> true);
    }

    /** Six visible planes in the caller's slice, six that keep nothing after it. */
    static Race planes(Memory memory) {
        FloatBuffer parent = floats(memory, GUARD + 2 * Korvel.PLANE_FLOATS,
                i -> i < GUARD ? 0 : i < GUARD + 24 ? CullingTest.FRUSTUM[i - GUARD] : KEEP_NOTHING[i - GUARD - 24]);
        FloatBuffer planes = parent.slice(GUARD, Korvel.PLANE_FLOATS);
        FloatBuffer boxes = visibleBoxes(memory);
        ByteBuffer bits = ByteBuffer.allocateDirect(BITS_BYTES);
        return new Race("planes, " + memory, planes, 12, () -> Korvel.cullBoxes(planes, boxes, COUNT, bits),
                r -> r == COUNT, () -> true);
    }

    /** Visible boxes in the caller's slice, boxes behind the camera after it. */
    static Race boxes(Memory memory) {
        int floats = Korvel.BOX_FLOATS * COUNT;
        FloatBuffer parent = floats(memory, GUARD + 2 * floats,
                i -> i < GUARD + floats ? VISIBLE_BOX[(i - GUARD + 6 * GUARD) % 6] : -VISIBLE_BOX[(i - GUARD) % 6]);
        FloatBuffer boxes = parent.slice(GUARD, floats);
        FloatBuffer planes = frustum(memory);
        ByteBuffer bits = ByteBuffer.allocateDirect(BITS_BYTES);
        return new Race("boxes, " + memory, boxes, 6 * 1000, () -> Korvel.cullBoxes(planes, boxes, COUNT, bits),
                r -> r == COUNT, () -> true);
    }

    static boolean outsideUnchanged(ByteBuffer parent, byte[] before, int from, int length) {
        byte[] now = Fixtures.contents(parent);
        return Arrays.equals(now, 0, from, before, 0, from)
                && Arrays.equals(now, from + length, now.length, before, from + length, before.length);
    }

    static Stream<Race> races() {
        List<Race> races = new ArrayList<>();
        for (Memory memory : Memory.values()) {
            races.addAll(List.of(out(memory), bits(memory), section(memory), planes(memory), boxes(memory)));
        }
        return races.stream();
    }

    @TestFactory
    Stream<DynamicTest> aPositionMovedDuringTheCallNeverReachesPastTheBuffer() {
        return races().map(race -> DynamicTest.dynamicTest(race.name, () -> {
            AtomicBoolean stop = new AtomicBoolean();
            Thread racer = new Thread(() -> {
                while (!stop.get()) {
                    race.raced.position(race.far);
                    race.raced.position(0);
                }
            });
            racer.start();
            int calls = 0, refused = 0;
            String fault = null;
            try {
                for (long end = System.nanoTime() + RACE_NANOS; System.nanoTime() < end && fault == null; ++calls) {
                    try {
                        int result = race.call.getAsInt();
                        if (!race.rightResult.test(result)) fault = "call " + calls + " returned " + result;
                    } catch (IndexOutOfBoundsException refusal) {
                        ++refused;  // the position moved between the call's start and its check
                    }
                    if (fault == null && !race.untouched.getAsBoolean()) {
                        fault = "call " + calls + " wrote outside the caller's buffer";
                    }
                }
            } finally {
                stop.set(true);
                racer.join();
            }
            assertEquals(null, fault, race.name + " (" + refused + " of " + calls + " calls refused)");
        }));
    }

    /** Bytes of one thread's slice: a full mesh, then 20 bytes that must keep their canaries. */
    static final int SLICE = MESH_BYTES + 20;

    /** Each thread meshes two full sections in turn, whose meshes differ in every record's block id. */
    @Test
    void callsIntoDisjointSlicesOfOneArrayKeepEachOthersResults() throws Exception {
        byte[] shared = Fixtures.canaryArray(2 * SLICE + 16);
        byte[][] sections = {Sections.filled(1), Sections.filled(2)};
        byte[][] meshes = new byte[2][];
        for (int s = 0; s < 2; ++s) {
            byte[] mesh = new byte[MESH_BYTES];
            assertEquals(FULL_RECORDS, Korvel.meshSection(sections[s], mesh));
            meshes[s] = mesh;
        }
        ConcurrentLinkedQueue<String> lost = new ConcurrentLinkedQueue<>();
        int rounds = 400;
        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < 2; ++t) {
            int id = t;
            threads.add(new Thread(() -> {
                ByteBuffer mine = ByteBuffer.wrap(shared, id * SLICE, SLICE).slice();
                for (int round = 0; round < rounds; ++round) {
                    int s = (round + id) % 2;
                    Korvel.meshSection(ByteBuffer.wrap(sections[s]), mine);
                    if (!mine.slice(0, MESH_BYTES).equals(ByteBuffer.wrap(meshes[s]))) {
                        lost.add("thread " + id + ", round " + round);
                    }
                }
            }));
        }
        threads.forEach(Thread::start);
        for (Thread thread : threads) thread.join();
        assertTrue(lost.isEmpty(), lost.size() + " of " + 2 * rounds + " results lost, first: " + lost.peek());
        for (int t = 0; t < 2; ++t) {
            int s = (rounds - 1 + t) % 2;
            assertTrue(Arrays.equals(shared, t * SLICE, t * SLICE + MESH_BYTES, meshes[s], 0, MESH_BYTES),
                    "thread " + t + "'s last mesh");
            for (int i = t * SLICE + MESH_BYTES; i < (t + 1) * SLICE; ++i) {
                assertEquals(Fixtures.canary(i), shared[i], "byte " + i + " after thread " + t + "'s records");
            }
        }
        for (int i = 2 * SLICE; i < shared.length; ++i) assertEquals(Fixtures.canary(i), shared[i], "byte " + i);
    }
}
