// The online service's content in the sample data: its texts ('inms', with the names
// of rooms 0 to 85), the game types of its searches ('in#n') and of the player
// information ('inas'), its dialogs (the rooms 'medi', the player search 'fipl', the
// player information 'stat', the game search 'gase', the update question 'woyl'; the
// game password 'gapd' is the network game's) and their backgrounds, and patch 4, an
// update the sample update server hands out (not installed: it lies in the data
// folder's "updates").
#include "sample_data/content/art.h"
#include "sample_data/content/dialog_items.h"
#include "sample_data/content/writers.h"
#include "sample_data/encoders/bitmap_dialogs.h"

#include "cseries/string_utilities.h"

#include <string>

namespace sample_data {

using namespace vask;

namespace {

using item = built_dialog_item;

// Serves for the items that the text and button helpers don't cover, such as lists, tabs, edit
// fields and checkboxes. The rectangle runs top, left, bottom, right, while the drawing code of
// the pictures takes left first; swapped numbers would still compile. An item given no label gets
// an empty one.
item of_type(tag type, int16 id, int16 top, int16 left, int16 bottom, int16 right, const char *label = "")
{
    return {type, id, box(top, left, bottom, right), label};
}

// The room names, slot by slot: no name holds another.
const char *const room_places[] = {"Ford", "Crossroads", "Hollow", "Watch", "Mere", "Barrow", "Fen", "Tor",
                                   "Weir", "Gate", "Cairn", "Moor", "Glen", "Spire", "Wold", "Reach", "Marsh"};
// Each word is paired with all 17 places before the next word starts, so the first five words fill
// slots 0 to 84 and "Ember" yields only slot 85, "Ember Ford". Adding or removing a place renames
// the slots after it.
const char *const room_words[] = {"Ashen", "Amber", "Broken", "Cold", "Drowned", "Ember"};

// Cuts the 6 * 17 = 102 possible pairs at 86, the number of slots service_texts keeps for them.
// Slot 20, for instance, is 17 + 3, the second word with the fourth place: "Amber Watch", which
// becomes text 59.
std::vector<std::string> room_names()
{
    std::vector<std::string> names;
    for (const char *word : room_words)
        for (const char *place : room_places)
            if (names.size() < 86)
                names.push_back(std::string(word) + " " + place);
    return names;
}

// 'inms': every index, the rooms' names at 39 to 124.
std::vector<std::string> service_texts(const char *logging_in)
{
    // A text's index is its position here, so the blocks below have to keep their lengths. A new
    // text can take the place of an "(unused)" entry, but one inserted between others shifts every
    // index after it.
    std::vector<std::string> t = {
        logging_in,                                               // 0
        "The service did not accept that user name and password.", // 1
        "This game is too old for the service. Update it first.", // 2
        "The service takes no games at this time.",               // 3
        "The service cannot be reached.",                         // 4
        "No room of the service could be entered.",               // 5
        "You have left the room: the service removed you or the connection was lost.", // 6
        "This account is already logged in.",                     // 7
        "OK", "Ignore", "Stop Ignoring",                          // 8-10
    };
    // The fillers keep the numbering: these eight follow the eleven texts above, so that "Room"
    // lands on 19.
    for (int i = 11; i <= 18; ++i)
        t.push_back("(unused)");
    t.insert(t.end(), {"Room", "Buddies", "Unbuddy", "Ranking", "Room Games", "Games Found", "(unused)", "(unused)",
                       "Ranked or not", "Unranked only", "Ranked only",            // 27-29: third filter
                       "Open or started", "Open games only", "Started only",        // 30-32: first filter
                       "With or without password", "No password", "Password only", // 33-35: second filter
                       "Any size", "Small games", "Large games"});                   // 36-38: fourth filter
    // The first room's index is 39 only because 39 texts precede it, and the texts from 125 on
    // rely on exactly 86 names being added.
    for (const std::string &name : room_names())
        t.push_back(name);                                                          // 39-124
    t.insert(t.end(), {"Best of the service: %d", "Compared with %s"});             // 125-126
    for (int i = 127; i <= 133; ++i)
        t.push_back("(unused)");
    t.insert(t.end(), {"Games played: %d of %d", "Wins: %d", "Rank points: %d", "Kills: %d", "Losses: %d",
                       "Title: %s", "Player: %s", "Ranked as %s",                     // 134-141
                       "Updating the game...", "Waiting for the update server...", "Receiving the update" // 142-144
                       });
    for (int i = 145; i <= 147; ++i)
        t.push_back("(unused)");
    t.insert(t.end(), {"Receiving patch %d...", "update log.txt"});                   // 148-149
    for (int i = 150; i <= 156; ++i)
        t.push_back("(unused)");
    // These ten bring the list to 167 texts, indices 0 to 166. The %d and %s are part of the
    // stored text, so a changed wording should keep their kind and order for whoever fills them
    // in.
    t.insert(t.end(), {"patch 1.%d", "plugins",                                       // 157-158
                       "This game uses other data files than yours: it cannot be joined.", // 159
                       "This game has already started.",                              // 160
                       "(%d bytes)",                                                  // 161
                       "Your account has been locked.",                               // 162
                       "The service is closed for this game.",                        // 163
                       "Entering room %s...",                                         // 164
                       "This game's room could not be entered: it cannot be joined.",  // 165
                       "%s could not be entered. You are in %s."});                     // 166
    return t;
}

// ---- Art.

built_collection background(ramp border, ramp fill, int level)
{
    art_collection a;
    a.c.colors = palette();
    a.add_sequence("background", nine_pieces(a, "background", border, fill, level));
    return a.c;
}

// ---- Dialogs.

built_dialog rooms()
{
    // Ids are written out and don't follow the order of the list, so an item can be moved here
    // without renumbering. Each tab control ends on the row where its list begins, 104 on the left
    // and 32 on the right, so moving one means moving both.
    return dialog_of(640, 480, {
        text(21, 10, 16, 28, 256, "Rooms"),
        of_type(four_cc("room"), 2, 30, 16, 72, 136),
        button(6, 40, 160, 80, "Leave"),
        of_type(tab_control_type, 14, 84, 16, 104, 256),
        of_type(four_cc("plli"), 3, 104, 16, 368, 256),
        button(10, 374, 16, 58, "Ignore"),
        button(11, 374, 76, 58, "Info"),
        button(12, 374, 136, 58, "Find"),
        button(13, 374, 196, 58, "Buddies"),
        of_type(tab_control_type, 15, 12, 272, 32, 624),
        of_type(four_cc("gaml"), 4, 32, 272, 200, 624),
        button(7, 208, 272, 140, "Create Game"),
        button(8, 208, 420, 140, "Join Game"),
        button(17, 208, 564, 60, "Search"),
        of_type(four_cc("chat"), 5, 242, 272, 430, 624),
        of_type(edit_control_type, 9, 440, 272, 460, 536),
        button(16, 438, 544, 80, "Send"),
    });
}

built_dialog player_search()
{
    // Ids 1 and 2 are the confirming and the cancelling button, as in the player information and
    // the update question; the game search uses 16 and 15 instead.
    return dialog_of(420, 320, {
        text(4, 14, 16, 32, 404, "Find a player by name"),
        of_type(edit_control_type, 5, 40, 16, 60, 300),
        button(6, 38, 316, 80, "Search"),
        of_type(string_list_control_type, 3, 72, 16, 270, 404),
        button(2, 284, 224, 80, "Cancel"),
        button(1, 284, 316, 80, "Go There"),
    });
}

built_dialog player_info()
{
    // The fixed items leave gaps in the ids for the two loops below: 6 to 13 for the editable
    // lines and 17 to 24 for the meters. Texts with an empty label only reserve their place and
    // id.
    std::vector<item> items = {
        of_type(picture_control_type, 25, 14, 16, 62, 64),
        text(3, 14, 76, 32, 420, ""),
        text(4, 36, 76, 54, 420, ""),
        text(5, 58, 76, 76, 300, ""),
        of_type(checkbox_control_type, 14, 58, 310, 74, 420, "Ranked"),
        of_type(popup_control_type, 15, 84, 16, 104, 240),
        text(16, 84, 250, 102, 420, ""),
    };
    const char *labels[4] = {"About", "Clan", "Motto", "Home"};
    // Each row takes two ids, an even one for the caption and the next odd one for its edit field:
    // "Motto", with i = 2, gets 10 and 11 at top 168. A fifth row would take id 14, the
    // checkbox's, and run into the meters at 226.
    for (int16 i = 0; i < 4; ++i) {
        const int16 top = int16(116 + i * 26);
        items.push_back(text(int16(6 + 2 * i), top, 16, int16(top + 18), 76, labels[i]));
        items.push_back(of_type(edit_control_type, int16(7 + 2 * i), top, 84, int16(top + 20), 420));
    }
    // The same pairing with odd ids for the texts: rows at 226, 250, 274 and 298 use 17 and 18 up
    // to 23 and 24. A meter is 10 high and starts 4 below its 18 high text, which centres it. A
    // fifth row would collide with id 25, the picture.
    for (int16 i = 0; i < 4; ++i) {
        const int16 top = int16(226 + i * 24);
        items.push_back(text(int16(17 + 2 * i), top, 16, int16(top + 18), 180, ""));
        items.push_back(of_type(meter_control_type, int16(18 + 2 * i), int16(top + 4), 190, int16(top + 14), 420));
    }
    items.push_back(text(27, 326, 16, 344, 420, ""));
    items.push_back(text(28, 346, 16, 364, 420, ""));
    items.push_back(button(2, 376, 248, 80, "Cancel"));
    items.push_back(button(1, 376, 340, 80, "OK"));
    return dialog_of(436, 410, items);
}

built_dialog game_search()
{
    // Here id 1 is the heading, not a button, so the ids of the other dialogs' buttons can't be
    // carried over.
    std::vector<item> items = {
        text(1, 14, 16, 32, 404, "Find games"),
        text(17, 42, 16, 60, 110, "Game name"),
        of_type(edit_control_type, 2, 40, 116, 60, 404),
        of_type(checkbox_control_type, 3, 70, 16, 86, 200, "On the map"),
        of_type(four_cc("lstm"), 4, 90, 16, 220, 200),
        of_type(checkbox_control_type, 5, 70, 216, 86, 404, "Of the game type"),
        of_type(string_list_control_type, 6, 90, 216, 220, 404),
    };
    // Four rows of a small button with a blank text beside it, ids 7 and 8 up to 13 and 14. The
    // last row ends at 316 + 24 = 340, above the buttons at 354; a fifth would reuse ids 15 and 16
    // of Cancel and Search.
    for (int16 i = 0; i < 4; ++i) {
        const int16 top = int16(232 + i * 28);
        items.push_back(of_type(button_control_type, int16(7 + 2 * i), top, 16, int16(top + 24), 40));
        items.push_back(text(int16(8 + 2 * i), int16(top + 3), 48, int16(top + 21), 404, ""));
    }
    items.push_back(button(15, 354, 224, 80, "Cancel"));
    items.push_back(button(16, 354, 316, 80, "Search"));
    return dialog_of(420, 390, items);
}

built_dialog update_question()
{
    return dialog_of(420, 150, {
        text(3, 16, 20, 90, 400, "An update of the game is available. Download and install it now?"),
        button(2, 110, 228, 80, "Not Now"),
        button(1, 110, 316, 80, "Update"),
    });
}

} // namespace

// Adds texts first, then backgrounds, then dialogs. Nothing here can report a failure, so the
// result is true in every case.
bool write_online(context &context)
{
    // The same tag is added twice, once for the base data and once for the patch. Both hold the
    // full list and differ only in text 0, so a change to any other text reaches both through
    // service_texts.
    context.add_text_tag(four_cc("stli"), four_cc("inms"), service_texts("Logging in to the service..."));
    // Patch 4 brings a new login text; the update client installs it.
    context.add_text_tag(four_cc("stli"), four_cc("inms"), service_texts("Logging in to the service (1.4)..."), patch_4);

    // The order is the numbering the row list below refers to: slot 0 is "Body Count", slot 12
    // "Hunting".
    const std::vector<std::string> kinds = {"Body Count", "Steal the Bacon", "Last Man on the Hill", "Scavenger Hunt",
                                            "Flag Rally", "Capture the Flag", "Balls on Parade", "Territories",
                                            "Captures", "King of the Hill", "Stampede!", "Assassin", "Hunting"};
    context.add_text_tag(four_cc("stli"), four_cc("in#n"), kinds);
    std::vector<std::string> rows = {"All Game Types"};
    // Row 0 stands for all types, and each of the 13 slots follows exactly once in display order.
    // A row number is therefore not a slot: row 5 is slot 0, "Body Count", and row 13 is slot 3,
    // "Scavenger Hunt". A new type needs its slot added here too.
    for (const int slot : {1, 2, 4, 5, 0, 7, 8, 9, 10, 11, 12, 6, 3})
        rows.push_back(kinds[size_t(slot)]);
    context.add_text_tag(four_cc("stli"), four_cc("inas"), rows);

    // The code 'ings' also names the announcement texts in sounds.cpp; the two stay distinct
    // because this one is added under the collection group and that one under 'stli'.
    const struct {
        tag code;
        ramp border, fill;
        int level;
    } backgrounds[] = {
        {four_cc("megr"), gold, blue, 3}, {four_cc("infp"), gold, teal, 4}, {four_cc("inst"), gold, blue, 5},
        {four_cc("injg"), gold, red, 4},  {four_cc("ings"), gold, green, 4},
    };
    for (const auto &b : backgrounds)
        context.add_tag(collection_group_tag, b.code, collection_tag_bytes(background(b.border, b.fill, b.level)));

    // The table holds the builders themselves, and each dialog is built only when the loop below
    // reaches it. A new dialog needs its function and a row here.
    const struct {
        tag code;
        built_dialog (*build)();
    } dialogs[] = {
        {four_cc("medi"), rooms},          {four_cc("fipl"), player_search}, {four_cc("stat"), player_info},
        {four_cc("gase"), game_search},    {four_cc("woyl"), update_question},
    };
    for (const auto &d : dialogs)
        context.add_tag(dialog_definition_group_tag, d.code, dialog_tag_bytes(d.build()));
    return true;
}

} // namespace sample_data
