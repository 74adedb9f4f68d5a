// The level chooser ('nega') and the new game parameters of a single-player level,
// named or chosen: the main menu and the game-state machine start levels through it.
#include "program/level_chooser.h"

#include "cseries/machine.h"
#include "graphics/shapes.h"
#include "interface/entry_point_cache.h"
#include "program/program_dialogs.h"
#include "shell/game_preferences.h"
#include "shell/recording.h"
#include "simulation/players.h"
#include "tag_files/tag_file_plugins.h"
#include "tag_files/tag_files.h"

#include <cstring>

namespace vask {

namespace {

void set_player(player_entry *entry, const char *name, int16 team, uint16 red, uint16 green, uint16 blue,
                uint16 computer)
{
    std::memset(entry, 0, sizeof *entry);
    entry->desired_team = team;
    entry->computer = int16(computer);
    // The side's colours are its units' colours: with this flag each player's copy of a
    // unit is recoloured in them (white for the player, dark grey for the enemy), where
    // without it every unit took one of the same stock colourings at random and the
    // two armies could not be told apart.
    entry->flags = _player_has_appearance;
    entry->captain_identifier = NONE;
    std::strncpy(entry->appearance.name, name, sizeof entry->appearance.name - 1);
    entry->appearance.color = {red, green, blue, 0};
    entry->appearance.second_color = {red, green, blue, 0};
}

void set_plugin_list(new_game_parameters *parameters, int16 file_index)
{
    if (file_index == NONE)
        return;
    std::memset(parameters->plugin_list, 0, sizeof parameters->plugin_list);
    if (write_encoded_plugin_list(&file_index, 1, parameters->plugin_list) > 0)
        parameters->plugin_flag = 1;
}

constexpr tag level_chooser_dialog = four_cc("nega");
constexpr tag level_chooser_background = four_cc("inng");
// The selected level's picture, brought by the level's own tag file.
constexpr tag level_picture_collection = four_cc("####");
constexpr uint16 level_chooser_flags = _dialog_unused_flag | _dialog_centered;

struct level_chooser_state {
    dialog *d;
    tag shown;
    bool shown_once;
    int16 picture;
    bool plugin_loaded;
};

// The selected level's tag file becomes the loaded plug-in, and its picture is shown.
void show_selected_level(level_chooser_state &c)
{
    const tag selected = map_list_get_selected_tag(c.d, _level_list);
    enable_dialog_item(c.d, _level_ok, selected != tag(NONE));
    if (c.shown_once && selected == c.shown)
        return;
    c.shown = selected;
    c.shown_once = true;
    if (c.picture != NONE) {
        unload_collection(c.picture);
        c.picture = NONE;
    }
    const int16 file = map_list_get_selected_file_index(c.d, _level_list);
    if (file != NONE) {
        load_plugin(file);
        c.plugin_loaded = true;
    }
    // The level's own picture is the map picture its mesh header names: the levels of
    // the base files share one tag file, whose '####' would show the same picture for
    // each. A level naming none shows its tag file's '####'; a tag file may bring no
    // picture: then none is shown and nothing is reported, where loading it would
    // report a missing tag for every level without one.
    int16 sequence = map_picture_sequence;
    c.picture = selected != tag(NONE) ? load_map_picture(selected) : int16(NONE);
    if (c.picture == NONE) {
        sequence = 0;
        const bool has_picture = find_tag(collection_group_tag, level_picture_collection) != uint32(NONE);
        c.picture = selected != tag(NONE) && has_picture ? load_collection(level_picture_collection) : int16(NONE);
    }
    if (c.picture != NONE) {
        set_picture_control_shape(c.d, _level_picture, c.picture, sequence, 0);
        show_dialog_item(c.d, _level_picture, 1);
    } else {
        show_dialog_item(c.d, _level_picture, 0);
    }
}

} // namespace

bool choose_level_parameters(new_game_parameters *parameters, tag map_tag)
{
    if (map_tag != tag(NONE)) {
        set_default_new_game_parameters(parameters, 2, map_tag);
        const int16 file = find_entry_point_file_index(map_tag);
        set_plugin_list(parameters, file);
        // A level started by its tag continues the campaign.
        parameters->options |= 0x40;
        return true;
    }

    int16 file = NONE;
    const tag chosen = choose_level(&file);
    forget_last_saved_game();
    if (chosen == tag(NONE))
        return false;
    set_default_new_game_parameters(parameters, 2, chosen);
    parameters->difficulty = uint16(get_game_preferences_difficulty());
    set_plugin_list(parameters, file);
    return true;
}

tag choose_level(int16 *file_index)
{
    *file_index = NONE;
    level_chooser_state c = {nullptr, tag(NONE), false, NONE, false};
    c.d = open_shell_dialog(level_chooser_dialog, level_chooser_background, _level_ok, _level_cancel,
                            level_chooser_flags);
    if (!c.d)
        return tag(NONE);
    fill_entry_point_list(c.d, _level_list, single_player_level_flag, first_campaign_level, true);
    set_list_double_click_item(c.d, _level_list, _level_ok);
    tag chosen = tag(NONE);
    for (bool done = false; !done;) {
        show_selected_level(c);
        switch (modal_dialog()) {
        case _level_ok:
            chosen = map_list_get_selected_tag(c.d, _level_list);
            *file_index = map_list_get_selected_file_index(c.d, _level_list);
            done = chosen != tag(NONE);
            break;
        case _level_cancel:
        case NONE:
            done = true;
            break;
        default:
            break;
        }
    }
    if (c.picture != NONE)
        unload_collection(c.picture);
    dispose_dialog(c.d);
    // The pictures' plug-in is not left loaded behind the menu; starting the level
    // loads the level's own again.
    if (c.plugin_loaded)
        unload_plugin();
    return chosen;
}

bool new_game_parameters_for_level(new_game_parameters *result, tag map_tag)
{
    // The record is built from nothing: what the level's set-up does not fill would
    // otherwise keep the caller's earlier bytes, and films store the record whole. The
    // caller's record changes only when a level was chosen.
    new_game_parameters built = {};
    new_game_parameters *parameters = &built;
    if (!choose_level_parameters(parameters, map_tag))
        return false;
    // A level's options: difficulty step 1, 0x4000, single-player rules (0x80) and
    // limited visibility (0x4). The score overlay is not hidden (0x8 stays clear): its
    // title line is the level's only clock, and a level's script may end the battle
    // at a set time.
    parameters->options = (parameters->options & ~uint32(0x20008)) | 0x44084;
    parameters->scoring_kind = 13;
    parameters->time_limit = 0;
    parameters->random_seed = machine_tick_count();
    parameters->team_setup_seed = uint16(machine_tick_count());
    parameters->difficulty = uint16(get_game_preferences_difficulty());
    parameters->player_count = 0;
    parameters->local_player_index = 0;

    set_player(&parameters->players[0], "Light", 0, 65535, 65535, 65535, 0);
    set_player(&parameters->players[1], "Dark", 1, 16384, 16384, 16384, 1);
    set_player(&parameters->players[2], "Neutral", 2, 16384, 0, 0, 1);
    // Each side's player needs an identifier of its own: the players take their
    // appearances by identifier, and with one shared identifier every appearance
    // would land on the first player.
    for (int16 i = 0; i < 3; ++i)
        parameters->players[i].player_identifier = 1 + i;
    parameters->player_count = 3;
    *result = built;
    return true;
}

} // namespace vask
