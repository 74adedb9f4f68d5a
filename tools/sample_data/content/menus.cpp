// The shell's menus and dialogs in the sample data: the main menu in its three sizes
// with its picture buttons and title picture, the background picture of the wait for
// the CD-ROM, the network warning, the preferences with their four panes, the
// progress dialogs, the film and saved-game choosers, the saved-game and tag naming
// dialogs, the confirmations, the password dialogs, the keyboard dialog and the level
// chooser; the art collections behind them and the string lists they read. Titles
// are rasterised from the DejaVu faces, as the fonts are.
#include "sample_data/content/art.h"
#include "sample_data/content/dialog_items.h"
#include "sample_data/content/text.h"
#include "sample_data/content/writers.h"
#include "sample_data/encoders/bitmap_dialogs.h"

#include "cseries/string_utilities.h"

#include <algorithm>
#include <cmath>

namespace sample_data {

using namespace vask;

namespace {

constexpr const char *dejavu_serif_bold = "DejaVuSerif-Bold.ttf";
constexpr const char *dejavu_sans = "DejaVuSans.ttf";

// ---- The main menu's art: a title picture and eight buttons.

struct menu_size {
    tag code;
    int16 width, height;
    int16 button_width, button_height, button_top, button_step;
    int title_pixels;
};

const menu_size menu_sizes[] = {
    {four_cc("imm6"), 640, 480, 220, 30, 150, 38, 64},
    {four_cc("imm8"), 800, 600, 260, 34, 190, 46, 80},
    {four_cc("imm1"), 1024, 768, 300, 40, 245, 58, 104},
};

// The order of the buttons down the menu, with their labels; the picture sequence of
// each is the one its row of the menu table names.
struct menu_button {
    int16 item;
    int16 sequence;
    const char *label;
};
const menu_button menu_buttons[] = {
    {2, 0, "New Game"},    {4, 1, "Continue Saved Game"}, {3, 2, "Join Network Game"}, {5, 3, "Replay Films"},
    {6, 4, "Tutorial"},    {7, 5, "Introduction"},        {8, 6, "Preferences"},       {9, 7, "Quit"},
};

// Dusk over hills: a sky from deep blue to a reddish horizon, two ranges of dark hills.
painter dusk(int16 width, int16 height)
{
    return [=](int x, int y) {
        const double fx = double(x) / width, fy = double(y) / height;
        const double far_hill = 0.70 + 0.05 * std::sin(fx * 9.0 + 1.3) + 0.03 * std::sin(fx * 23.0);
        const double near_hill = 0.80 + 0.06 * std::sin(fx * 5.0 + 4.0) + 0.02 * std::sin(fx * 31.0 + 2.0);
        if (fy > near_hill)
            return shade(green, 3 + int(4 * (1.0 - fy)));
        if (fy > far_hill)
            return shade(blue, 4);
        if (fy > 0.55)
            return shade(red, int(6 + 14 * (fy - 0.55) / 0.2));
        const int level = int(3 + 12 * fy / 0.55) + (((x * 7 + y * 13) % 97 == 0 && fy < 0.4) ? 12 : 0);
        return shade(blue, level);
    };
}

bool menu_art(const menu_size &size, built_collection *collection)
{
    art_collection a;
    a.c.colors = palette();
    const int16 w = size.button_width, h = size.button_height;
    // Sequences 0 to 7: the buttons, frames normal and pressed, keyed at their centre.
    for (int16 sequence = 0; sequence < 8; ++sequence) {
        const int16 normal = a.add_frame(art("menu button", w, h, bevel(w, h, gold, 12, false)),
                                         point2d{int16(w / 2), int16(h / 2)});
        const int16 pressed = a.add_frame(art("menu button", w, h, bevel(w, h, gold, 18, true)),
                                          point2d{int16(w / 2), int16(h / 2)});
        a.add_sequence("menu button", {{normal}, {pressed}});
    }
    a.placeholder("unused 8");
    // Sequence 9: the title picture, the background of the whole menu.
    text_mask title, subtitle;
    if (!rasterise_text(dejavu_serif_bold, size.title_pixels, "VASK II", &title) ||
        !rasterise_text(dejavu_serif_bold, size.title_pixels / 3, "Duskmoren", &subtitle))
        return false;
    painter picture = dusk(size.width, size.height);
    picture = with_text(picture, title, (size.width - title.width) / 2, size.height / 12, gold, 30);
    picture = with_text(picture, subtitle, (size.width - subtitle.width) / 2,
                        size.height / 12 + title.height, gold, 24);
    const int16 background = a.add_frame(art("title", size.width, size.height, picture));
    a.add_sequence("title", {{background}});
    *collection = a.c;
    return true;
}

built_dialog main_menu(const menu_size &size)
{
    built_dialog d;
    d.rect = box(0, 0, size.height, size.width);
    d.items.push_back({picture_control_type, 1, box(0, 0, size.height, size.width), ""});
    const int16 left = int16((size.width - size.button_width) / 2);
    for (int16 row = 0; row < 8; ++row) {
        const menu_button &button = menu_buttons[row];
        const int16 top = int16(size.button_top + row * size.button_step);
        d.items.push_back({button_control_type, button.item,
                           box(top, left, int16(top + size.button_height), int16(left + size.button_width)),
                           button.label});
    }
    return d;
}

struct frame_recipe {
    tag code;
    ramp border, fill;
    int level;
};
const frame_recipe dialog_frames[] = {
    {four_cc("inmp"), gold, blue, 5},  {four_cc("inbp"), gold, blue, 4},  {four_cc("innb"), gold, grey, 6},
    {four_cc("invs"), gold, teal, 4},  {four_cc("in#1"), gold, green, 4}, {four_cc("insg"), gold, green, 5},
    {four_cc("innc"), gold, red, 5},   {four_cc("incp"), gold, blue, 6},  {four_cc("inng"), gold, teal, 5},
    {four_cc("insh"), gold, grey, 7},
};

// The preferences' two sliders; their tracks are painted into the dialog's
// background, on which the sliders draw only their thumbs.
const vask::screen_rectangle volume_slider = box(286, 84, 302, 284);
const vask::screen_rectangle brightness_slider = box(268, 394, 284, 584);

constexpr tag preferences_background = four_cc("inmp");

// The preferences' background: the frame of the other dialogs, whose middle is one
// picture of the whole dialog with a sunken groove along each slider, the track the
// thumb slides on.
built_collection preferences_art(ramp border, ramp fill, int level)
{
    built_collection c = frame_art(border, fill, level);
    constexpr int width = 600, height = 440;
    const auto groove = [](const vask::screen_rectangle &r, int x, int y) {
        const int middle = (r.top + r.bottom) / 2;
        if (x < r.left + 2 || x >= r.right - 2 || y < middle - 2 || y > middle + 2)
            return -1;
        return y == middle - 2 ? 4 : y == middle + 2 ? 24 : 2;   // shadow above, light below
    };
    built_bitmap &middle = c.bitmaps.front();
    middle = art("background", width, height, [=](int x, int y) {
        for (const vask::screen_rectangle *r : {&volume_slider, &brightness_slider})
            if (const int level_in_groove = groove(*r, x, y); level_in_groove >= 0)
                return shade(grey, level_in_groove);
        return shade(fill, level - ((x + y) % 7 == 0));
    });
    return c;
}

// ---- The background picture of the wait for the CD-ROM.

bool cdrom_picture(built_collection *collection)
{
    art_collection a;
    a.c.colors = palette();
    text_mask line1, line2;
    if (!rasterise_text(dejavu_serif_bold, 40, "Insert the Vask II disc", &line1) ||
        !rasterise_text(dejavu_sans, 20, "Click or press a key to quit", &line2))
        return false;
    painter p = dusk(640, 480);
    p = with_text(p, line1, (640 - line1.width) / 2, 180, gold, 30);
    p = with_text(p, line2, (640 - line2.width) / 2, 250, grey, 28);
    const int16 frame = a.add_frame(art("insert the disc", 640, 480, p));
    a.add_sequence("insert the disc", {{frame}});
    *collection = a.c;
    return true;
}

// ---- The dialogs.

using item = dialog_item;

// The game's list of local tags by name ('lstg').
item tag_list(int16 id, int16 top, int16 left, int16 bottom, int16 right)
{
    return {four_cc("lstg"), id, box(top, left, bottom, right), ""};
}

built_dialog network_warning()
{
    return dialog_of(420, 170, {
        button(1, 130, 324, 80, "OK"),
        button(2, 130, 176, 140, "Don't Warn Again"),
        text(4, 16, 20, 36, 400, "The network game cannot be used:"),
        text(3, 44, 20, 120, 400, ""),
    });
}

// A failure told to the player: what could not be done (item 4), why (item 3), OK.
built_dialog problem()
{
    return dialog_of(420, 170, {
        button(1, 130, 324, 80, "OK"),
        text(4, 16, 20, 36, 400, ""),
        text(3, 44, 20, 120, 400, ""),
    });
}

built_dialog cdrom_wait()
{
    return dialog_of(640, 480, {{picture_control_type, 1, box(0, 0, 480, 640), ""}});
}

built_dialog preferences()
{
    return dialog_of(600, 440, {
        button(1, 400, 504, 80, "OK"),
        button(2, 400, 416, 80, "Cancel"),
        text(3, 10, 16, 30, 584, "Preferences"),
        // The game pane.
        text(24, 36, 16, 52, 290, "Game"),
        list(14, 58, 16, 150, 150),
        text(18, 58, 160, 150, 290, ""),
        button(15, 158, 16, 140, ""),
        check(16, 192, 16, 290, "Open the map at the start"),
        check(22, 212, 16, 290, "Show the status bar"),
        check(23, 232, 16, 290, "Show the control bar"),
        // The sound pane.
        text(25, 262, 16, 278, 290, "Sound"),
        text(26, 286, 16, 302, 80, "Volume"),
        {slider_control_type, 4, volume_slider, ""},
        check(5, 310, 16, 290, "Sound effects"),
        check(6, 330, 16, 290, "Ambient sounds"),
        // The screen pane.
        text(27, 36, 310, 52, 584, "Screen"),
        list(10, 58, 310, 118, 584),
        list(19, 124, 310, 200, 584),
        check(7, 206, 310, 584, "High detail"),
        // The renderer option dithers the ground's shading; the device option belongs
        // to hardware devices, which this screen never has (the box stays disabled).
        check(8, 226, 310, 584, "Dither the ground's shading"),
        check(21, 246, 310, 584, "Hardware device setting (none here)"),
        text(12, 268, 310, 284, 390, "Brightness"),
        {slider_control_type, 11, brightness_slider, ""},
        // The keyboard pane.
        text(28, 302, 310, 318, 584, "Keyboard"),
        button(17, 324, 310, 140, "Keyboard..."),
    });
}

built_dialog progress(bool with_bar)
{
    // Without a bar the dialog is also the notice of a failed join: two lines of text.
    std::vector<item> items = {
        with_bar ? text(1, 20, 20, 40, 380, "Loading...") : text(1, 12, 20, 58, 380, "Loading..."),
        button(2, 84, 300, 80, "Cancel"),
        text(4, 62, 20, 78, 380, ""),
    };
    if (with_bar)
        items.push_back({progress_control_type, 3, box(46, 20, 56, 380), ""});
    return dialog_of(400, 120, items);
}

// The choosers' last line says how many files of their folder could not be read and
// where the reasons are; hidden while every file can be read.
built_dialog film_chooser()
{
    return dialog_of(600, 440, {
        text(4, 10, 16, 30, 584, "Films"),
        tag_list(3, 40, 16, 300, 220),
        {four_cc("game"), 5, box(40, 236, 160, 584), ""},
        {four_cc("plli"), 6, box(168, 236, 300, 584), ""},
        button(9, 312, 16, 140, "Play Last Recording"),
        button(7, 312, 164, 140, "Save a Copy"),
        button(13, 344, 16, 140, "Rename"),
        button(8, 344, 164, 140, "Delete"),
        button(2, 360, 416, 80, "Cancel"),
        button(1, 360, 504, 80, "Play"),
        text(20, 388, 16, 432, 584, ""),
    });
}

built_dialog saved_game_chooser()
{
    return dialog_of(520, 380, {
        text(3, 10, 16, 30, 504, "Load a Saved Game"),
        tag_list(4, 40, 16, 280, 240),
        {four_cc("snap"), 5, box(40, 256, 160, 416), ""},
        button(6, 290, 16, 80, "Delete"),
        button(2, 300, 328, 80, "Cancel"),
        button(1, 300, 416, 80, "Load"),
        text(20, 328, 16, 372, 504, ""),
    });
}

built_dialog save_name()
{
    return dialog_of(520, 340, {
        text(5, 10, 16, 30, 504, "Save the Game"),
        {edit_control_type, 3, box(40, 16, 60, 240), ""},
        tag_list(4, 70, 16, 280, 240),
        {four_cc("snap"), 6, box(40, 256, 160, 416), ""},
        button(2, 300, 328, 80, "Cancel"),
        button(1, 300, 416, 80, "Save"),
    });
}

built_dialog tag_naming()
{
    return dialog_of(420, 320, {
        text(5, 10, 16, 30, 404, ""),
        {edit_control_type, 3, box(40, 16, 60, 404), ""},
        tag_list(4, 70, 16, 270, 404),
        button(2, 284, 224, 80, "Cancel"),
        button(1, 284, 312, 80, "OK"),
    });
}

// The tag chooser: a title and the group's tags.
built_dialog tag_chooser()
{
    return dialog_of(420, 320, {
        text(3, 10, 16, 30, 404, ""),
        tag_list(4, 40, 16, 270, 404),
        button(2, 284, 224, 80, "Cancel"),
        button(1, 284, 312, 80, "Choose"),
    });
}

built_dialog confirmation(const char *yes)
{
    return dialog_of(400, 140, {
        text(3, 16, 20, 90, 380, ""),
        button(2, 100, 208, 80, "Cancel"),
        button(1, 100, 296, 80, yes),
    });
}

built_dialog new_password()
{
    return dialog_of(400, 200, {
        text(5, 14, 20, 34, 380, "Choose the parental lock password"),
        text(6, 50, 20, 66, 120, "Password"),
        {password_control_type, 3, box(48, 124, 68, 380), ""},
        text(7, 84, 20, 100, 120, "Again"),
        {password_control_type, 4, box(82, 124, 102, 380), ""},
        button(2, 160, 208, 80, "Cancel"),
        button(1, 160, 296, 80, "OK"),
    });
}

built_dialog password_check()
{
    return dialog_of(400, 150, {
        text(5, 14, 20, 34, 380, "Type the parental lock password"),
        {password_control_type, 3, box(50, 20, 70, 380), ""},
        button(2, 110, 208, 80, "Cancel"),
        button(1, 110, 296, 80, "OK"),
    });
}

built_dialog keyboard()
{
    // 440 tall, so that on the smallest screen the main menu's version line stays in view.
    return dialog_of(640, 440, {
        button(1, 404, 544, 80, "OK"),
        button(2, 404, 456, 80, "Cancel"),
        text(3, 320, 16, 396, 624, ""),
        text(4, 10, 16, 30, 624, "Keyboard"),
        list(5, 40, 16, 130, 156),
        button(6, 138, 16, 140, "Defaults"),
        check(10, 176, 16, 156, "Edge scrolling"),
        check(7, 196, 28, 156, "Top corners"),
        check(8, 216, 28, 156, "Bottom corners"),
        check(9, 236, 28, 156, "Reversed"),
        text(11, 40, 168, 56, 394, ""),
        text(12, 40, 400, 56, 626, ""),
    });
}

built_dialog level_chooser()
{
    return dialog_of(520, 340, {
        text(5, 10, 16, 30, 504, "Choose a Level"),
        {four_cc("lstm"), 3, box(40, 16, 280, 240), ""},
        {picture_control_type, 4, box(40, 256, 200, 496), ""},
        button(2, 300, 328, 80, "Cancel"),
        button(1, 300, 416, 80, "Start"),
    });
}

// ---- The game's dialogs of a level.


// The post-game report: the list, the graph and their header, and the seven views.
built_dialog postgame_report()
{
    std::vector<item> items = {
        button(1, 400, 504, 80, "Close"),
        {four_cc("cstt"), 2, box(60, 16, 340, 584), ""},
        {four_cc("cgrf"), 3, box(60, 16, 340, 584), ""},
        {four_cc("ched"), 4, box(36, 16, 56, 584), ""},
    };
    const char *views[] = {"Results", "Totals", "Score", "Kills", "Losses", "Damage", "Units"};
    for (int16 i = 0; i < 7; ++i)
        items.push_back(button(int16(5 + i), 356, int16(16 + i * 82), 78, views[i]));
    return dialog_of(600, 440, items);
}

// The in-game menu: quit, resume, revert, restart, save, the host's and the other
// machines' items, load, and the game's picture.
built_dialog game_menu()
{
    return dialog_of(300, 380, {
        picture(9, 12, 50, 72, 250),   // the 200 x 60 picture of the game, across the middle
        button(2, 84, 60, 180, "Resume"),
        button(5, 116, 60, 180, "Save Game"),
        button(7, 148, 60, 180, "Load Game"),
        button(3, 180, 60, 180, "Revert"),
        button(4, 212, 60, 180, "Restart Level"),
        button(6, 244, 60, 180, "End for All"),
        button(8, 276, 60, 180, "Leave Game"),
        button(1, 320, 60, 180, "Quit"),
    });
}

// The tips: the tip, its counter, the objectives, the tabs and the start-up checkbox.
built_dialog game_tips()
{
    return dialog_of(480, 380, {
        {tab_control_type, 6, box(12, 16, 36, 464), ""},
        text(3, 44, 16, 150, 464, ""),
        text(7, 156, 16, 172, 200, ""),
        button(5, 152, 384, 80, "Next"),
        list(4, 184, 16, 300, 464),
        check(2, 312, 16, 300, "Show tips at start"),
        button(1, 340, 384, 80, "Close"),
    });
}

// The level's end: the black cover over everything, the steps and the report. The
// report stacks its groups without clipping or scrolling, and with every group full
// (both sides' tables with their row of other kinds, and the line under the enemy's of
// his losses to other causes) it is 452 pixels tall, so it
// takes the left side from top to bottom and the steps
// stand in two columns to its right (victory shows the lower two rows, defeat the
// top row's Replay and Revert with the bottom row). They are the dialogs' 80-pixel
// buttons: a wider button is drawn with the 140-pixel picture, and two columns of
// those beside the report would cover each other and run into the screen's edge.
built_dialog level_end()
{
    return dialog_of(640, 480, {
        picture(1, 0, 0, 480, 640),
        {four_cc("repo"), 7, box(16, 40, 478, 370), ""},
        button(3, 368, 448, 80, "Revert"),
        button(4, 368, 544, 80, "Replay"),
        button(6, 404, 448, 80, "Continue"),
        button(2, 404, 544, 80, "Next Level"),
        button(9, 440, 448, 80, "Save Film"),
        button(5, 440, 544, 80, "Quit"),
    });
}

// The epilogue: one scrolling text over the collection's picture, left of its sun.
built_dialog epilogue()
{
    return dialog_of(640, 480, {{four_cc("prol"), 1, box(80, 40, 440, 420), ""}});
}

// The pregame narration: the black cover, the text, the title, the page and the
// title overlay.
built_dialog narration()
{
    return dialog_of(640, 480, {
        picture(1, 0, 0, 480, 640),
        text(2, 0, 0, 10, 10, ""),
        {four_cc("prol"), 3, box(300, 60, 460, 580), ""},
        text(4, 20, 60, 60, 580, ""),
        picture(5, 70, 120, 290, 520),
        picture(6, 0, 0, 480, 640),
    });
}

struct dialog_recipe {
    tag code;
    built_dialog (*build)();
};

const dialog_recipe dialogs[] = {
    {four_cc("nelf"), network_warning},
    {four_cc("imdc"), cdrom_wait},
    {four_cc("pref"), preferences},
    {four_cc("prdb"), [] { return progress(true); }},
    {four_cc("prdn"), [] { return progress(false); }},
    {four_cc("serd"), film_chooser},
    {four_cc("opsg"), saved_game_chooser},
    {four_cc("sagd"), save_name},
    {four_cc("stpt"), tag_naming},
    {four_cc("stgt"), tag_chooser},
    {four_cc("suyw"), [] { return confirmation("Replace"); }},
    {four_cc("su01"), [] { return confirmation("Delete"); }},
    {four_cc("nobp"), new_password},
    {four_cc("nobu"), password_check},
    {four_cc("kepd"), keyboard},
    {four_cc("nega"), level_chooser},
    {four_cc("pocr"), postgame_report},
    {four_cc("qudi"), game_menu},
    {four_cc("gati"), game_tips},
    {four_cc("epdi"), level_end},
    {four_cc("inge"), epilogue},
    {four_cc("prdi"), narration},
    {four_cc("nerr"), problem},
};

} // namespace

bool write_menus(context &context)
{
    for (const menu_size &size : menu_sizes) {
        built_collection art;
        if (!menu_art(size, &art))
            return false;
        context.add_tag(collection_group_tag, size.code, collection_tag_bytes(art));
        context.add_tag(dialog_definition_group_tag, size.code, dialog_tag_bytes(main_menu(size)));
    }
    built_collection picture;
    if (!cdrom_picture(&picture))
        return false;
    context.add_tag(collection_group_tag, four_cc("prsc"), collection_tag_bytes(picture));
    for (const frame_recipe &frame : dialog_frames)
        context.add_tag(collection_group_tag, frame.code,
                        collection_tag_bytes(frame.code == preferences_background
                                                 ? preferences_art(frame.border, frame.fill, frame.level)
                                                 : frame_art(frame.border, frame.fill, frame.level)));
    for (const dialog_recipe &recipe : dialogs) {
        const std::vector<uint8> definition = dialog_tag_bytes(recipe.build());
        context.add_tag(dialog_definition_group_tag, recipe.code, definition);
        // Every dialog is a seed of the dialog fuzz target: its length, then its bytes.
        if (!context.seeds_folder.empty()) {
            std::vector<uint8> seed(2 + definition.size());
            seed[0] = uint8(definition.size() >> 8);
            seed[1] = uint8(definition.size());
            std::copy(definition.begin(), definition.end(), seed.begin() + 2);
            write_fuzz_seed(context, "dialog", seed, tag_to_string(recipe.code));
        }
    }

    // The game descriptions and game lists: round trips, countdowns, the lines of a
    // game and its settings; then the scoring types' names.
    context.add_text_tag(four_cc("stli"), four_cc("ingo"),
                         {"%d ms", "%.1f s", "%s", "%s", " ", "Open", "Starting", "%d minute limit",
                          "%d minutes", "Teams", "Ranked", "Units come back", ", ", "Password", "%d of %d players",
                          "%d players", "Waiting", "Starts in %d min", "Starting soon", "Settings",
                          "Units traded while planning", "Veterans", "Teams allowed", "No alliances",
                          "The host's team not counted", "Enemies hidden on the map", "Units come back",
                          "Teams of up to %d players", "Time limit: %d min",
                          "Planning time: %d min", "Planning time: %d s", "Difficulty: %s",
                          "Ready to start (%d)", "Waiting for players", "Ranked", "Open"});
    // The tips say what the keys and buttons do (the camera's keys by function, which
    // the game names from the player's key set, and the keys every game knows: the
    // speed keys, the menu that pauses, the tips, the help).
    context.add_text_tag(four_cc("stli"), four_cc("ingt"),
                         {"Tips", "Hints", "Drag a box round your units with the left mouse button to select them.",
                          "Right-click an enemy to send the selected units at him; they fight on until he falls.",
                          "Right-click the ground to move the selected units there.",
                          "Hold Shift while clicking to add units to the selection.",
                          "Bowmen shoot farther from high ground: keep them behind your swordsmen.",
                          "{key:2} and {key:3} scroll the camera forward and back, {key:6} and {key:7} sideways; "
                          "{key:4} and {key:5} turn it, {key:0} and {key:1} swing it round, {key:8} and {key:9} zoom "
                          "in and out. H brings it over the selected units.",
                          "F1 slows the game down and F2 speeds it up; Shift and F1 bring back the normal speed.",
                          "Esc pauses the game and opens its menu, where you resume, restart, save or quit.",
                          "Hold the Meta key and a number key for half a second to keep the selection as that "
                          "group; the Meta key and the number again bring it back.",
                          "Press Return to select all your units in view, hold F8 to see every key, and press ? "
                          "for these tips."});

    // The post-game statistics: the graph's titles by mode (points, kills, damage dealt,
    // units left, losses to your side); the carried totals' column titles (name,
    // ranking points, units lost, damage, kills, places); this game's column titles
    // (name, the team's last flag change, time holding flags, units left, kills,
    // damage, units lost), the time format (minutes, seconds), the titles of the
    // scoring kinds' column and the mark of a team that holds its flag.
    context.add_text_tag(four_cc("stli"), four_cc("ingn"),
                         {"Points over time", "Kills over time", "Damage dealt over time", "Units left",
                          "Losses to your side"});
    context.add_text_tag(four_cc("stli"), four_cc("in01"),
                         {"Player", "Points", "Lost", "Damage", "Kills", "1st", "2nd", "3rd"});
    context.add_text_tag(four_cc("stli"), four_cc("in02"),
                         {"Player", "Last flag", "Held", "Left", "Kills", "Damage", "Lost", "%d:%02d", "Hill time",
                          "Touched", "Taken", "*"});

    // The game pane's difficulties, their descriptions and the parental lock's button.
    context.add_text_tag(four_cc("stli"), four_cc("indl"), {"Timid", "Easy", "Normal", "Hard", "Legendary"});
    context.add_text_tag(four_cc("stli"), four_cc("in04"),
                         {"Your foes hesitate and your units shrug off their blows.",
                          "Your foes are slow to press an attack.", "A fair fight.",
                          "Your foes are many and show no mercy.", "Only legends win these battles."});
    context.add_text_tag(four_cc("stli"), four_cc("innb"), {"Set Parental Lock", "Remove Parental Lock"});
    // The keyboard dialog's texts: entry 0 tells which key two functions share.
    context.add_text_tag(four_cc("stli"), four_cc("inps"),
                         {"\"%s\" is used by both %s and %s. Choose another key for one of them."});
    return true;
}

} // namespace sample_data
