// Geometry definitions: the fixed-point matrices of placed models, the corner cell,
// and loading 'geom' tags with their data blocks (and refusing damaged ones).
#include "world_fixture.h"

namespace world_test {
namespace {

// Takes the three diagonal entries in fixed point, where 512 stands for 1.0, and leaves the other
// six at 0. With nothing off the diagonal, the expected inverses and determinants below can be
// worked out by hand.
geometry_matrix diagonal(int16 a, int16 b, int16 c) { return geometry_matrix{{a, 0, 0, 0, b, 0, 0, 0, c}}; }

TEST(GeometryMatrix, IdentityCarriesPointsAndBack)
{
    const geometry_matrix identity = diagonal(512, 512, 512);
    const world_point3d origin{10000, -3000, 200};
    const int16 pivot[3] = {256, 256, 0};
    const int16 local[3] = {300, -40, 700};
    world_point3d world;
    // The pivot is taken off before the matrix and the origin added after it. With the identity, x
    // is 300 - 256 + 10000 = 10044, y is -40 - 256 - 3000 = -3296, and z is 700 - 0 + 200 = 900.
    geometry_point_to_world(&origin, pivot, local, &identity, &world);
    EXPECT_EQ(world.x, 10044);
    EXPECT_EQ(world.y, -3296);
    EXPECT_EQ(world.z, 900);
    int16 back[3];
    // The way back runs the steps in reverse: origin off, matrix, pivot on. The identity loses
    // nothing to rounding, so the local point must return exactly.
    world_point_to_geometry(&origin, pivot, &world, &identity, back);
    EXPECT_EQ(back[0], 300);
    EXPECT_EQ(back[1], -40);
    EXPECT_EQ(back[2], 700);
}

TEST(GeometryMatrix, UnscaledInverseIsTheTransposeWithoutDivision)
{
    // This is a plain TEST with no fixture to set up the math, so it builds the tables itself,
    // unless a test that ran earlier has already left them in place.
    if (!sine_table)
        initialize_world_math();
    const int16 unscaled[3] = {512, 512, 512};
    for (int32 facing : {0, 5000, 16384, 40000}) {
        matrix3x3 orientation;
        build_orientation_matrix(&orientation, facing, 3000);
        // Forward is column 0 of the orientation and up is column 2. Reading rows here would
        // describe the opposite rotation.
        const world_vector3d forward{orientation.m[0][0], orientation.m[1][0], orientation.m[2][0]};
        const world_vector3d up{orientation.m[0][2], orientation.m[1][2], orientation.m[2][2]};
        geometry_matrix m, inverse;
        build_geometry_transform(&forward, &up, unscaled, &m, &inverse);
        // A pure rotation is undone by its transpose, so entry (r, c) of the inverse is entry (c,
        // r) of the matrix. The comparison is exact: an inverse made by dividing cofactors could
        // be off by a rounding step and would fail here.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(inverse.m[r * 3 + c], m.m[c * 3 + r]) << facing;
    }
}

TEST(GeometryMatrix, ScaledInverseUndoesTheMatrix)
{
    // Unit vectors have length 16384, while matrix entries and scales count 512 as 1.0. This pair
    // describes a model that is not turned at all.
    const world_vector3d forward{16384, 0, 0}, up{0, 0, 16384};
    // Scales of 2, 0.5 and 1.5, different on each axis so that a mixed-up axis shows. The local
    // point (400, -200, 300) should go out to about (800, -100, 450).
    const int16 scale[3] = {1024, 256, 768};
    geometry_matrix m, inverse;
    build_geometry_transform(&forward, &up, scale, &m, &inverse);
    const world_point3d origin{0, 0, 0};
    const int16 pivot[3] = {0, 0, 0};
    const int16 local[3] = {400, -200, 300};
    world_point3d world;
    geometry_point_to_world(&origin, pivot, local, &m, &world);
    int16 back[3];
    world_point_to_geometry(&origin, pivot, &world, &inverse, back);
    // A tolerance of 2 is needed because the inverse entries are rounded as well: for the scale of
    // 768, 512 * 512 / 768 is 341.33, which has no exact fixed-point form.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(back[i], local[i], 2) << i;
}

// From a scale of 4 the determinant passes 16 bits; kept whole it still inverts.
TEST(GeometryMatrix, FourTimesScaleInvertsWithoutWrapping)
{
    const geometry_matrix m = diagonal(2048, 2048, 2048);
    // A product of two entries carries the factor 512 twice, so one is divided out: 2048 * 2048 /
    // 512 = 8192. The determinant repeats this with the third entry, 2048 * 8192 / 512 = 32768,
    // one more than an int16 can hold.
    EXPECT_EQ(geometry_matrix_cofactor(&m, 0, 0), 8192);
    EXPECT_EQ(geometry_matrix_determinant(&m), 32768);
    geometry_matrix inverse;
    invert_geometry_matrix(&m, &inverse);
    // The inverse of a scale of 4 is a quarter: 512 * 512 / 2048 = 128. A determinant wrapped to
    // -32768 would turn the sign round.
    EXPECT_EQ(inverse.m[0], 128);
    EXPECT_EQ(inverse.m[4], 128);
    EXPECT_EQ(inverse.m[8], 128);
    EXPECT_EQ(inverse.m[1], 0);
    // A tiny scale gives an inverse past 16 bits: it is clamped, not wrapped.
    const geometry_matrix tiny = diagonal(4, 512, 512);
    // The exact entry would be 512 * 512 / 4 = 65536, twice the int16 range. Wrapped, it would
    // come out as 0 and flatten the axis.
    invert_geometry_matrix(&tiny, &inverse);
    EXPECT_EQ(inverse.m[0], 32767);
}

TEST(GeometryMatrix, SingularMatrixHasTheZeroInverse)
{
    // A z scale of 0 flattens the model, so the determinant is 0 and there is nothing to divide
    // by.
    const geometry_matrix flat = diagonal(512, 512, 0);
    EXPECT_EQ(geometry_matrix_determinant(&flat), 0);
    geometry_matrix inverse;
    // A nonzero value put in beforehand shows that the inversion writes the zeros itself and does
    // not simply return early.
    inverse.m[0] = 77;
    invert_geometry_matrix(&flat, &inverse);
    for (int16 e : inverse.m)
        EXPECT_EQ(e, 0);
    // Every world point then lands on the pivot.
    const world_point3d origin{1000, 1000, 0}, point{5000, -7000, 300};
    const int16 pivot[3] = {12, 34, 56};
    int16 local[3];
    // The zero matrix turns any offset from the origin into (0, 0, 0), and adding the pivot gives
    // (12, 34, 56).
    world_point_to_geometry(&origin, pivot, &point, &inverse, local);
    EXPECT_EQ(local[0], 12);
    EXPECT_EQ(local[1], 34);
    EXPECT_EQ(local[2], 56);
}

TEST(GeometryMatrix, CofactorSignsAndColumnScale)
{
    // Entries off the diagonal that do not mirror each other, so a forgotten transpose or a wrong
    // cofactor sign would spoil the product. As real numbers the determinant is 1 + 0.5 * 0.25 *
    // 0.125, or 1.015625.
    const geometry_matrix m{{512, 256, 0, 0, 512, 128, 64, 0, 512}};
    // Transposed cofactors over the determinant give back the identity through a product.
    geometry_matrix inverse;
    invert_geometry_matrix(&m, &inverse);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Both factors carry 512 as 1.0, so the sum carries 512 * 512. Shifting right by 9
            // brings it back to 512 on the diagonal; the sum needs 32 bits until then.
            int32 sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += int32(m.m[r * 3 + k]) * inverse.m[k * 3 + c];
            EXPECT_NEAR(sum >> 9, r == c ? 512 : 0, 3) << r << c;
        }
    geometry_matrix scaled = diagonal(512, 512, 512);
    const int16 scale[3] = {1024, 256, 512};
    // Works in place, multiplying by the scale over 512. From the identity, the diagonal therefore
    // becomes the scale itself.
    scale_geometry_matrix(&scaled, scale);
    EXPECT_EQ(scaled.m[0], 1024);
    EXPECT_EQ(scaled.m[4], 256);
    EXPECT_EQ(scaled.m[8], 512);
}

TEST(GeometryMatrix, CornerCellRoundsUp)
{
    geometry_definition d{};
    d.upper_corner[0] = 1024;
    d.upper_corner[1] = 1030;
    int16 x, y;
    // Cells are 512 units wide. 1024 is exactly 2 cells and stays 2, while 1030 reaches 6 units
    // into the next one and gives 3. The returned pointer is the definition's own lower corner,
    // not a copy.
    EXPECT_EQ(get_geometry_corner_cell(&d, &x, &y), d.lower_corner);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 3);
}

class GeometryLoading : public WorldTest {};

TEST_F(GeometryLoading, BoxLoadsWithItsSections)
{
    built_geometry box = box_geometry(1024, 512, 700, stone);
    // One flagged face out of twelve must be enough for geometry_has_reflecting_face to answer
    // true.
    box.faces[3].flags = _face_reflects;
    const tag t = add_geometry("box", box);
    const int16 index = get_definition(get_geometry_definitions(), t);
    ASSERT_NE(index, NONE);
    const geometry_definition *d = get_geometry_definition(index);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->face_count, 12);
    EXPECT_EQ(get_geometry_vertex_count(index), 8);
    // Vertex 6 is a top corner at full x extent, so it shows that x and z sizes reach the right
    // coordinates.
    EXPECT_EQ(get_geometry_vertices(index)[6].x, 1024);
    EXPECT_EQ(get_geometry_vertices(index)[6].z, 700);
    EXPECT_EQ(d->upper_corner[1], 512);
    EXPECT_NE(d->collection_reference_index, NONE);
    EXPECT_TRUE(geometry_has_reflecting_face(index));
    // The fourth section is absent when its count is 0, whatever its offset says.
    EXPECT_EQ(get_geometry_fourth_section(index), nullptr);
    // Stored address slots stay 0.
    EXPECT_EQ(d->data_address, 0u);
    for (const geometry_section &s : d->sections)
        EXPECT_EQ(s.address, 0u);
    // The bottom faces look down, the top faces up, planes through their vertices.
    const geometry_face *faces = get_geometry_faces(index);
    EXPECT_EQ(faces[0].normal[2], -16384);
    EXPECT_EQ(faces[2].normal[2], 16384);
    // The offset is minus the dot product of the normal and a vertex, kept at full precision.
    // Vertex 6, a corner of this face, has z 700, so 16384 * 700 plus the offset is 0, as it must
    // be for a point on the plane.
    EXPECT_EQ(faces[2].plane_offset, -16384 * 700);
    EXPECT_EQ(faces[2].corners[1].vertex, 6);
    EXPECT_EQ(count_geometry_definitions(), 1);
}

TEST_F(GeometryLoading, MissingCollectionReferenceFailsTheGeometry)
{
    // No tag is added under 'nope', so the collection reference cannot be resolved. The test asks
    // for the definition rather than judging the index, since it is the definition that must not
    // be handed out.
    const tag t = add_geometry("lost", box_geometry(512, 512, 512, four_cc("nope")));
    const int16 index = get_definition(get_geometry_definitions(), t);
    EXPECT_EQ(get_geometry_definition(index), nullptr);
}

// Damaged blocks are refused with kind 10 and leave nothing usable.
TEST_F(GeometryLoading, DamagedDataIsRefused)
{
    using geometry_spoiler = void (*)(built_geometry &g);
    using bytes_spoiler = void (*)(std::vector<uint8_t> &bytes);
    // A case does its harm in one of two places: in the model before it is written out, or in the
    // finished bytes, for values the writer would not produce from a model. The unused one is
    // nullptr.
    struct damage {
        const char *name;
        geometry_spoiler geometry;
        bytes_spoiler bytes;
    };
    // The limits are missed by as little as possible. A box has 8 vertices, so index 8 is the
    // first outside; 13 is one above its 12 faces; the two oversized models pass their maximum by
    // one. The extra faces copy face 0, so their number is the sole thing wrong with them.
    const damage cases[] = {
        {"vertex index", [](built_geometry &g) { g.faces[4].b = 8; }, nullptr},
        {"negative vertex", [](built_geometry &g) { g.faces[0].c = -1; }, nullptr},
        {"too many vertices", [](built_geometry &g) { g.vertices.resize(maximum_geometry_vertices + 1); }, nullptr},
        {"too many faces", [](built_geometry &g) { g.faces.resize(maximum_geometry_faces + 1, g.faces[0]); }, nullptr},
        {"faces overrun", nullptr, [](std::vector<uint8_t> &b) { write_big_endian<int16>(&b[12], 13); }},
        {"section outside", nullptr, [](std::vector<uint8_t> &b) { write_big_endian<int32>(&b[44], 100000); }},
        {"unaligned section", nullptr, [](std::vector<uint8_t> &b) { write_big_endian<int32>(&b[40], 2); }},
        {"block past tag", nullptr, [](std::vector<uint8_t> &b) { write_big_endian<int32>(&b[80], 1 << 20); }},
    };
    for (const damage &c : cases) {
        // A fresh box for each case, so that one case's damage does not carry over into the next.
        built_geometry g = box_geometry(512, 512, 512, stone);
        if (c.geometry)
            c.geometry(g);
        std::vector<uint8_t> bytes = geometry_tag_bytes(g);
        if (c.bytes)
            c.bytes(bytes);
        const tag t = get_tag_subgroup(add_tag(geometry_group_tag, c.name, bytes));
        // Without this, an error left by the case before would satisfy the check below even if
        // this one loaded quietly.
        clear_pending_error();
        const int16 index = get_definition(get_geometry_definitions(), t);
        EXPECT_EQ(get_geometry_definition(index), nullptr) << c.name;
        EXPECT_NE(pending_error_kind(), error_none) << c.name;
    }
}

} // namespace
} // namespace world_test
