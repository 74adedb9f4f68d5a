// The registration of the game's control types, in their fixed order, after the
// toolkit's standard types; the entry point calls it before the module initialisers.
#include "interface/game_item_types.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "interface/entry_point_cache.h"
#include "interface/game_controls.h"
#include "interface/game_list_controls.h"
#include "interface/picture_controls.h"
#include "interface/player_list_controls.h"
#include "interface/popup_controls.h"
#include "interface/report_controls.h"
#include "interface/statistics_controls.h"
#include "interface/status_bar.h"

namespace vask {

const game_item_type game_item_types[number_of_game_item_types] = {
    {chat_list_control_type, chat_list_control_proc},
    {player_list_control_type, player_list_control_proc},
    {buddy_list_control_type, buddy_list_control_proc},
    {ordered_player_list_control_type, ordered_player_list_control_proc},
    {banner_control_type, banner_control_proc},
    {graph_control_type, graph_control_proc},
    {statistics_list_control_type, statistics_list_control_proc},
    {statistics_header_control_type, statistics_header_control_proc},
    {room_grid_control_type, room_grid_control_proc},
    {game_description_control_type, game_description_control_proc},
    {map_picture_control_type, map_picture_control_proc},
    {popup_menu_control_type, popup_menu_control_proc},
    {game_list_control_type, game_list_control_proc},
    {online_game_list_control_type, online_game_list_control_proc},
    {snapshot_control_type, snapshot_control_proc},
    {icon_popup_control_type, icon_popup_control_proc},
    {status_panel_control_type, status_panel_control_proc},
    {scrolling_text_control_type, scrolling_text_control_proc},
    {key_field_control_type, key_field_control_proc},
    {tag_list_control_type, tag_list_control_proc},
    {report_control_type, report_control_proc},
    {plugin_list_control_type, plugin_list_control_proc},
    {map_list_control_type, map_list_control_proc},
};

int32 register_game_dialog_item_types()
{
    register_standard_dialog_item_types();
    int32 answer = 1;
    for (const game_item_type &type : game_item_types)
        answer = register_dialog_item_type(type.code, type.procedure);
    return answer;
}

} // namespace vask
