// The "networking" preference record: its layout, defaults and validation, and the
// copies in and out that the network set-up makes when it starts and when a game
// starts (network_game.cpp) and that the gather dialog makes for the host.
#include "networking/network_preferences.h"

#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "interface/entry_point_cache.h"
#include "networking/network_game.h"
#include "simulation/players.h"
#include "tag_files/preferences.h"

#include <cstring>

namespace vask {

// The two entries are covered by size alone because write_player and store_game_entry already put
// them in their stored order; a swap here as well would undo that. The remaining codes follow the
// record's fields in order, so a change to the layout of networking_preferences has to be matched
// here.
const byte_swap_code networking_preferences_definition[] = {
    _bs_begin_group, 1,
    // The game entry and the player entry keep their own stored order.
    int16(sizeof(game_entry)), int16(sizeof(player_entry)),
    _bs_4byte, _bs_2byte, _bs_2byte,
    encoded_plugin_list_size,
    _bs_end_group,
};

// Loading, saving and disposing all pass this one record, which is how the store finds the
// defaults, the validator and the layout. Neither of those two functions is called directly in
// this file.
preference_record networking_preferences_record = {
    "networking", sizeof(networking_preferences), networking_preferences_version, default_networking_preferences,
    validate_networking_preferences, networking_preferences_definition, preference_record_marker, nullptr,
};

namespace {

constexpr int16 default_game_name_message = 24;
constexpr uint16 network_game_type = 1;
// Scoring kinds 0 to 13 are kept; validation turns 14 or more into the fallback, 2.
constexpr uint16 highest_scoring_kind = 13;
constexpr uint16 fallback_scoring_kind = 2;
// The low 21 bits. A larger value has some higher bit set, and validation then clears all the
// options, not just the stray bit.
constexpr uint32 highest_option_flags = 0x1FFFFF;
constexpr uint16 highest_difficulty = 4;
constexpr uint16 fallback_difficulty = 2;
constexpr player_color default_primary_color = {22936, 2291, 12107, 0};
constexpr player_color default_secondary_color = {50212, 36018, 6695, 0};
// Where the map name sits in the stored bytes of a game entry: bytes 32 to 95. Validation looks
// there directly, before the entry is decoded.
constexpr size_t entry_map_name_offset = 32;
constexpr size_t entry_map_name_size = 64;

// Shared by the defaults and the validator, so a saved team choice does not outlive validation:
// these three words always return to their starting values.
void set_default_player_words(player_entry *player)
{
    player->desired_team = int16(NONE);   // 65535
    player->computer = 0;
    player->flags = 1;
}

// The user name goes through "%s" so that a percent sign in it is copied as text and not read as a
// format.
void login_name(char *name, int32 size) { string_format(name, size, "%s", get_user_name()); }

// Whether a NUL ends the text inside its field.
bool ends_inside(const char *text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

// Copies first and swaps the copy, so the record itself stays in stored order and can be read
// again.
void read_player(const networking_preferences *p, player_entry *player)
{
    std::memcpy(player, p->player, sizeof *player);
    byte_swap_player_entry(player);
}

// Swaps a local copy, which leaves the caller's entry in machine order.
void write_player(networking_preferences *p, const player_entry *player)
{
    player_entry stored = *player;
    byte_swap_player_entry(&stored);
    std::memcpy(p->player, &stored, sizeof stored);
}

// A map made for network games: multiplayer kinds, listed, and not a level of the campaign.
bool is_network_map(const entry_point_cache_entry &entry)
{
    return (entry.flags & _entry_point_multiplayer_kinds) && (entry.flags & _entry_point_listed) &&
           !(entry.flags & (_entry_point_hidden | _entry_point_single_player));
}

// The first scoring kind the map allows, or the kind given when the map allows it.
uint16 scoring_kind_for_map(tag map_tag, uint16 kind)
{
    // Relies on the entry point cache being built; both callers reach first_network_map or
    // network_map_installed beforehand. A map that is not in the cache gives back the kind
    // unchanged.
    for (int16 i = 0; i < entry_point_cache_count(); ++i) {
        bool valid = false;
        const entry_point_cache_entry *entry = get_entry_point_cache_entry(i, &valid);
        if (!valid || entry->entry_tag != map_tag)
            continue;
        const uint32 kinds = entry->flags & _entry_point_multiplayer_kinds;
        // The test against 16 keeps the shift within the sixteen kinds searched below. For a map
        // allowing kinds 1 and 3, a given 3 stays 3, while a given 2 becomes 1, the lowest
        // allowed.
        if (kind < 16 && (kinds & (1u << kind)))
            return kind;
        for (uint16 k = 0; k < 16; ++k)
            if (kinds & (1u << k))
                return k;
    }
    return kind;
}

} // namespace

// Builds the cache on first use. NONE means that no installed map qualifies.
tag first_network_map()
{
    if (!entry_point_cache_initialized())
        build_entry_point_cache();
    for (int16 i = 0; i < entry_point_cache_count(); ++i) {
        bool valid = false;
        const entry_point_cache_entry *entry = get_entry_point_cache_entry(i, &valid);
        if (valid && is_network_map(*entry))
            return entry->entry_tag;
    }
    return tag(NONE);
}

// Looser than first_network_map: any valid cache entry with this tag counts, whatever its flags.
bool network_map_installed(tag map_tag)
{
    if (!entry_point_cache_initialized())
        build_entry_point_cache();
    for (int16 i = 0; i < entry_point_cache_count(); ++i) {
        bool valid = false;
        const entry_point_cache_entry *entry = get_entry_point_cache_entry(i, &valid);
        if (valid && entry->entry_tag == map_tag)
            return true;
    }
    return false;
}

void default_network_player_entry(player_entry *player)
{
    // Clearing the whole entry first leaves no stray stack bytes in the unused tails of the texts,
    // which are later copied whole into the record.
    std::memset(player, 0, sizeof *player);
    set_default_player_words(player);
    player->captain_identifier = NONE;
    login_name(player->appearance.name, sizeof player->appearance.name);
    char team[64];
    // The name must be set by now, since the team name is built from it: "Player" gives "Player's
    // Team". The wider buffer holds the text before it is cut to the field's size.
    string_format(team, sizeof team, "%s's Team", player->appearance.name);
    string_format(player->appearance.team_name, sizeof player->appearance.team_name, "%s", team);
    player->appearance.color = default_primary_color;
    player->appearance.second_color = default_secondary_color;
}

void default_networking_preferences(void *data)
{
    networking_preferences *p = static_cast<networking_preferences *>(data);
    std::memset(p, 0, sizeof *p);
    new_game_parameters parameters;
    std::memset(&parameters, 0, sizeof parameters);
    set_default_new_game_parameters(&parameters, network_game_type, first_network_map());
    // The default scoring kind may not be one that the chosen map allows.
    parameters.scoring_kind = scoring_kind_for_map(parameters.map_tag, parameters.scoring_kind);
    game_entry_data entry;
    init_game_entry(&entry, get_network_message(default_game_name_message), "", &parameters, default_host_port, 0, 1);
    store_game_entry(&entry, &p->entry);
    player_entry player;
    default_network_player_entry(&player);
    write_player(p, &player);
    p->network_type = tag(0);
    p->plugin_list_length = 0;
}

// Works on the record in place: damaged texts reject it, while out-of-range numbers are mended and
// written back, so later readers can rely on the ranges.
bool validate_networking_preferences(void *data)
{
    networking_preferences *p = static_cast<networking_preferences *>(data);
    // Texts that no save ever leaves without their end (an all-0xff record has none):
    // the record is damaged past mending, and the store rebuilds it from the defaults.
    player_entry stored_player;
    read_player(p, &stored_player);
    if (!ends_inside(stored_player.appearance.team_name, sizeof stored_player.appearance.team_name) ||
        !ends_inside(reinterpret_cast<const char *>(p->entry.bytes + entry_map_name_offset), entry_map_name_size))
        return false;
    // Reading the entry ends its game name and password within 31 characters.
    game_entry_data entry;
    load_game_entry(&p->entry, &entry);
    new_game_parameters parameters;
    get_game_entry_parameters(&entry, &parameters);
    parameters.game_type = network_game_type;
    if (parameters.scoring_kind > highest_scoring_kind)
        parameters.scoring_kind = fallback_scoring_kind;
    if (parameters.options > highest_option_flags)
        parameters.options = 0;
    if (parameters.difficulty > highest_difficulty)
        parameters.difficulty = fallback_difficulty;
    set_game_entry_parameters(&entry, &parameters);
    store_game_entry(&entry, &p->entry);

    player_entry player;
    read_player(p, &player);
    set_default_player_words(&player);
    // Unlike the team name, a player name without an end does not cost the whole record; the login
    // name replaces it.
    if (!ends_inside(player.appearance.name, sizeof player.appearance.name))
        login_name(player.appearance.name, sizeof player.appearance.name);
    write_player(p, &player);
    if (p->plugin_list_length > encoded_plugin_list_size)
        p->plugin_list_length = 0;
    return true;
}

// Each output pointer may be null to skip that part. On false, nothing has been written to any of
// them.
bool load_networking_preferences(game_entry_data *entry, player_entry *player, new_game_parameters *parameters,
                                 tag *network_type)
{
    const networking_preferences *p =
        static_cast<const networking_preferences *>(load_preferences(&networking_preferences_record));
    if (!p)
        return false;
    if (entry) {
        load_game_entry(&p->entry, entry);
        std::memset(entry->password, 0, sizeof entry->password);
        // The flag goes together with the password, or the entry would announce a password that is
        // now empty.
        entry->flags &= uint16(~_game_has_password);
        new_game_parameters header;
        get_game_entry_parameters(entry, &header);
        if (!network_map_installed(header.map_tag)) {
            // The map of the last game is gone (its plug-in removed): the first
            // network map takes its place, with a scoring kind that map allows.
            const tag replacement = first_network_map();
            // With no network map installed at all, the entry keeps its old map tag.
            if (replacement != tag(NONE)) {
                header.map_tag = replacement;
                header.scoring_kind = scoring_kind_for_map(replacement, header.scoring_kind);
                header.plugin_flag = 0;
                std::memset(header.plugin_list, 0, sizeof header.plugin_list);
                // The changed parameters are in a local copy, so the entry is built again around
                // them, keeping its name, port, flags and player count.
                init_game_entry(entry, entry->game_name, "", &header, entry->port, entry->flags, entry->player_count);
            }
        }
    }
    if (player)
        read_player(p, player);
    if (parameters) {
        // Here plugin_flag carries the length of the encoded list, the counterpart of what saving
        // stores.
        parameters->plugin_flag = p->plugin_list_length;
        std::memcpy(parameters->plugin_list, p->plugin_list, sizeof parameters->plugin_list);
    }
    if (network_type)
        *network_type = p->network_type;
    // Only after the last copy, because p points into the loaded preferences.
    dispose_preferences(&networking_preferences_record);
    return true;
}

// Loads the present record and replaces only the parts given, so a null argument leaves its part
// as last saved.
void save_networking_preferences(const game_entry_data *entry, const player_entry *player,
                                 const new_game_parameters *parameters, const tag *network_type)
{
    networking_preferences *p =
        static_cast<networking_preferences *>(load_preferences(&networking_preferences_record));
    if (!p)
        return;
    if (entry) {
        // The game's password is asked again at the next set-up; it is never stored.
        game_entry_data stored = *entry;
        std::memset(stored.password, 0, sizeof stored.password);
        store_game_entry(&stored, &p->entry);
    }
    if (player)
        write_player(p, player);
    if (parameters) {
        // The length is held between 0 and the list's capacity, so -1 is stored as 0 and
        // validation will accept the result.
        p->plugin_list_length = uint16(pin<int32>(parameters->plugin_flag, 0, encoded_plugin_list_size));
        std::memcpy(p->plugin_list, parameters->plugin_list, sizeof p->plugin_list);
    }
    if (network_type)
        p->network_type = *network_type;
    save_preferences(&networking_preferences_record);
    dispose_preferences(&networking_preferences_record);
}

} // namespace vask
