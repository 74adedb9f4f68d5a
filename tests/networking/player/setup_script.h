// The network set-up answered as a player answers it, for the headless machine: each
// main-loop pass of a set-up dialog takes the script's next action on the dialog in
// front (connection set-up, join-or-create, game parameters, gather, post-game,
// notices). What a machine does is given by its role below.
#pragma once

#include <cstdio>
#include <string>

namespace setup_script {

struct role {
    bool hosting = false;
    int players = 0;                 // host: starts once this many have gathered, all ready (a next
                                     // game: once those still there are ready)
    int time_limit = 3600;           // host: the time limit set in the parameters dialog
    std::string name;                // the player's name, typed into the connection set-up
    int lead = 0;                    // leads a team of this many (itself included)
    bool lock = false;               // and locks it once full
    std::string follow;              // joins the team led by the player of this name
    bool leave_gathering = false;    // leaves once its team is formed (a host: once all are ready)
    bool unready_at_start = false;   // the last to get ready, it takes its flag back as the start comes
    bool next_game = false;          // after the first game, the post-game dialog's next map
};

// Whether the argument (and its value, at argv[*i + 1]) is the script's; *i is moved past.
bool parse_argument(int argc, char **argv, int *i, role *r);

// Registers the pass that answers the set-up's dialogs; lines on what happened go to out.
void answer_setup_dialogs(const role &r, FILE *out);

// The games begun since the set-up (1 in the first game, 2 after the post-game's next).
int games_begun();
void note_game_begun();

} // namespace setup_script
