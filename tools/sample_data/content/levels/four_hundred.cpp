// The benchmark battle: a wide 8 x 8 field with a river down its middle and 200
// units a side (swordsmen, bowmen and slingers) drawn up on the two banks, among villages and forests that fill the
// model array and much of the object array. "The River Banners" is the same field for
// a network game of eight: four banners of fifty on each bank, the two banks' players
// allied as they choose.
#include "sample_data/content/levels/levels.h"
#include "sample_data/content/writers.h"

#include <algorithm>
#include <climits>

namespace sample_data {

using namespace vask;

namespace {

constexpr tag four_hundred_picture_tag = four_cc("bm4p");

int32 lowest_corner(const built_mesh &mesh, int32 cx, int32 cy)
{
    int32 lowest = INT32_MAX;
    for (int32 y = cy; y <= cy + 2; ++y)
        for (int32 x = cx; x <= cx + 2; ++x)
            lowest = std::min(lowest, int32(landscape_height(mesh, x * 512, y * 512)));
    return lowest;
}

uint32 scatter(uint32 &state)
{
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
}

// Twelve villages of eight houses (96 of the 128 models) in the four quarters away
// from the armies, and forests of 2000 trees and 200 rocks along the north and
// south of the field, clear of the water.
void add_villages_and_forests(built_mesh &mesh)
{
    marker_palette_entry house = level_palette_entry(_marker_model, house_model_tag, 0);
    house.option1 = 1;
    mesh.palette.push_back(house);
    mesh.palette.push_back(level_palette_entry(_marker_scenery, tree_scenery_tag, 0));
    mesh.palette.push_back(level_palette_entry(_marker_scenery, rock_scenery_tag, 0));
    const int32 villages[12][2] = {{20, 20}, {60, 24}, {96, 30}, {170, 26}, {210, 20}, {236, 60},
                                   {22, 200}, {64, 226}, {100, 210}, {168, 220}, {206, 232}, {234, 190}};
    for (const auto &v : villages)
        for (int32 i = 0; i < 8; ++i) {
            const int32 x = v[0] + (i % 4) * 4, y = v[1] + (i / 4) * 5;
            mesh.markers.push_back(level_model_marker(0, x * 512, y * 512, lowest_corner(mesh, x, y), int(i & 3),
                                                      int16(i & 1)));
        }
    uint32 state = 4004;
    const struct {
        int16 palette;
        int32 x0, y0, w, h, count;
    } forests[] = {
        {0, 4, 40, 100, 40, 700}, {0, 150, 40, 100, 40, 600}, {0, 10, 160, 100, 30, 400}, {0, 150, 160, 100, 30, 300},
        {1, 40, 84, 60, 8, 100}, {1, 156, 84, 60, 8, 100},
    };
    for (const auto &f : forests)
        for (int32 i = 0; i < f.count; ++i) {
            const int32 x = f.x0 * 512 + int32(scatter(state) % uint32(f.w * 512));
            const int32 y = f.y0 * 512 + int32(scatter(state) % uint32(f.h * 512));
            const uint16 facing = uint16(scatter(state) * 2);
            if (landscape_height(mesh, x, y) <= 0)
                continue;
            mesh.markers.push_back(level_marker(mesh, _marker_scenery, f.palette, x, y, facing));
        }
}

// The field both levels stand on.
landscape build_the_field(tag mesh_tag)
{
    landscape_recipe recipe;
    recipe.seed = 4004;
    recipe.width = recipe.height = 8;
    recipe.base_height = 480;
    recipe.hill_amplitude = 1000;
    recipe.hill_spacing = 20;
    recipe.ridge[0] = 20, recipe.ridge[1] = 200, recipe.ridge[2] = 90, recipe.ridge[3] = 240;
    recipe.ridge_height = 1100;
    recipe.river = {{128, 0}, {120, 60}, {134, 128}, {124, 190}, {128, 255}};
    recipe.river_width = 3;
    recipe.ford = 2;
    return build_landscape(recipe, mesh_tag, water_media_tag);
}

// The network level's starts: eight banners, four on each bank, each of ten files and
// five ranks (three of swordsmen, one of bowmen, one of slingers) with its camera behind.
constexpr int16 banner_count = 8;
constexpr int32 banner_files = 10, banner_ranks = 5;

void place_banners(built_mesh &mesh)
{
    add_start_palette(mesh, banner_count);
    for (int16 t = 0; t < banner_count; ++t) {
        const bool west = t < banner_count / 2;
        const uint16 facing = west ? 0 : 32768;
        // Files a cell and a half apart, the banners of a bank 16 cells apart, along the
        // stretch of the river the benchmark's armies hold.
        const int32 first_y = (97 + (t % 4) * 16) * 512;
        const int32 centre_y = first_y + (banner_files - 1) * 768 / 2;
        mesh.markers.push_back(level_marker(mesh, _marker_observer, t, (west ? 100 : 162) * 512, centre_y, facing));
        for (int32 rank = 0; rank < banner_ranks; ++rank) {
            const int16 kind = rank < 3 ? 0 : rank == 3 ? 1 : 2;
            const int32 x = (west ? 123 - rank * 2 : 139 + rank * 2) * 512 + 256;
            for (int32 file = 0; file < banner_files; ++file)
                mesh.markers.push_back(
                    level_marker(mesh, _marker_unit, int16(3 * t + kind), x, first_y + file * 768 + 256, facing));
        }
    }
}

} // namespace

bool write_four_hundred(context &context)
{
    landscape built = build_the_field(four_cc("bm4h"));
    built_mesh &mesh = built.mesh;
    // A single-player level listed in the level chooser once reached (winning the
    // tutorial reaches it), outside the campaign: no level follows it. It is no
    // network game's map: four hundred units are the benchmark's load. Fire burns here
    // too, where the firebrands' fireballs land. Its header names its picture, which
    // the chooser shows.
    mesh.header.flags = _mesh_single_player | _mesh_listed | _mesh_fire_allowed | 0x3F;
    mesh.header.text_list_tag = four_cc("bm4h");
    static_assert(offsetof(mesh_header, unread_tags0) == 144);
    mesh.header.unread_tags0[1] = four_hundred_picture_tag;
    mesh.header.hint_list_tag = four_cc("bm4i");
    mesh.palette = {level_palette_entry(_marker_observer, tag(NONE), 0),
                    level_palette_entry(_marker_observer, tag(NONE), 1),
                    level_palette_entry(_marker_unit, soldier_unit_tag, 0),
                    level_palette_entry(_marker_unit, archer_unit_tag, 0),
                    level_palette_entry(_marker_unit, slinger_unit_tag, 0),
                    level_palette_entry(_marker_unit, soldier_unit_tag, 1),
                    level_palette_entry(_marker_unit, archer_unit_tag, 1),
                    level_palette_entry(_marker_unit, slinger_unit_tag, 1)};
    // Each side's camera opens a few cells behind its back rank, looking over its army
    // towards the river.
    mesh.markers.push_back(level_marker(mesh, _marker_observer, 0, 104 * 512, 128 * 512, 0));
    mesh.markers.push_back(level_marker(mesh, _marker_observer, 1, 158 * 512, 128 * 512, 32768));
    for (int32 i = 0; i < 200; ++i) {
        const int32 rank = i / 25, file = i % 25;
        // Five ranks of swordsmen, two of bowmen behind them and one of slingers at the back.
        const int16 kind = rank < 5 ? 0 : rank < 7 ? 1 : 2;
        // The back rank's last sixteen files are the casters, four of each kind.
        if (rank == 7 && file >= 9)
            continue;
        // Files two cells apart; the ranks of a file one behind the other, each unit in the
        // cell beside the next, so that a file's units of a kind stand in one spatial group
        // and its kinds' groups join a supergroup.
        const int32 y = (98 + file * 2) * 512 + 256;
        // The front ranks stand a few cells from the water, within a short march of each other.
        mesh.markers.push_back(level_marker(mesh, _marker_unit, kind, (123 - rank) * 512 + 256, y, 0));
        mesh.markers.push_back(level_marker(mesh, _marker_unit, int16(kind + 3), (139 + rank) * 512 + 256, y, 32768));
    }
    war_magic_placement magic;
    magic.sides[0] = {116 * 512 + 256, 116 * 512 + 256, {0, 8 * 512}, {0, 2 * 512}, 4, 0, 0};
    magic.sides[1] = {146 * 512 + 256, 116 * 512 + 256, {0, 8 * 512}, {0, 2 * 512}, 4, 32768, 0};
    magic.shrines = {{120 * 512, 95 * 512}, {136 * 512, 149 * 512}};
    add_war_magic(mesh, magic);
    add_villages_and_forests(mesh);
    context.add_text_tag(four_cc("stli"), four_cc("bm4h"),
                         {"The Four Hundred", "Two hundred a side across the river: the whole army is yours."},
                         base_files, "bm4h_The_Four_Hundred");
    context.add_text_tag(four_cc("stli"), four_cc("bm4i"),
                         {"Two hundred a side: box a rank at a time, or press Return to take every unit in view.",
                          "Your bowmen and slingers stand behind the swordsmen; let the enemy wade the river to you.",
                          "Your casters stand at the end of the back rank: each has a special blow (press T).",
                          "Lost your army? Select it and press H to bring the camera back over it."},
                         base_files, "bm4i_The_Four_Hundred_Hints");
    add_landscape(context, built, four_cc("bm4h"), "bm4h_The_Four_Hundred", four_cc("bm4o"));
    // Its picture (the map pictures' sequence 1): the field seen from above, the river
    // across its middle, cut to the chooser's 240 x 160 frame and keyed at its centre.
    built_collection picture = built.overhead;
    const built_bitmap &whole = built.overhead.bitmaps.front();
    picture.bitmaps.front() = pattern_bitmap("level picture", 240, 160, [&](int x, int y) {
        const int sx = x * whole.width / 240, sy = (40 + y) * whole.height / 240;
        return uint8(whole.pixels[size_t(sy) * size_t(whole.width) + size_t(sx)]);
    });
    picture.frames.front().key_point = {120, 80};
    picture.sequences.push_back(picture.sequences.front());
    context.add_tag(collection_group_tag, four_hundred_picture_tag, collection_tag_bytes(picture), base_files,
                    "bm4p_The_Four_Hundred_Picture");
    return true;
}

bool write_the_river_banners(context &context)
{
    constexpr tag level = four_cc("nw04");
    landscape built = build_the_field(level);
    built_mesh &mesh = built.mesh;
    // Listed for the network game: body count.
    mesh.header.flags = _mesh_listed | 0x1;
    mesh.header.text_list_tag = level;
    mesh.header.ambient_sound_tag = four_cc("wind");
    static_assert(offsetof(mesh_header, unread_tags1) == 156);
    mesh.header.unread_tags1[0] = level;
    mesh.header.unread_tags1[1] = level;
    mesh.palette.clear();
    place_banners(mesh);
    add_villages_and_forests(mesh);
    context.add_text_tag(four_cc("stli"), level,
                         {"The River Banners", "Four banners of fifty on each bank of the great river."}, base_files,
                         "nw04_The_River_Banners");
    add_landscape(context, built, level, "nw04_The_River_Banners", four_cc("nw4o"));
    return true;
}

} // namespace sample_data
