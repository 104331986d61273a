package korvel.tests;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.SplittableRandom;
import java.util.concurrent.atomic.AtomicLong;
import java.util.concurrent.atomic.AtomicReference;
import korvel.Korvel;
import korvel.testing.JavaReference;
import korvel.testing.Sections;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * Sixty-four threads mesh and cull into arrays they allocate afresh each
 * call, in a small heap that the garbage collector must keep clearing: no
 * call may fail with an OutOfMemoryError the live data does not explain
 * (a few megabytes here), and every result must be right while arrays move.
 * Each heap size runs in a JVM of its own for two seconds.
 */
class GcPressureTest {
    static final double SECONDS = 2.0;
    static final int THREADS = 64;

    /** Run in the child JVM: prints one line of counts. Arguments: seconds, threads, and "whole" for outputs of the largest mesh's size, "fitting" for just the mesh's. */
    public static final class Workload {
        public static void main(String[] args) throws InterruptedException {
            long deadline = System.nanoTime() + (long) (Double.parseDouble(args[0]) * 1e9);
            int threads = Integer.parseInt(args[1]);
            byte[] section = Sections.terrain(new SplittableRandom(7), 8);
            ByteBuffer meshed = ByteBuffer.allocate(Korvel.MAX_SECTION_VERTICES * Korvel.RECORD_BYTES);
            int records = JavaReference.mesh(section, meshed, Korvel.MAX_SECTION_VERTICES);
            byte[] mesh = Arrays.copyOf(meshed.array(), records * Korvel.RECORD_BYTES);
            int outBytes = args[2].equals("whole") ? meshed.capacity() : mesh.length + 6 * Korvel.RECORD_BYTES;
            int count = 4096;
            float[] boxes = new float[Korvel.BOX_FLOATS * count];
            SplittableRandom rng = new SplittableRandom(8);
            for (int i = 0; i < boxes.length; ++i) boxes[i] = (float) rng.nextDouble(-150, 250);
            byte[] bits = new byte[Korvel.bitsetBytes(count)];
            int visible = JavaReference.cull(CullingTest.FRUSTUM, boxes, count, bits);

            AtomicLong calls = new AtomicLong(), outOfMemory = new AtomicLong(), wrong = new AtomicLong();
            AtomicReference<String> firstError = new AtomicReference<>("");
            List<Thread> workers = new ArrayList<>();
            for (int t = 0; t < threads; ++t) {
                boolean meshes = t % 4 != 3;
                workers.add(new Thread(() -> {
                    while (System.nanoTime() < deadline) {
                        try {
                            boolean right;
                            if (meshes) {
                                byte[] out = new byte[outBytes];
                                right = Korvel.meshSection(section, out) == records
                                        && Arrays.equals(out, 0, mesh.length, mesh, 0, mesh.length);
                            } else {
                                byte[] got = new byte[bits.length];
                                right = Korvel.cullBoxes(CullingTest.FRUSTUM, boxes, count, got) == visible
                                        && Arrays.equals(got, bits);
                            }
                            calls.incrementAndGet();
                            if (!right) wrong.incrementAndGet();
                        } catch (OutOfMemoryError error) {
                            outOfMemory.incrementAndGet();
                            firstError.compareAndSet("", String.valueOf(error.getMessage()));
                        }
                    }
                }));
            }
            workers.forEach(Thread::start);
            for (Thread worker : workers) worker.join();
            System.out.printf("calls %d out-of-memory %d wrong %d%n%s%n", calls.get(), outOfMemory.get(), wrong.get(),
                    firstError.get());
        }
    }

    /** The smaller heap with outputs just large enough, the larger one with outputs for any mesh (humongous in G1). */
    @ParameterizedTest(name = "-Xmx{0}, {1} outputs")
    @CsvSource({"32m, fitting", "256m, whole"})
    void noSpuriousOutOfMemoryErrorWhileSixtyFourThreadsUseArrays(String heap, String outputs) throws Exception {
        Fixtures.Run run = Fixtures.runJava(List.of("-Xmx" + heap, "-XX:+UseG1GC", "-Xlog:disable"), Workload.class,
                String.valueOf(SECONDS), String.valueOf(THREADS), outputs);
        assertEquals(0, run.exit, run.output);
        String[] counts = run.output.split("\\s+");
        assertEquals("out-of-memory", counts[2], run.output);
        assertEquals("0", counts[3], "OutOfMemoryErrors: " + run.output);
        assertEquals("0", counts[5], "wrong results: " + run.output);
        assertTrue(Long.parseLong(counts[1]) > THREADS, "too few calls: " + run.output);
    }
}
