// The names a player reads in a selection: on each single-player level started from
// New Game's parameters, seventeen of the player's units of one kind, taken in the
// order they were made (both sides' units of a kind share one list of names, handed out
// in turn), show no name twice.
#include "film_fixture.h"

#include "cseries/string_utilities.h"
#include "program/level_chooser.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace film_test;

namespace {

struct unit_names : program_tables_folder {};

} // namespace

TEST_F(unit_names, SeventeenOfOneKindShowNoNameTwice)
{
    for (const tag level : {four_cc("01lv"), four_cc("02lv"), four_cc("bm4h")}) {
        SCOPED_TRACE(tag_to_string(level));
        new_game_parameters parameters = {};
        ASSERT_TRUE(new_game_parameters_for_level(&parameters, level));
        parameters.random_seed = 0x17;
        *get_new_game_parameters() = parameters;
        ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
        std::map<int16, std::vector<std::string>> by_kind;
        for (int16 i = 0; i < get_monster_array()->high_water; ++i)
            if (const monster_data *m = get_monster_data(i); m && m->team == 0)
                by_kind[m->definition].push_back(get_monster_name(i));
        size_t largest = 0;
        for (const auto &[kind, names] : by_kind) {
            largest = std::max(largest, names.size());
            for (size_t first = 0; first + 1 < names.size(); ++first) {
                std::set<std::string> seen;
                for (size_t i = first; i < std::min(names.size(), first + 17); ++i) {
                    EXPECT_FALSE(names[i].empty());
                    EXPECT_TRUE(seen.insert(names[i]).second)
                        << names[i] << " twice among seventeen of kind " << kind << " from unit " << first;
                }
            }
        }
        EXPECT_GE(largest, 6u);
        dispose_current_map();
    }
}
