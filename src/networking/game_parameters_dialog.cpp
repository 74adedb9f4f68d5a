// The game parameters dialog and the plug-in chooser: the host's rules of a network
// game, kept in a copy of the game entry that goes back only on OK. The gather dialog
// opens them (gather_dialogs.cpp).
#include "networking/game_parameters_dialog.h"

#include "bitmap_dialogs/button_control.h"
#include "bitmap_dialogs/dialogs.h"
#include "bitmap_dialogs/edit_text.h"
#include "bitmap_dialogs/list_control.h"
#include "bitmap_dialogs/number_control.h"
#include "bitmap_dialogs/picture_control.h"
#include "bitmap_dialogs/popup_control.h"
#include "cseries/errors.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "graphics/shapes.h"
#include "interface/entry_point_cache.h"
#include "interface/game_controls.h"
#include "interface/game_list_controls.h"
#include "networking/network_game.h"
#include "networking/network_hooks.h"
#include "networking/network_lockstep.h"
#include "networking/network_teams.h"
#include "networking/setup_dialogs.h"
#include "simulation/players.h"
#include "tag_files/tag_file_plugins.h"
#include "tag_files/tag_files.h"
#include "world/mesh.h"

#include <cstring>

namespace vask {

namespace {

// Looks an item up in the table of option check boxes. An item without a box gives 0, so a caller
// that clears `~option_flag_of(item)` then leaves the options as they were.
constexpr uint32 option_flag_of(int16 item)
{
    for (const option_check_box &box : option_check_boxes)
        if (box.item == item)
            return box.flag;
    return 0;
}

constexpr tag parameters_dialog_code = four_cc("nepd");
constexpr tag parameters_background = four_cc("ingo");
constexpr tag plugins_dialog_code = four_cc("chpl");
constexpr tag plugins_background = four_cc("insp");
constexpr tag scoring_names_list = four_cc("innn");
constexpr tag level_names_list = four_cc("indl");
constexpr tag plugin_picture_collection = four_cc("####");
// One bit for each of the scoring kinds 0 to 15, the same numbering that fill_scoring_kinds tests
// with `1u << kind`. A mask for one kind is therefore a single shifted bit, as in
// cooperative_maps.
constexpr uint32 all_multiplayer_maps = 0xFFFF;
constexpr uint32 cooperative_maps = 1u << cooperative_scoring_kind;
// Bits 7 and 20. Bit 20 is the 0x100000 that read_items also clears while the respawn item is
// disabled or hidden, so hiding that item keeps the bit from coming back at the next read.
constexpr uint32 ranked_room_cleared_options = 0x100080;
// Set on OK: limited visibility. The game's version is named in bits 18 and 19 as this
// build's (options_of_local_game_version): a fixed bit 18 set over them named version 3,
// and over this build's version 4 made the game announce version 5.
constexpr uint32 ok_options = 0x4;
// As an int16 this is -1, while the record's field is unsigned and holds 0xFFFF. Comparisons must
// go through `uint16(no_team_size_limit)`: without the cast both sides widen to int, 65535 is
// compared with -1, and "no limit" is not recognised.
constexpr int16 no_team_size_limit = int16(65535);
constexpr int16 minimum_team_size = 2;

// Both step tables have three rows, and fill_items passes that 3 as a literal, so a row added or
// removed here needs the count changed there too.
constexpr number_step time_limit_steps[] = {{18000, 1800}, {36000, 3600}, {162000, 9000}};
constexpr number_step pregame_steps[] = {{1800, 450}, {9000, 900}, {18000, 1800}};

// The working state of one run of the parameters dialog. The rules are held twice: `parameters` is
// the record being edited and `entry` carries its header packed for the description and the
// result. read_items brings both up to date from the controls, so a change made to one of them
// alone is lost or overwritten at the next read.
struct parameters_state {
    dialog *d;
    int16 mode;
    game_entry_data entry;
    new_game_parameters parameters;
    bool ranked;
    uint32 map_flags;
    int16 largest_team;
    int16 map_sides;           // of the selected map in the chosen scoring kind, NONE unknown
    int32 wanted_players;      // the player limit last chosen, shown as far as the sides hold
    tag listed_for;            // the option the map list was filled for: cooperative or not
};

// Keeps the connection alive while a dialog is open. The dialog loops here run on the caller's
// thread and do not return until the player is done, so without this call in each pass the network
// game, or the service outside one, would get no time.
void pump(int16 mode)
{
    if (mode == _parameters_in_network_game)
        update_network_game(0);
    else
        get_network_hooks().service_idle();
}

// One turn of a dialog loop, shared by both dialogs. The wait comes only when nothing was hit, so
// a click is handled at once while an idle dialog does not spin. NONE is passed on, and callers
// must expect it.
int16 pass(int16 mode)
{
    const int16 hit = modal_dialog();
    pump(mode);
    if (hit == NONE)
        get_dialog_hooks().wait_after_idle_pass();
    return hit;
}

// The plug-in that holds a map, loaded while the map's tags are read.
struct map_plugin_loaded {
    int16 file;
    // `file` remembers whether anything was loaded. unload_plugin takes no argument, so the
    // destructor may call it only when this object did the loading; a map without a plug-in file
    // leaves both calls out.
    explicit map_plugin_loaded(tag map_tag) : file(find_entry_point_file_index(map_tag))
    {
        if (file != NONE)
            load_plugin(file);
    }
    ~map_plugin_loaded()
    {
        if (file != NONE)
            unload_plugin();
    }
    // A copy would run the destructor a second time and unload twice for one load.
    map_plugin_loaded(const map_plugin_loaded &) = delete;
    map_plugin_loaded &operator=(const map_plugin_loaded &) = delete;
};

// The largest team the map holds (its header's word at 86), else 16.
int16 largest_team_of_map(tag map_tag)
{
    // Must stay alive until the header has been read, since the map's tag may be found only in
    // this plug-in. It is unloaded when the function returns.
    const map_plugin_loaded plugin(map_tag);
    mesh_header header;
    int16 largest = maximum_players_per_game;
    if (read_mesh_header(map_tag, &header)) {
        // Only the low 16 bits count: 0x00030008 gives 8. A word of 0, 1, more than 16, or one
        // that turns negative as an int16 is taken as no statement, and the default stays.
        const int16 word = int16(uint32(header.teams_in_use) & 0xFFFF);
        if (word >= minimum_team_size && word <= maximum_players_per_game)
            largest = word;
    }
    return largest;
}

// The most players the game's sides hold: one a side without teams; with teams, each
// side a team of the largest team size chosen (any size when none is).
int16 players_the_sides_hold(const new_game_parameters &p, int16 sides)
{
    // Unknown sides (NONE) must not restrict anything, so they give the full player count, as does
    // play with everybody on one side, where the number of sides does not matter.
    if ((p.options & all_on_one_side_option) || sides == NONE)
        return maximum_players_per_game;
    const bool teams = p.options & teams_allowed_option;
    const int32 team_size = !teams ? 1
                            : p.network_setup_value_2 == uint16(no_team_size_limit)
                                ? maximum_players_per_game
                                : int32(p.network_setup_value_2);
    // With 4 sides: no teams gives 4 x 1 = 4, teams of at most 3 give 12, and teams of any size
    // give 4 x 16 = 64, pinned to 16. A map counted at 0 sides still gives 1, so the result can
    // serve as the top of a range that starts at 1.
    return int16(pin<int32>(int32(sides) * team_size, 1, maximum_players_per_game));
}

// The description control takes the stored byte order, so the entry is converted first. It shows
// `entry`, not the controls, and so must be called after read_items to reflect a change.
void show_description(parameters_state &s)
{
    game_entry stored;
    store_game_entry(&s.entry, &stored);
    set_game_description(s.d, _parameters_description, &stored, int16(NONE));
}

void fill_scoring_kinds(parameters_state &s)
{
    delete_all_popup_items(s.d, _parameters_scoring);
    fill_popup_from_string_list_masked(s.d, _parameters_scoring, scoring_names_list,
                                       s.map_flags & _entry_point_multiplayer_kinds);
    // The kind already chosen is kept when the map allows it; otherwise the lowest allowed one is
    // taken. With map flags 0x6 and kind 0, bit 0 is clear and the popup moves to kind 1. The test
    // against 16 comes first so that a wild value is not used as a shift count. With no flags at
    // all the old kind stays selected. Only the popup changes here; read_items carries the choice
    // into the parameters.
    uint16 kind = s.parameters.scoring_kind;
    if (kind >= 16 || !(s.map_flags & (1u << kind))) {
        for (uint16 k = 0; k < 16; ++k)
            if (s.map_flags & (1u << k)) {
                kind = k;
                break;
            }
    }
    set_popup_selection(s.d, _parameters_scoring, kind);
}

// Takes the kind from the popup, not from the parameters, which may still hold the previous map's
// kind. It must therefore run after fill_scoring_kinds. The result is stored because counting the
// sides loads the map's plug-in, too much work for each change of a control.
void read_map_sides(parameters_state &s)
{
    const tag map = map_list_get_selected_tag(s.d, _parameters_map_list);
    const int32 kind = get_popup_selection(s.d, _parameters_scoring);
    s.map_sides = map == tag(NONE) || kind == NONE ? int16(NONE) : network_map_sides(map, kind);
}

// The player limit's field reaches no further than the players the map's sides hold, as
// the boxes ticked now let them play.
void limit_players_to_sides(parameters_state &s)
{
    dialog *d = s.d;
    // A scratch copy: when this runs the controls are ahead of s.parameters, because read_items
    // comes later. The three fields that players_the_sides_hold looks at are taken from the boxes,
    // and the real record is left alone.
    new_game_parameters p = s.parameters;
    p.options = get_checkbox_value(d, _parameters_cooperative) ? p.options | all_on_one_side_option
                                                               : p.options & ~all_on_one_side_option;
    p.options = get_checkbox_value(d, _parameters_teams) ? p.options | teams_allowed_option
                                                         : p.options & ~teams_allowed_option;
    // The teams box need not be tested here as it is in read_items, since without teams the team
    // size is ignored by the calculation.
    p.network_setup_value_2 = get_checkbox_value(d, _parameters_team_size)
                                  ? uint16(get_number_control_value(d, _parameters_team_size_limit))
                                  : uint16(no_team_size_limit);
    const int32 most = players_the_sides_hold(p, s.map_sides);
    // The shown value is pinned but wanted_players is not changed. With 12 wanted on a map of 4
    // sides the field drops to 4; ticking teams of 3 raises the ceiling to 12 and the field
    // returns to 12.
    set_number_control_value(d, _parameters_player_limit, 1, most, pin<int32>(s.wanted_players, 1, most));
}

// The items that follow the selected map: the scoring kinds it allows, the largest team
// it holds, the players its sides hold and the options it lets be chosen.
void map_changed(parameters_state &s)
{
    dialog *d = s.d;
    const int32 flags = map_list_get_selected_flags(d, _parameters_map_list);
    // NONE is -1, which as unsigned flags would read as a map that allows everything, so no
    // selection is turned into no flags.
    s.map_flags = flags == NONE ? 0 : uint32(flags);
    const tag map = map_list_get_selected_tag(d, _parameters_map_list);
    s.largest_team = map == tag(NONE) ? maximum_players_per_game : largest_team_of_map(map);
    // The order matters: read_map_sides reads the scoring popup that this call fills and may move
    // to another kind.
    fill_scoring_kinds(s);
    read_map_sides(s);
    const int32 team_size = get_number_control_value(d, _parameters_team_size_limit);
    // The team size is pinned into the new range: a size of 10 becomes 6 on a map whose largest
    // team is 6. Unlike the player limit, the earlier choice is not remembered.
    set_number_control_value(d, _parameters_team_size_limit, minimum_team_size, s.largest_team,
                             pin<int32>(team_size, minimum_team_size, s.largest_team));
    // Trading needs both the map's permission and planning time, so this also has to run when the
    // pregame box is hit. A disabled box may keep its tick; read_items drops the option by looking
    // at whether the item is enabled.
    enable_dialog_item(d, _parameters_trading,
                       (s.map_flags & map_allows_trading) && get_checkbox_value(d, _parameters_pregame) ? 1 : 0);
    enable_dialog_item(d, _parameters_veterans, (s.map_flags & map_allows_veterans) ? 1 : 0);
}

// Refills the list for the state of the cooperative box, starting from the map in the parameters.
// The refill can leave another map selected, so it ends in map_changed to bring the dependent
// items into line.
void fill_map_list(parameters_state &s)
{
    const bool cooperative = get_checkbox_value(s.d, _parameters_cooperative) != 0;
    s.listed_for = cooperative ? 1 : 0;
    delete_all_list_rows(s.d, _parameters_map_list);
    fill_entry_point_list(s.d, _parameters_map_list, cooperative ? cooperative_maps : all_multiplayer_maps,
                          s.parameters.map_tag, false);
    map_changed(s);
}

void fill_items(parameters_state &s)
{
    dialog *d = s.d;
    const new_game_parameters &p = s.parameters;
    set_edit_control_text(d, _parameters_game_name, s.entry.game_name);
    set_edit_control_text(d, _parameters_password, s.entry.password);
    if (edit_text *e = get_edit_control(d, _parameters_game_name))
        set_edit_text_limit(e, net_name_size + 1);
    if (edit_text *e = get_edit_control(d, _parameters_password))
        set_edit_text_limit(e, game_password_size + 1);

    // A pregame time of 0 unticks the box, while the number field still gets a valid value, the
    // minimum, ready for when the box is ticked.
    set_checkbox_value(d, _parameters_pregame, p.pregame_time > 0 ? 1 : 0);
    set_number_control_steps(d, _parameters_pregame_time, 3, pregame_steps);
    set_number_control_format(d, _parameters_pregame_time, format_number_as_time);
    set_number_control_value(d, _parameters_pregame_time, minimum_pregame_time, maximum_pregame_time,
                             pin<int32>(p.pregame_time, minimum_pregame_time, maximum_pregame_time));
    set_number_control_steps(d, _parameters_time_limit, 3, time_limit_steps);
    set_number_control_format(d, _parameters_time_limit, format_number_as_time);
    const int32 lowest_time = s.ranked ? ranked_minimum_time_limit : minimum_time_limit;
    // The ranked minimum is enforced by the field's range as well as its first value. A limit of
    // -1, as apply_cooperative_rules sets it, is shown as the lowest time.
    set_number_control_value(d, _parameters_time_limit, lowest_time, maximum_time_limit,
                             pin<int32>(p.time_limit, lowest_time, maximum_time_limit));
    s.wanted_players = pin<int32>(p.network_setup_value, 1, maximum_players_per_game);
    // The widest range comes first; limit_players_to_sides narrows it below, once the map's sides
    // are known. The team size field is likewise narrowed by map_changed.
    set_number_control_value(d, _parameters_player_limit, 1, maximum_players_per_game, s.wanted_players);
    const bool team_limit = p.network_setup_value_2 != uint16(no_team_size_limit);
    set_checkbox_value(d, _parameters_team_size, team_limit ? 1 : 0);
    set_number_control_value(d, _parameters_team_size_limit, minimum_team_size, maximum_players_per_game,
                             team_limit ? pin<int32>(int16(p.network_setup_value_2), 2, 16) : minimum_team_size);
    fill_popup_from_string_list(d, _parameters_level, level_names_list);
    set_popup_selection(d, _parameters_level, p.difficulty);
    // The boxes must be set before fill_map_list and limit_players_to_sides, which read boxes back
    // to choose the maps and work out the limit.
    for (const option_check_box &box : option_check_boxes)
        set_checkbox_value(d, box.item, (p.options & box.flag) ? 1 : 0);
    fill_map_list(s);
    limit_players_to_sides(s);
    show_description(s);
}

// Every change: the controls read back into the copy of the entry.
void read_items(parameters_state &s)
{
    dialog *d = s.d;
    new_game_parameters &p = s.parameters;
    char name[256], password[256];
    get_edit_control_text(d, _parameters_game_name, name, sizeof name);
    get_edit_control_text(d, _parameters_password, password, sizeof password);
    // The seed is taken from the clock at each read, so it changes with every change in the dialog
    // and the value at OK is the one returned.
    p.random_seed = get_network_hooks().milliseconds();
    uint32 options = p.options;
    for (const option_check_box &box : option_check_boxes) {
        // Starting from the old options and touching only the bits that have a box preserves the
        // other bits.
        if (get_checkbox_value(d, box.item))
            options |= box.flag;
        else
            options &= ~box.flag;
    }
    // An item that is disabled may still be ticked, from an earlier map for example. Its option is
    // cleared here without touching the box, so the tick takes effect again if the item is enabled
    // later.
    if (!dialog_item_enabled(d, _parameters_veterans))
        options &= ~uint32(0x20);
    if (!dialog_item_enabled(d, _parameters_trading))
        options &= ~uint32(0x10);
    if (!dialog_item_enabled(d, _parameters_respawn) || !dialog_item_visible(d, _parameters_respawn))
        options &= ~uint32(0x100000);
    // The game names this build's version (bits 18 and 19) where a fixed bit 18 named
    // one version only: a later build would have announced its games as older ones.
    options = options_of_local_game_version(options);
    p.options = options;
    // A size limit is recorded only when teams are on as well; a ticked size box alone gives "no
    // limit".
    p.network_setup_value_2 =
        get_checkbox_value(d, _parameters_teams) && get_checkbox_value(d, _parameters_team_size)
            ? uint16(get_number_control_value(d, _parameters_team_size_limit))
            : uint16(no_team_size_limit);
    p.network_setup_value = uint16(get_number_control_value(d, _parameters_player_limit));
    // With no selection the popup gives NONE, which the pin turns into difficulty 0. The scoring
    // kind below is handled differently: without a selection the old one is kept.
    p.difficulty = uint16(pin<int32>(get_popup_selection(d, _parameters_level), 0, 4));
    const int32 kind = get_popup_selection(d, _parameters_scoring);
    if (kind != NONE)
        p.scoring_kind = uint16(kind);
    p.time_limit = get_number_control_value(d, _parameters_time_limit);
    p.pregame_time = get_checkbox_value(d, _parameters_pregame) ? get_number_control_value(d, _parameters_pregame_time)
                                                                : 0;
    const tag map = map_list_get_selected_tag(d, _parameters_map_list);
    if (map != tag(NONE))
        p.map_tag = map;
    // Must follow the reads of the scoring kind, time limit and pregame time, because it overrides
    // all three. It tests the options just stored, not the box.
    if (p.options & all_on_one_side_option)
        apply_cooperative_rules(&p);
    // init_game_entry clears the entry, so the values that no control supplies are saved first.
    // Port, flags and player count go back as arguments; the host address and service game id have
    // no argument and are restored by hand.
    const game_entry_data kept = s.entry;
    init_game_entry(&s.entry, name, password, &p, kept.port, kept.flags, kept.player_count);
    s.entry.host_address = kept.host_address;
    s.entry.service_game_id = kept.service_game_id;
}

// A game needs a name with something visible in it. The OK case of the dialog loop tests this
// item's enabled state, so the rule is kept there too.
void show_ok(parameters_state &s)
{
    char name[256];
    get_edit_control_text(s.d, _parameters_game_name, name, sizeof name);
    enable_dialog_item(s.d, _parameters_ok, name_has_visible_character(name) ? 1 : 0);
}

} // namespace

// The floor is 2 and the ceiling depends on the options: playing on one side has its own,
// one_side_player_limit. A limit of 0 gives 2.
int16 clamp_player_limit(int32 limit, uint32 options)
{
    const int16 highest = (options & all_on_one_side_option) ? one_side_player_limit : maximum_players_per_game;
    return int16(pin<int32>(limit, 2, highest));
}

// The plug-in has to be loaded for the whole count, so each call costs a load and an unload when
// the map has a file of its own. Callers that need the number often should keep it, as
// parameters_state does.
int16 network_map_sides(tag map_tag, int32 scoring_kind)
{
    const map_plugin_loaded plugin(map_tag);
    return count_map_sides(map_tag, scoring_kind);
}

// The limit a game is really gathered with: the chosen limit, or what the map's sides hold if that
// is less. A limit of 10 on a map of 4 sides without teams gives 4; a map of one side gives 2, the
// floor. Since clamp_player_limit returns at least 2, the range of the last pin is not turned
// round. With everybody on one side the map is not loaded, and NONE stands for "no restriction".
int16 gathering_player_limit(const new_game_parameters *parameters)
{
    const int16 limit = clamp_player_limit(parameters->network_setup_value, parameters->options);
    const int16 sides = (parameters->options & all_on_one_side_option)
                            ? int16(NONE)
                            : network_map_sides(parameters->map_tag, parameters->scoring_kind);
    return int16(pin<int32>(players_the_sides_hold(*parameters, sides), 2, limit));
}

// The same rules for veterans and trading that the dialog applies through its disabled items, for
// parameters that did not come from the controls. It only removes options and returns them; the
// record is not changed.
uint32 options_the_map_allows(const new_game_parameters *parameters)
{
    uint32 options = parameters->options;
    if (!entry_point_cache_initialized())
        build_entry_point_cache();
    // Invalid cache entries are skipped and the first one with the map's tag decides. A map that
    // is not in the cache leaves the options as they were.
    for (int16 i = 0; i < entry_point_cache_count(); ++i) {
        bool valid = false;
        const entry_point_cache_entry *entry = get_entry_point_cache_entry(i, &valid);
        if (!valid || entry->entry_tag != parameters->map_tag)
            continue;
        if (!(entry->flags & map_allows_veterans))
            options &= ~uint32(option_flag_of(_parameters_veterans));
        if (!(entry->flags & map_allows_trading) || parameters->pregame_time <= 0)
            options &= ~uint32(option_flag_of(_parameters_trading));
        break;
    }
    return options;
}

// These three values replace whatever was chosen, so it must be called after the choices are
// stored. The pregame time of 0 also rules out trading in options_the_map_allows, and the -1
// stands for no time limit.
void apply_cooperative_rules(new_game_parameters *parameters)
{
    parameters->scoring_kind = cooperative_scoring_kind;
    parameters->pregame_time = 0;
    parameters->time_limit = -1;
}

// Builds the plug-in list a game is announced with: the usable plug-ins of the given list plus the
// map's own file. It returns the encoded length in bytes, 0 for none. `out` must have room for
// encoded_plugin_list_size bytes, since all of them are written.
int32 game_plugin_list(const uint8 *listed, int32 listed_length, tag map_tag, uint8 *out)
{
    int16 named[maximum_encoded_plugins];
    int16 named_count = 0;
    int16 kept[maximum_encoded_plugins + 1];
    int16 count = 0;
    // A length of 0 or one beyond the encoded size is not read at all, and a list that cannot be
    // decoded counts as empty; the map's file can still be added afterwards.
    if (listed_length > 0 && listed_length <= encoded_plugin_list_size &&
        read_encoded_plugin_list(named, &named_count, listed, listed_length, nullptr)) {
        for (int16 i = 0; i < named_count && count < maximum_encoded_plugins; ++i) {
            plugin_info info;
            // Names that do not resolve to an installed plug-in are dropped, as are those marked
            // as game data or as patches.
            if (named[i] != NONE && get_plugin_info(named[i], &info) && info.game_data == 0 && info.is_patch == 0)
                kept[count++] = named[i];
        }
    }
    // The map's own file goes with the game, even when the chooser did not list it.
    const int16 map_file = find_entry_point_file_index(map_tag);
    bool listed_already = false;
    // Keeps the map's file from being listed twice when the chooser had already named it.
    for (int16 i = 0; i < count; ++i)
        listed_already = listed_already || kept[i] == map_file;
    if (map_file != NONE && !listed_already && count < maximum_encoded_plugins)
        kept[count++] = map_file;
    // The bytes past the encoded length are zeroed, because the caller copies the whole field and
    // not just the used part.
    std::memset(out, 0, encoded_plugin_list_size);
    return count > 0 ? write_encoded_plugin_list(kept, count, out) : 0;
}

// Runs on a private copy from start to finish: fill_items loads the controls, each hit reads them
// back and refreshes the dependent items, and OK settles the final limit, plug-in list and
// options. Both `parameters` and `entry` are written only then. False means cancelled or no
// dialog, with both untouched.
bool network_game_parameters_dialog(new_game_parameters *parameters, game_entry_data *entry, int16 mode)
{
    dialog *d = new_dialog(parameters_dialog_code, nullptr, nullptr, 0, _dialog_centered | _dialog_unused_flag);
    if (!d)
        return false;
    const int16 background = load_collection(parameters_background);
    if (background != NONE)
        set_dialog_background(d, background, 0);
    set_dialog_default_item(d, _parameters_ok);
    set_dialog_cancel_item(d, _parameters_cancel);
    // Its description is too short for the text and the map's whole picture: the text is
    // kept clear of the picture (written over it, it could not be read).
    keep_game_description_text_apart(d, _parameters_description);
    const setup_dialog_scope open(parameters_dialog_code);
    parameters_state s = {};
    s.d = d;
    s.mode = mode;
    s.entry = *entry;
    // The starting rules come from the entry's header; the `parameters` argument is used for
    // output only.
    get_game_entry_parameters(&s.entry, &s.parameters);
    s.ranked = get_network_hooks().service_room_is_ranked();
    // Taken before anything is cleared or edited, because returning_option is put back from here
    // at the end.
    const uint32 options_before = s.parameters.options;

    for (const int16 hidden : {_parameters_hidden_26, _parameters_hidden_19, _parameters_hidden_12})
        show_dialog_item(d, hidden, 0);
    // Besides hiding the two items, their bits are removed now, before fill_items sets the boxes
    // from the options.
    if (s.ranked || (get_network_hooks().startup_option_flags() & _startup_service_rooms_only)) {
        show_dialog_item(d, _parameters_cooperative, 0);
        show_dialog_item(d, _parameters_respawn, 0);
        s.parameters.options &= ~ranked_room_cleared_options;
    }
    // The password and player limit are only hidden: fill_items and read_items go on handling
    // them, so the entry's values still pass through the controls.
    if (mode == _parameters_in_network_game && get_net_game_state()->network_type == network_type_service) {
        for (const int16 hidden :
             {_parameters_password_label, _parameters_password, _parameters_player_limit_label, _parameters_player_limit})
            show_dialog_item(d, hidden, 0);
    }
    // The chooser of plug-ins has no way in: the game takes the map's own file.
    enable_dialog_item(d, _parameters_plugins, 0);
    fill_items(s);
    set_dialog_focus_item(d, _parameters_game_name);
    set_edit_control_selection(d, _parameters_game_name, 0, 32767);
    show_ok(s);

    bool accepted = false;
    for (bool done = false; !done;) {
        const int16 hit = pass(mode);
        switch (hit) {
        case NONE:
            break;
        case _parameters_ok:
            // A hit on OK is ignored while the item is disabled, which keeps a game without a
            // visible name from being accepted.
            if (!dialog_item_enabled(d, _parameters_ok))
                break;
            read_items(s);
            accepted = done = true;
            break;
        case _parameters_cancel:
            done = true;
            break;
        case _parameters_plugins: {
            // plugin_flag holds the length in bytes of the encoded plug-in list, not a flag; the
            // chooser takes it and gives back the new length.
            int16 length = int16(s.parameters.plugin_flag);
            if (choose_plugins_dialog(s.parameters.plugin_list, &length, mode))
                s.parameters.plugin_flag = uint16(length);
            break;
        }
        default:
            if (hit == _parameters_cooperative) {
                // The list comes first: through map_changed it sets the scoring popup from the
                // parameters, which would undo the cooperative kind selected below.
                fill_map_list(s);
                if (get_checkbox_value(d, _parameters_cooperative)) {
                    // Cooperative play: the map decides the scoring, no planning and no limit.
                    set_checkbox_value(d, _parameters_pregame, 0);
                    set_popup_selection(d, _parameters_scoring, cooperative_scoring_kind);
                }
            } else if (hit == _parameters_map_list || hit == _parameters_pregame) {
                map_changed(s);
            } else if (hit == _parameters_scoring) {
                read_map_sides(s);
            } else if (hit == _parameters_player_limit) {
                // Only a change made by the player in this field updates the wish; the pinning in
                // limit_players_to_sides does not.
                s.wanted_players = get_number_control_value(d, _parameters_player_limit);
            }
            // The order of these four matters: the limit is put in the field, then read_items
            // copies the field into the entry, then the description shows that entry. This runs
            // for typing in the text fields as well.
            limit_players_to_sides(s);
            read_items(s);
            show_description(s);
            show_ok(s);
            break;
        }
    }
    dispose_dialog(d);
    if (!accepted)
        return false;
    new_game_parameters &p = s.parameters;
    // The field allows 1 but a game is gathered for at least 2, so a 1 chosen in the dialog leaves
    // here as 2.
    p.network_setup_value = uint16(gathering_player_limit(&p));
    uint8 plugins[encoded_plugin_list_size];
    // Built in a separate buffer and then copied over the list it was made from, with the new
    // length stored beside it.
    const int32 length = game_plugin_list(p.plugin_list, p.plugin_flag, p.map_tag, plugins);
    std::memcpy(p.plugin_list, plugins, sizeof p.plugin_list);
    p.plugin_flag = uint16(length);
    // returning_option is taken from the options as they were on entry, whatever the dialog did to
    // it. The version bits are applied last, over the combined result.
    p.options = options_of_local_game_version((p.options & ~returning_option) | (options_before & returning_option) |
                                              ok_options);
    // The limit, plug-ins and options changed after the last read_items, so the entry has to be
    // packed again. The names are passed from the copy because init_game_entry clears the entry it
    // fills.
    const game_entry_data kept = s.entry;
    init_game_entry(&s.entry, kept.game_name, kept.password, &p, kept.port, kept.flags, kept.player_count);
    s.entry.host_address = kept.host_address;
    s.entry.service_game_id = kept.service_game_id;
    *entry = s.entry;
    // Only the header is copied, so the players in the caller's record stay as they were.
    std::memcpy(parameters, &p, new_game_parameters_header_size);
    return true;
}

// Moves plug-ins between an inactive and an active list. The caller's list and length are written
// only on OK; a cancel, a failed move or a dialog that cannot be made returns false and leaves
// them alone.
bool choose_plugins_dialog(uint8 *plugin_list, int16 *length, int16 mode)
{
    constexpr const char *source = "vask_networking/netgame_parameters_dialog";
    dialog *d = new_dialog(plugins_dialog_code, nullptr, nullptr, 0, _dialog_centered | _dialog_unused_flag);
    if (!d) {
        debug_print("%s:%d - could not create choose plugins dialog", source, __LINE__);
        return false;
    }
    const setup_dialog_scope open(plugins_dialog_code);
    const int16 background = load_collection(plugins_background);
    if (background != NONE)
        set_dialog_background(d, background, 0);
    set_dialog_default_item(d, 1);
    set_dialog_cancel_item(d, 2);
    constexpr int16 inactive = 4, active = 5, picture = 7, activate = 8, deactivate = 9;
    // The length comes from a record's field, so it is pinned to the list's size before it is used
    // for reading: -1 becomes 0, an empty list.
    const int32 encoded_length = pin<int32>(*length, 0, encoded_plugin_list_size);
    // Both lists are filled from the same encoded list, before the loop; after that the controls
    // hold the truth until OK encodes the active one.
    fill_plugin_list(d, inactive, plugin_list, encoded_length, 1);
    fill_plugin_list(d, active, plugin_list, encoded_length, 0);
    set_list_double_click_item(d, inactive, activate);
    set_list_double_click_item(d, active, deactivate);
    show_dialog_item(d, picture, 0);
    bool plugin_loaded = false;
    int16 shown = int16(NONE);
    bool accepted = false;
    for (bool done = false; !done;) {
        const int16 hit = pass(mode);
        // The selected plug-in's picture: shape 0 of its collection '####', when it has one.
        int16 selected = int16(NONE);
        // A selection in the active list wins, and the inactive list is asked only when there is
        // none. This is done in each pass, not just on a hit.
        if (!plugin_list_get_selected(d, active, &selected))
            plugin_list_get_selected(d, inactive, &selected);
        // Loading happens only when the selection differs from the one shown; otherwise each idle
        // pass would load the plug-in again.
        if (selected != shown) {
            shown = selected;
            // Hidden first, so that a plug-in without a picture does not keep the previous one's
            // on show.
            show_dialog_item(d, picture, 0);
            if (selected != NONE) {
                load_plugin(selected);
                plugin_loaded = true;
                // Not each plug-in brings this collection, so the tag is looked for before it is
                // loaded.
                if (find_tag(collection_group_tag, plugin_picture_collection) != uint32(NONE)) {
                    const int16 collection = load_collection(plugin_picture_collection);
                    if (collection != NONE) {
                        set_picture_control_shape(d, picture, collection, 0, 0);
                        show_dialog_item(d, picture, 1);
                    }
                }
            }
        }
        int16 moved = int16(NONE);
        switch (hit) {
        case 1:
            *length = encode_plugin_list(d, active, plugin_list);
            accepted = done = true;
            break;
        case 2:
            done = true;
            break;
        case activate:
            if (plugin_list_get_selected(d, inactive, &moved)) {
                // Removed from one list before it is added to the other, so a plug-in is not in
                // both. If either step fails the lists no longer agree, and the dialog ends
                // without being accepted.
                if (!plugin_list_remove_plugin(d, inactive, moved)) {
                    debug_print("%s:%d - could not remove plugin from inactive list", source, __LINE__);
                    done = true;
                } else if (!plugin_list_add_plugin(d, active, moved)) {
                    debug_print("%s:%d - could not add plugin to active list", source, __LINE__);
                    done = true;
                }
            }
            break;
        case deactivate:
            if (plugin_list_get_selected(d, active, &moved)) {
                if (!plugin_list_remove_plugin(d, active, moved)) {
                    debug_print("%s:%d - could not remove plugin from active list", source, __LINE__);
                    done = true;
                } else if (!plugin_list_add_plugin(d, inactive, moved)) {
                    debug_print("%s:%d - could not add plugin to inactive list", source, __LINE__);
                    done = true;
                }
            }
            break;
        default:
            break;
        }
    }
    // The dialog goes before the plug-in, since its picture item may still refer to a shape of the
    // plug-in's collection.
    dispose_dialog(d);
    if (plugin_loaded)
        unload_plugin();
    return accepted;
}

} // namespace vask
