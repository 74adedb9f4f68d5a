// The online client's rooms, tables, stored query and event procedure: what each
// incoming message changes, and the rows it puts into the room dialog's lists while
// that dialog is open. Called by the connection (events) and the dialogs.
#include "online/service_rooms.h"

#include "bitmap_dialogs/list_control.h"
#include "cseries/errors.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "graphics/bitmaps.h"
#include "interface/entry_point_cache.h"
#include "interface/game_list_controls.h"
#include "interface/player_list_controls.h"
#include "interface/popup_controls.h"
#include "interface/report_controls.h"
#include "networking/game_packets.h"
#include "online/online_hooks.h"
#include "online/online_settings.h"
#include "online/service_connection.h"
#include "online/service_search_dialogs.h"
#include "tag_files/tag_file_plugins.h"
#include "tag_files/tag_files.h"

#include <cstdio>
#include <cstring>

namespace vask {

namespace {

void ignore_room_attempt(int16) {}

// The file's shared state besides the two dialog structures. It owns the slot array and each room
// in it, so dispose_room_list must run before this structure is overwritten.
struct room_tables {
    service_room **slots = nullptr;   // 128 once allocated
    bool changed = false;
    uint32 current_room_flag = 0;
    uint16 player_limit = 0;
    // The id -1 ends the table for buddy_state_of, so an empty table needs -1 in its entries;
    // plain zeroes would read as listed players with the id 0.
    buddy_table_entry buddies[buddy_table_size] = {{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0},
                                                    {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}};
    int16 order_count = 0;
    player_order_entry order[maximum_player_order_entries] = {};
    game_search_query query = {};
    // Set while a room choice runs: a room's refusal then only ends its connect, and
    // the choice itself goes on to the next room.
    bool choosing_room = false;
    // When the choice under way began: it waits for rooms no longer than its limit.
    uint32 choice_start = 0;
    // Called without a null check for each room tried, which is why an empty procedure stands here
    // by default.
    room_attempt_procedure attempt = ignore_room_attempt;
};

room_tables tables;
service_dialog_state dialog_state = {};
service_dialog_flags dialog_flags = {};

constexpr const char *rooms_source = "metaserver/metaserver_client_dialog";

// Null while the room dialog is closed. The list handlers then return at once and drop their
// message, since the rows live only in the dialog's lists.
dialog *room_dialog() { return dialog_flags.room_dialog; }

// A player entry of the room's lists from a list entry header and its block.
bool build_list_player(const list_entry_header &header, const uint8 *block, player_entry *entry, uint16 *state)
{
    // Zeroed first because only some of the fields are set below. When the block does not parse,
    // the entry is left incomplete and the caller must not use it.
    std::memset(entry, 0, sizeof *entry);
    if (!parse_player_data_block(block, header.block_length, &entry->appearance, state))
        return false;
    entry->desired_team = -1;
    entry->captain_identifier = NONE;
    entry->player_identifier = int32(header.player_id);
    entry->unknown24 = int32(header.player_id);
    entry->unknown6 = int16(header.entry_word);
    // Set after the parse, so the header's rank wins over whatever the block left in this field.
    // The top rank flag takes precedence over the header's own frame.
    entry->appearance.second_icon = (header.flags & _list_entry_top_rank) ? top_rank_frame : int16(header.rank_frame);
    if (header.flags & _list_entry_maker_mark)
        entry->flags |= 2;
    return true;
}

// The buddy and ordered lists build their rows with the rank frame unknown.
bool build_tagged_player(const list_entry_header &header, const uint8 *block, player_entry *entry)
{
    if (!build_list_player(header, block, entry, nullptr))
        return false;
    entry->desired_team = -1;
    entry->appearance.second_icon = -1;
    return true;
}

// Gives the id and not the row, because rows move when a message adds or removes players. The
// handlers take it before they change a list and hand it to reselect_player afterwards.
int32 selected_player(dialog *d, int16 item)
{
    const int16 row = get_selected_list_row(d, item);
    return row == NONE ? int32(NONE) : player_list_row_player_id(d, item, row);
}

void reselect_player(dialog *d, int16 item, int32 id)
{
    if (id != NONE)
        player_list_select_player(d, item, id);
}

// Like selected_player, but a host address has no value reserved for "none", so the result tells
// whether a game was selected and the host is written only then.
bool selected_game_host(dialog *d, int16 item, uint32 *host)
{
    game_entry row;
    if (!game_list_get_selected_game(d, item, &row))
        return false;
    *host = read_big_endian<uint32>(row.bytes + _game_entry_host);
    return true;
}

// Whether this machine can play a listed game: its map is here, its plug-ins are
// loaded and its data is the same.
void mark_joinable(game_entry *stored)
{
    // The description's fields stay big-endian inside the stored bytes, so the flags are read,
    // changed and written back in that order.
    uint16 flags = read_big_endian<uint16>(stored->bytes + _game_entry_flags);
    const tag map_tag = read_big_endian<uint32>(stored->bytes + _game_entry_map_tag);
    char name[64];
    int16 indices[maximum_encoded_plugins];
    int16 count = 0;
    const bool map_here = get_entry_point_name(map_tag, name, sizeof name);
    const bool plugins_here = read_encoded_plugin_list(indices, &count, stored->bytes + _game_entry_plugin_list,
                                                       encoded_plugin_list_size, nullptr);
    const bool same_data = read_big_endian<uint32>(stored->bytes + 700) == get_data_checksum();
    // The flag means "cannot be joined here". It is cleared as well as set, so whatever value came
    // with the description is replaced by this machine's own answer. One failed test of the three
    // is enough to set it.
    if (map_here && plugins_here && same_data)
        flags = uint16(flags & ~_game_class_four);
    else
        flags |= _game_class_four;
    write_big_endian(stored->bytes + _game_entry_flags, flags);
}

bool parse_listed_game(const service_list_entry &entry, game_entry *stored)
{
    if (!parse_game_description(entry.data, entry.data_length, &entry.game, stored))
        return false;
    mark_joinable(stored);
    return true;
}

// ---- Events.

void room_list_arrived(const uint8 *packet)
{
    // Each pass starts again from -1 and removes the room it finds, so the loop ends when no slot
    // is filled. Old rooms must go first, or those absent from the new list would stay.
    for (int16 slot = next_room_slot(-1, true); slot != NONE; slot = next_room_slot(-1, true))
        remove_room(slot);
    const int32 count = count_room_list_entries(packet);
    for (int32 i = 0; i < count; ++i) {
        room_list_entry entry;
        read_room_list_entry(packet, i, &entry);
        // The slot comes from the message, so it is checked before it is narrowed to a signed
        // index: with 128 slots, 127 is accepted and 128 is skipped.
        if (entry.slot < uint16(room_slot_count))
            add_room(int16(entry.slot), int16(entry.player_count), int16(entry.game_count), entry.address, entry.port,
                     int16(entry.flags));
    }
    // A list that comes while a room is being chosen only replaces the list: the
    // choice under way goes on with it.
    if (dialog_state.state == _service_logging_in && !tables.choosing_room &&
        join_next_available_room(room_dialog(), _room_grid_item, dialog_state.room_slot, true) == NONE)
        dialog_state.state = service_choice_cancelled() ? int16(_service_cancelled) : int16(_service_no_room);
    if (room_dialog())
        update_room_counts(room_dialog(), dialog_state.room_slot);
}

// Outside a choice, a refusal starts a new one from the refused slot. The room is removed first:
// if slot 5 refuses, the search finds 5 empty and moves on to the next filled slot after it.
// During a choice, the loop in join_next_available_room removes the room itself, and starting
// another choice from here would nest the two.
void room_refused()
{
    if (tables.choosing_room)
        return;
    remove_room(dialog_state.room_slot);
    if (join_next_available_room(room_dialog(), _room_grid_item, dialog_state.room_slot, true) == NONE)
        dialog_state.state = service_choice_cancelled() ? int16(_service_cancelled) : int16(_service_no_room);
}

void player_list_arrived(const uint8 *packet)
{
    dialog *d = room_dialog();
    if (!d)
        return;
    const int32 selected = selected_player(d, _room_players_item);
    service_list_walker walker;
    service_list_entry entry;
    begin_service_list(&walker, packet, _player_entries);
    while (next_service_list_entry(&walker, &entry)) {
        player_entry player;
        uint16 state = 0;
        const bool parsed = build_list_player(entry.player, entry.data, &player, &state);
        // Tested before the parse result, because a removal needs only the id from the header and
        // must work even when its block does not parse.
        if (entry.player.action == _list_entry_remove) {
            player_list_remove_player(d, _room_players_item, int32(entry.player.player_id));
        } else if (parsed) {
            player_list_add_player(d, _room_players_item, &player, 0, int32(entry.player.player_id),
                                   entry.player.value, state == _player_in_room);
            // The player's own entry also carries the current rank, so the local player and the
            // dialog state are brought up to date with the row.
            if (entry.player.player_id == get_service_user_id()) {
                if (dialog_state.local_player)
                    dialog_state.local_player->appearance.second_icon = player.appearance.second_icon;
                dialog_state.rank_frame = player.appearance.second_icon;
            }
        }
    }
    reselect_player(d, _room_players_item, selected);
    // Comes after the rows have changed, since the counts are taken from the lists themselves.
    update_room_counts(d, dialog_state.room_slot);
}

void game_list_arrived(const uint8 *packet)
{
    dialog *d = room_dialog();
    if (!d)
        return;
    uint32 selected = 0;
    const bool had_selection = selected_game_host(d, _room_games_item, &selected);
    service_list_walker walker;
    service_list_entry entry;
    begin_service_list(&walker, packet, _game_entries);
    while (next_service_list_entry(&walker, &entry)) {
        // A removal is keyed by the host address alone, so it is handled before the description is
        // parsed. Entries with an action other than remove, add or change have no effect.
        if (entry.game.action == _list_entry_remove) {
            game_list_remove_game(d, _room_games_item, entry.game.host_address);
            continue;
        }
        game_entry stored;
        if (!parse_listed_game(entry, &stored))
            continue;
        if (entry.game.action == _list_entry_add)
            game_list_add_game(d, _room_games_item, &stored);
        else if (entry.game.action == _list_entry_change)
            game_list_update_game(d, _room_games_item, &stored);
    }
    if (had_selection)
        game_list_select_game(d, _room_games_item, selected);
    update_room_counts(d, dialog_state.room_slot);
}

// Whether an entry of the list message (of that kind) is the one the test picks.
template <typename test_procedure> bool message_lists(const uint8 *packet, int16 kind, test_procedure test)
{
    service_list_walker walker;
    service_list_entry entry;
    begin_service_list(&walker, packet, kind);
    while (next_service_list_entry(&walker, &entry))
        if (test(entry))
            return true;
    return false;
}

bool message_lists_host(const uint8 *packet, uint32 host)
{
    return message_lists(packet, _game_entries, [&](const service_list_entry &e) { return e.game.host_address == host; });
}

// Treats the message as the complete list, unlike game_list_arrived, and so does not look at an
// entry's action. Rows whose host is missing from the message are removed first; then each entry
// updates the row with its host or adds a new one.
void online_game_list_arrived(const uint8 *packet)
{
    dialog *d = room_dialog();
    if (!d)
        return;
    uint32 selected = 0;
    const bool had_selection = selected_game_host(d, _room_online_games_item, &selected);
    // Runs from the last row up, so that removing a row does not shift the ones still to be
    // visited.
    for (int16 row = int16(count_list_rows(d, _room_online_games_item) - 1); row >= 0; --row) {
        game_entry stored;
        int16 size = 0;
        // The first call asks only for the row's size. A row of another size is not a game entry,
        // and copying it into the structure could overrun it.
        get_list_row_data(d, _room_online_games_item, row, nullptr, &size);
        if (size != int16(sizeof stored))
            continue;
        get_list_row_data(d, _room_online_games_item, row, &stored, &size);
        const uint32 host = read_big_endian<uint32>(stored.bytes + _game_entry_host);
        if (!message_lists_host(packet, host))
            online_game_list_remove_game(d, _room_online_games_item, host);
    }
    service_list_walker walker;
    service_list_entry entry;
    begin_service_list(&walker, packet, _game_entries);
    while (next_service_list_entry(&walker, &entry)) {
        game_entry stored;
        if (!parse_listed_game(entry, &stored))
            continue;
        game_entry existing;
        bool found = false;
        // The rows are searched afresh for each entry, so a row added earlier by this same message
        // is taken into account too.
        for (int16 row = 0; row < count_list_rows(d, _room_online_games_item) && !found; ++row) {
            int16 size = 0;
            get_list_row_data(d, _room_online_games_item, row, nullptr, &size);
            if (size != int16(sizeof existing))
                continue;
            get_list_row_data(d, _room_online_games_item, row, &existing, &size);
            found = read_big_endian<uint32>(existing.bytes + _game_entry_host) == entry.game.host_address;
        }
        if (found)
            online_game_list_update_game(d, _room_online_games_item, &stored);
        else
            online_game_list_add_game(d, _room_online_games_item, &stored);
    }
    if (had_selection)
        online_game_list_select_game(d, _room_online_games_item, selected);
}

// Returns 0 both for a player who is not in the table and for one listed with state 0; the listed
// flag tells them apart. The search stops at the first id of -1, so entries after it have no
// effect.
int32 buddy_state_of(uint32 player_id, bool *listed)
{
    *listed = false;
    for (const buddy_table_entry &entry : tables.buddies) {
        if (entry.player_id == -1)
            break;
        if (uint32(entry.player_id) == player_id) {
            *listed = true;
            return entry.state;
        }
    }
    return 0;
}

bool message_lists_player(const uint8 *packet, uint32 player_id)
{
    return message_lists(packet, _tagged_player_entries,
                         [&](const service_list_entry &e) { return e.player.player_id == player_id; });
}

// Removes the rows of a list whose player the keep procedure refuses.
template <typename keep_procedure> void remove_player_rows(dialog *d, int16 item, keep_procedure keep)
{
    for (int16 row = int16(count_list_rows(d, item) - 1); row >= 0; --row) {
        int16 size = 0;
        get_list_row_data(d, item, row, nullptr, &size);
        if (size != int16(sizeof(player_list_row)))
            continue;
        player_list_row r;
        get_list_row_data(d, item, row, &r, &size);
        if (!(r.flags & _player_row_team_header) && !keep(r.player_id))
            player_list_remove_player(d, item, int32(r.player_id));
    }
}

void buddy_list_arrived(const uint8 *packet)
{
    dialog *d = room_dialog();
    if (!d)
        return;
    const int32 selected = selected_player(d, _room_buddies_item);
    // A row stays only if the message names the player and the buddy table gives a state other
    // than 0, so a player the table does not list loses the old row here.
    remove_player_rows(d, _room_buddies_item, [packet](uint32 id) {
        bool listed = false;
        return message_lists_player(packet, id) && buddy_state_of(id, &listed) != 0;
    });
    service_list_walker walker;
    service_list_entry entry;
    begin_service_list(&walker, packet, _tagged_player_entries);
    while (next_service_list_entry(&walker, &entry)) {
        player_entry player;
        if (!build_tagged_player(entry.player, entry.data, &player))
            continue;
        bool listed = false;
        const int32 state = buddy_state_of(entry.player.player_id, &listed);
        // Only a player listed with state 0 is left out. One who is in the message but not in the
        // table still gets a row, though without the mark that state 2 gives.
        if (listed && state == 0)
            continue;
        player_list_add_player(d, _room_buddies_item, &player, 0, int32(entry.player.player_id), entry.player.value,
                               listed && state == 2);
    }
    reselect_player(d, _room_buddies_item, selected);
}

void ordered_player_list_arrived(const uint8 *packet)
{
    dialog *d = room_dialog();
    if (!d)
        return;
    const int32 selected = selected_player(d, _room_ordered_players_item);
    remove_player_rows(d, _room_ordered_players_item, [packet](uint32 id) { return message_lists_player(packet, id); });
    service_list_walker walker;
    service_list_entry entry;
    begin_service_list(&walker, packet, _tagged_player_entries);
    while (next_service_list_entry(&walker, &entry)) {
        player_entry player;
        if (!build_tagged_player(entry.player, entry.data, &player))
            continue;
        bool selectable = false;
        // The message says who is present, while the stored order table says who has a flag set.
        // The last argument is true only when an entry of that table has this id and a flag other
        // than 0.
        for (int16 i = 0; i < tables.order_count; ++i)
            if (uint32(tables.order[i].player_id) == entry.player.player_id && tables.order[i].flag != 0)
                selectable = true;
        player_list_add_player(d, _room_ordered_players_item, &player, 0, int32(entry.player.player_id),
                               entry.player.value, selectable);
    }
    reselect_player(d, _room_ordered_players_item, selected);
}

// Needs the open dialog, because both the test for a marked sender and the name lookup use the
// room's player list. Lines from marked players are dropped without a notice.
void chat_arrived(const uint8 *record, int32 length)
{
    dialog *d = room_dialog();
    chat_record_fields fields;
    if (!d || !parse_chat_record(record, length, &fields))
        return;
    if (player_list_player_is_marked(d, _room_players_item, int32(fields.sender_id)))
        return;
    // A sender without a row in the room's player list keeps the record's own name.
    player_entry sender;
    const char *name = fields.sender_name;
    if (player_list_get_player(d, _room_players_item, int32(fields.sender_id), &sender))
        name = sender.appearance.name;
    add_service_chat_line(d, (fields.flags & _chat_record_addressed) ? _chat_line_marked : _chat_line, name,
                          &fields.color, fields.text);
}

void own_player_data_arrived(const uint8 *packet)
{
    // The list entry header starts at byte 8 and its block at byte 32, so 32 bytes must be present
    // before the header may be read. The block length it gives is then checked too: a block of 40
    // bytes needs a packet of at least 72.
    if (service_packet_length(packet) < 32 || !dialog_state.local_player)
        return;
    list_entry_header header;
    read_list_entry_header(packet + 8, &header);
    if (32 + uint32(header.block_length) > service_packet_length(packet))
        return;
    player_appearance_data appearance;
    // Parsed into a local copy, so a block that fails to parse leaves the local player's
    // appearance as it was.
    if (!parse_player_data_block(packet + 32, header.block_length, &appearance, nullptr))
        return;
    dialog_state.local_player->appearance = appearance;
    dialog_state.local_player->appearance.second_icon = int16(header.rank_frame);
    dialog_state.local_player->unknown24 = int32(header.player_id);
    dialog_state.rank_frame = int16(header.rank_frame);
    dialog_flags.own_data_arrived = true;
}

void player_info_arrived(const uint8 *packet)
{
    if (!room_dialog() || !dialog_flags.player_info_running)
        return;
    if (!read_player_info(packet, &dialog_flags.player_info))
        return;
    // A reply is accepted only if it names exactly the player last asked for, so a late answer to
    // an earlier request does not end the wait for the current one. The stored info is overwritten
    // either way.
    if (std::strcmp(dialog_flags.player_info.player_name, dialog_state.requested_name) == 0)
        dialog_flags.player_info_arrived = true;
}

void update_available(const uint8 *packet)
{
    // While one of these dialogs or requests is active the notice is dropped, not kept for later.
    if (dialog_flags.player_search_dialog || dialog_flags.player_info_running || dialog_flags.game_search_running ||
        dialog_flags.join_failed_running)
        return;
    if (read_update_available(packet, &dialog_flags.update))
        dialog_flags.update_flag = true;
}

// A text the server sent: terminated inside its message.
void copy_server_text(const void *data, int32 length, char *text, int32 size)
{
    // The text need not be terminated, so its length is limited to leave room for the zero. With a
    // 256-byte buffer, a length of 300 copies 255 bytes and a negative one copies none. The size
    // must be at least 1.
    const int32 n = max_of(0, min_of(length, size - 1));
    std::memcpy(text, data, size_t(n));
    text[n] = 0;
}

} // namespace

service_dialog_state *get_service_dialog_state() { return &dialog_state; }
service_dialog_flags *get_service_dialog_flags() { return &dialog_flags; }

// ---- Rooms.

void clear_room_list()
{
    if (!tables.slots) {
        tables.slots = static_cast<service_room **>(allocate_memory(room_slot_count * sizeof(service_room *)));
        if (!tables.slots)
            return;
        // A null slot means that no room is there, so the pointers must be cleared before anything
        // reads them.
        std::memset(tables.slots, 0, room_slot_count * sizeof(service_room *));
    }
    for (int16 slot = 0; slot < room_slot_count; ++slot)
        remove_room(slot);
}

void dispose_room_list()
{
    if (!tables.slots)
        return;
    // The rooms are separate allocations and must be freed before the array that holds the only
    // pointers to them.
    for (int16 slot = 0; slot < room_slot_count; ++slot)
        remove_room(slot);
    free_memory_and_clear(&tables.slots);
}

void add_room(int16 slot, int16 player_count, int16 game_count, uint32 address, uint16 port, int16 flags)
{
    if (!tables.slots)
        clear_room_list();
    if (!tables.slots || slot < 0 || slot >= room_slot_count)
        return;
    // A slot that already holds a room keeps its allocation and is overwritten below, so adding
    // the same slot twice leaves one room with the newer values.
    if (!tables.slots[slot]) {
        tables.slots[slot] = static_cast<service_room *>(allocate_memory(sizeof(service_room)));
        if (!tables.slots[slot]) {
            debug_print("Failure adding room>");
            return;
        }
    }
    *tables.slots[slot] = service_room{address, port, player_count, game_count, flags};
    tables.changed = true;
}

void remove_room(int16 slot)
{
    if (tables.slots && slot >= 0 && slot < room_slot_count)
        free_memory_and_clear(&tables.slots[slot]);
}

bool room_exists(int16 slot) { return get_room_record(slot) != nullptr; }

// The pointer belongs to the list and is valid only until the room is removed, which an arriving
// room list does to every slot. Copy the record before any call that can process messages.
const service_room *get_room_record(int16 slot)
{
    return tables.slots && slot >= 0 && slot < room_slot_count ? tables.slots[slot] : nullptr;
}

bool get_room_info(int16 slot, int16 *player_count, int16 *game_count, uint32 *address, uint16 *port, int16 *flags)
{
    const service_room *room = get_room_record(slot);
    if (!room)
        return false;
    *player_count = room->player_count;
    *game_count = room->game_count;
    *address = room->address;
    *port = room->port;
    *flags = room->flags;
    return true;
}

int16 count_rooms()
{
    int16 count = 0;
    for (int16 slot = 0; slot < get_room_slot_count(); ++slot)
        count = int16(count + (room_exists(slot) ? 1 : 0));
    return count;
}

int16 get_room_slot_count() { return tables.slots ? room_slot_count : int16(0); }

// Reading the flag clears it, so a change is reported to one caller only.
bool room_list_changed()
{
    const bool changed = tables.changed;
    tables.changed = false;
    return changed;
}

// Searches in a circle and tries the given slot last, so a lone room is its own successor. From
// NONE it starts at 0, which means slot 1 is looked at first going forward and slot 0 last.
int16 next_room_slot(int16 slot, bool forward)
{
    const int16 count = get_room_slot_count();
    const int16 step = forward ? 1 : -1;
    const int16 start = slot == NONE ? int16(0) : slot;
    for (int16 k = 1; k <= count; ++k) {
        // The count is added because the remainder of a negative number is negative: going back
        // from slot 0 of 128 gives -1, then 127. An empty list has a count of 0, and the loop
        // never gets here to divide by it.
        const int16 candidate = int16(((start + k * step) % count + count) % count);
        if (room_exists(candidate))
            return candidate;
    }
    return int16(NONE);
}

// Tries rooms from the start slot on until one connects, and returns its slot or NONE. Rooms that
// fail are removed from the list. Messages can be handled while a connect waits, so the list may
// change during the loop. The dialog may be null; room_left may be NONE when there is no room to
// go back to.
int16 join_next_available_room(dialog *d, int16 grid_item, int16 start_slot, bool forward, int16 room_left)
{
    tables.current_room_flag = 0;
    // The old value is kept and restored at the end, so a nested call neither restarts the clock
    // and the cancel state of the outer choice nor ends its protection against refusals.
    const bool was_choosing = tables.choosing_room;
    tables.choosing_room = true;
    online_settings settings;
    read_online_settings(&settings);
    if (!was_choosing) {
        clear_service_choice_cancel();
        tables.choice_start = get_online_hooks().milliseconds();
    }
    // The time the choice has left for rooms (rooms that misbehave each cost a room's
    // whole wait, and a player waits for none of them past the choice's limit).
    const auto time_left = [&settings] {
        // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFF00 to
        // 0x00000100 it gives 512.
        const uint32 spent = get_online_hooks().milliseconds() - tables.choice_start;
        return spent < settings.room_choice_limit ? settings.room_choice_limit - spent : 0u;
    };
    // Each room is tried once at most, and no more rooms than the setting allows: a
    // list that arrives during the choice may bring back the rooms already tried.
    bool tried[room_slot_count] = {};
    int16 attempts = 0;
    const auto untried_room_left = [&tried] {
        for (int16 s = 0; s < get_room_slot_count(); ++s)
            if (room_exists(s) && !tried[s])
                return true;
        return false;
    };
    // The room the player left is kept a room's answer time and an attempt: the other
    // rooms wait no longer than leaves it that, and when they have used the rest it is
    // tried again before the choice gives up.
    const auto room_left_kept = [&] { return room_left != NONE && room_exists(room_left) && !tried[room_left]; };
    // Another room gets only what is left beyond one full answer time while room_left is held
    // back. For an answer limit of 5000 with 7000 remaining, it may wait 2000 and room_left could
    // still wait its full 5000. Once room_left is tried or gone, the limit is simply the time
    // remaining.
    const auto wait_for = [&](int16 tried_slot) {
        const uint32 left = time_left();
        if (tried_slot == room_left || !room_left_kept())
            return min_of(room_answer_limit, left);
        return left > room_answer_limit ? min_of(room_answer_limit, left - room_answer_limit) : 0u;
    };
    int16 slot = start_slot, entered = int16(NONE);
    while (attempts < settings.room_attempts && !service_choice_cancelled() && untried_room_left() &&
           time_left() > 0) {
        // Turns to room_left when any other room would get less than a fifth of the answer limit,
        // or when this is the last attempt allowed. With a limit of 5000 and 5800 remaining,
        // another room would get 800, which is below 1000, so room_left is tried next.
        if (room_left_kept() && slot != room_left &&
            (wait_for(slot) < room_answer_limit / 5 || attempts + 1 >= settings.room_attempts))
            slot = room_left;
        const service_room *room = get_room_record(slot);
        if (room && !tried[slot]) {
            // A copy is needed because a room list handled during the connect frees the records,
            // and the address and flags are used after that point.
            const service_room copy = *room;
            // Marked before the connect and by slot number, so a new list that fills this slot
            // again does not bring it another try.
            tried[slot] = true;
            ++attempts;
            tables.attempt(slot);
            if (connect_to_room(copy.address, copy.port, wait_for(slot))) {
                if (room_dialog()) {
                    chat_list_clear(room_dialog(), _room_chat_item);
                    player_list_clear(room_dialog(), _room_players_item);
                    game_list_clear(room_dialog(), _room_games_item);
                }
                tables.current_room_flag = copy.flags == 1 ? 1 : 0;
                entered = slot;
                break;
            }
            // A cancelled attempt says nothing against the room, so it is left in the list.
            if (service_choice_cancelled())
                break;
            remove_room(slot);
        }
        // Works from the slot number alone, so it does not matter that the room there has just
        // been removed.
        slot = next_room_slot(slot, forward);
        if (slot == NONE)
            break;
    }
    // Restored before the closing steps; from here on, a refusal outside any outer choice is again
    // handled by room_refused.
    tables.choosing_room = was_choosing;
    // A choice that enters no room leaves the player in none: the connection to the
    // last room it tried is closed, so that a room answering after the choice gave it
    // up is never entered behind the notice that says so.
    if (entered == NONE)
        close_service_connection();
    dialog_state.room_slot = entered;
    if (d) {
        room_grid_select_room(d, grid_item, entered);
        redraw_dialog_item(d, grid_item);
    }
    return entered;
}

// The procedure must not be null, as it is called unchecked. To stop being told of attempts, use
// reset_room_attempt_procedure.
void set_room_attempt_procedure(room_attempt_procedure procedure) { tables.attempt = procedure; }
void reset_room_attempt_procedure() { tables.attempt = ignore_room_attempt; }

uint32 current_room_flag() { return tables.current_room_flag; }
void set_current_room_flag(uint32 value) { tables.current_room_flag = value; }
void set_room_player_limit(uint16 limit) { tables.player_limit = limit; }
uint16 get_room_player_limit() { return tables.player_limit; }

// ---- Tables.

int32 get_buddy_flag(uint32 player_id)
{
    bool listed = false;
    return buddy_state_of(player_id, &listed);
}

const buddy_table_entry *get_buddy_table() { return tables.buddies; }

const player_order_entry *get_player_order_table(int16 *count)
{
    *count = tables.order_count;
    return tables.order;
}

// Copies the whole table whatever it holds, so the caller must pass a full array of
// buddy_table_size entries.
void store_buddy_table(const buddy_table_entry *entries)
{
    std::memcpy(tables.buddies, entries, sizeof tables.buddies);
}

void store_player_order_table(int16 count, const player_order_entry *entries)
{
    std::memset(tables.order, 0, sizeof tables.order);
    // The count is brought into range before it sets the size of the copy: a negative count stores
    // nothing, and one that is too large is cut to the table's size.
    tables.order_count = pin<int16>(count, 0, maximum_player_order_entries);
    std::memcpy(tables.order, entries, size_t(tables.order_count) * sizeof(player_order_entry));
}

void set_game_search_query(const game_search_query *query)
{
    tables.query = *query;
    // The last byte of each name is forced to zero, so a name that fills its array is cut by one
    // character. The corrected copy is what gets sent.
    tables.query.game_name[sizeof tables.query.game_name - 1] = 0;
    tables.query.map_name[sizeof tables.query.map_name - 1] = 0;
    send_game_search_query(&tables.query);
}

const game_search_query *get_game_search_query() { return &tables.query; }

bool is_logged_in_to_service() { return dialog_state.state == _service_in_room; }

// Keep-alives are sent only once a room has been entered; in the other states this does nothing.
void service_idle()
{
    if (is_logged_in_to_service())
        send_keep_alive_if_idle();
}

void disconnect_from_service()
{
    dialog_state.state = _service_not_connected;
    close_service_connection();
    dispose_room_list();
}

void add_service_chat_line(dialog *d, int16 kind, const char *sender, const player_color *color, const char *text)
{
    if (!d)
        return;
    const rgb_color rgb = color ? rgb_color{color->red, color->green, color->blue, 0} : rgb_color{0, 0, 0, 0};
    chat_list_add_line(d, _room_chat_item, kind, sender, color ? &rgb : nullptr, text);
}

void update_room_counts(dialog *d, int16 room_slot)
{
    if (d)
        room_grid_set_counts(d, _room_grid_item, room_slot, count_list_rows(d, _room_players_item),
                             count_list_rows(d, _room_games_item));
}

// Turns each event into a new login state or a change to the lists. The data is only borrowed for
// the call, so handlers copy what they keep. Its layout depends on the event: most handlers take a
// whole packet, while chat, text and the joined event go by the length given here.
void service_event_proc(int16 event, const void *data, int32 length, void *)
{
    const uint8 *packet = static_cast<const uint8 *>(data);
    switch (event) {
    case _service_logged_in:
        dialog_state.state = _service_in_room;
        break;
    case _service_wrong_version:
        dialog_state.state = _service_refused_version;
        break;
    case _service_games_not_allowed:
        dialog_state.state = _service_games_closed;
        break;
    case _service_bad_user:
        dialog_state.state = _service_refused_user;
        break;
    case _service_already_logged_in:
        dialog_state.state = _service_duplicate_login;
        break;
    case _service_account_locked:
        dialog_state.state = _service_locked;
        break;
    case _service_room_full:
        room_refused();
        break;
    case _service_shut_down:
        // Set before the call because room_refused may replace it with the cancelled or no-room
        // state. While a choice is running, room_refused returns at once and this state is kept.
        dialog_state.state = _service_closed_for_product;
        room_refused();
        break;
    case _service_ignored_record:
        break;
    case _service_room_connection_lost:
    case _service_removed_from_room:
        dialog_state.state = _service_removed;
        break;
    case _service_room_chat:
    case _service_private_chat:
        chat_arrived(packet, length);
        break;
    case _service_player_list:
        player_list_arrived(packet);
        break;
    case _service_room_list:
        room_list_arrived(packet);
        break;
    case _service_game_list:
        game_list_arrived(packet);
        break;
    case _service_own_player_data:
        own_player_data_arrived(packet);
        break;
    case _service_room_joined: {
        // Four bytes of player id and two of player limit are needed; a shorter message leaves the
        // old values in place.
        if (length >= 6) {
            dialog_state.room_player_id = read_big_endian<uint32>(packet);
            set_room_player_limit(read_big_endian<uint16>(packet + 4));
        }
        break;
    }
    case _service_unknown_message: {
        char text[256];
        copy_server_text(data, length, text, sizeof text);
        log_message(rooms_source, 1572, "Unknown Msg: **%s**;g", text);
        break;
    }
    case _service_server_text: {
        char text[256];
        copy_server_text(data, length, text, sizeof text);
        add_service_chat_line(room_dialog(), _chat_system_line, "", nullptr, text);
        break;
    }
    case _service_version_query:
        send_client_version(0, uint32(highest_patch_level()));
        break;
    case _service_online_game_list:
        online_game_list_arrived(packet);
        break;
    case _service_player_search_results:
        player_search_results_arrived(packet);
        break;
    case _service_buddy_list:
        buddy_list_arrived(packet);
        break;
    case _service_ordered_player_list:
        ordered_player_list_arrived(packet);
        break;
    case _service_player_info:
        player_info_arrived(packet);
        break;
    case _service_update_available:
        update_available(packet);
        break;
    case _service_buddy_table: {
        buddy_table_entry entries[buddy_table_size];
        if (read_buddy_table(packet, length, entries)) {
            // Stored before the list is requested, since buddy_list_arrived decides by this table
            // which of the players in the answer get a row.
            store_buddy_table(entries);
            request_buddy_list();
        }
        break;
    }
    case _service_player_order_table: {
        int16 count = 0;
        player_order_entry entries[maximum_player_order_entries];
        if (read_player_order_table(packet, &count, entries)) {
            // The same order as for buddies: the answer's rows take their flag from the stored
            // order table.
            store_player_order_table(count, entries);
            request_player_order_list();
        }
        break;
    }
    default:
        log_message(rooms_source, 1608, "Got an unknown event! %d (%s)", int(event), "service_event_proc");
        break;
    }
}

void reset_service_rooms()
{
    // Must come first: the assignment after it sets the slot pointer to null, and the rooms could
    // then no longer be freed. That assignment also puts back the empty attempt procedure.
    dispose_room_list();
    tables = room_tables{};
    dialog_state = service_dialog_state{};
    // Slot 0 is a real room, so "no room" has to be set explicitly.
    dialog_state.room_slot = int16(NONE);
    dialog_state.rank_frame = -1;
    dialog_flags = service_dialog_flags{};
}

} // namespace vask
