// The veterans list: the records films and saved games carry (read and written
// big-endian here), their backup for a restarted level, claims by new units and the
// save at game end. The monster module starts it and asks it for veterans; the
// shell's film reader and writer and its game end call it through their hooks.
#include "simulation/monster_initializers.h"

#include "graphics/collection_references.h"
#include "cseries/errors.h"
#include "cseries/sorting.h"
#include "shell/world_clock.h"
#include "simulation/game_statistics.h"
#include "simulation/monster_definitions.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/simulation_hooks.h"
#include "simulation/unit_definitions.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace vask {

// Keeps the list of veteran records in a fixed buffer, with a second buffer as its backup, and
// works out unit trades before and early in a game. Records come in from big-endian data or from
// the monsters alive at game end, are claimed one at a time by new units through a flag bit, and
// go out again big-endian. That bit ties the parts together: loading and trading clear it, and
// saving drops the records that carry it. A trade is checked in full against a table built from
// the map's markers before any marker or monster changes.
const byte_swap_code monster_initializer_byte_swap[] = {
    _bs_begin_group, 1, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, 24, _bs_end_group};

namespace {

// claim_veteran_for_unit asks for this bit; save_veteran_monsters does not look at it.
constexpr uint32 _game_option_veterans = 0x20;

// Both buffers have room for maximum_monster_initializers_kept records once allocated. The counts
// tell how many at the front are in use; what lies behind them may be stale.
struct initializer_globals {
    int16 count;
    int16 backup_count;
    monster_initializer *records;
    monster_initializer *backup;
};
initializer_globals globals = {};

// Orders by falling experience. The int8 values are widened first, so the difference cannot
// overflow: 5 against 9 gives 4, which by the usual convention places the 9 first.
int32 compare_experience(const void *a, const void *b)
{
    const int32 x = static_cast<const monster_initializer *>(a)->experience;
    const int32 y = static_cast<const monster_initializer *>(b)->experience;
    return y - x;
}

int32 player_identifier(int16 player)
{
    const player_data *p = get_player_data(player);
    return p ? p->identifier : int32(NONE);
}

// The record's owner is the player or plays on the player's team.
bool record_on_side(const monster_initializer &r, int16 owner)
{
    // An owner without player data has no side, so no record matches it.
    const player_data *p = get_player_data(owner);
    if (!p)
        return false;
    if (r.player_identifier == p->identifier)
        return true;
    // A team mate's record counts only while that player is in the current game, because the
    // record holds a player identifier and no team. A record whose owner is absent matches nobody
    // here.
    for (int16 i = 0; i < get_player_array()->high_water; ++i)
        if (const player_data *other = get_player_data(i); other && other->team == p->team &&
                                                           other->identifier == r.player_identifier)
            return true;
    return false;
}

} // namespace

void initialize_monster_initializers()
{
    // An allocated record buffer marks start-up as done, so loading and saving can call this again
    // without wiping the list.
    if (globals.records)
        return;
    globals.records = static_cast<monster_initializer *>(
        std::calloc(maximum_monster_initializers_kept, sizeof(monster_initializer)));
    if (!globals.records)
        report_error(error_out_of_memory, __FILE__, __LINE__, "couldn't allocate monster initializer data");
    globals.backup = static_cast<monster_initializer *>(
        std::calloc(maximum_monster_initializers_kept, sizeof(monster_initializer)));
    if (!globals.backup)
        report_error(error_out_of_memory, __FILE__, __LINE__, "couldn't allocate monster initializer backup data");
    globals.count = globals.backup_count = 0;
}

// Only the count drops. The buffer stays allocated and the backup keeps its own count, so a later
// restore still brings the backed-up records back.
void clear_monster_initializers() { globals.count = 0; }

// Size 0 is valid, even with a null pointer, and gives an empty list. With 40-byte records, 80
// bytes load two, while 90 bytes (10 left over) or 16040 bytes (401 records) are refused.
bool set_monster_initializers(const void *data, int32 size)
{
    initialize_monster_initializers();
    // The film reader bounds the block already; a size that is not whole records or
    // holds more than the buffer is damaged data and keeps nothing.
    if (!globals.records || size < 0 || size % int32(sizeof(monster_initializer)) != 0 ||
        size / int32(sizeof(monster_initializer)) > maximum_monster_initializers_kept || (size && !data)) {
        // A refused block also empties the list that was there before, so old records do not pass
        // for the loaded ones.
        globals.count = 0;
        return false;
    }
    // The bound of 400 records tested above makes the narrowing to int16 lossless.
    globals.count = int16(size / int32(sizeof(monster_initializer)));
    if (globals.count)
        byte_swap_move_records("monster initializer", globals.records, data, int32(sizeof(monster_initializer)),
                               globals.count, monster_initializer_byte_swap);
    // The flags word travels with the record, so claims made in the game that wrote the data are
    // cleared here; otherwise those records could not be claimed.
    reset_monster_initializer_flags();
    return true;
}

// A null buffer just asks for the size, so a caller can measure first and then pass a buffer of at
// least that many bytes. The records in memory keep their native byte order.
int32 get_monster_initializers(void *buffer)
{
    const int32 size = int32(globals.count) * int32(sizeof(monster_initializer));
    if (buffer && globals.count)
        byte_swap_move_records("monster initializer", buffer, globals.records, int32(sizeof(monster_initializer)),
                               globals.count, monster_initializer_byte_swap);
    return size;
}

void reset_monster_initializer_flags()
{
    for (int16 i = 0; i < globals.count; ++i)
        globals.records[i].flags = 0;
}

monster_initializer *get_monster_initializer_data(int16 *count)
{
    *count = globals.count;
    // This is the live buffer, not a copy: changes made through it change the list, and it is null
    // until start-up has allocated it.
    return globals.records;
}

void backup_monster_initializers()
{
    if (!globals.records || !globals.backup)
        return;
    // The flags are copied with the rest, so a restore also brings back the claims as they stood
    // at the time of the backup.
    std::memcpy(globals.backup, globals.records, size_t(globals.count) * sizeof(monster_initializer));
    globals.backup_count = globals.count;
}

void restore_monster_initializers()
{
    if (!globals.records || !globals.backup)
        return;
    std::memcpy(globals.records, globals.backup, size_t(globals.backup_count) * sizeof(monster_initializer));
    globals.count = globals.backup_count;
}

const monster_initializer *claim_veteran_for_unit(int16 unit)
{
    const game_data_record *game = get_game_data();
    const unit_definition *entry = get_unit_definition(unit);
    // An entry without an owner or without a unit tag cannot be matched to a side and kind, so it
    // gets no veteran.
    if (!game || !(game->options & _game_option_veterans) || !entry || entry->owner == NONE ||
        entry->unit_tag == tag(NONE))
        return nullptr;
    monster_initializer *best = nullptr;
    for (int16 i = 0; i < globals.count; ++i) {
        monster_initializer &r = globals.records[i];
        // Either tag is enough for a match: a record from another unit entry still fits when both
        // entries use the same monster definition. The side is tested last because it walks the
        // player list.
        if ((r.flags & _initializer_claimed) || (r.unit_tag != entry->unit_tag && r.monster_tag != entry->monster_tag) ||
            !record_on_side(r, entry->owner))
            continue;
        // The strict comparison leaves the earlier record in place when experience is equal.
        if (!best || r.experience > best->experience)
            best = &r;
    }
    // The mark makes the next unit of the same kind take the next best record. With matching
    // records of 9, 7 and 7, three units in turn get 9, the first 7 and the second 7.
    if (best)
        best->flags |= _initializer_claimed;
    return best;
}

void save_veteran_monsters()
{
    initialize_monster_initializers();
    if (!globals.records)
        return;
    // Closes the gaps in place; kept is never ahead of i, so no record is overwritten before it is
    // read. Claimed records go because their units are recorded afresh below if they still live,
    // and a fallen veteran's record ends here.
    int16 kept = 0;
    for (int16 i = 0; i < globals.count; ++i)
        if (!(globals.records[i].flags & _initializer_claimed) && globals.records[i].experience > 0)
            globals.records[kept++] = globals.records[i];
    globals.count = kept;
    const data_array *monsters = get_monster_array();
    // The older records already hold their places, so with 390 kept at most 10 units are added, in
    // the order of the monster slots.
    for (int16 i = 0; monsters->data && i < monsters->high_water && globals.count < maximum_monster_initializers_kept;
         ++i) {
        const monster_data *m = get_monster_data(i);
        if (!m || m->action == _action_stricken || m->action == 0)
            continue;
        const player_data *player = get_player_data(m->player);
        const unit_definition *entry = get_unit_definition(m->unit);
        // Units of computer players are not kept, and without a unit definition there are no tags
        // by which a record could be matched later.
        if (!player || player->computer || !entry)
            continue;
        monster_initializer &r = globals.records[globals.count++];
        // The place may hold an old record. Clearing it leaves the new one unclaimed and its
        // padding bytes zero, so no leftovers reach the written data.
        std::memset(&r, 0, sizeof r);
        r.player_identifier = player_identifier(m->player);
        r.unit_tag = entry->unit_tag;
        r.monster_tag = entry->monster_tag;
        r.experience = m->experience;
        r.battles_survived = int8(m->battles_survived + 1);
        const object_data *body = get_object_data(m->body);
        r.color_variant =
            body ? int8(collection_reference_instance_index(entry->collection_reference, int16(body->color_variant >> 3)))
                 : int8(0);
        r.name_index = int8(m->name_index);
        std::memcpy(r.name, m->name, sizeof r.name);
        // The copy takes a fixed 18 bytes, so the last one is forced to zero: a longer name is cut
        // to 17 characters.
        r.name[sizeof r.name - 1] = 0;
    }
    // Claiming searches for the highest experience itself, but among equal records it takes the
    // one this order puts first.
    heap_sort(globals.records, globals.count, int32(sizeof(monster_initializer)), compare_experience);
}

// ---- Pregame trading.

namespace {

constexpr int32 trading_window_ticks = 450;

// One table for every trade: a trade is a command any peer may send, so nothing is
// allocated for it.
trade_entry trade_table[maximum_trade_kinds];

// Also accepts a null entry, which lets both palette loops pass on what the hook returns without a
// test of their own.
bool palette_entry_trades(const marker_palette_entry *entry, int16 team)
{
    return entry && entry->type == _marker_unit && unit_palette_team(entry) == team && team != NONE &&
           !(unit_palette_flags(entry) & _unit_palette_veteran_out_of_play);
}

// Rows are found by unit definition, so several palette entries of the same unit share one row and
// one count.
int16 trade_entry_of(const trade_entry *table, int16 count, int16 unit)
{
    for (int16 i = 0; i < count; ++i)
        if (table[i].unit == unit)
            return i;
    return NONE;
}

// Tradable first, then the higher cost, then the more markers; otherwise as found.
bool trade_entry_before(const trade_entry &a, const trade_entry &b)
{
    if ((a.flags & _trade_entry_tradable) != (b.flags & _trade_entry_tradable))
        return a.flags & _trade_entry_tradable;
    if (a.cost != b.cost)
        return a.cost > b.cost;
    // Equal entries give false both ways round, which stops the insertion sort from swapping them
    // and keeps their order.
    return a.maximum > b.maximum;
}

} // namespace

// The table needs room for maximum_trade_kinds rows. Palette entries are merged by unit, each
// one's markers are counted into its row, and the finished rows are sorted. The return value
// counts the rows filled, which can be more than the rows shown.
int16 build_trade_table(int16 team, trade_entry *table, int16 *shown)
{
    *shown = 0;
    if (team == NONE)
        return 0;
    const simulation_world_hooks &world = get_simulation_world_hooks();
    int16 count = 0;
    const int16 palettes = world.unit_palette_count(), markers = world.unit_marker_count();
    for (int16 n = 0; n < palettes; ++n) {
        const marker_palette_entry *entry = world.get_unit_palette_entry(n);
        if (!palette_entry_trades(entry, team))
            continue;
        int16 k = trade_entry_of(table, count, entry->definition_index);
        if (k == NONE) {
            // With the table full, a further kind is left out, but later palette entries of kinds
            // already in it still count.
            if (count >= maximum_trade_kinds)
                continue;
            k = count++;
            trade_entry &e = table[k];
            // The table is reused from trade to trade, so a new row must start from zero before
            // its counters are raised.
            e = {};
            e.palette_index = n;
            e.unit = entry->definition_index;
            const unit_definition *unit = get_unit_definition(e.unit);
            const monster_definition *d = unit ? get_monster_definition(unit->monster_definition) : nullptr;
            // A cost below zero would let a larger count lower the sum spent in apply_unit_trade.
            e.cost = d && d->point_value > 0 ? d->point_value : int16(0);
        }
        trade_entry &e = table[k];
        const uint16 flags = unit_palette_flags(entry);
        for (int16 m = 0; m < markers; ++m) {
            const marker_data *marker = world.get_unit_marker(m);
            if (!marker || marker->palette_index != n)
                continue;
            if (flags & _unit_palette_tradable)
                e.flags |= _trade_entry_tradable;
            if (!unit_palette_allowed_in_game_kind(entry))
                continue;
            ++e.maximum;
            if (!(marker->flags & _unit_marker_out_of_play)) {
                ++e.initial;
                // An enabled marker that is not tradable, or is unscored, cannot be given up. A
                // tradable, scored entry with 3 enabled and 2 disabled markers adds 5 to the
                // maximum, 3 to the initial count and 0 to the minimum; unscored, it adds 3 to the
                // minimum.
                if (!((flags & _unit_palette_tradable) && !(flags & _unit_palette_unscored)))
                    ++e.minimum;
            }
        }
    }
    // A row whose count cannot change is no choice, so it loses the flag before the sort and goes
    // behind the tradable ones.
    for (int16 i = 0; i < count; ++i)
        if (table[i].maximum == table[i].minimum)
            table[i].flags &= ~uint32(_trade_entry_tradable);
    // An insertion sort keeps equal entries in the order found, the same on every machine.
    for (int16 i = 1; i < count; ++i)
        for (int16 j = i; j > 0 && trade_entry_before(table[j], table[j - 1]); --j)
            std::swap(table[j], table[j - 1]);
    *shown = min_of(count, int16(maximum_trade_rows));
    return count;
}

bool apply_unit_trade(int16 team, int16 count, const int16 *counts)
{
    const game_data_record &g = *get_game_data();
    int16 shown = 0;
    // The table is built anew from the current markers, so the counts must follow the row order of
    // this moment.
    const int16 entries = build_trade_table(team, trade_table, &shown);
    // The countdown runs down from the time limit. With a limit of 18000, a countdown of 17600
    // means 400 ticks have passed and the trade counts; at 17550 it is 450 and too late.
    const bool in_time = g.phase == _phase_pregame ||
                         (g.phase == _phase_timed_play && g.time_limit - g.phase_countdown < trading_window_ticks);
    if (!(g.options & _game_option_trading) || count < 0 || count > 15 || count != shown || !in_time || !entries)
        return false;
    int16 wanted[maximum_trade_kinds];
    int32 budget = 0, spent = 0;
    for (int16 i = 0; i < entries; ++i) {
        const trade_entry &e = trade_table[i];
        // Rows beyond those shown have no count in the command and keep their initial number.
        wanted[i] = i < count ? counts[i] : e.initial;
        if (wanted[i] < e.minimum || wanted[i] > e.maximum)
            return false;
        // The budget is the worth of the starting units. Four at cost 3 and two at cost 6 make 24,
        // so a wish for two and three (6 + 18) just fits.
        budget += int32(e.initial) * e.cost;
        spent += int32(wanted[i]) * e.cost;
    }
    // Points left over buy more units, highest cost first.
    for (int16 i = 0; i < count; ++i)
        while (wanted[i] < trade_table[i].maximum && trade_table[i].cost <= budget - spent) {
            // A row of cost 0 fills up to its maximum, since 0 fits any remainder. When the wishes
            // already overspend, the remainder is negative and nothing is bought.
            ++wanted[i];
            spent += trade_table[i].cost;
        }
    // The last test that can refuse the trade; from here on markers and monsters change.
    if (spent > budget)
        return false;

    const simulation_world_hooks &world = get_simulation_world_hooks();
    const int16 palettes = world.unit_palette_count(), markers = world.unit_marker_count();
    for (int16 n = 0; n < palettes; ++n) {
        const marker_palette_entry *entry = world.get_unit_palette_entry(n);
        // Palette entries of the same kind draw on the same wanted count in palette order, so an
        // earlier entry's markers use it up first.
        const int16 k = palette_entry_trades(entry, team) ? trade_entry_of(trade_table, entries, entry->definition_index)
                                                          : int16(NONE);
        if (k == NONE || !unit_palette_allowed_in_game_kind(entry))
            continue;
        // This entry's markers: their monsters go, as many stay enabled as the count
        // still allows (then disabled ones are enabled while it does).
        for (int16 m = 0; m < markers; ++m) {
            marker_data *marker = world.get_unit_marker(m);
            if (!marker || marker->palette_index != n)
                continue;
            // Only the marker's own monster goes: its slot may hold another unit since
            // (the marker's died and the slot was taken), which the salt tells apart.
            monster_data *monster = get_monster_data(marker->instance);
            if (monster && monster->identifier == uint16(marker->instance_salt)) {
                const object_data *body = get_object_data(monster->body);
                // The vitality must be read before the monster is deleted; one unit and its
                // vitality are taken off the statistics.
                add_unit_statistics(monster->unit, -1, body ? -int32(body->vitality) : 0);
                delete_monster(marker->instance, _monster_removed);
            }
            marker->instance = NONE;
            if (!(marker->flags & _unit_marker_out_of_play)) {
                // With two wanted and three enabled markers, the first two stay and the third is
                // put out of play. With four wanted, one is left over for the loop below.
                if (wanted[k] > 0)
                    --wanted[k];
                else
                    marker->flags |= _unit_marker_out_of_play;
            }
        }
        for (int16 m = 0; m < markers && wanted[k] > 0; ++m) {
            marker_data *marker = world.get_unit_marker(m);
            if (marker && marker->palette_index == n && (marker->flags & _unit_marker_out_of_play)) {
                marker->flags &= ~uint32(_unit_marker_out_of_play);
                --wanted[k];
            }
        }
        // The removed units may have claimed veteran records; without the reset the units made
        // next could not claim them again.
        reset_monster_initializer_flags();
        for (int16 m = 0; m < markers; ++m)
            if (marker_data *marker = world.get_unit_marker(m); marker && marker->palette_index == n)
                new_monster(marker);
    }
    return true;
}

} // namespace vask
