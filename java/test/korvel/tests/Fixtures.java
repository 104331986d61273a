package korvel.tests;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.SplittableRandom;
import java.util.stream.Collectors;
import korvel.Korvel;
import korvel.testing.CLibrary;
import korvel.testing.JavaReference;

/** Buffers with known contents, and the two oracles applied to copies of them. */
final class Fixtures {
    private Fixtures() {}

    /** A byte no call writes by chance: depends on the index, never 0. */
    static byte canary(int i) {
        return (byte) (0xA5 ^ (i * 7) | 1);
    }

    static ByteBuffer canaryDirect(int bytes) {
        ByteBuffer b = ByteBuffer.allocateDirect(bytes);
        for (int i = 0; i < bytes; ++i) b.put(i, canary(i));
        return b;
    }

    static byte[] canaryArray(int bytes) {
        byte[] b = new byte[bytes];
        for (int i = 0; i < bytes; ++i) b[i] = canary(i);
        return b;
    }

    /** Everything in the buffer, 0 to capacity, whatever its position and limit. */
    static byte[] contents(ByteBuffer b) {
        byte[] all = new byte[b.capacity()];
        b.duplicate().clear().get(all);
        return all;
    }

    static byte[] randomBytes(SplittableRandom rng, int n) {
        byte[] b = new byte[n];
        for (int i = 0; i < n; ++i) b[i] = (byte) rng.nextInt(256);
        return b;
    }

    /**
     * The mesh of {@code section} into {@code region} (a copy of the output's
     * bytes from its position) by the Java reference and by the C library
     * through its own entry: both must agree, records and count, before
     * either is used as the expected result.
     */
    static Result expectedMesh(byte[] section, byte[] region, int capacity) {
        byte[] java = region.clone();
        int javaCount = JavaReference.mesh(section, ByteBuffer.wrap(java).order(ByteOrder.LITTLE_ENDIAN), capacity);
        byte[] c = region.clone();
        int cCount = CLibrary.mesh(section, c, capacity);
        assertArrayEquals(java, c, "the Java reference and the C library disagree on the records");
        if (javaCount != cCount) {
            throw new AssertionError("the Java reference wrote " + javaCount + " records, the C library " + cCount);
        }
        return new Result(javaCount, java);
    }

    /** The same for culling: bits is the bitset's bytes from index 0. */
    static Result expectedCull(float[] planes, float[] boxes, int count, byte[] bits) {
        byte[] java = bits.clone();
        int javaCount = JavaReference.cull(planes, boxes, count, java);
        byte[] c = bits.clone();
        int cCount = CLibrary.cull(planes, boxes, count, c);
        assertArrayEquals(java, c, "the Java reference and the C library disagree on the bits");
        if (javaCount != cCount) {
            throw new AssertionError("the Java reference counted " + javaCount + " visible, the C library " + cCount);
        }
        return new Result(javaCount, java);
    }

    static final class Result {
        final int count;
        final byte[] bytes;

        Result(int count, byte[] bytes) {
            this.count = count;
            this.bytes = bytes;
        }
    }

    static int capacityOf(ByteBuffer out) {
        return out.remaining() / Korvel.RECORD_BYTES;
    }

    /** Where a class was loaded from: its jar. */
    static Path jarOf(Class<?> type) {
        return Path.of(type.getProtectionDomain().getCodeSource().getLocation().getPath());
    }

    /** The jars of this suite, the testing support and korvel itself, for a child JVM. */
    static List<Path> suiteClassPath() {
        return List.of(jarOf(Fixtures.class), jarOf(JavaReference.class), jarOf(Korvel.class));
    }

    /** How a child JVM ended: its exit status and everything it printed. */
    static final class Run {
        final int exit;
        final String output;

        Run(int exit, String output) {
            this.exit = exit;
            this.output = output;
        }
    }

    /**
     * Starts {@code main} in a fresh JVM with {@code options}, on
     * {@code classPath}, without LD_LIBRARY_PATH, and with the variables of
     * {@code environment} set (or, given as null, removed); its output and
     * errors in one stream.
     */
    static Process startJava(List<String> options, List<Path> classPath, Map<String, String> environment,
            Class<?> main, String... args) throws IOException {
        List<String> command = new ArrayList<>();
        command.add(Path.of(System.getProperty("java.home"), "bin", "java").toString());
        command.addAll(options);
        command.add("-cp");
        command.add(classPath.stream().map(Path::toString).collect(Collectors.joining(":")));
        command.add(main.getName());
        command.addAll(List.of(args));
        ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true);
        builder.environment().remove("LD_LIBRARY_PATH");
        environment.forEach((name, value) -> {
            if (value == null) {
                builder.environment().remove(name);
            } else {
                builder.environment().put(name, value);
            }
        });
        return builder.start();
    }

    /** Waits for a JVM {@link #startJava} started, reading everything it prints. */
    static Run finish(Process process) throws IOException, InterruptedException {
        String output = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        return new Run(process.waitFor(), output);
    }

    /** {@link #startJava} and {@link #finish}. */
    static Run runJava(List<String> options, List<Path> classPath, Map<String, String> environment, Class<?> main,
            String... args) throws IOException, InterruptedException {
        return finish(startJava(options, classPath, environment, main, args));
    }

    /** {@link #runJava} on this suite's class path, finding korvel as this JVM did. */
    static Run runJava(List<String> options, Class<?> main, String... args) throws IOException, InterruptedException {
        List<String> all = new ArrayList<>(options);
        all.add("-Dkorvel.library=" + System.getProperty("korvel.library"));
        return runJava(all, suiteClassPath(), Map.of(), main, args);
    }
}
