package korvel.tests;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.FloatBuffer;
import java.util.ArrayList;
import java.util.List;
import java.util.SplittableRandom;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CyclicBarrier;
import korvel.Korvel;
import korvel.testing.Sections;
import org.junit.jupiter.api.Test;

/**
 * Sixteen threads mesh and cull at once, sharing their inputs (allowed) and
 * each with outputs of its own, direct buffers and arrays alike; every
 * result must equal the one computed alone beforehand. And threads that end
 * leave no memory of the binding's behind.
 */
class ThreadsTest {
    static final int THREADS = 16;
    static final int ROUNDS = 150;

    @Test
    void sixteenThreadsMeshAndCullAtOnce() throws Exception {
        SplittableRandom rng = new SplittableRandom(16);
        List<byte[]> sections = List.of(Sections.terrain(rng, 8), Sections.caves(rng), Sections.random(rng, 0.4),
                Sections.checkerboard(9), Sections.random(rng, 0.05), Sections.terrain(rng, 3));
        List<ByteBuffer> sharedSections = new ArrayList<>();
        List<byte[]> meshes = new ArrayList<>();
        for (byte[] s : sections) {
            sharedSections.add(ByteBuffer.allocateDirect(4096).put(s).flip().asReadOnlyBuffer());
            Fixtures.Result mesh = Fixtures.expectedMesh(s, new byte[Korvel.MAX_SECTION_VERTICES * 12],
                    Korvel.MAX_SECTION_VERTICES);
            meshes.add(java.util.Arrays.copyOf(mesh.bytes, mesh.count * 12));
        }
        int[] counts = {1, 13, 4096, 65_536};
        float[] planes = CullingTest.FRUSTUM;
        FloatBuffer sharedPlanes = directFloats(planes);
        List<float[]> boxSets = new ArrayList<>();
        List<FloatBuffer> sharedBoxes = new ArrayList<>();
        List<Fixtures.Result> cullResults = new ArrayList<>();
        for (int count : counts) {
            float[] boxes = new float[6 * count];
            for (int i = 0; i < boxes.length; ++i) boxes[i] = (float) rng.nextDouble(-150, 250);
            boxSets.add(boxes);
            sharedBoxes.add(directFloats(boxes));
            cullResults.add(Fixtures.expectedCull(planes, boxes, count, new byte[Korvel.bitsetBytes(count)]));
        }

        CyclicBarrier start = new CyclicBarrier(THREADS);
        ConcurrentLinkedQueue<String> failures = new ConcurrentLinkedQueue<>();
        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < THREADS; ++t) {
            final int id = t;
            threads.add(new Thread(() -> {
                ByteBuffer out = ByteBuffer.allocateDirect(Korvel.MAX_SECTION_VERTICES * 12);
                byte[] outArray = new byte[Korvel.MAX_SECTION_VERTICES * 12];
                ByteBuffer bits = ByteBuffer.allocateDirect(Korvel.bitsetBytes(65_536));
                byte[] bitsArray = new byte[Korvel.bitsetBytes(65_536)];
                try {
                    start.await();
                    for (int round = 0; round < ROUNDS; ++round) {
                        int s = (id + round) % sections.size();
                        byte[] want = meshes.get(s);
                        int records = id % 2 == 0 ? Korvel.meshSection(sharedSections.get(s).duplicate(), out)
                                : Korvel.meshSection(sections.get(s), outArray);
                        ByteBuffer got = id % 2 == 0 ? out.duplicate().limit(want.length)
                                : ByteBuffer.wrap(outArray, 0, want.length);
                        if (records * 12 != want.length || got.mismatch(ByteBuffer.wrap(want)) != -1) {
                            failures.add("thread " + id + " round " + round + ": mesh of section " + s);
                        }
                        int b = (id * 7 + round) % counts.length;
                        Fixtures.Result cull = cullResults.get(b);
                        int visible = id % 2 == 0
                                ? Korvel.cullBoxes(sharedPlanes, sharedBoxes.get(b), counts[b], bits)
                                : Korvel.cullBoxes(planes, boxSets.get(b), counts[b], bitsArray);
                        ByteBuffer gotBits = id % 2 == 0 ? bits.duplicate() : ByteBuffer.wrap(bitsArray);
                        if (visible != cull.count || !sameBits(gotBits, cull.bytes, counts[b])) {
                            failures.add("thread " + id + " round " + round + ": cull of " + counts[b] + " boxes");
                        }
                    }
                } catch (Exception e) {
                    failures.add("thread " + id + ": " + e);
                }
            }));
        }
        threads.forEach(Thread::start);
        for (Thread thread : threads) thread.join();
        assertTrue(failures.isEmpty(), failures.size() + " failures, first: " + failures.peek());
        assertEquals(THREADS, threads.size());
    }

    /**
     * A thread's first call with an array allocates the native area arrays
     * are copied through, which must be freed when the thread ends: 400
     * threads, one after another, each mesh the largest mesh into an array
     * (touching the whole area, 868 KiB) and end. Kept, their areas would
     * add over 330 MiB to the process.
     */
    @Test
    void threadsThatEndLeaveNoMemoryBehind() throws Exception {
        byte[] section = Sections.checkerboard(1);
        byte[] out = new byte[Korvel.MAX_SECTION_VERTICES * Korvel.RECORD_BYTES];
        meshInThreadsOneAfterAnother(section, out, 20);  // the allocator settles
        long before = residentBytes();
        meshInThreadsOneAfterAnother(section, out, 400);
        long grown = residentBytes() - before;
        assertTrue(grown < 64 << 20, "the process grew by " + (grown >> 20) + " MiB");
    }

    private static void meshInThreadsOneAfterAnother(byte[] section, byte[] out, int threads) throws Exception {
        for (int t = 0; t < threads; ++t) {
            int[] records = new int[1];
            Thread thread = new Thread(() -> records[0] = Korvel.meshSection(section, out));
            thread.start();
            thread.join();
            assertEquals(Korvel.MAX_SECTION_VERTICES, records[0]);
        }
    }

    private static long residentBytes() throws java.io.IOException {
        for (String line : java.nio.file.Files.readAllLines(java.nio.file.Path.of("/proc/self/status"))) {
            if (line.startsWith("VmRSS:")) return Long.parseLong(line.replaceAll("[^0-9]", "")) << 10;
        }
        throw new AssertionError("no VmRSS in /proc/self/status");
    }

    /** The first {@code count} bits; the rest of the last byte is left from earlier calls. */
    private static boolean sameBits(ByteBuffer got, byte[] want, int count) {
        for (int i = 0; i < count; ++i) {
            if (((got.get(i / 8) ^ want[i / 8]) >> (i % 8) & 1) != 0) return false;
        }
        return true;
    }

    private static FloatBuffer directFloats(float[] values) {
        FloatBuffer f = ByteBuffer.allocateDirect(4 * values.length).order(ByteOrder.nativeOrder()).asFloatBuffer();
        f.put(values).flip();
        return f.asReadOnlyBuffer();
    }
}
