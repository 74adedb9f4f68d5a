// Monster initializers: the veterans list. At the end of a game every living unit of
// a human player is saved as a 40-byte record; at the next map a new unit of the
// same side and kind takes over the best matching record (experience, battles, name
// and colour variant). The records travel in films and saved games, big-endian.
// Also the calls the shell makes for pregame trading.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"

namespace vask {

constexpr int16 maximum_monster_initializers_kept = 400;

enum : uint32 {
    _initializer_claimed = 0x1,   // by a unit of the current game
};

struct monster_initializer {
    uint32 flags;
    int32 player_identifier;      // the owner's player id
    tag unit_tag;                 // the unit definition entry the unit came from
    tag monster_tag;              // that entry's monster definition
    int8 experience;
    int8 battles_survived;        // counting the game just ended
    int8 color_variant;           // among the unit's collection reference instances
    int8 name_index;
    uint8 zero[2];
    char name[18];                // empty: the name index names it
};
static_assert(sizeof(monster_initializer) == 40);
extern const byte_swap_code monster_initializer_byte_swap[];

// Start-up (from the monsters' start-up): the record buffer and its backup.
void initialize_monster_initializers();
// A new series: no records (a new game without "continue", a film opened).
void clear_monster_initializers();
// From a film or saved game: big-endian records; false (nothing kept) when the size is
// not a whole number of records or holds more than 400.
bool set_monster_initializers(const void *data, int32 size);
// The records' size in bytes; copied big-endian when a buffer is given (film writer).
int32 get_monster_initializers(void *buffer);
// New map: no record claimed.
void reset_monster_initializer_flags();
monster_initializer *get_monster_initializer_data(int16 *count);
// At every new map: restored when a single-player level is restarted, else backed up.
void backup_monster_initializers();
void restore_monster_initializers();
// From new_monster: the unclaimed record of the highest experience for the unit
// definition entry's side and kind, now claimed; none without option 0x20.
const monster_initializer *claim_veteran_for_unit(int16 unit);
// At game end (the shell decides when): the unclaimed experienced records kept, every
// living unit of a human player added, sorted by experience.
void save_veteran_monsters();

// Pregame trading: per unit kind of a team, how many it starts with and may have.
constexpr int16 maximum_trade_kinds = 16;
constexpr int16 maximum_trade_rows = 8;
constexpr uint32 _game_option_trading = 0x10;

enum : uint32 {
    _trade_entry_tradable = 0x1,
};

struct trade_entry {
    uint32 flags;
    int16 palette_index;    // the first unit palette entry of the kind
    int16 unit;             // unit definition entry
    int16 initial;          // enabled markers
    int16 minimum;
    int16 maximum;          // markers of the kind
    int16 cost;             // the monster definition's point value, 0 when not positive
};

// The team's unit kinds (at most 16), tradable ones first, then by cost and by
// markers; the rows shown (at most 8) go to shown. 0 for no team.
int16 build_trade_table(int16 team, trade_entry *table, int16 *shown);
// The unit trade command of the team's captain, the same tick on every machine: the
// counts of the shown rows. False (nothing changes) without trading, outside the
// pregame and the first 450 ticks of timed play, with counts out of range or over
// the point budget. Points left over buy more units in table order.
bool apply_unit_trade(int16 team, int16 count, const int16 *counts);

} // namespace vask
