// The shapes, fonts, strings and interface started on the sample data's tags, with the
// dialog toolkit drawing in the interface's font: what the dialog benchmarks and fuzz
// targets draw with. The caller has the tag database started (an empty working
// folder of its own) and registers the control types it wants.
#pragma once

#include "bitmap_dialogs/dialogs.h"
#include "cseries/files.h"
#include "cseries/world_math.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "render/shading_tables.h"
#include "shell/world_clock.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_files.h"

// False when the sample data's tags or the interface's appearance do not load.
inline bool start_interface_on_sample_data()
{
    using namespace vask;
    set_file_data_root(VASK_TEST_DATA_DIR);
    register_shading_table_builders();
    initialize_shapes();
    initialize_fonts();
    initialize_string_definitions();
    initialize_interface();
    allocate_game_data();
    initialize_world_math();
    if (!load_tag_files(nullptr, 0, NONE))
        return false;
    initialize_string_definitions_for_new_map();
    initialize_shapes_for_new_map();
    initialize_fonts_for_new_map();
    const bool appearance = initialize_interface_for_new_map(interface_appearance_tag);
    get_dialog_hooks().interface_font.set(get_interface_font);
    return appearance;
}
