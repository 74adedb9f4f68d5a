// Least stand-in for scoring until the simulation subsystem is built; the
// entry file registers these with the shell. A team's elimination is here already,
// since a player who leaves can end his team.
#include "simulation/scoring.h"

#include "shell/world_clock.h"
#include "simulation/monster_identifiers.h"
#include "simulation/players.h"
#include "simulation/simulation_hooks.h"

namespace vask {

namespace {

constexpr int16 lone_player_eliminated_sound = 9;
constexpr int16 team_eliminated_sound = 10;

} // namespace

void update_scoring() {}

void eliminate_team(int16 team)
{
    team_data *t = team_in_use(team) ? get_team_data(team) : nullptr;
    if (!t || (get_game_data()->flags.load() & _game_over) || (t->flags & _team_eliminated) || t->member_count <= 0)
        return;
    t->flags |= _team_eliminated;
    get_simulation_hooks().queue_interface_sound(t->member_count == 1 ? lone_player_eliminated_sound
                                                                      : team_eliminated_sound);
    kill_team_monsters(team);
}

} // namespace vask
