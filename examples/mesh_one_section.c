/* Meshes one section from C, linking libkorvel.so at build time:
 *
 *   cc mesh_one_section.c $(pkg-config --cflags --libs korvel) \
 *      -Wl,-rpath,$(pkg-config --variable=libdir korvel) && ./a.out
 *
 * (the rpath lets the program find libkorvel.so.1 in an install outside the
 * loader's search path, /opt/korvel say, with PKG_CONFIG_PATH pointing at
 * its lib/pkgconfig).
 *
 * The section is a staircase of stone (id 1), each step topped with grass
 * (id 2); the program prints how many faces point each way. */
#include <korvel.h>
#include <stdio.h>

static const char *const face_names[6] = {"-Y", "+Y", "-Z", "+Z", "-X", "+X"};

/* Step s (0..7) covers x = 2s, 2s+1 and rises s + 1 voxels high. */
static void build_staircase(uint8_t section[KORVEL_SECTION_BYTES]) {
    int x, y, z;
    for (y = 0; y < KORVEL_SECTION_EDGE; ++y)
        for (z = 0; z < KORVEL_SECTION_EDGE; ++z)
            for (x = 0; x < KORVEL_SECTION_EDGE; ++x) {
                const int height = x / 2 + 1;
                section[y * 256 + z * 16 + x] = y < height - 1 ? 1 : y == height - 1 ? 2 : 0;
            }
}

int main(void) {
    /* Static: the largest mesh is 884,736 bytes, too big for the stack. */
    static uint8_t section[KORVEL_SECTION_BYTES];
    static korvel_face_vertex mesh[KORVEL_MAX_SECTION_VERTICES];
    int faces_per_side[6] = {0};
    int32_t records, i;

    build_staircase(section);
    records = korvel_mesh_chunk_section(section, mesh, KORVEL_MAX_SECTION_VERTICES);
    if (records < 0) {
        fprintf(stderr, "korvel rejected the arguments\n");
        return 1;
    }

    /* Six records per face: count each face by its first vertex. */
    for (i = 0; i < records; i += KORVEL_VERTICES_PER_FACE) ++faces_per_side[mesh[i].face];
    printf("%d records, %d faces\n", (int)records, (int)(records / KORVEL_VERTICES_PER_FACE));
    for (i = 0; i < 6; ++i) printf("  %s %d\n", face_names[i], faces_per_side[i]);
    printf("first vertex: corner (%u, %u, %u), block %u\n", mesh[0].x, mesh[0].y, mesh[0].z, mesh[0].block);
    return 0;
}
