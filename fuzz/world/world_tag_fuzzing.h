// What the world tag fuzz targets share: the tag database in a scratch folder, the
// collections and the world's definition groups started, a stone collection with
// its reference (a sequence of two frames), a box geometry and a model of it always
// there, and each input
// written as a local tag of its group and loaded through its group in a fresh map.
#pragma once

#include "cseries/errors.h"
#include "cseries/world_math.h"
#include "graphics/collection_references.h"
#include "graphics/shapes.h"
#include "render/shading_tables.h"
#include "sample_data/encoders/graphics.h"
#include "sample_data/encoders/world.h"
#include "tag_files/fuzz_support.h"
#include "tag_files/local_tags.h"
#include "world/connectors.h"
#include "world/lightning.h"
#include "world/geometry_definitions.h"
#include "world/model_animation_definitions.h"
#include "world/model_animations.h"
#include "world/model_definitions.h"
#include "world/models.h"
#include "world/scenery.h"
#include "world/wind.h"
#include "world/world_hooks.h"

#include <vector>

namespace world_fuzzing {

using namespace vask;

inline void start()
{
    fuzz_support::start_tag_database();
    initialize_world_math();
    register_shading_table_builders();
    initialize_shapes();
    initialize_models();
    initialize_model_animations();
    initialize_wind();
    initialize_scenery();
    initialize_connectors();
    initialize_lightning();
    // The simulation's definitions the scenery names: 'tree' objects, 'bolt'
    // projectiles and 'chip' projectile groups exist.
    world_hook_procedures &hooks = get_world_hooks();
    hooks.get_object_definition = [](tag t) { return int16(t == four_cc("tree") ? 0 : NONE); };
    hooks.get_projectile_definition = [](tag t) { return int16(t == four_cc("bolt") ? 0 : NONE); };
    hooks.get_projectile_group_definition = [](tag t) { return int16(t == four_cc("chip") ? 0 : NONE); };
}

inline uint32 add_local_tag(tag group, const char *name, const uint8_t *data, size_t size, int16 version = 1)
{
    uint32 identifier = new_local_tag(group, name, version);
    if (identifier != uint32(NONE) && size > 0 && !tag_file_write(&identifier, 0, int32(size), data)) {
        abandon_local_tag(identifier);
        return uint32(NONE);
    }
    if (!finish_local_tag(identifier))
        return uint32(NONE);
    return identifier;
}

inline uint32 add_local_tag(tag group, const char *name, const std::vector<uint8_t> &bytes, int16 version = 1)
{
    return add_local_tag(group, name, bytes.data(), bytes.size(), version);
}

// The fixed tags every input may name: collection "stone", reference "stone", a box
// geometry "box" and a model "box" of it. Their subgroups, in that order of use.
struct fixed_tags {
    uint32 identifiers[4];
    tag reference, geometry, model;
};

inline fixed_tags add_fixed_tags()
{
    fixed_tags f{};
    sample_data::built_collection c;
    for (int i = 0; i < 256; ++i)
        c.colors.push_back(rgb_color{uint16(i * 257), uint16(i * 250), uint16(i * 240), 0});
    c.bitmaps.push_back(sample_data::pattern_bitmap("post", 4, 8, [](int x, int y) { return uint8(1 + x + y); }));
    sample_data::built_frame frame;
    frame.bitmap_index = 0;
    c.frames.push_back(frame);
    sample_data::built_sequence sequence;
    sequence.name = "sway";
    sequence.frames_per_view = 2;
    sequence.frames = {0, 0};
    c.sequences.push_back(sequence);
    f.identifiers[0] = add_local_tag(collection_group_tag, "stone", sample_data::collection_tag_bytes(c), 4);
    collection_reference r{};
    r.collection_tag = get_tag_subgroup(f.identifiers[0]);
    r.permutation_count = 2;
    f.identifiers[1] =
        add_local_tag(collection_reference_group_tag, "stone", sample_data::collection_reference_tag_bytes(r));
    f.reference = get_tag_subgroup(f.identifiers[1]);
    sample_data::built_geometry g;
    g.collection_reference_tag = f.reference;
    g.vertices = {{0, 0, 0}, {512, 0, 0}, {0, 512, 0}, {0, 0, 512}};
    g.faces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    f.identifiers[2] = add_local_tag(geometry_group_tag, "box", sample_data::geometry_tag_bytes(g));
    f.geometry = get_tag_subgroup(f.identifiers[2]);
    sample_data::built_model m;
    m.geometry_tag = f.geometry;
    m.vertex_flags.assign(4, 1);
    m.permutations = {sample_data::uniform_permutation(0, 0)};
    f.identifiers[3] = add_local_tag(model_group_tag, "box", sample_data::model_tag_bytes(m), 4);
    f.model = get_tag_subgroup(f.identifiers[3]);
    return f;
}

inline void new_map()
{
    initialize_shapes_for_new_map();
    initialize_scenery_for_new_map();
    initialize_connectors_for_new_map();
    initialize_lightning_for_new_map();
    initialize_models_for_new_map();
    initialize_model_animations_for_new_map();
}

inline void end_map()
{
    dispose_wind();
    dispose_connectors();
    dispose_lightning();
    dispose_scenery();
    dispose_model_animations();
    dispose_models();
    dispose_shapes();
    clear_pending_error();
}

inline void remove_fixed_tags(const fixed_tags &f)
{
    for (uint32 identifier : f.identifiers)
        if (identifier != uint32(NONE))
            delete_local_tag(identifier);
}

// Reads every part of a loaded geometry as the models and the renderer would.
inline uint32 touch_geometry(int16 index)
{
    uint32 sum = 0;
    const geometry_definition *d = get_geometry_definition(index);
    if (!d)
        return 0;
    const geometry_vertex *vertices = get_geometry_vertices(index);
    const geometry_face *faces = get_geometry_faces(index);
    for (int32 f = 0; f < d->face_count; ++f)
        for (const geometry_face_corner &corner : faces[f].corners)
            sum += uint32(vertices[corner.vertex].x + vertices[corner.vertex].y + vertices[corner.vertex].z);
    const geometry_material *materials = get_geometry_materials(index);
    for (int32 m = 0; m < get_geometry_material_count(index); ++m)
        sum += uint32(materials[m].texture_slot);
    const int16 *lists = get_geometry_fourth_section(index);
    for (int32 i = 0; lists && i < get_geometry_fourth_section_length(index); ++i)
        sum += uint32(lists[i]);
    int16 x, y;
    get_geometry_corner_cell(d, &x, &y);
    return sum + uint32(x + y);
}

// One input read as a local tag of the group beside the fixed tags: the empty database
// loaded, the fixed tags and the input added, the map set up, `read` given the input's
// subgroup when the tag could be added, then all of it removed again.
template <typename reader>
inline void read_input_as_tag(tag group, const uint8_t *data, size_t size, int16 version, reader read)
{
    load_tag_files(nullptr, 0, 1);
    const fixed_tags fixed = add_fixed_tags();
    const uint32 identifier = add_local_tag(group, "fuzz", data, size, version);
    new_map();
    if (identifier != uint32(NONE)) {
        read(get_tag_subgroup(identifier));
        delete_local_tag(identifier);
    }
    end_map();
    remove_fixed_tags(fixed);
    dispose_tag_files();
}

} // namespace world_fuzzing
