package korvel;

import java.io.File;
import java.net.URISyntaxException;
import java.nio.Buffer;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.FloatBuffer;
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
 * <li>Arrays, and heap buffers backed by an accessible array, are pinned
 *     for the duration of the call ({@code GetPrimitiveArrayCritical}), which
 *     HotSpot does without a copy. While pinned, a garbage collection that
 *     needs to move objects waits for the call to end (microseconds: about
 *     the cost of the C call itself).</li>
 * <li>An input with no reachable array (a read-only heap buffer, a
 *     {@code FloatBuffer} view of a heap {@code ByteBuffer}) is copied, the
 *     part the call reads only, into a temporary array: correct, but
 *     slower; keep such inputs direct. Outputs are never copied.</li>
 * </ul>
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
 * {@link IndexOutOfBoundsException}, anything else wrong (a count of zero or
 * less, a read-only output, a direct {@code FloatBuffer} not in native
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
 * <li>in each folder of {@code java.library.path}.</li>
 * </ol>
 * In each folder {@code libkorvel.so.1} is tried, then {@code libkorvel.so}.
 * When nothing loads, or the library's interface version is not
 * {@value #INTERFACE_VERSION}, the first use throws
 * {@link UnsatisfiedLinkError} saying what was tried (later uses,
 * {@link NoClassDefFoundError}, as for any class whose initialisation
 * failed).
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
    // can see: the addresses. Nothing was written when it returns one.
    private static final int MISALIGNED_OUT = -2;
    private static final int MISALIGNED_PLANES = -3;
    private static final int MISALIGNED_BOXES = -4;
    private static final int BITS_OVERLAP_INPUTS = -5;

    private Korvel() {}

    /** Bytes of a visibility bitset for {@code count} boxes: ceil(count / 8), without overflow. */
    public static int bitsetBytes(int count) {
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
        requireRemaining("section", section.remaining(), SECTION_BYTES, "bytes");
        byte[] sectionArray = inputArray(section, SECTION_BYTES);
        int sectionOffset = offsetOf(section);
        requireWritable("out", out.isReadOnly());
        int capacity = capacityOf(out.remaining());
        byte[] outArray = outputArray("out", out);
        int outOffset = offsetOf(out);
        Loader.ensureLoaded();
        return meshResult(nativeMesh(sectionArray, sectionArray != null ? null : section, sectionOffset,
                outArray, outArray != null ? null : out, outOffset, capacity));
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
        int capacity = capacityOf(out.length);
        Loader.ensureLoaded();
        return meshResult(nativeMesh(section, null, 0, out, null, 0, capacity));
    }

    /**
     * Culls {@code count} boxes against six planes, one bit per box in
     * {@code bits} from its position: bit i%8 of byte i/8 is 1 when box i is
     * visible. Bits past {@code count} in the last byte keep their values;
     * no byte after it is touched.
     *
     * @param planes {@value #PLANE_FLOATS} floats remaining; direct (native order) or array-backed (else copied)
     * @param boxes  {@code 6 * count} floats remaining; direct (native order) or array-backed (else copied)
     * @param count  boxes, at least 1
     * @param bits   {@link #bitsetBytes(int) bitsetBytes(count)} bytes remaining; writable, direct or
     *               array-backed, not overlapping the inputs
     * @return the number of visible boxes
     */
    public static int cullBoxes(FloatBuffer planes, FloatBuffer boxes, int count, ByteBuffer bits) {
        Objects.requireNonNull(planes, "planes");
        Objects.requireNonNull(boxes, "boxes");
        Objects.requireNonNull(bits, "bits");
        requireCount(count);
        requireRemaining("planes", planes.remaining(), PLANE_FLOATS, "floats");
        requireRemaining("boxes", boxes.remaining(), (long) BOX_FLOATS * count, "floats");
        requireRemaining("bits", bits.remaining(), bitsetBytes(count), "bytes");
        requireWritable("bits", bits.isReadOnly());
        float[] planesArray = inputArray("planes", planes, PLANE_FLOATS);
        float[] boxesArray = inputArray("boxes", boxes, BOX_FLOATS * count);
        byte[] bitsArray = outputArray("bits", bits);
        Loader.ensureLoaded();
        return cullResult(nativeCull(
                planesArray, planesArray != null ? null : planes, offsetOf(planes),
                boxesArray, boxesArray != null ? null : boxes, offsetOf(boxes),
                count,
                bitsArray, bitsArray != null ? null : bits,
                offsetOf(bits)));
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
        return cullResult(nativeCull(planes, null, 0, boxes, null, 0, count, bits, null, 0));
    }

    // ---- checks ----------------------------------------------------------

    private static void requireRemaining(String name, int have, long need, String unit) {
        if (have < need) {
            throw new IndexOutOfBoundsException(
                    name + " has " + have + " " + unit + " remaining, needs " + need);
        }
    }

    private static void requireCount(int count) {
        if (count <= 0) {
            throw new IllegalArgumentException("count must be at least 1, got " + count);
        }
    }

    private static void requireWritable(String name, boolean readOnly) {
        if (readOnly) {
            throw new IllegalArgumentException(name + " is read-only");
        }
    }

    private static int capacityOf(int outBytes) {
        int capacity = outBytes / RECORD_BYTES;
        if (capacity == 0) {
            throw new IndexOutOfBoundsException(
                    "out has " + outBytes + " bytes remaining, needs at least one " + RECORD_BYTES + "-byte record");
        }
        return capacity;
    }

    // Each buffer goes to the native part as a direct buffer (the array
    // null) or as an array; offsetOf gives the element where the call's
    // part starts in either, 0 in a copy.

    /** The backing array, a copy of the {@code bytes} read from the position when there is none, or null when direct. */
    private static byte[] inputArray(ByteBuffer buffer, int bytes) {
        if (buffer.isDirect()) {
            return null;
        }
        if (buffer.hasArray()) {
            return buffer.array();
        }
        byte[] copy = new byte[bytes];
        buffer.get(buffer.position(), copy);
        return copy;
    }

    /** The backing array, or null when direct; a buffer with neither is refused. */
    private static byte[] outputArray(String name, ByteBuffer buffer) {
        if (buffer.isDirect()) {
            return null;
        }
        if (!buffer.hasArray()) {
            throw new IllegalArgumentException(name + " must be a direct buffer or one backed by an accessible array");
        }
        return buffer.array();
    }

    /**
     * The backing array, a copy of the {@code floats} read from the position
     * when there is none (the view's own get does any byte swapping), or
     * null when direct, which C reads as it lies, so only in native order.
     */
    private static float[] inputArray(String name, FloatBuffer buffer, int floats) {
        if (buffer.isDirect()) {
            if (buffer.order() != ByteOrder.nativeOrder()) {
                throw new IllegalArgumentException(
                        name + " must be in native byte order (" + ByteOrder.nativeOrder() + "), is " + buffer.order());
            }
            return null;
        }
        if (buffer.hasArray()) {
            return buffer.array();
        }
        float[] copy = new float[floats];
        buffer.get(buffer.position(), copy);
        return copy;
    }

    private static int offsetOf(Buffer buffer) {
        if (buffer.isDirect()) {
            return buffer.position();
        }
        return buffer.hasArray() ? buffer.arrayOffset() + buffer.position() : 0;
    }

    private static int meshResult(int result) {
        if (result == MISALIGNED_OUT) {
            throw new IllegalArgumentException("out's first record must be 2-byte aligned");
        }
        return checkedCount(result);
    }

    private static int cullResult(int result) {
        switch (result) {
            case MISALIGNED_PLANES:
                throw new IllegalArgumentException("planes' first float must be 4-byte aligned");
            case MISALIGNED_BOXES:
                throw new IllegalArgumentException("boxes' first float must be 4-byte aligned");
            case BITS_OVERLAP_INPUTS:
                throw new IllegalArgumentException("bits must not overlap planes or boxes");
            default:
                return checkedCount(result);
        }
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

        static {
            load();
        }

        static void ensureLoaded() {
            // Running the static initializer is the whole job.
        }

        private static void load() {
            List<String> tried = new ArrayList<>();
            String explicit = System.getProperty(PROPERTY);
            if (explicit != null && !explicit.isEmpty()) {
                if (!tryLoad(new File(explicit), tried)) {
                    throw failure(tried);
                }
                return;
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
            for (File folder : folders) {
                for (String name : LIBRARY_NAMES) {
                    if (tryLoad(new File(folder, name), tried)) {
                        return;
                    }
                }
            }
            throw failure(tried);
        }

        /** Loads the library at {@code path} and the JNI part beside it, and checks the version. */
        private static boolean tryLoad(File path, List<String> tried) {
            File library = path.getAbsoluteFile();
            if (!library.isFile()) {
                tried.add(library + ": no such file");
                return false;
            }
            File jni = new File(library.getParentFile(), JNI_NAME);
            if (!jni.isFile()) {
                tried.add(library + ": no " + JNI_NAME + " beside it");
                return false;
            }
            try {
                System.load(library.getPath());
                System.load(jni.getPath());
            } catch (UnsatisfiedLinkError error) {
                tried.add(library + ": " + error.getMessage());
                return false;
            }
            int found = nativeVersion();
            if (found != INTERFACE_VERSION) {
                // The JNI part is linked to the library loaded first; a
                // process cannot swap it for another one, so stop here.
                tried.add(library + ": interface version " + found);
                throw failure(tried);
            }
            return true;
        }

        private static File jarFolder() {
            CodeSource source = Korvel.class.getProtectionDomain().getCodeSource();
            if (source == null || source.getLocation() == null) {
                return null;
            }
            try {
                File location = new File(source.getLocation().toURI());
                return location.isFile() ? location.getParentFile() : null;
            } catch (URISyntaxException | IllegalArgumentException error) {
                return null;
            }
        }

        private static UnsatisfiedLinkError failure(List<String> tried) {
            return new UnsatisfiedLinkError("korvel: no usable libkorvel.so with interface version "
                    + INTERFACE_VERSION + " (and " + JNI_NAME + " beside it); tried, in order:\n  "
                    + String.join("\n  ", tried)
                    + "\nSet -D" + PROPERTY + "=/path/to/libkorvel.so.1, put libkorvel.so.1 and " + JNI_NAME
                    + " beside the jar, or add their folder to java.library.path.");
        }
    }
}
