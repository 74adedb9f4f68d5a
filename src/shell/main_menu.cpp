// Least stand-in until the main menu and the background dialogs are built: the menu
// state runs on the modules set up without a map, and closing it disposes of them.
#include "shell/main_menu.h"

#include "shell/main_loop.h"
#include "shell/vask.h"
#include "tag_files/tag_file_plugins.h"

namespace vask {

namespace {
bool menu_open = false;
bool background_open = false;
bool plugins_scanned = false;
} // namespace

void build_main_menu()
{
    set_up_without_map_or_exit();
    get_game_data()->real_time_counter.store(0);
    // The plug-in folders are scanned once, when the menu is first built.
    if (!plugins_scanned) {
        reload_plugins();
        plugins_scanned = true;
    }
    menu_open = true;
}

void close_main_menu()
{
    if (!menu_open)
        return;
    menu_open = false;
    dispose_current_map();
}

void run_background_dialog(tag /*dialog*/, int16 next_state)
{
    // Without the dialog's pictures there is nothing to wait on.
    dispose_current_map();
    request_game_state(next_state);
    background_open = false;
}

void close_background_dialog()
{
    if (!background_open)
        return;
    background_open = false;
    dispose_current_map();
}

} // namespace vask
