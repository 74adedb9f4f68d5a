// Registers the owners of the groups a map's preload list reads ahead: the
// collections, fonts, geometries, models and meshes, each matched by its group tag;
// the collections' bitmap preload writer; and the terrain's answer to whether a
// mesh is loaded.
#include "program/tag_file_hooks.h"

#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "tag_files/preload_definitions.h"
#include "world/geometry_definitions.h"
#include "world/mesh.h"
#include "world/model_definitions.h"

namespace vask {

namespace {

struct preload_reader {
    tag group_tag;
    void (*read)(definition_group *group, int16 index);
};

const preload_reader preload_readers[] = {
    {geometry_group_tag, preload_geometry_data},
    {model_group_tag, preload_model_data},
    {mesh_group_tag, preload_mesh_data},
    {font_group_tag, preload_font_characters},
    {collection_group_tag, preload_collection_data},
};

// Groups without a reader (sounds, strings and the rest) load their data as they are used.
void read_preloaded_definition_data(definition_group *group, int16 index)
{
    for (const preload_reader &reader : preload_readers) {
        if (reader.group_tag == group->group_tag) {
            reader.read(group, index);
            return;
        }
    }
}

} // namespace

void register_tag_file_hooks()
{
    preload_hooks &preload = get_preload_hooks();
    preload.read_definition_data = read_preloaded_definition_data;
    preload.write_bitmap_preload_data = write_map_bitmap_preload_data;
    preload.mesh_is_loaded = mesh_is_loaded;
}

} // namespace vask
