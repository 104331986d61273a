package korvel;

import java.io.File;
import java.io.IOException;
import java.net.URISyntaxException;
import java.nio.Buffer;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.FloatBuffer;
import java.nio.charset.Charset;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.security.CodeSource;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;

/**
 * korvel from the JVM: section meshing and frustum culling through
 * libkorvel.so, the five C functions of {@code korvel.h}.
 *
 * <h2>Buffers</h2>
 * Every method reads its arguments from the buffer's position to its limit
 * (or from index 0 of an array) and <b>changes no position, limit or
 * mark</b>: the caller advances a buffer when it wants to. Nothing is kept
 * past a call, and the library never writes an input.
 * <ul>
 * <li>Direct buffers are passed by address ({@code GetDirectBufferAddress}),
 *     never copied: a mesh lands in the caller's buffer, ready to hand to
 *     OpenGL.</li>
 * <li>Arrays, and heap buffers backed by an accessible array, are copied:
 *     the part the call reads into native memory of the calling thread's
 *     own, and back only the bytes the call wrote, so calls writing
 *     disjoint parts of one array never undo each other. An array is never
 *     pinned, since a pinned array holds up every thread that allocates
 *     until the call ends. The copy costs about as much as the call: keep
 *     buffers direct where speed matters.</li>
 * <li>An input with no reachable array (a read-only heap buffer, a
 *     {@code FloatBuffer} view of a heap {@code ByteBuffer}) is first
 *     copied, the part the call reads only, into a temporary array.</li>
 * </ul>
 * Each buffer's position and limit are read once per call; a buffer whose
 * position another thread moves during the call gets a result for one of
 * the positions or an exception, and nothing outside the buffer is read or
 * written.
 *
 * <h2>Byte order and alignment</h2>
 * Face vertex records are little-endian, whatever the {@code ByteBuffer}'s
 * own {@link ByteBuffer#order() order} says: read them with
 * {@code out.order(ByteOrder.LITTLE_ENDIAN)} (x86-64's native order). A
 * direct {@code FloatBuffer} must be in native order
 * ({@code ByteBuffer.allocateDirect(n).order(ByteOrder.nativeOrder()).asFloatBuffer()}),
 * or its floats would reach C byte-swapped; that is checked. The output's
 * first record must be 2-byte aligned and a direct {@code FloatBuffer}'s
 * first float 4-byte aligned (they are, unless the buffer was sliced at an
 * odd byte); that is checked too.
 *
 * <h2>Errors</h2>
 * Arguments are checked before the native call. A null is a
 * {@link NullPointerException}, a buffer too small for what the call needs an
 * {@link IndexOutOfBoundsException}, anything else wrong (a negative count,
 * a read-only output, a direct {@code FloatBuffer} not in native
 * order, a misaligned buffer, outputs overlapping inputs) an
 * {@link IllegalArgumentException}. Each
 * message names the argument. A rejected call has written nothing.
 *
 * <h2>Threads</h2>
 * Every method may be called from any thread at any time, concurrently.
 * Concurrent calls may share inputs but not outputs (not one byte of a
 * visibility bitset), and no thread may change a call's buffers while it
 * runs.
 *
 * <h2>Loading</h2>
 * The class loads two files when first used: {@code libkorvel.so.1} (the
 * library) and {@code libkorvel_jni.so} (this binding's native part) from
 * the same folder. The library is looked for
 * <ol>
 * <li>at the path in the system property {@code korvel.library}, when set
 *     (then nothing else is tried);</li>
 * <li>beside the jar this class came from;</li>
 * <li>in each folder of {@code java.library.path};</li>
 * <li>in the jar itself, which carries the natives of the platforms it was
 *     built for under {@code natives/PLATFORM/} (such as
 *     {@code natives/linux-x86_64/}), extracted on first use into
 *     {@code $XDG_CACHE_HOME/korvel/HASH/} (else
 *     {@code ~/.cache/korvel/HASH/}), HASH naming the natives' contents,
 *     and checked against the SHA-256 the jar lists for each before they
 *     are loaded.</li>
 * </ol>
 * In each folder {@code libkorvel.so.1} is tried, then {@code libkorvel.so}.
 * When nothing loads, or the library's interface version is not
 * {@value #INTERFACE_VERSION}, the first use throws
 * {@link UnsatisfiedLinkError} saying what was tried (later uses,
 * {@link NoClassDefFoundError}, as for any class whose initialisation
 * failed). The native files load in one class loader per JVM: a second
 * class loader that loads this class gets an {@code UnsatisfiedLinkError}
 * saying so.
 */
public final class Korvel {
    /** The interface version this binding mirrors ({@code KORVEL_VERSION}). */
    public static final int INTERFACE_VERSION = 100;

    /** Bytes of a section: 16 x 16 x 16 block ids, index y*256 + z*16 + x; 0 is empty. */
    public static final int SECTION_BYTES = 4096;
    /** Voxels along each edge of a section. */
    public static final int SECTION_EDGE = 16;

    /** Bytes of one face vertex record, the output stride. */
    public static final int RECORD_BYTES = 12;
    /** Offset of x (u8, corner x 0..16) in a record. */
    public static final int OFFSET_X = 0;
    /** Offset of y (u8, corner y 0..16) in a record. */
    public static final int OFFSET_Y = 1;
    /** Offset of z (u8, corner z 0..16) in a record. */
    public static final int OFFSET_Z = 2;
    /** Offset of the face code (u8, {@code FACE_*}) in a record. */
    public static final int OFFSET_FACE = 3;
    /** Offset of u (u16 little-endian, 0 or 1) in a record. */
    public static final int OFFSET_U = 4;
    /** Offset of v (u16 little-endian, 0 or 1) in a record. */
    public static final int OFFSET_V = 6;
    /** Offset of the block id (u16 little-endian, 1..255) in a record. */
    public static final int OFFSET_BLOCK = 8;
    /** Offset of the light (u16 little-endian, always {@link #LIGHT}) in a record. */
    public static final int OFFSET_LIGHT = 10;
    /** The light value of every record. */
    public static final int LIGHT = 0xF0F0;
    /** Records per visible face: two triangles. */
    public static final int VERTICES_PER_FACE = 6;
    /** Records of the largest mesh (the 3-D checkerboard): an output this large always holds a whole mesh. */
    public static final int MAX_SECTION_VERTICES = 36 * 2048;

    /** Face codes: the side of the voxel a face is on. */
    public static final int FACE_NEG_Y = 0, FACE_POS_Y = 1, FACE_NEG_Z = 2, FACE_POS_Z = 3, FACE_NEG_X = 4,
            FACE_POS_X = 5;

    /** Floats of the six frustum planes (a, b, c, d each); inside when a*x + b*y + c*z + d >= 0. */
    public static final int PLANE_FLOATS = 24;
    /** Floats of one box: min x, min y, min z, max x, max y, max z. */
    public static final int BOX_FLOATS = 6;

    // Codes the native part returns, instead of a count, for what only it
    // can see: the addresses, the buffers' real sizes and its own memory.
    // Nothing was written when it returns one.
    private static final int MISALIGNED_OUT = -2;
    private static final int MISALIGNED_PLANES = -3;
    private static final int MISALIGNED_BOXES = -4;
    private static final int BITS_OVERLAP_INPUTS = -5;
    private static final int SECTION_OUTSIDE = -6;
    private static final int OUT_OUTSIDE = -7;
    private static final int PLANES_OUTSIDE = -8;
    private static final int BOXES_OUTSIDE = -9;
    private static final int BITS_OUTSIDE = -10;
    private static final int NO_SCRATCH = -11;

    private Korvel() {}

    /**
     * Bytes of a visibility bitset for {@code count} boxes: ceil(count / 8), without overflow.
     *
     * @throws IllegalArgumentException when {@code count} is negative
     */
    public static int bitsetBytes(int count) {
        if (count < 0) {
            throw new IllegalArgumentException("count must be 0 or more, got " + count);
        }
        return count / 8 + (count % 8 != 0 ? 1 : 0);
    }

    /** The library's interface version ({@value #INTERFACE_VERSION} once loaded, which the loader checks). */
    public static int version() {
        Loader.ensureLoaded();
        return nativeVersion();
    }

    /** Calls {@code korvel_init}, which does nothing; optional, like the C call. */
    public static void init() {
        Loader.ensureLoaded();
        nativeInit();
    }

    /** ((ax*bx + ay*by) + az*bz) in single precision, each step rounded, never fused. */
    public static float vec3Dot(float ax, float ay, float az, float bx, float by, float bz) {
        Loader.ensureLoaded();
        return nativeVec3Dot(ax, ay, az, bx, by, bz);
    }

    /**
     * Meshes the 4,096 bytes at {@code section}'s position into {@code out},
     * six 12-byte records per visible face, from {@code out}'s position.
     *
     * @param section at least {@value #SECTION_BYTES} bytes remaining; direct or array-backed (else copied)
     * @param out     writable, direct or array-backed; its capacity is {@code out.remaining() / 12}
     *                whole records, at least one. Only the returned records are written.
     * @return records written (a multiple of 6): the longest prefix of whole faces that fits;
     *         {@code capacity - 6} or less means the whole mesh
     */
    public static int meshSection(ByteBuffer section, ByteBuffer out) {
        Objects.requireNonNull(section, "section");
        Objects.requireNonNull(out, "out");
        Part in = input("section", section, SECTION_BYTES);
        Part to = output("out", out, RECORD_BYTES);
        Loader.ensureLoaded();
        return result(nativeMesh((byte[]) in.array, (ByteBuffer) in.direct, in.offset,
                (byte[]) to.array, (ByteBuffer) to.direct, to.offset, to.remaining / RECORD_BYTES));
    }

    /**
     * {@link #meshSection(ByteBuffer, ByteBuffer)} on arrays: the section is
     * {@code section[0..4095]}, the output holds {@code out.length / 12}
     * records from index 0.
     */
    public static int meshSection(byte[] section, byte[] out) {
        Objects.requireNonNull(section, "section");
        Objects.requireNonNull(out, "out");
        requireRemaining("section", section.length, SECTION_BYTES, "bytes");
        requireRemaining("out", out.length, RECORD_BYTES, "bytes");
        Loader.ensureLoaded();
        return result(nativeMesh(section, null, 0, out, null, 0, out.length / RECORD_BYTES));
    }

    /**
     * Culls {@code count} boxes against six planes, one bit per box in
     * {@code bits} from its position: bit i%8 of byte i/8 is 1 when box i is
     * visible. Bits past {@code count} in the last byte keep their values;
     * no byte after it is touched. An empty batch ({@code count} 0) returns
     * 0 and writes nothing; its arguments are checked all the same.
     *
     * @param planes {@value #PLANE_FLOATS} floats remaining; direct (native order) or array-backed (else copied)
     * @param boxes  {@code 6 * count} floats remaining; direct (native order) or array-backed (else copied)
     * @param count  boxes, 0 or more
     * @param bits   {@link #bitsetBytes(int) bitsetBytes(count)} bytes remaining; writable, direct or
     *               array-backed, not overlapping the inputs
     * @return the number of visible boxes
     */
    public static int cullBoxes(FloatBuffer planes, FloatBuffer boxes, int count, ByteBuffer bits) {
        Objects.requireNonNull(planes, "planes");
        Objects.requireNonNull(boxes, "boxes");
        Objects.requireNonNull(bits, "bits");
        requireCount(count);
        Part p = input("planes", planes, PLANE_FLOATS);
        Part b = input("boxes", boxes, (long) BOX_FLOATS * count);
        Part v = output("bits", bits, bitsetBytes(count));
        Loader.ensureLoaded();
        return result(nativeCull((float[]) p.array, (FloatBuffer) p.direct, p.offset,
                (float[]) b.array, (FloatBuffer) b.direct, b.offset, count,
                (byte[]) v.array, (ByteBuffer) v.direct, v.offset));
    }

    /**
     * {@link #cullBoxes(FloatBuffer, FloatBuffer, int, ByteBuffer)} on
     * arrays, each from index 0: {@code planes[0..23]}, {@code boxes[0..6*count-1]},
     * {@code bits[0..bitsetBytes(count)-1]}.
     */
    public static int cullBoxes(float[] planes, float[] boxes, int count, byte[] bits) {
        Objects.requireNonNull(planes, "planes");
        Objects.requireNonNull(boxes, "boxes");
        Objects.requireNonNull(bits, "bits");
        requireCount(count);
        requireRemaining("planes", planes.length, PLANE_FLOATS, "floats");
        requireRemaining("boxes", boxes.length, (long) BOX_FLOATS * count, "floats");
        requireRemaining("bits", bits.length, bitsetBytes(count), "bytes");
        Loader.ensureLoaded();
        return result(nativeCull(planes, null, 0, boxes, null, 0, count, bits, null, 0));
    }

    // ---- checks ----------------------------------------------------------

    private static void requireRemaining(String name, int have, long need, String unit) {
        if (have < need) {
            throw new IndexOutOfBoundsException(
                    name + " has " + have + " " + unit + " remaining, needs " + need);
        }
    }

    private static void requireCount(int count) {
        if (count < 0) {
            throw new IllegalArgumentException("count must be 0 or more, got " + count);
        }
    }

    /**
     * The part of a caller's buffer a call uses, from its position to its
     * limit, resolved once: another thread may move the position or the
     * limit during the call, so each is read a single time and the native
     * part bounds the part by the buffer's real size again. It is in the
     * direct buffer {@code direct}, or in {@code array} (the backing array,
     * or a copy of the part), from element {@code offset}.
     */
    private static final class Part {
        final Object array;
        final Buffer direct;
        final int offset;
        final int remaining;

        private Part(Object array, Buffer direct, int offset, int remaining) {
            this.array = array;
            this.direct = direct;
            this.offset = offset;
            this.remaining = remaining;
        }

        /** {@code buffer}'s part, which must hold {@code need} elements; neither array nor direct when it has no reachable array. */
        static Part of(String name, Buffer buffer, long need, String unit) {
            int position = buffer.position();
            int limit = buffer.limit();
            int remaining = Math.max(0, limit - position);
            requireRemaining(name, remaining, need, unit);
            if (buffer.isDirect()) {
                return new Part(null, buffer, position, remaining);
            }
            if (buffer.hasArray()) {
                return new Part(buffer.array(), null, buffer.arrayOffset() + position, remaining);
            }
            return new Part(null, null, position, remaining);
        }

        boolean reachable() {
            return array != null || direct != null;
        }
    }

    /** An input of {@code bytes} bytes; one with no reachable array is copied. */
    private static Part input(String name, ByteBuffer buffer, int bytes) {
        Part part = Part.of(name, buffer, bytes, "bytes");
        if (part.reachable()) {
            return part;
        }
        byte[] copy = new byte[bytes];
        buffer.get(part.offset, copy);
        return new Part(copy, null, 0, bytes);
    }

    /**
     * An input of {@code floats} floats; one with no reachable array is
     * copied (the view's own get does any byte swapping), and a direct one,
     * which C reads as it lies, must be in native order.
     */
    private static Part input(String name, FloatBuffer buffer, long floats) {
        if (buffer.isDirect() && buffer.order() != ByteOrder.nativeOrder()) {
            throw new IllegalArgumentException(
                    name + " must be in native byte order (" + ByteOrder.nativeOrder() + "), is " + buffer.order());
        }
        Part part = Part.of(name, buffer, floats, "floats");
        if (part.reachable()) {
            return part;
        }
        float[] copy = new float[(int) floats];
        buffer.get(part.offset, copy);
        return new Part(copy, null, 0, copy.length);
    }

    /** A writable output of at least {@code bytes} bytes, direct or backed by an accessible array. */
    private static Part output(String name, ByteBuffer buffer, int bytes) {
        if (buffer.isReadOnly()) {
            throw new IllegalArgumentException(name + " is read-only");
        }
        Part part = Part.of(name, buffer, bytes, "bytes");
        if (!part.reachable()) {
            throw new IllegalArgumentException(name + " must be a direct buffer or one backed by an accessible array");
        }
        return part;
    }

    /** The count the native part returned, or the exception for the code it returned instead. */
    private static int result(int result) {
        switch (result) {
            case MISALIGNED_OUT:
                throw new IllegalArgumentException("out's first record must be 2-byte aligned");
            case MISALIGNED_PLANES:
                throw new IllegalArgumentException("planes' first float must be 4-byte aligned");
            case MISALIGNED_BOXES:
                throw new IllegalArgumentException("boxes' first float must be 4-byte aligned");
            case BITS_OVERLAP_INPUTS:
                throw new IllegalArgumentException("bits must not overlap planes or boxes");
            case SECTION_OUTSIDE:
                throw outside("section");
            case OUT_OUTSIDE:
                throw outside("out");
            case PLANES_OUTSIDE:
                throw outside("planes");
            case BOXES_OUTSIDE:
                throw outside("boxes");
            case BITS_OUTSIDE:
                throw outside("bits");
            case NO_SCRATCH:
                throw new OutOfMemoryError("korvel: no native memory for the copy of an array argument");
            default:
                return checkedCount(result);
        }
    }

    private static IndexOutOfBoundsException outside(String name) {
        return new IndexOutOfBoundsException(name + "'s part reaches past the end of its memory");
    }

    // Every argument the library refuses was refused above, so -1 would mean
    // this binding and the library disagree about the rules.
    private static int checkedCount(int result) {
        if (result < 0) {
            throw new IllegalStateException("libkorvel.so rejected arguments this binding accepted (" + result + ")");
        }
        return result;
    }

    // ---- native part (libkorvel_jni.so) ------------------------------------

    private static native int nativeVersion();

    private static native int nativeInit();

    private static native float nativeVec3Dot(float ax, float ay, float az, float bx, float by, float bz);

    /** The path of the file the native part's korvel symbols are bound to, in the platform's file-name encoding. */
    private static native byte[] nativeBoundLibrary();

    // Each buffer argument comes as an array or a direct buffer (the other
    // null) and an offset from its start, in elements.
    private static native int nativeMesh(byte[] sectionArray, ByteBuffer sectionBuffer, int sectionOffset,
            byte[] outArray, ByteBuffer outBuffer, int outOffset, int capacity);

    private static native int nativeCull(float[] planesArray, FloatBuffer planesBuffer, int planesOffset,
            float[] boxesArray, FloatBuffer boxesBuffer, int boxesOffset, int count,
            byte[] bitsArray, ByteBuffer bitsBuffer, int bitsOffset);

    // ---- loading ------------------------------------------------------------

    /** Loads the two native files once, on first use (the holder idiom makes it thread-safe). */
    private static final class Loader {
        static final String PROPERTY = "korvel.library";
        static final String[] LIBRARY_NAMES = {"libkorvel.so.1", "libkorvel.so"};
        static final String JNI_NAME = "libkorvel_jni.so";
        /** What the JDK's UnsatisfiedLinkError says of a file another class loader has loaded. */
        static final String OTHER_CLASS_LOADER = "already loaded in another classloader";
        static final String SEARCH_ADVICE = "Set -D" + PROPERTY + "=/path/to/libkorvel.so.1, put libkorvel.so.1 and "
                + JNI_NAME + " beside the jar, add their folder to java.library.path, or use a korvel.jar that"
                + " carries natives for " + JarNatives.platformId() + " with a cache folder of this user's own.";

        static {
            load();
        }

        static void ensureLoaded() {
            // Running the static initializer is the whole job.
        }

        private static void load() {
            List<String> tried = new ArrayList<>();
            for (File candidate : candidates()) {
                if (tryLoad(candidate.getAbsoluteFile(), tried)) {
                    return;
                }
            }
            if (!explicit()) {
                File extracted = JarNatives.extract(jarName(), tried);
                if (extracted != null && tryLoad(extracted, tried)) {
                    return;
                }
            }
            throw stop("no usable libkorvel.so with interface version " + INTERFACE_VERSION + " (and " + JNI_NAME
                    + " beside it)", tried, SEARCH_ADVICE);
        }

        private static boolean explicit() {
            String explicit = System.getProperty(PROPERTY);
            return explicit != null && !explicit.isEmpty();
        }

        /**
         * The library files to try before the jar's own natives, in order:
         * the property's file alone when it is set (a wrong path is an
         * error, not a fallback, and the jar's natives are not tried), else
         * each name beside the jar, then in each folder of java.library.path.
         */
        private static List<File> candidates() {
            if (explicit()) {
                return List.of(new File(System.getProperty(PROPERTY)));
            }
            List<File> folders = new ArrayList<>();
            File jarFolder = jarFolder();
            if (jarFolder != null) {
                folders.add(jarFolder);
            }
            for (String entry : System.getProperty("java.library.path", "").split(File.pathSeparator)) {
                if (!entry.isEmpty()) {
                    folders.add(new File(entry));
                }
            }
            List<File> candidates = new ArrayList<>();
            for (File folder : folders) {
                for (String name : LIBRARY_NAMES) {
                    candidates.add(new File(folder, name));
                }
            }
            return candidates;
        }

        /**
         * Loads the library at {@code library} and the JNI part beside it,
         * then checks that the JNI part is bound to this very file and its
         * interface version. Returns false, the reason added to
         * {@code tried}, when the next candidate may be tried; throws when
         * none can be any more, since a JVM cannot unload what it loaded.
         */
        private static boolean tryLoad(File library, List<String> tried) {
            if (library.isDirectory()) {
                tried.add(library + ": a folder, not a library file (such as " + new File(library, LIBRARY_NAMES[0])
                        + ")");
                return false;
            }
            if (!library.isFile()) {
                tried.add(library + ": no such file");
                return false;
            }
            File jni = new File(library.getParentFile(), JNI_NAME);
            if (!jni.isFile()) {
                tried.add(library + ": no " + JNI_NAME + " beside it");
                return false;
            }
            if (!loaded(library, library, tried) || !loaded(jni, library, tried)) {
                return false;
            }
            File bound = boundLibrary();
            if (!sameFile(bound, library)) {
                // The JNI part took the libkorvel.so.1 already in the process
                // by its SONAME: one an earlier candidate whose JNI part
                // failed left behind, or one another class loader loaded.
                tried.add(library + ": " + JNI_NAME + " beside it was bound to " + bound);
                throw stop(jni + " was bound to " + bound + ", loaded before it in this JVM, not to " + library
                        + " beside it", tried, "Remove or repair the candidate that loaded " + bound
                        + ", or set -D" + PROPERTY + " to the library to use.");
            }
            int found = nativeVersion();
            if (found != INTERFACE_VERSION) {
                tried.add(library + ": interface version " + found);
                throw stop("no usable libkorvel.so with interface version " + INTERFACE_VERSION, tried,
                        "The JNI part is bound to the library loaded first; this JVM cannot use another one now.");
            }
            return true;
        }

        /** System.load of {@code file}, a part of the candidate {@code library}; false, the reason in {@code tried}, if it failed. */
        private static boolean loaded(File file, File library, List<String> tried) {
            try {
                System.load(file.getPath());
                return true;
            } catch (UnsatisfiedLinkError error) {
                String message = String.valueOf(error.getMessage());
                tried.add(library + ": " + (file.equals(library) ? "" : file.getName() + " beside it: ") + message);
                if (message.contains(OTHER_CLASS_LOADER)) {
                    throw stop("korvel's native files are already loaded in another class loader of this JVM, and"
                            + " they load in one class loader per JVM", tried,
                            "Load korvel.jar through one class loader the others share (such as the application"
                            + " class path) instead of in each of them.");
                }
                return false;
            }
        }

        /** The file the JNI part's korvel symbols come from, or null if the loader cannot tell. */
        private static File boundLibrary() {
            byte[] path = nativeBoundLibrary();
            if (path == null) {
                return null;
            }
            String encoding = System.getProperty("sun.jnu.encoding");
            return new File(new String(path, encoding != null ? Charset.forName(encoding) : Charset.defaultCharset()));
        }

        private static boolean sameFile(File a, File b) {
            try {
                return a != null && Files.isSameFile(a.toPath(), b.toPath());
            } catch (IOException | InvalidPathException error) {
                return false;
            }
        }

        /** The jar this class was loaded from, or null when it came from no jar file. */
        private static File jarFile() {
            CodeSource source = Korvel.class.getProtectionDomain().getCodeSource();
            if (source == null || source.getLocation() == null) {
                return null;
            }
            try {
                File location = new File(source.getLocation().toURI());
                return location.isFile() ? location : null;
            } catch (URISyntaxException | IllegalArgumentException error) {
                return null;
            }
        }

        private static File jarFolder() {
            File jar = jarFile();
            return jar != null ? jar.getAbsoluteFile().getParentFile() : null;
        }

        /** The jar this class came from, for messages. */
        private static String jarName() {
            File jar = jarFile();
            return jar != null ? jar.getAbsolutePath() : "korvel.jar";
        }

        /** The error that ends the search: what went wrong first, then every file tried and why it failed, then advice. */
        private static UnsatisfiedLinkError stop(String cause, List<String> tried, String advice) {
            return new UnsatisfiedLinkError("korvel: " + cause + "; tried, in order:\n  " + String.join("\n  ", tried)
                    + "\n" + advice);
        }
    }
}
