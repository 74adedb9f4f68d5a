// The network game's dialogs in the sample data: the connection set-up ('nesp'), the
// join-or-create dialogs ('inet' for TCP/IP, as the tag database names the type
// 'Inet'; 'necg' for any other network type), the
// game password question ('gapd'), the gathering ('ne#1'), the post-game dialog
// ('endi'), the game parameters ('nepd'), the plug-in chooser ('chpl') and the
// join-failed dialog ('jogf'); their backgrounds ('inmg', 'intc', 'innd', 'ingo',
// 'insp') and the colour swatches of the set-up's colour pop-ups ('nepc').
#include "sample_data/content/dialog_items.h"
#include "sample_data/content/writers.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "graphics/shapes.h"

namespace sample_data {

using namespace vask;

namespace {

built_dialog connection_setup()
{
    return dialog_of(600, 420, {
        text(17, 10, 16, 30, 584, "Network Game"),
        // This player.
        text(18, 42, 16, 58, 110, "Name"),
        field(3, 40, 114, 290),
        text(19, 68, 16, 84, 110, "Team"),
        field(4, 66, 114, 290),
        text(20, 96, 16, 112, 110, "Icon"),
        control(four_cc("ipop"), 5, 92, 114, 116, 174),
        text(21, 126, 16, 142, 110, "Colours"),
        control(four_cc("ipop"), 6, 122, 114, 146, 174),
        control(four_cc("ipop"), 7, 122, 182, 146, 242),
        // How to play.
        text(22, 160, 16, 176, 290, "Play"),
        radio(8, 182, 16, 290, "Through the service"),
        radio(9, 204, 16, 290, "On this network"),
        radio(10, 226, 16, 290, "By address"),
        // The network type and the service's login.
        text(23, 42, 310, 58, 584, "Network"),
        list(12, 62, 310, 140, 584),
        text(24, 160, 310, 176, 584, "Matchmaking service"),
        text(25, 184, 310, 200, 400, "User name"),
        field(13, 182, 404, 584),
        text(26, 210, 310, 226, 400, "Password"),
        field(14, 208, 404, 584, true),
        check(11, 236, 310, 584, "Remember my password"),
        check(16, 258, 310, 584, "My player has changed"),
        text(15, 290, 16, 360, 584, ""),
        button(2, 380, 356, 80, "Cancel"),
        button(1, 380, 444, 140, "OK"),
    });
}

// The TCP/IP join-or-create dialog: the games found on the local network, an address
// to type, the game's name and password.
built_dialog tcpip_join()
{
    return dialog_of(600, 400, {
        text(20, 10, 16, 30, 584, "Join or Create a Game"),
        radio(17, 38, 16, 200, "Join a game"),
        radio(18, 38, 220, 420, "Create a game"),
        control(four_cc("gaml"), 4, 62, 16, 250, 584),
        check(16, 262, 16, 290, "Type the host's address"),
        field(8, 260, 300, 584),
        text(21, 296, 16, 312, 130, "Game name"),
        field(3, 294, 134, 400),
        text(22, 322, 16, 338, 130, "Password"),
        field(7, 320, 134, 400, true),
        field(11, 294, 440, 584),
        button(2, 360, 416, 80, "Cancel"),
        button(1, 360, 504, 80, "Join"),
    });
}

// Any other network type: no address of its own to type.
built_dialog generic_join()
{
    return dialog_of(600, 400, {
        text(20, 10, 16, 30, 584, "Join or Create a Game"),
        radio(17, 38, 16, 200, "Join a game"),
        radio(18, 38, 220, 420, "Create a game"),
        control(four_cc("gaml"), 4, 62, 16, 280, 584),
        text(21, 296, 16, 312, 130, "Game name"),
        field(3, 294, 134, 400),
        text(22, 322, 16, 338, 130, "Password"),
        field(7, 320, 134, 400, true),
        button(2, 360, 416, 80, "Cancel"),
        button(1, 360, 504, 80, "Join"),
    });
}

built_dialog game_password()
{
    return dialog_of(400, 150, {
        text(3, 14, 20, 34, 380, "This game needs a password:"),
        field(4, 48, 20, 380, true),
        button(2, 110, 208, 80, "Cancel"),
        button(1, 110, 296, 80, "Join"),
    });
}

// The gathering: the game, its players, the chat, and the buttons of teams, readiness
// and the host's work. The game's description takes the left side down to the buttons:
// its text with every setting listed, and the map's picture below it.
built_dialog gathering()
{
    return dialog_of(640, 440, {
        control(four_cc("game"), 2, 10, 16, 362, 316),
        // The players' rows whole (seven of 21 pixels within margins of 2), the scroll bar
        // at their right, as wide as the selection band.
        control(four_cc("plli"), 6, 10, 324, 161, 534),
        control(four_cc("chat"), 8, 178, 324, 330, 624),
        field(9, 338, 324, 536),
        button(10, 336, 544, 80, "Send"),
        text(7, 370, 600, 386, 624, ""),
        button(11, 370, 16, 140, "No Team"),
        button(15, 370, 162, 140, "Lock Team"),
        button(16, 370, 308, 80, "Ready"),
        button(14, 370, 394, 80, "Remove"),
        button(12, 370, 480, 80, "Drop"),
        button(13, 404, 16, 140, "Close to Joining"),
        button(3, 404, 162, 140, "Settings..."),
        button(4, 404, 452, 80, "Leave"),
        button(5, 404, 540, 80, "Start"),
    });
}

// After a game: the statistics, the players, the chat, the film and the next game.
built_dialog postgame()
{
    std::vector<dialog_item> items = {
        control(four_cc("ched"), 23, 10, 16, 30, 624),
        control(four_cc("cstt"), 21, 34, 16, 196, 624),
        control(four_cc("cgrf"), 22, 34, 16, 196, 624),
        // Four whole rows of players, the scroll bar at their right, as in the gathering.
        control(four_cc("plli"), 6, 236, 16, 324, 226),
        control(four_cc("chat"), 8, 236, 234, 330, 624),
        field(9, 338, 16, 520),
        button(10, 336, 540, 80, "Send"),
        button(3, 404, 16, 140, "Save Film"),
        button(4, 404, 392, 80, "Leave"),
        button(5, 404, 480, 140, "Play Again"),
    };
    const char *views[] = {"Results", "Totals", "Score", "Kills", "Damage", "Left", "Losses"};
    for (int16 i = 0; i < 7; ++i)
        items.push_back(button(int16(14 + i), 204, int16(16 + i * 87), 80, views[i]));
    return dialog_of(640, 440, items);
}

// The host's rules of the game.
built_dialog game_parameters()
{
    const auto number = [](int16 id, int16 top, int16 left, int16 right) {
        return dialog_item{number_control_type, id, box(top, left, int16(top + 20), right), ""};
    };
    const auto popup = [](int16 id, int16 top, int16 left, int16 right) {
        return dialog_item{popup_control_type, id, box(top, left, int16(top + 20), right), ""};
    };
    return dialog_of(640, 440, {
        text(4, 12, 16, 28, 110, "Game name"),
        field(5, 10, 114, 310),
        text(6, 38, 16, 54, 110, "Password"),
        field(7, 36, 114, 310, true),
        control(four_cc("lstm"), 14, 62, 16, 196, 310),
        text(36, 206, 16, 222, 110, "Scoring"),
        popup(16, 204, 114, 310),
        text(37, 232, 16, 248, 110, "Difficulty"),
        popup(18, 230, 114, 310),
        check(27, 260, 16, 180, "Planning time"),
        number(28, 258, 184, 310),
        text(38, 286, 16, 302, 180, "Time limit"),
        number(11, 284, 184, 310),
        text(29, 312, 16, 328, 180, "Most players"),
        number(30, 310, 184, 310),
        check(24, 338, 16, 180, "Largest team"),
        number(25, 336, 184, 310),
        control(four_cc("game"), 3, 10, 324, 196, 624),
        check(8, 206, 324, 624, "Teams allowed"),
        check(31, 226, 324, 624, "Alliances between teams"),
        check(20, 246, 324, 624, "Trading units while planning"),
        check(21, 266, 324, 624, "Veterans"),
        check(22, 286, 324, 624, "Everybody on one side"),
        check(32, 306, 324, 624, "Enemies shown on the map"),
        check(33, 326, 324, 624, "The host's team not counted"),
        check(35, 346, 324, 624, "Units come back"),
        button(34, 374, 324, 140, "Plug-ins..."),
        text(12, 370, 16, 386, 40, ""),
        text(19, 370, 44, 386, 68, ""),
        text(26, 370, 72, 386, 96, ""),
        button(2, 404, 456, 80, "Cancel"),
        button(1, 404, 544, 80, "OK"),
    });
}

built_dialog plugin_chooser()
{
    return dialog_of(520, 360, {
        text(3, 10, 16, 30, 504, "Plug-ins of the Game"),
        text(10, 36, 16, 52, 200, "Installed"),
        text(11, 36, 304, 52, 504, "In the game"),
        control(four_cc("lstp"), 4, 56, 16, 280, 200),
        control(four_cc("lstp"), 5, 56, 304, 280, 504),
        button(8, 72, 212, 80, "Add"),
        button(9, 104, 212, 80, "Remove"),
        picture(7, 140, 212, 220, 296),
        button(2, 320, 328, 80, "Cancel"),
        button(1, 320, 416, 80, "OK"),
    });
}

// The dialog a player sees when the game it joined needs plug-ins it lacks: one line
// per missing plug-in (items 2 to 6) and OK.
built_dialog join_failed()
{
    return dialog_of(440, 220, {
        text(7, 14, 20, 34, 420, "You cannot play this game. It needs:"),
        text(2, 44, 20, 62, 420, ""),
        text(3, 66, 20, 84, 420, ""),
        text(4, 88, 20, 106, 420, ""),
        text(5, 110, 20, 128, 420, ""),
        text(6, 132, 20, 150, 420, ""),
        button(1, 180, 180, 80, "OK"),
    });
}

struct network_dialog {
    tag code;
    built_dialog (*build)();
};

const network_dialog network_dialogs[] = {
    {four_cc("jogf"), join_failed},       {four_cc("nesp"), connection_setup}, {four_cc("inet"), tcpip_join},
    {four_cc("necg"), generic_join},      {four_cc("gapd"), game_password},    {four_cc("ne#1"), gathering},
    {four_cc("endi"), postgame},          {four_cc("nepd"), game_parameters},  {four_cc("chpl"), plugin_chooser},
};

struct network_background {
    tag code;
    ramp border, fill;
    int level;
};

const network_background network_backgrounds[] = {
    {four_cc("inmg"), gold, blue, 5}, {four_cc("intc"), gold, teal, 4}, {four_cc("innd"), gold, green, 4},
    {four_cc("ingo"), gold, blue, 6}, {four_cc("insp"), gold, grey, 6},
};

// The colour pop-ups' cells: sixteen swatches, drawn by the set-up in the colours
// themselves; the frames give the cells their size and stand for them elsewhere.
built_collection color_swatches()
{
    art_collection a;
    a.c.colors = palette();
    const ramp ramps[] = {red, gold, red, blue, green, gold, blue, teal, gold, grey, grey, red, red, green, blue, grey};
    std::vector<std::vector<int16>> cells;
    for (int16 i = 0; i < 16; ++i) {
        const ramp r = ramps[i];
        cells.push_back({a.add_frame(art("colour", 22, 17, [=](int x, int y) {
            return x == 0 || y == 0 || x == 21 || y == 16 ? shade(grey, 4) : shade(r, 16 + (i % 3) * 4);
        }))});
    }
    a.add_sequence("colours", cells);
    return a.c;
}

} // namespace

bool write_network_dialogs(context &context)
{
    for (const network_dialog &recipe : network_dialogs)
        context.add_tag(dialog_definition_group_tag, recipe.code, dialog_tag_bytes(recipe.build()));
    for (const network_background &b : network_backgrounds)
        context.add_tag(collection_group_tag, b.code, collection_tag_bytes(frame_art(b.border, b.fill, b.level)));
    context.add_tag(collection_group_tag, four_cc("nepc"), collection_tag_bytes(color_swatches()));
    return true;
}

} // namespace sample_data
