package korvel.bench;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.FloatBuffer;
import java.util.Arrays;
import java.util.SplittableRandom;
import korvel.Korvel;
import korvel.testing.CLibrary;
import korvel.testing.JavaReference;
import korvel.testing.Sections;

/**
 * What the binding costs and what it saves, as ratios measured in one run:
 *
 * 1. the call through korvel.Korvel against the same C call made from C
 *    (a loop in the test JNI library), on the same direct buffers, and
 *    through korvel.Korvel's array methods on the same data;
 * 2. the binding against the pure-Java reference mesher and culler
 *    (korvel.testing.JavaReference), same inputs, same records and bits.
 *
 * Each pair warms up together, then runs in alternating rounds (A B, B A,
 * ...), each round long enough to swamp the timer; the table gives the
 * median time per call of each side and the median and quartiles of the
 * per-round ratio. Prints Markdown.
 */
public final class KorvelBench {
    static final int ROUNDS = 31;
    static final long ROUND_NANOS = 4_000_000;
    static final long WARMUP_NANOS = 1_500_000_000L;
    static long sink;

    /** Runs {@code iterations} calls and returns the nanoseconds they took. */
    interface Loop {
        long run(int iterations);
    }

    public static void main(String[] args) {
        SplittableRandom rng = new SplittableRandom(2026);
        System.out.printf("korvel %d, %s %s, %d processors%n%n", Korvel.version(),
                System.getProperty("java.vm.name"), System.getProperty("java.version"),
                Runtime.getRuntime().availableProcessors());

        byte[] terrain = Sections.terrain(rng, 8);
        ByteBuffer out = ByteBuffer.allocateDirect(Korvel.MAX_SECTION_VERTICES * Korvel.RECORD_BYTES)
                .order(ByteOrder.LITTLE_ENDIAN);
        System.out.println("| workload | C from C | through korvel.Korvel | binding over C (quartiles) |");
        System.out.println("|---|---:|---:|---:|");
        ByteBuffer terrainDirect = direct(terrain);
        long[] cSink = new long[1];
        // The terrain section is the target workload; the empty one (no
        // face, nothing written) shows the fixed cost of a call.
        ByteBuffer emptyDirect = direct(Sections.empty());
        for (ByteBuffer section : new ByteBuffer[] {terrainDirect, emptyDirect}) {
            compare(section == terrainDirect ? "mesh, terrain section" : "mesh, empty section",
                    n -> CLibrary.meshLoopNanos(section, out, n, cSink),
                    n -> {
                        long start = System.nanoTime();
                        for (int i = 0; i < n; ++i) sink += Korvel.meshSection(section, out);
                        return System.nanoTime() - start;
                    }, true);
        }
        float[] planes = {1, 0, 1, 0, -1, 0, 1, 0, 0, 1, 1, 0, 0, -1, 1, 0, 0, 0, 1, -1, 0, 0, -1, 200};
        FloatBuffer planesDirect = floats(planes);
        int count = 4096;
        float[] boxes = boxes(rng, count);
        FloatBuffer boxesDirect = floats(boxes);
        ByteBuffer bits = ByteBuffer.allocateDirect(Korvel.bitsetBytes(count));
        compare("cull, " + count + " boxes",
                n -> CLibrary.cullLoopNanos(planesDirect, boxesDirect, count, bits, n, cSink),
                n -> {
                    long start = System.nanoTime();
                    for (int i = 0; i < n; ++i) sink += Korvel.cullBoxes(planesDirect, boxesDirect, count, bits);
                    return System.nanoTime() - start;
                }, true);
        // Arrays are copied in and the written part copied back: the same
        // work against the same C calls on direct buffers.
        byte[] outArray = new byte[out.capacity()];
        compare("mesh, terrain section, arrays",
                n -> CLibrary.meshLoopNanos(terrainDirect, out, n, cSink),
                n -> {
                    long start = System.nanoTime();
                    for (int i = 0; i < n; ++i) sink += Korvel.meshSection(terrain, outArray);
                    return System.nanoTime() - start;
                }, true);
        byte[] bitsArray = new byte[Korvel.bitsetBytes(count)];
        compare("cull, " + count + " boxes, arrays",
                n -> CLibrary.cullLoopNanos(planesDirect, boxesDirect, count, bits, n, cSink),
                n -> {
                    long start = System.nanoTime();
                    for (int i = 0; i < n; ++i) sink += Korvel.cullBoxes(planes, boxes, count, bitsArray);
                    return System.nanoTime() - start;
                }, true);

        System.out.println();
        System.out.println("| workload | pure Java | korvel.Korvel | binding's speed-up (quartiles) |");
        System.out.println("|---|---:|---:|---:|");
        byte[][] sections = {terrain, Sections.caves(rng), Sections.random(rng, 0.5), Sections.checkerboard(1),
            Sections.empty()};
        String[] names = {"terrain", "caves", "random, half solid", "checkerboard (largest mesh)", "empty"};
        for (int s = 0; s < sections.length; ++s) {
            byte[] section = sections[s];
            ByteBuffer sectionDirect = direct(section);
            compare("mesh, " + names[s],
                    n -> {
                        long start = System.nanoTime();
                        for (int i = 0; i < n; ++i) sink += JavaReference.mesh(section, out, Korvel.MAX_SECTION_VERTICES);
                        return System.nanoTime() - start;
                    },
                    n -> {
                        long start = System.nanoTime();
                        for (int i = 0; i < n; ++i) sink += Korvel.meshSection(sectionDirect, out);
                        return System.nanoTime() - start;
                    }, false);
        }
        for (int batch : new int[] {4096, 65_536}) {
            float[] batchBoxes = boxes(rng, batch);
            FloatBuffer batchDirect = floats(batchBoxes);
            ByteBuffer batchBits = ByteBuffer.allocateDirect(Korvel.bitsetBytes(batch));
            byte[] referenceBits = new byte[Korvel.bitsetBytes(batch)];
            compare("cull, " + batch + " boxes",
                    n -> {
                        long start = System.nanoTime();
                        for (int i = 0; i < n; ++i) sink += JavaReference.cull(planes, batchBoxes, batch, referenceBits);
                        return System.nanoTime() - start;
                    },
                    n -> {
                        long start = System.nanoTime();
                        for (int i = 0; i < n; ++i) sink += Korvel.cullBoxes(planesDirect, batchDirect, batch, batchBits);
                        return System.nanoTime() - start;
                    }, false);
        }
        System.out.printf("%n(checksum %d)%n", sink + cSink[0]);
    }

    /**
     * Medians of A and B per call, in alternating rounds. {@code overhead}
     * prints B / A as a percentage over A (the binding's cost over C), else
     * A / B as a speed-up.
     */
    static void compare(String name, Loop a, Loop b, boolean overhead) {
        int na = calibrate(a), nb = calibrate(b);
        long until = System.nanoTime() + WARMUP_NANOS;
        while (System.nanoTime() < until) {
            a.run(na);
            b.run(nb);
        }
        double[] ta = new double[ROUNDS], tb = new double[ROUNDS];
        for (int r = 0; r < ROUNDS; ++r) {
            if (r % 2 == 0) {
                ta[r] = (double) a.run(na) / na;
                tb[r] = (double) b.run(nb) / nb;
            } else {
                tb[r] = (double) b.run(nb) / nb;
                ta[r] = (double) a.run(na) / na;
            }
        }
        // The ratio of each round's pair, whose two halves ran back to
        // back: its median, and its quartiles as the spread.
        double[] ratios = new double[ROUNDS];
        for (int r = 0; r < ROUNDS; ++r) ratios[r] = overhead ? tb[r] / ta[r] : ta[r] / tb[r];
        Arrays.sort(ratios);
        double low = ratios[ROUNDS / 4], mid = ratios[ROUNDS / 2], high = ratios[ROUNDS - 1 - ROUNDS / 4];
        String ratio = overhead
                ? String.format("%+.1f %% (%+.1f to %+.1f)", 100 * (mid - 1), 100 * (low - 1), 100 * (high - 1))
                : String.format("%.1f× (%.1f-%.1f)", mid, low, high);
        System.out.printf("| %s | %s | %s | %s |%n", name, time(median(ta)), time(median(tb)), ratio);
    }

    static int calibrate(Loop loop) {
        int n = 1;
        while (true) {
            long t = loop.run(n);
            if (t >= ROUND_NANOS / 4 || n >= 1 << 24) {
                return (int) Math.max(1, Math.min(1L << 24, (long) n * ROUND_NANOS / Math.max(1, t)));
            }
            n *= 2;
        }
    }

    static double median(double[] values) {
        double[] sorted = values.clone();
        Arrays.sort(sorted);
        return sorted[sorted.length / 2];
    }

    static String time(double nanos) {
        return nanos >= 1000 ? String.format("%,.2f µs", nanos / 1000) : String.format("%.0f ns", nanos);
    }

    static ByteBuffer direct(byte[] bytes) {
        return ByteBuffer.allocateDirect(bytes.length).put(bytes).flip();
    }

    static FloatBuffer floats(float[] values) {
        FloatBuffer f = ByteBuffer.allocateDirect(4 * values.length).order(ByteOrder.nativeOrder()).asFloatBuffer();
        return f.put(values).flip();
    }

    /** Section-sized boxes scattered in front of and around the camera: about half are visible. */
    static float[] boxes(SplittableRandom rng, int count) {
        float[] b = new float[6 * count];
        for (int i = 0; i < count; ++i) {
            float x = (float) rng.nextDouble(-250, 250), y = (float) rng.nextDouble(-100, 100);
            float z = (float) rng.nextDouble(-100, 300);
            float[] box = {x, y, z, x + 16, y + 16, z + 16};
            System.arraycopy(box, 0, b, 6 * i, 6);
        }
        return b;
    }
}
