// Teams, ready flags and start conditions on the net game's list of gathered players.
// The host carries out team changes (its own and the players' requests); each change
// is made to the host's list at once and announced as a player data update, which
// every machine takes back as "player changed".
#include "networking/network_teams.h"

#include "networking/network_game.h"
#include "networking/network_hooks.h"
#include "simulation/players.h"

#include <cstring>

namespace vask {

namespace {

constexpr int16 minimum_players_of_ranked_room = 4;

net_game_state &net() { return *get_net_game_state(); }

// The pointer leads into the net game's own list, so a write through it changes the gathered
// player itself. Null when the id is not listed, which every caller taking an outside id has to
// check.
player_entry *find_entry(int32 player_id)
{
    const int16 index = find_net_player(player_id);
    return index == NONE ? nullptr : &net().players[index];
}

int32 own_id()
{
    const net_connection *connection = get_network_connection();
    return connection ? connection->own_player_id : 0;
}

// Changes the host's entry first and then announces it. A player left without a team also loses
// its closed word: otherwise a former captain would stay closed and team_can_be_joined would
// refuse everyone who asked to join it.
void set_team(player_entry *entry, int32 captain_id)
{
    entry->captain_identifier = captain_id;
    if (captain_id == NONE)
        entry->unknown20 = 0;
    send_player_update(entry);
}

} // namespace

void send_player_update(const player_entry *entry)
{
    // Without an open connection the change stays in this machine's list and nothing is announced.
    net_connection *connection = get_network_connection();
    if (!connection || !connection_is_open(connection))
        return;
    // Only the copy is swapped to stored order; the listed entry has to stay in this machine's
    // order.
    player_entry stored = *entry;
    byte_swap_player_entry(&stored);
    send_player_data_update(connection, int16(entry->player_identifier), &stored);
}

void keep_host_owned_entry_fields(net_connection *, int16 player_id, void *data, bool joining)
{
    player_entry claimed;
    std::memcpy(&claimed, data, sizeof claimed);
    byte_swap_player_entry(&claimed);
    const player_entry *held = joining ? nullptr : find_entry(player_id);
    // The listed entry decides every host-owned word here. A newcomer, or an id not in the list,
    // takes the other branch and starts without a team.
    if (held) {
        const bool captain = held->captain_identifier == player_id;
        claimed.captain_identifier = held->captain_identifier;
        claimed.unknown16 = entry_ready(claimed) ? 1 : 0;
        // Only a captain's own claim about the closed word counts; a member's claim is replaced by
        // the value the host holds.
        claimed.unknown20 = captain ? (entry_team_closed(claimed) ? 1 : 0) : held->unknown20;
        // One bit comes from the host and the rest from the player: a claim of 0x43 against a held
        // 0x00 becomes 0x03, and a claim of 0x03 against a held 0x40 becomes 0x43.
        claimed.flags = uint16((claimed.flags & ~team_not_counted_flag) | (held->flags & team_not_counted_flag));
    } else {
        claimed.captain_identifier = NONE;
        claimed.unknown16 = 0;
        claimed.unknown20 = 0;
        claimed.flags = uint16(claimed.flags & ~team_not_counted_flag);
    }
    // The id is the one passed in with the entry, never the one the entry claims, so a player
    // cannot announce itself under another's id.
    claimed.player_identifier = player_id;
    byte_swap_player_entry(&claimed);
    std::memcpy(data, &claimed, sizeof claimed);
}

int16 count_team_members(int32 captain_id)
{
    // All players without a team share the captain word NONE; without this test they would be
    // counted as one team.
    if (captain_id == NONE)
        return 0;
    int16 members = 0;
    for (int16 i = 0; i < net().player_count; ++i)
        if (net().players[i].captain_identifier == captain_id)
            ++members;
    return members;
}

void handle_team_request(int32 requester_id, int32 target_id)
{
    player_entry *requester = find_entry(requester_id);
    if (!requester)
        return;
    const int32 team = requester->captain_identifier;
    if (target_id == NONE) {
        if (team == NONE)
            return;
        // A team never shrinks to one player: if captain 3 leads only player 5 and 5 leaves, the
        // count is 2 and both are released. With three members, a leaving member goes alone, but a
        // leaving captain still ends the team.
        if (team == requester_id || count_team_members(team) <= 2)
            dissolve_team(team);
        else
            set_team(requester, NONE);
        return;
    }
    // A player joins a team only from none: the gather dialog always leaves first, and
    // a player who is in a team (or leads one) joining another would leave its own
    // members following a captain who is not one.
    if (team != NONE || !team_can_be_joined(target_id))
        return;
    // Not null, since team_can_be_joined has just found it. A target without a team becomes its
    // own captain before the requester follows it; a requester naming itself founds a team of one.
    player_entry *target = find_entry(target_id);
    if (target->captain_identifier != target_id)
        set_team(target, target_id);
    if (requester != target)
        set_team(requester, target_id);
}

bool team_can_be_joined(int32 target_id)
{
    const player_entry *target = find_entry(target_id);
    // A closed team takes nobody; a member of another captain's team leads none.
    return target && !entry_team_closed(*target) &&
           (target->captain_identifier == target_id || target->captain_identifier == NONE);
}

void dissolve_team(int32 captain_id)
{
    if (captain_id == NONE)
        return;
    // Clearing the captain's own entry midway does no harm, since the loop compares with the id
    // passed in. Each release goes through set_team and is announced separately.
    for (int16 i = 0; i < net().player_count; ++i)
        if (net().players[i].captain_identifier == captain_id)
            set_team(&net().players[i], NONE);
}

void release_team_of_leaver(int32 leaver_id)
{
    const player_entry *leaver = find_entry(leaver_id);
    if (!leaver || leaver->captain_identifier == NONE)
        return;
    const int32 team = leaver->captain_identifier;
    // Decided before the loop, which clears captain words and would lower the count as it went.
    const bool dissolves = team == leaver_id || count_team_members(team) <= 2;
    const int32 host_id = own_id();
    for (int16 i = 0; i < net().player_count; ++i) {
        player_entry &entry = net().players[i];
        // The leaver's own entry is left as it is; only the team mates change.
        if (entry.player_identifier == leaver_id || entry.captain_identifier != team)
            continue;
        // The team mates agreed to start with a team that has now changed, so they must ready
        // themselves again. The host's own flag is kept.
        if (entry.player_identifier != host_id)
            entry.unknown16 = 0;
        if (dissolves) {
            entry.captain_identifier = NONE;
            entry.unknown20 = 0;
        }
        send_player_update(&entry);
    }
}

void drop_gathered_player(int32 player_id)
{
    const player_entry *dropped = find_entry(player_id);
    // The host cannot drop itself.
    if (!dropped || player_id == own_id())
        return;
    const int32 team = dropped->captain_identifier;
    if (team != NONE) {
        for (int16 i = 0; i < net().player_count; ++i) {
            player_entry &entry = net().players[i];
            if (entry.captain_identifier == team && entry.player_identifier != own_id())
                entry.unknown16 = 0;
        }
    }
    // The player hears that the host dropped it, rather than only that its connection ended.
    if (net_connection *connection = get_network_connection())
        remove_player_telling_it(connection, int16(player_id));
}

void remove_from_my_team(int32 member_id)
{
    player_entry *member = find_entry(member_id);
    // A captain cannot be removed from its own team this way, only its members.
    if (!member || member->captain_identifier == NONE || member->captain_identifier == member_id)
        return;
    if (count_team_members(member->captain_identifier) <= 2)
        dissolve_team(member->captain_identifier);
    else
        set_team(member, NONE);
}

void clear_ready_flags()
{
    for (int16 i = 0; i < net().player_count; ++i) {
        net().players[i].unknown16 = 0;
        send_player_update(&net().players[i]);
    }
}

void toggle_team_closed()
{
    player_entry *own = find_entry(own_id());
    if (!own)
        return;
    own->unknown20 = own->unknown20 ? 0 : 1;
    send_player_update(own);
}

void set_ready(bool ready)
{
    player_entry *own = find_entry(own_id());
    if (!own)
        return;
    own->unknown16 = ready ? 1 : 0;
    send_player_update(own);
}

bool network_game_has_enough_players()
{
    // Outside a ranked room, and in the post-game dialog, the minimum is 0 and the test passes.
    const int16 minimum = get_network_hooks().service_room_is_ranked() && net().current_dialog != postgame_dialog_code
                              ? minimum_players_of_ranked_room
                              : int16(0);
    int16 counted = net().player_count;
    for (int16 i = 0; i < net().player_count; ++i) {
        const player_entry &flagged = net().players[i];
        if (!(flagged.flags & team_not_counted_flag))
            continue;
        // The first flagged player takes its whole team out of the count, or just itself when it
        // has no team. In a ranked room, six players with a flagged team of two leave 4, which is
        // enough; five would leave 3, which is not.
        const int16 members = count_team_members(flagged.captain_identifier);
        counted = int16(counted - (members > 0 ? members : 1));
        break;
    }
    return counted >= minimum;
}

int16 count_gathered_sides()
{
    new_game_parameters parameters;
    get_game_entry_parameters(&net().entry, &parameters);
    const bool teams = parameters.options & teams_allowed_option;
    int16 sides = 0;
    for (int16 i = 0; i < net().player_count; ++i) {
        const player_entry &entry = net().players[i];
        // Without teams every player is a side of its own; with them, a member of a
        // listed captain's team is on its captain's side.
        const int32 captain = entry.captain_identifier;
        // With teams, players 1 and 2 under captain 1 and player 3 without a team make two sides.
        // A member whose captain is no longer listed counts as a side of its own.
        if (!teams || captain == NONE || captain == entry.player_identifier || find_net_player(captain) == NONE)
            ++sides;
    }
    return sides;
}

int16 count_ready_players()
{
    int16 ready = 0;
    for (int16 i = 0; i < net().player_count; ++i)
        ready = int16(ready + (entry_ready(net().players[i]) ? 1 : 0));
    return ready;
}

bool network_game_can_start()
{
    if (!network_game_has_enough_players())
        return false;
    new_game_parameters parameters;
    get_game_entry_parameters(&net().entry, &parameters);
    // Fifteen players on one side are refused even when all are ready.
    if ((parameters.options & all_on_one_side_option) && net().player_count > one_side_player_limit)
        return false;
    for (int16 i = 0; i < net().player_count; ++i)
        if (!entry_ready(net().players[i]))
            return false;
    return true;
}

} // namespace vask
