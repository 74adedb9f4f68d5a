// Interface announcements: the queue of spoken lines with their texts, played one
// at a time with a pause between. The simulation and interface queue them; the world
// clock updates them once per world update.
#include "sound/interface_sounds.h"

#include "cseries/machine.h"
#include "shell/world_clock.h"
#include "sound/sound_definitions.h"
#include "sound/sound_manager.h"
#include "sound/sound_hooks.h"
#include "tag_files/string_definitions.h"

#include <cstring>

namespace vask {

namespace {

constexpr int16 maximum_queued_announcements = 4;
constexpr uint32 announcement_pause = 22;
// An announcement asked for again within this many ticks of the same one being
// played or asked for is dropped: a battle's run of losses says "under attack" once.
constexpr uint32 repeat_quiet_ticks = 300;

struct interface_sound_state {
    uint32 active;
    int16 sound_list;
    int16 string_list;
    int16 playing;
    int16 queued;
    uint32 pause;
    int16 queue[maximum_queued_announcements];
    int16 last;           // the announcement played last, NONE before the first
    uint32 since_last;    // ticks since it was played or last asked for again
};

interface_sound_state *state = nullptr;

bool accepted_while_single_player_rules(int16 n)
{
    return n == 7 || n == 8 || n == 19 || n == 20 || n == 21 || n == 22;
}

// "Under attack" and "under heavy attack" say the same thing.
bool same_announcement(int16 a, int16 b)
{
    const auto attack = [](int16 n) { return n == 7 || n == 8; };
    return a == b || (attack(a) && attack(b));
}

} // namespace

void initialize_interface_sounds()
{
    if (state)
        return;
    state = static_cast<interface_sound_state *>(allocate_memory(sizeof(interface_sound_state)));
    if (state) {
        std::memset(state, 0, sizeof *state);
        state->playing = NONE;
        state->sound_list = NONE;
        state->string_list = NONE;
        state->last = NONE;
    }
}

void initialize_interface_sounds_for_new_map()
{
    if (!state)
        return;
    state->active = 1;
    allocate_sound_list_definitions();
    state->sound_list = get_definition(get_sound_list_definitions(), four_cc("inns"));
    state->string_list = load_string_list(four_cc("ings"));
    state->queued = 0;
    state->playing = NONE;
    state->pause = announcement_pause;
    state->last = NONE;
    state->since_last = 0;
}

void dispose_interface_sounds_for_map()
{
    if (state)
        state->active = 0;
}

void queue_interface_sound(int16 n)
{
    if (!state || sounds_muted())
        return;
    if ((current_game_options() & _game_option_single_player_rules) && !accepted_while_single_player_rules(n))
        return;
    // The one just played, asked for again while it plays or soon after, is dropped;
    // each new request keeps it quiet a while longer.
    if (state->last != NONE && same_announcement(n, state->last) &&
        (state->playing != NONE || state->since_last < repeat_quiet_ticks)) {
        state->since_last = 0;
        return;
    }
    for (int16 i = 0; i < state->queued; ++i) {
        if (state->queue[i] == n || (n == 7 && state->queue[i] == 8)) {
            if (n == 7)
                state->queue[i] = 8;
            return;
        }
    }
    if (state->queued >= maximum_queued_announcements)
        return;
    if (n == 7 && state->queued == 0)
        state->pause = 0;
    state->queue[state->queued++] = n;
}

void update_interface_sounds(int16 ticks)
{
    if (!state || !state->active)
        return;
    if (state->since_last < repeat_quiet_ticks)
        state->since_last += uint32(max_of<int16>(ticks, 0));
    if (state->playing != NONE) {
        if (!is_sound_playing(state->playing)) {
            state->playing = NONE;
            state->pause = 0;
        }
        return;
    }
    if (state->pause < announcement_pause) {
        state->pause += uint32(max_of<int16>(ticks, 0));
        return;
    }
    if (state->queued == 0)
        return;
    const int16 n = state->queue[0];
    --state->queued;
    std::memmove(state->queue, state->queue + 1, size_t(state->queued) * sizeof(int16));
    state->last = n;
    state->since_last = 0;
    const int16 sound = get_sound_list_entry(state->sound_list, n);
    if (sound != NONE) {
        play_sound(sound, NONE, nullptr, 256);
        state->playing = sound;
    }
    const char *text = state->string_list == NONE ? nullptr : get_string_from_list(state->string_list, n);
    if (text && *text && std::strcmp(text, " ") != 0)
        get_sound_hooks().post_message(text);
}

int16 queued_interface_sounds(int16 *numbers)
{
    if (!state)
        return 0;
    for (int16 i = 0; i < state->queued; ++i)
        numbers[i] = state->queue[i];
    return state->queued;
}

} // namespace vask
