package korvel.testing;

import java.nio.ByteBuffer;
import java.nio.FloatBuffer;
import korvel.Korvel;

/**
 * libkorvel.so called through a JNI entry of its own (test and benchmark
 * support, never shipped): arrays are copied into C memory and the whole
 * output copied back, so these results owe nothing to the binding's
 * pinning, offsets or checks.
 */
public final class CLibrary {
    /** The system property with the path of libkorvel_testing_jni.so. */
    public static final String PROPERTY = "korvel.testing.library";

    static {
        // The library itself first, through the binding's own search, so
        // that both JNI parts call the same loaded copy.
        Korvel.version();
        System.load(System.getProperty(PROPERTY));
    }

    private CLibrary() {}

    /** korvel_mesh_chunk_section(section, out, capacity); out is copied back whole. */
    public static native int mesh(byte[] section, byte[] out, int capacity);

    /** korvel_cull_aabb_batch(planes, boxes, count, bits); bits is copied back whole. */
    public static native int cull(float[] planes, float[] boxes, int count, byte[] bits);

    /** Nanoseconds for {@code iterations} C calls meshing direct {@code section} into direct {@code out} (its whole capacity). */
    public static native long meshLoopNanos(ByteBuffer section, ByteBuffer out, int iterations, long[] sink);

    /** Nanoseconds for {@code iterations} C calls culling direct buffers from their starts. */
    public static native long cullLoopNanos(FloatBuffer planes, FloatBuffer boxes, int count, ByteBuffer bits,
            int iterations, long[] sink);
}
