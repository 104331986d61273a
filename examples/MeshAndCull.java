import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.FloatBuffer;
import korvel.Korvel;

/**
 * Meshes a section of terrain into a direct buffer, as a renderer would
 * before uploading it, then culls a 9 x 9 grid of section-sized boxes.
 *
 *     java -cp build-release/korvel.jar examples/MeshAndCull.java
 *
 * (korvel.jar finds libkorvel.so.1 and libkorvel_jni.so beside it, on
 * java.library.path, or, with nothing there, uses the natives it carries;
 * or pass -Dkorvel.library=/path/to/libkorvel.so.1.)
 */
public class MeshAndCull {
    public static void main(String[] args) {
        // Ground up to a rolling height, stone under a layer of grass.
        ByteBuffer section = ByteBuffer.allocateDirect(Korvel.SECTION_BYTES);
        for (int y = 0; y < 16; ++y)
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x) {
                    int height = 6 + (int) StrictMath.round(3 * StrictMath.sin(x * 0.4) + 2 * StrictMath.cos(z * 0.3));
                    if (y < height) section.put(y * 256 + z * 16 + x, (byte) (y + 1 == height ? 2 : 1));
                }

        // Room for any mesh; the records are little-endian.
        ByteBuffer mesh = ByteBuffer.allocateDirect(Korvel.MAX_SECTION_VERTICES * Korvel.RECORD_BYTES)
                .order(ByteOrder.LITTLE_ENDIAN);
        int records = Korvel.meshSection(section, mesh);
        mesh.limit(records * Korvel.RECORD_BYTES);  // the part to upload
        System.out.printf("terrain: %d records, %d faces%n", records, records / Korvel.VERTICES_PER_FACE);
        int top = 0;
        for (int r = 0; r < records; r += Korvel.VERTICES_PER_FACE)
            if (mesh.get(r * Korvel.RECORD_BYTES + Korvel.OFFSET_FACE) == Korvel.FACE_POS_Y) ++top;
        System.out.printf("  %d faces look up, first block id %d%n", top,
                mesh.getShort(Korvel.OFFSET_BLOCK));

        // A camera at the origin looking down +z, 90-degree field of view:
        // inside when |x| <= z, |y| <= z and 1 <= z <= 200.
        float[] planes = {1, 0, 1, 0, -1, 0, 1, 0, 0, 1, 1, 0, 0, -1, 1, 0, 0, 0, 1, -1, 0, 0, -1, 200};
        int cells = 9;
        FloatBuffer boxes = ByteBuffer.allocateDirect(cells * cells * Korvel.BOX_FLOATS * Float.BYTES)
                .order(ByteOrder.nativeOrder()).asFloatBuffer();
        for (int row = 0; row < cells; ++row)
            for (int column = 0; column < cells; ++column) {
                float x = (column - cells / 2) * 32f, z = (row - cells / 2) * 32f;
                boxes.put(new float[] {x, 0, z, x + 16, 16, z + 16});
            }
        boxes.flip();
        byte[] bits = new byte[Korvel.bitsetBytes(cells * cells)];
        int visible = Korvel.cullBoxes(FloatBuffer.wrap(planes), boxes, cells * cells, ByteBuffer.wrap(bits));
        System.out.printf("%d of %d boxes visible%n", visible, cells * cells);
        for (int row = 0; row < cells; ++row) {
            StringBuilder line = new StringBuilder(String.format("  z = %6.0f: ", (row - cells / 2) * 32f));
            for (int column = 0; column < cells; ++column) {
                int i = row * cells + column;
                line.append((bits[i / 8] >> (i % 8) & 1) != 0 ? '#' : '.');
            }
            System.out.println(line);
        }
    }
}
