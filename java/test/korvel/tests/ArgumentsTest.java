package korvel.tests;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.nio.FloatBuffer;
import java.util.List;
import java.util.function.Supplier;
import java.util.stream.Stream;
import korvel.Korvel;
import korvel.testing.Sections;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.TestFactory;
import org.junit.jupiter.api.function.Executable;

/**
 * Every argument the binding refuses: the exception's type, a message that
 * names the argument, and outputs exactly as they were (checked against
 * canaries), so a rejected call provably wrote nothing.
 */
class ArgumentsTest {
    /** A call on fresh buffers, what it must throw, what the message must name, and the outputs to watch. */
    static final class Case {
        final String name;
        final Class<? extends Throwable> type;
        final String names;
        final Supplier<Call> call;

        Case(String name, Class<? extends Throwable> type, String names, Supplier<Call> call) {
            this.name = name;
            this.type = type;
            this.names = names;
            this.call = call;
        }
    }

    static final class Call {
        final Executable run;
        final List<ByteBuffer> buffers;
        final List<byte[]> arrays;

        Call(Executable run, List<ByteBuffer> buffers, List<byte[]> arrays) {
            this.run = run;
            this.buffers = buffers;
            this.arrays = arrays;
        }
    }

    static final int COUNT = 20;

    static ByteBuffer section() {
        return ByteBuffer.allocateDirect(4096).put(Sections.checkerboard(3)).flip();
    }

    static ByteBuffer out() {
        return Fixtures.canaryDirect(100 * 12);
    }

    static FloatBuffer floats(int n) {
        FloatBuffer f = ByteBuffer.allocateDirect(4 * n).order(ByteOrder.nativeOrder()).asFloatBuffer();
        for (int i = 0; i < n; ++i) f.put(i, 1.0f + i);
        return f;
    }

    static ByteBuffer bits() {
        return Fixtures.canaryDirect(Korvel.bitsetBytes(COUNT) + 4);
    }

    static Call mesh(ByteBuffer section, ByteBuffer out) {
        return new Call(() -> Korvel.meshSection(section, out), out == null ? List.of() : List.of(out), List.of());
    }

    static Call meshArrays(byte[] section, byte[] out) {
        return new Call(() -> Korvel.meshSection(section, out), List.of(), out == null ? List.of() : List.of(out));
    }

    static Call cull(FloatBuffer planes, FloatBuffer boxes, int count, ByteBuffer bits) {
        return new Call(() -> Korvel.cullBoxes(planes, boxes, count, bits), bits == null ? List.of() : List.of(bits),
                List.of());
    }

    static Call cullArrays(float[] planes, float[] boxes, int count, byte[] bits) {
        return new Call(() -> Korvel.cullBoxes(planes, boxes, count, bits), List.of(),
                bits == null ? List.of() : List.of(bits));
    }

    static Stream<Case> cases() {
        Class<NullPointerException> npe = NullPointerException.class;
        Class<IllegalArgumentException> iae = IllegalArgumentException.class;
        Class<IndexOutOfBoundsException> ioobe = IndexOutOfBoundsException.class;
        return Stream.of(
                // meshing
                new Case("null section", npe, "section", () -> mesh(null, out())),
                new Case("null out", npe, "out", () -> mesh(section(), null)),
                new Case("null section array", npe, "section", () -> meshArrays(null, Fixtures.canaryArray(1200))),
                new Case("null out array", npe, "out", () -> meshArrays(new byte[4096], null)),
                new Case("section of 4095 bytes", ioobe, "section", () -> mesh(section().position(1), out())),
                new Case("section array of 4095 bytes", ioobe, "section",
                        () -> meshArrays(new byte[4095], Fixtures.canaryArray(1200))),
                new Case("out with room for no record", ioobe, "out", () -> mesh(section(), out().limit(11))),
                new Case("out array of 11 bytes", ioobe, "out", () -> meshArrays(new byte[4096], Fixtures.canaryArray(11))),
                new Case("read-only direct out", iae, "out", () -> {
                    ByteBuffer out = out();
                    return new Call(() -> Korvel.meshSection(section(), out.asReadOnlyBuffer()), List.of(out), List.of());
                }),
                new Case("read-only heap out", iae, "out", () -> {
                    byte[] out = Fixtures.canaryArray(1200);
                    return new Call(() -> Korvel.meshSection(section(), ByteBuffer.wrap(out).asReadOnlyBuffer()),
                            List.of(), List.of(out));
                }),
                new Case("out at an odd address", iae, "out", () -> mesh(section(), out().position(1))),
                // culling
                new Case("null planes", npe, "planes", () -> cull(null, floats(6 * COUNT), COUNT, bits())),
                new Case("null boxes", npe, "boxes", () -> cull(floats(24), null, COUNT, bits())),
                new Case("null bits", npe, "bits", () -> cull(floats(24), floats(6 * COUNT), COUNT, null)),
                new Case("null planes array", npe, "planes",
                        () -> cullArrays(null, new float[6 * COUNT], COUNT, Fixtures.canaryArray(8))),
                new Case("null boxes array", npe, "boxes",
                        () -> cullArrays(new float[24], null, COUNT, Fixtures.canaryArray(8))),
                new Case("null bits array", npe, "bits", () -> cullArrays(new float[24], new float[6 * COUNT], COUNT, null)),
                new Case("count -1", iae, "count", () -> cull(floats(24), floats(6 * COUNT), -1, bits())),
                new Case("count MIN_VALUE", iae, "count",
                        () -> cull(floats(24), floats(6 * COUNT), Integer.MIN_VALUE, bits())),
                new Case("count -1, arrays", iae, "count",
                        () -> cullArrays(new float[24], new float[6], -1, Fixtures.canaryArray(8))),
                // an empty batch is checked like any other
                new Case("count 0, null bits", npe, "bits", () -> cull(floats(24), floats(0), 0, null)),
                new Case("count 0, 23 plane floats", ioobe, "planes",
                        () -> cullArrays(new float[23], new float[0], 0, new byte[0])),
                new Case("count 0, read-only bits", iae, "bits", () -> {
                    ByteBuffer bits = bits();
                    return new Call(() -> Korvel.cullBoxes(floats(24), floats(0), 0, bits.asReadOnlyBuffer()),
                            List.of(bits), List.of());
                }),
                new Case("count 0, planes at an odd address", iae, "planes", () -> cull(
                        ByteBuffer.allocateDirect(97).position(1).slice().order(ByteOrder.nativeOrder()).asFloatBuffer(),
                        floats(0), 0, bits())),
                new Case("23 plane floats", ioobe, "planes",
                        () -> cull(floats(24).position(1), floats(6 * COUNT), COUNT, bits())),
                new Case("23 plane floats, arrays", ioobe, "planes",
                        () -> cullArrays(new float[23], new float[6 * COUNT], COUNT, Fixtures.canaryArray(8))),
                new Case("one box float short", ioobe, "boxes",
                        () -> cull(floats(24), floats(6 * COUNT).limit(6 * COUNT - 1), COUNT, bits())),
                new Case("one box float short, arrays", ioobe, "boxes",
                        () -> cullArrays(new float[24], new float[6 * COUNT - 1], COUNT, Fixtures.canaryArray(8))),
                new Case("count whose box floats overflow an int", ioobe, "boxes",
                        () -> cull(floats(24), floats(6 * COUNT), Integer.MAX_VALUE, bits())),
                new Case("one bits byte short", ioobe, "bits", () -> cull(floats(24), floats(6 * COUNT), COUNT,
                        bits().limit(Korvel.bitsetBytes(COUNT) - 1))),
                new Case("one bits byte short, arrays", ioobe, "bits", () -> cullArrays(new float[24],
                        new float[6 * COUNT], COUNT, Fixtures.canaryArray(Korvel.bitsetBytes(COUNT) - 1))),
                new Case("read-only bits", iae, "bits", () -> {
                    ByteBuffer bits = bits();
                    return new Call(() -> Korvel.cullBoxes(floats(24), floats(6 * COUNT), COUNT, bits.asReadOnlyBuffer()),
                            List.of(bits), List.of());
                }),
                new Case("big-endian direct planes", iae, "planes", () -> cull(
                        ByteBuffer.allocateDirect(96).order(ByteOrder.BIG_ENDIAN).asFloatBuffer(), floats(6 * COUNT),
                        COUNT, bits())),
                new Case("big-endian direct boxes", iae, "boxes", () -> cull(floats(24),
                        ByteBuffer.allocateDirect(24 * COUNT).order(ByteOrder.BIG_ENDIAN).asFloatBuffer(), COUNT,
                        bits())),
                new Case("planes at an odd address", iae, "planes", () -> cull(
                        ByteBuffer.allocateDirect(97).position(1).slice().order(ByteOrder.nativeOrder()).asFloatBuffer(),
                        floats(6 * COUNT), COUNT, bits())),
                new Case("boxes at an odd address", iae, "boxes", () -> cull(floats(24),
                        ByteBuffer.allocateDirect(24 * COUNT + 2).position(2).slice().order(ByteOrder.nativeOrder())
                                .asFloatBuffer(), COUNT, bits())),
                new Case("bits inside the boxes", iae, "bits", () -> {
                    ByteBuffer shared = ByteBuffer.allocateDirect(24 * COUNT).order(ByteOrder.nativeOrder());
                    for (int i = 0; i < shared.capacity(); ++i) shared.put(i, Fixtures.canary(i));
                    ByteBuffer bits = shared.duplicate().position(40);
                    return new Call(() -> Korvel.cullBoxes(floats(24), shared.asFloatBuffer(), COUNT, bits),
                            List.of(shared), List.of());
                }),
                new Case("bits inside the planes", iae, "bits", () -> {
                    ByteBuffer shared = ByteBuffer.allocateDirect(96).order(ByteOrder.nativeOrder());
                    ByteBuffer bits = shared.duplicate().position(92);
                    return new Call(() -> Korvel.cullBoxes(shared.asFloatBuffer(), floats(6), 1, bits),
                            List.of(shared), List.of());
                }),
                // the bitset's size
                new Case("bitsetBytes(-1)", iae, "count", () -> new Call(() -> Korvel.bitsetBytes(-1), List.of(), List.of())),
                new Case("bitsetBytes(MIN_VALUE)", iae, "count",
                        () -> new Call(() -> Korvel.bitsetBytes(Integer.MIN_VALUE), List.of(), List.of())));
    }

    @TestFactory
    Stream<DynamicTest> everyRejectedCallThrowsNamingTheArgumentAndWritesNothing() {
        return check(cases());
    }

    // The native part checks again that each part lies inside its buffer's
    // memory (the array's length, the direct buffer's capacity), whatever
    // Korvel.java passes it: these cases call it directly, with offsets the
    // checks in Java never let through, on buffers between canaries.

    static final int FULL = Korvel.MAX_SECTION_VERTICES;

    static Object nativeMesh(byte[] sectionArray, ByteBuffer sectionBuffer, int sectionOffset, byte[] outArray,
            ByteBuffer outBuffer, int outOffset, int capacity) throws Throwable {
        return privateCall("nativeMesh", new Class<?>[] {byte[].class, ByteBuffer.class, int.class, byte[].class,
            ByteBuffer.class, int.class, int.class},
                sectionArray, sectionBuffer, sectionOffset, outArray, outBuffer, outOffset, capacity);
    }

    static Object nativeCull(float[] planesArray, FloatBuffer planesBuffer, int planesOffset, float[] boxesArray,
            FloatBuffer boxesBuffer, int boxesOffset, int count, byte[] bitsArray, ByteBuffer bitsBuffer, int bitsOffset)
            throws Throwable {
        return privateCall("nativeCull", new Class<?>[] {float[].class, FloatBuffer.class, int.class, float[].class,
            FloatBuffer.class, int.class, int.class, byte[].class, ByteBuffer.class, int.class},
                planesArray, planesBuffer, planesOffset, boxesArray, boxesBuffer, boxesOffset, count, bitsArray,
                bitsBuffer, bitsOffset);
    }

    /** Korvel's private native {@code name}, its result turned into an exception by Korvel's own mapping. */
    static Object privateCall(String name, Class<?>[] types, Object... args) throws Throwable {
        Method method = Korvel.class.getDeclaredMethod(name, types);
        Method result = Korvel.class.getDeclaredMethod("result", int.class);
        method.setAccessible(true);
        result.setAccessible(true);
        Korvel.version();
        try {
            return result.invoke(null, method.invoke(null, args));
        } catch (InvocationTargetException e) {
            throw e.getCause();
        }
    }

    static Call raw(Executable run, List<ByteBuffer> buffers, List<byte[]> arrays) {
        return new Call(run, buffers, arrays);
    }

    static Stream<Case> nativeCases() {
        Class<IndexOutOfBoundsException> ioobe = IndexOutOfBoundsException.class;
        byte[] section = Sections.checkerboard(3);
        return Stream.of(
                new Case("section array from 1", ioobe, "section", () -> {
                    byte[] out = Fixtures.canaryArray(FULL * 12);
                    return raw(() -> nativeMesh(section, null, 1, out, null, 0, FULL), List.of(), List.of(out));
                }),
                new Case("direct section from 1", ioobe, "section", () -> {
                    ByteBuffer out = Fixtures.canaryDirect(FULL * 12);
                    return raw(() -> nativeMesh(null, ByteBuffer.allocateDirect(4096), 1, null, out, 0, FULL),
                            List.of(out), List.of());
                }),
                new Case("out array one record short", ioobe, "out", () -> {
                    byte[] out = Fixtures.canaryArray(FULL * 12 - 1);
                    return raw(() -> nativeMesh(section, null, 0, out, null, 0, FULL), List.of(), List.of(out));
                }),
                new Case("out array from past its end", ioobe, "out", () -> {
                    byte[] out = Fixtures.canaryArray(1200);
                    return raw(() -> nativeMesh(section, null, 0, out, null, 1200, 1), List.of(), List.of(out));
                }),
                new Case("out array from a negative offset", ioobe, "out", () -> {
                    byte[] out = Fixtures.canaryArray(1200);
                    return raw(() -> nativeMesh(section, null, 0, out, null, -12, 10), List.of(), List.of(out));
                }),
                new Case("direct out, a slice, from its last byte", ioobe, "out", () -> {
                    ByteBuffer parent = Fixtures.canaryDirect(2 * 1200);
                    return raw(() -> nativeMesh(section, null, 0, null, parent.slice(0, 1200), 1188, 100),
                            List.of(parent), List.of());
                }),
                new Case("direct out past Integer.MAX_VALUE bytes", ioobe, "out", () -> {
                    ByteBuffer out = Fixtures.canaryDirect(1200);
                    return raw(() -> nativeMesh(section, null, 0, null, out, 0, Integer.MAX_VALUE), List.of(out),
                            List.of());
                }),
                new Case("planes array from 1", ioobe, "planes", () -> {
                    byte[] bits = Fixtures.canaryArray(8);
                    return raw(() -> nativeCull(new float[24], null, 1, new float[6], null, 0, 1, bits, null, 0),
                            List.of(), List.of(bits));
                }),
                new Case("direct planes from 1", ioobe, "planes", () -> {
                    byte[] bits = Fixtures.canaryArray(8);
                    return raw(() -> nativeCull(null, floats(24), 1, new float[6], null, 0, 1, bits, null, 0),
                            List.of(), List.of(bits));
                }),
                new Case("boxes array one float short", ioobe, "boxes", () -> {
                    byte[] bits = Fixtures.canaryArray(8);
                    return raw(() -> nativeCull(new float[24], null, 0, new float[6 * COUNT - 1], null, 0, COUNT, bits,
                            null, 0), List.of(), List.of(bits));
                }),
                new Case("direct boxes, a slice, from 6", ioobe, "boxes", () -> {
                    ByteBuffer bits = bits();
                    FloatBuffer boxes = floats(12 * COUNT).slice(0, 6 * COUNT);
                    return raw(() -> nativeCull(null, floats(24), 0, null, boxes, 6, COUNT, null, bits, 0),
                            List.of(bits), List.of());
                }),
                new Case("bits array one byte short", ioobe, "bits", () -> {
                    byte[] bits = Fixtures.canaryArray(Korvel.bitsetBytes(COUNT) - 1);
                    return raw(() -> nativeCull(new float[24], null, 0, new float[6 * COUNT], null, 0, COUNT, bits,
                            null, 0), List.of(), List.of(bits));
                }),
                new Case("direct bits, a slice, from 1", ioobe, "bits", () -> {
                    ByteBuffer parent = Fixtures.canaryDirect(2 * Korvel.bitsetBytes(COUNT));
                    ByteBuffer bits = parent.slice(0, Korvel.bitsetBytes(COUNT));
                    return raw(() -> nativeCull(null, floats(24), 0, null, floats(6 * COUNT), 0, COUNT, null, bits, 1),
                            List.of(parent), List.of());
                }));
    }

    @TestFactory
    Stream<DynamicTest> theNativePartRefusesAnyPartOutsideItsBuffer() {
        return check(nativeCases());
    }

    private static Stream<DynamicTest> check(Stream<Case> cases) {
        return cases.map(c -> DynamicTest.dynamicTest(c.name, () -> {
            Call call = c.call.get();
            List<byte[]> before = call.buffers.stream().map(Fixtures::contents).toList();
            List<byte[]> arraysBefore = call.arrays.stream().map(byte[]::clone).toList();
            Throwable thrown = assertThrows(c.type, call.run);
            String message = String.valueOf(thrown.getMessage());
            assertTrue(message.contains(c.names), "message names " + c.names + ": " + message);
            for (int i = 0; i < before.size(); ++i) {
                assertArrayEquals(before.get(i), Fixtures.contents(call.buffers.get(i)), "output written");
            }
            for (int i = 0; i < arraysBefore.size(); ++i) {
                assertArrayEquals(arraysBefore.get(i), call.arrays.get(i), "output written");
            }
        }));
    }
}
