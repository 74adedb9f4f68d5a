// The program's preload reader: the fonts' characters, added to the game's readers of
// collections, geometries, models and meshes (program/game_tables.h), which also
// register the collections' bitmap preload writer and the terrain's answer to whether
// a mesh is loaded.
#include "program/tag_file_hooks.h"

#include "graphics/bitmap_text.h"
#include "program/game_tables.h"
#include "tag_files/preload_definitions.h"

namespace vask {

// The program's reader adds the fonts' to the game's (program/game_tables.h).
void register_tag_file_hooks()
{
    get_preload_hooks().read_definition_data = [](definition_group *group, int16 index) {
        if (group->group_tag == font_group_tag)
            preload_font_characters(group, index);
        else
            read_game_preloaded_definition_data(group, index);
    };
}

} // namespace vask
