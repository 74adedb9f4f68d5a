// The texts of films and of the input code (the recordings' names, the functions' and
// keys' names of the key help, the captions of the global keys), and in a fuzz build
// the seeds of the film and saved-game readers: a film of several blocks and a saved
// game, laid out by the recording module's own records.
#include "sample_data/content/writers.h"
#include "sample_data/encoders/shell.h"

#include "shell/new_game_parameters.h"
#include "shell/recording.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace sample_data {

namespace {

using vask::four_cc;

std::string numbered(const char *prefix, int n)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%d", prefix, n);
    return text;
}

std::string one_character(const char *prefix, char c)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%c", prefix, c);
    return text;
}

// Names of the functions 0 to 63 that the key sets bind, as the key help and the
// keyboard dialog show them: each says what the game view does with its function.
std::vector<std::string> function_names()
{
    std::vector<std::string> names(64);
    const char *known[] = {
        // The camera's five pairs: orbit, forward and back, turn, sideways, zoom.
        "Orbit Left", "Orbit Right", "Scroll Forward", "Scroll Back", "Rotate Left", "Rotate Right",
        "Scroll Left", "Scroll Right", "Zoom In", "Zoom Out",
        // The game view's keyed orders and selections.
        "Deselect All", "Next Group", "Stop", "Select All", "Forget Group", "Groups (hold)", "Center Camera",
        "Scatter", "Retreat", "Attack (hold)", "Special", "Rename", "Chat", "Give Units", "Hold Ground",
        "Group Number",
    };
    for (size_t i = 0; i < names.size(); ++i)
        names[i] = i < sizeof known / sizeof known[0] ? std::string(known[i]) : numbered("Function ", int(i));
    names[30] = "Next Message";
    names[31] = "Cancel";
    names[32] = "Alliance";
    names[33] = "Smaller";
    names[34] = "Select";
    names[37] = "Order";
    names[40] = "Command";
    names[41] = "Option";
    names[42] = "Control";
    names[43] = "Shift";
    names[48] = "Camera";
    names[49] = "Drag View";
    names[50] = "Taunt";
    names[51] = "Wheel Right";
    names[52] = "Wheel Left";
    return names;
}

// Names of the game key codes 0 to 146.
std::vector<std::string> key_names()
{
    std::vector<std::string> names = {"Esc"};
    for (int f = 1; f <= 15; ++f)
        names.push_back(numbered("F", f));
    names.push_back("`");
    for (char digit = '1'; digit <= '9'; ++digit)
        names.push_back(one_character("", digit));
    names.push_back("0");
    for (const char *name : {"-", "+", "Backspace", "Tab"})
        names.push_back(name);
    for (const char *c = "QWERTYUIOP"; *c; ++c)
        names.push_back(one_character("", *c));
    for (const char *name : {"{", "}", "\\", "Caps Lock"})
        names.push_back(name);
    for (const char *c = "ASDFGHJKL"; *c; ++c)
        names.push_back(one_character("", *c));
    for (const char *name : {";", "'", "Return", "Shift"})
        names.push_back(name);
    for (const char *c = "ZXCVBNM"; *c; ++c)
        names.push_back(one_character("", *c));
    for (const char *name : {"<", ">", "?", "Control", "Alt", "Meta", "Space", "Up", "Down", "Left", "Right", "Help",
                             "Home", "Page Up", "Delete", "End", "Page Down", "Num Lock", "Keypad =", "Keypad /",
                             "Keypad *"})
        names.push_back(name);
    for (int digit = 0; digit <= 9; ++digit)
        names.push_back(numbered("Keypad ", digit));
    for (const char *name : {"Keypad -", "Keypad +", "Enter", "Keypad ."})
        names.push_back(name);
    for (char c = 'A'; c <= 'Z'; ++c)
        names.push_back(one_character("Shift ", c));
    // The key field shows these codes by fixed names, and the keyboard dialog reads a
    // field back by finding its text here: the list holds the same names.
    for (const char *name : {"Colon", "(", ")", "!", "Dollar", "@", "Slash", "Percent", "\"", "Period",
                             "Left Bracket", "Right Bracket", "Tilda", "Pipe", "Underscore", "Equals", "Comma",
                             "Sharp", "Ampersand", "Carrot", "Star"})
        names.push_back(name);
    return names;
}

// Commands of the film seeds: types 2 to 16, payloads of 10 to 159 bytes, one
// every three ticks, all of player 0.
std::vector<uint8_t> command_blocks(int count, bool last_block_flag)
{
    std::vector<std::vector<uint8_t>> commands;
    for (int i = 0; i < count; ++i) {
        const std::vector<uint8_t> payload(size_t(10 + (i * 37) % 150), uint8_t(i));
        commands.push_back(command_bytes(vask::int16(2 + i % 15), i * 3, 0, payload));
    }
    return recording_blocks_bytes(commands, last_block_flag);
}

std::vector<uint8_t> recording(vask::int16 kind, const std::vector<uint8_t> &section1,
                               const std::vector<uint8_t> &blocks, vask::uint32 end_time)
{
    vask::new_game_parameters parameters = {};
    vask::set_default_new_game_parameters(&parameters, 2, four_cc("tst1"));
    // Two monster initializers' worth of filler in section 2.
    return recording_bytes(kind, end_time, parameters, section1, std::vector<uint8_t>(80, 0x11), blocks);
}

} // namespace

bool write_films_and_input(context &context)
{
    context.add_text_tag(four_cc("stli"), four_cc("inrf"), {"Last Recording", "Saved Game", "Untitled Replay"});
    context.add_text_tag(four_cc("stli"), four_cc("inan"), function_names());
    const std::vector<std::string> keys = key_names();
    if (keys.size() != 147) {
        std::fprintf(stderr, "build_sample_data: %zu key names, 147 expected\n", keys.size());
        return false;
    }
    context.add_text_tag(four_cc("stli"), four_cc("inkn"), keys);
    context.add_text_tag(four_cc("stli"), four_cc("inrp"), {"Detail", "High detail", "Low detail"});
    // The caption of a change of game speed: its title, then one name per speed.
    context.add_text_tag(four_cc("stli"), four_cc("inrs"),
                         {"Game Speed", "Stopped", "One sixteenth", "One eighth", "One quarter", "Half", "Normal",
                          "Double", "Four times", "Eight times", "Sixteen times"});
    context.add_text_tag(four_cc("stli"), four_cc("ingp"), {"Graphics", "Ground", "Dithered ground on",
                                                            "Dithered ground off"});
    // The title, then what F12 says when it turns the automatic camera on (also the
    // text shown when a watching player's team is eliminated and it takes over),
    // then when it turns it off.
    context.add_text_tag(four_cc("stli"), four_cc("inct"),
                         {"Camera", "Automatic camera: following the battle", "Automatic camera off"});

    const std::vector<uint8_t> film = recording(vask::_recording_film, {}, command_blocks(90, true), 300);
    write_fuzz_seed(context, "film", film, "film");
    write_fuzz_seed(context, "film", recording(vask::_recording_film, {}, command_blocks(30, false), 0), "unfinished");

    vask::save_header save = {};
    save.snapshot_width = vask::snapshot_width;
    save.snapshot_height = vask::snapshot_height;
    save.snapshot_format = vask::_snapshot_565;
    save.history_count = 1;
    std::strcpy(save.history[0].text, "Saved");
    vask::byte_swap_save_header(&save);
    std::vector<uint8_t> section1(sizeof save + size_t(vask::snapshot_width) * vask::snapshot_height * 2, 0x42);
    std::memcpy(section1.data(), &save, sizeof save);
    write_fuzz_seed(context, "saved_game",
                    recording(vask::_recording_saved_game, section1, command_blocks(60, true), 150),
                    "saved_game");
    return true;
}

} // namespace sample_data
