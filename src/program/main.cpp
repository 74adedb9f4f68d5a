// The program's entry point: starts the shell, sizes the memory pool, registers the
// dialog control types and the tables of the subsystems, initialises every module,
// and runs the main loop until the game state is quit.
#include "cseries/machine.h"
#include "input/action_queue.h"
#include "input/input_controller_linux.h"
#include "interface/game_item_types.h"
#include "networking/netmodule/net_modules.h"
#include "networking/network_game.h"
#include "program/program_tables.h"
#include "program/frame_drawing.h"
#include "program/main_loop.h"
#include "shell/memory_pool.h"
#include "shell/shell.h"
#include "shell/world_clock.h"

#include <SDL/SDL.h>

#include <cstdio>
#include <cstdlib>

using namespace vask;

int main(int argc, char **argv)
{
    register_platform_hooks();
    start_shell(argc, argv);
    allow_level_end_keys(get_shell_options().test_keys);
    SDL_SetEventFilter(game_event_filter);
    if (initialize_memory_pool() == NONE)
        std::fprintf(stderr, "Warning: You may not have enough free memory (%d) !\n", machine_available_memory());
    register_game_dialog_item_types();
    register_vask_tables();
    initialize_vask();
    start_network_modules();
    initialize_network_game();
    choose_first_game_state();
    set_input_enabled(true);
    while (get_game_data()->game_state != _state_quit)
        main_loop_step();
    set_input_enabled(false);
    shell_shutdown();
    std::exit(0);
}
