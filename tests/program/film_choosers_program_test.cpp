// The program itself on level one, on an X server of its own, driven through xdotool:
// the film chooser on the films it finds (the film of the game just played, and a
// network game's film left in the player's folder) showing each one's description
// over its map picture and a network film's players under their team headers, and
// playing the chosen one; a game saved mid-level listed by the saved-game chooser
// with its snapshot, and restored to go on. Where the items are comes from the
// sample data's dialog definitions; what shows comes from grabs of the X screen.
#include "dialog_screen_fixture.h"

#include "shell/new_game_parameters.h"
#include "shell/recording.h"
#include "shell/world_clock.h"
#include "tag_files/tag_file_format.h"

namespace {

using namespace program_test;

struct film_choosers_program : ::testing::Test, dialog_screen {
    void SetUp() override { start("film-choosers"); }
    void TearDown() override { stop_all(); }

    // The chooser: its Cancel button where the main menu's sky was.
    bool shows_film_chooser(const ppm_image &image) const
    {
        return item_is(image, film_chooser, 2, blue) && !shows_main_menu(image);
    }
    bool shows_saved_game_chooser(const ppm_image &image) const
    {
        return item_is(image, saved_game_chooser, 2, blue) && !shows_main_menu(image);
    }

    // The selected row of a list item: the top and bottom of its highlight down a
    // column right of the names (-1, -1 when none shows).
    static std::pair<int, int> selected_row(const ppm_image &image, const screen_rectangle &list)
    {
        const int x = list.left + 170;
        int top = -1, bottom = -1;
        for (int y = list.top; y < list.bottom && (top < 0 || bottom < 0); ++y) {
            const rgb c = colour_at(image, x, y);
            const bool highlight = c.b > 120 && c.b > c.r + 80;
            if (highlight && top < 0)
                top = y;
            if (!highlight && top >= 0)
                bottom = y;
        }
        return {top, bottom};
    }

    // A description over its map picture: the level's green ground (a dimmed black
    // fill when the picture is missing) under white text.
    static bool shows_description(const ppm_image &image, const screen_rectangle &item)
    {
        int white = 0, green = 0;
        for (int y = item.top; y < item.bottom; ++y)
            for (int x = item.left; x < item.right; ++x) {
                const rgb c = colour_at(image, x, y);
                white += c.r > 220 && c.g > 220 && c.b > 220;
                green += c.g > c.r + 40 && c.g > c.b + 40;
            }
        return green >= 2000 && white >= 100;
    }

};

// A player entry of a network game: a team's captain carries his own identifier.
vask::player_entry network_player(int32 identifier, int32 captain, int16 team, const char *name, const char *team_name,
                                  uint16 red, uint16 green, uint16 blue_part)
{
    vask::player_entry p = {};
    p.desired_team = team;
    p.computer = 0;
    p.captain_identifier = captain;
    p.player_identifier = identifier;
    p.appearance.icon = 0;
    p.appearance.second_icon = int16(vask::NONE);
    std::snprintf(p.appearance.name, sizeof p.appearance.name, "%s", name);
    std::snprintf(p.appearance.team_name, sizeof p.appearance.team_name, "%s", team_name);
    p.appearance.color = {red, green, blue_part, 0};
    p.appearance.second_color = {red, green, blue_part, 0};
    return p;
}

// A network game's film on level one as a local 'reco' tag in the player's folder:
// two teams of two, red and blue, no commands (it is only described here).
void write_network_film(const fs::path &recordings, const char *name)
{
    vask::recording_header header = {};
    header.version = vask::recording_version;
    header.kind = vask::_recording_film;
    header.first_block_offset = header.section1_offset = header.section2_offset = header.section3_offset =
        uint32(sizeof header);
    header.end_time = 9000;
    vask::new_game_parameters &parameters = header.parameters;
    vask::set_default_new_game_parameters(&parameters, vask::_game_type_network, vask::four_cc("01lv"));
    parameters.player_count = 4;
    parameters.local_player_index = 0;
    parameters.players[0] = network_player(11, 11, 0, "Aldric", "Red Hand", 65535, 0, 0);
    parameters.players[1] = network_player(12, 11, 0, "Bryn", "Red Hand", 65535, 0, 0);
    parameters.players[2] = network_player(21, 21, 1, "Cora", "Blue Ford", 0, 0, 65535);
    parameters.players[3] = network_player(22, 21, 1, "Dunn", "Blue Ford", 0, 0, 65535);
    vask::byte_swap_recording_header(&header);
    const vask::recording_block_header last = {vask::_last_recording_block, 0, 0};
    vask::recording_block_header stored = last;
    vask::byte_swap_records("recording block header", &stored, int32(sizeof stored), 1,
                            vask::recording_block_header_definition);

    vask::tag_header tag = {};
    tag.type = vask::_tag_file_local;
    std::snprintf(tag.name, sizeof tag.name, "%s", name);
    tag.group_tag = vask::recording_group_tag;
    tag.subgroup_tag = vask::four_cc("nfi1");
    tag.data_offset = vask::local_tag_data_offset;
    tag.data_size = int32(sizeof header + sizeof stored);
    tag.version = vask::recording_version;
    tag.install_class = -1;
    tag.owner_file = -1;
    tag.signature = vask::tag_header_signature;
    vask::byte_swap_records("tag header", &tag, int32(sizeof tag), 1, vask::tag_header_byte_swap);

    fs::create_directories(recordings);
    std::ofstream out(recordings / name, std::ios::binary);
    out.write(reinterpret_cast<const char *>(&tag), sizeof tag);
    out.write(reinterpret_cast<const char *>(&header), sizeof header);
    out.write(reinterpret_cast<const char *>(&stored), sizeof stored);
}

// The runs of a colour down one column of a rectangle: their top rows.
std::vector<int> colour_runs(const ppm_image &image, int x, const screen_rectangle &r, bool (*colour)(const rgb &))
{
    std::vector<int> tops;
    bool in = false;
    for (int y = r.top; y < r.bottom; ++y) {
        const bool now = colour(colour_at(image, x, y));
        if (now && !in)
            tops.push_back(y);
        in = now;
    }
    return tops;
}

bool reddish(const rgb &c) { return c.r > 90 && c.r > c.g + 50 && c.r > c.b + 50; }
bool bluish(const rgb &c) { return c.b > 90 && c.b > c.r + 50 && c.b > c.g + 50; }

} // namespace

// Level one played briefly and left through the in-game menu leaves its film; Replay
// Films lists it with a network game's film. The network film (first by name) shows
// its description over level one's map picture and its four players, each team's
// header row above its two players; the game's own film shows its description and no
// players; Play starts it, and the film plays under the game view until it has run
// out, when the chooser comes back by itself. The network film, chosen again, plays
// until the menu's Quit brings the chooser back; its Cancel, then the main menu's
// Quit, end the program with status 0.
TEST_F(film_choosers_program, TheFilmChooserDescribesRecordedFilmsAndPlaysTheChosenOne)
{
    const fs::path user_folder = home / ".oker" / "vask2_demo";
    write_network_film(user_folder / "recordings", "A Skirmish at the Ford");
    ASSERT_NO_FATAL_FAILURE(start_level_one_and_open_the_game_menu());
    ASSERT_NO_FATAL_FAILURE(quit_to_the_main_menu());
    ASSERT_TRUE(fs::exists(last_recording())) << "no film of the game";

    const auto chooser = [&](const ppm_image &image) { return shows_film_chooser(image); };
    ASSERT_TRUE(give_until("the film chooser", [&] { press_item(main_menu, 5); },
                           [&](const ppm_image &image) { return shows_main_menu(image); }, chooser));

    // The first film by name is selected and described.
    const screen_rectangle description = film_chooser.on_window(5), players = film_chooser.on_window(6),
                           list = film_chooser.on_window(3);
    // Each row's band, down a column right of the names: three rows of each team's
    // colour, the team's header (its band reaching the row's left end, where player
    // rows have their icons) above its two players.
    const auto player_rows = [&](const ppm_image &image, bool (*colour)(const rgb &)) {
        std::vector<bool> headers;
        for (const int top : colour_runs(image, players.left + 150, players, colour)) {
            int coloured = 0;
            for (int x = players.left + 4; x < players.left + 24; ++x)
                coloured += colour(colour_at(image, x, top + 2));   // above the team name
            headers.push_back(coloured >= 10);
        }
        return headers;
    };
    const std::vector<bool> header_then_players = {true, false, false};
    ppm_image network;
    ASSERT_TRUE(await("the network film's description and players", [&](const ppm_image &image) {
        network = image;
        return chooser(image) && shows_description(image, description) && selected_row(image, list).second > 0 &&
               player_rows(image, reddish) == header_then_players && player_rows(image, bluish) == header_then_players;
    }, std::chrono::seconds(30)));
    const std::vector<int> red_rows = colour_runs(network, players.left + 150, players, reddish);
    const std::vector<int> blue_rows = colour_runs(network, players.left + 150, players, bluish);
    EXPECT_TRUE(red_rows[2] < blue_rows[0] || blue_rows[2] < red_rows[0]) << "the teams' rows are mixed";

    // The game's own film, second by name: its description over the same map picture,
    // and no players (a single-player game lists none).
    const std::pair<int, int> first = selected_row(network, list);
    ppm_image own;
    ASSERT_TRUE(give_until("the game's own film described",
                           [&] { press(list.left + 60, first.second + (first.second - first.first) / 2); },
                           [&](const ppm_image &image) {
                               return chooser(image) && pixels_of(image, description) == pixels_of(network, description);
                           },
                           [&](const ppm_image &image) {
                               own = image;
                               return chooser(image) && shows_description(image, description) &&
                                      pixels_of(image, description) != pixels_of(network, description);
                           }));
    EXPECT_TRUE(colour_runs(own, players.left + 150, players, reddish).empty() &&
                colour_runs(own, players.left + 150, players, bluish).empty())
        << "players listed for a single-player film";

    // Play: the film runs under the game view. It holds the few seconds the level was
    // played: run out, it stands still at its end and gives the chooser back by itself.
    ASSERT_TRUE(give_until("the film playing", [&] { press_item(film_chooser, 1); }, chooser,
                           [&](const ppm_image &image) { return shows_game_view(image) || shows_tips(image); }));
    // On two busy cores the film's few seconds have taken over two minutes to play out.
    ASSERT_TRUE(await("the film chooser at the film's end", chooser, std::chrono::seconds(200)));
    // The network film, five minutes long, chosen again and played under the game view:
    // Quit leaves it for the chooser again, whose Cancel leads to the main menu.
    ASSERT_TRUE(give_until("the network film chosen again",
                           [&] { press(list.left + 60, (first.first + first.second) / 2); },
                           [&](const ppm_image &image) {
                               return chooser(image) && pixels_of(image, description) == pixels_of(own, description);
                           },
                           [&](const ppm_image &image) {
                               return chooser(image) && shows_description(image, description) &&
                                      pixels_of(image, description) != pixels_of(own, description);
                           }));
    ASSERT_TRUE(give_until("the network film playing", [&] { press_item(film_chooser, 1); }, chooser,
                           [&](const ppm_image &image) { return shows_game_view(image); }));
    ASSERT_NO_FATAL_FAILURE(reach_the_game_view());
    ASSERT_NO_FATAL_FAILURE(open_the_game_menu_by_key("the in-game menu over the film"));
    ASSERT_TRUE(give_until("the film chooser after the film", [&] { press_item(menu, 1); },
                           [&](const ppm_image &image) { return shows_menu(image); }, chooser));
    ASSERT_TRUE(give_until("the main menu after the chooser's Cancel", [&] { press_item(film_chooser, 2); }, chooser,
                           [&](const ppm_image &image) { return shows_main_menu(image); }));
    ASSERT_NO_FATAL_FAILURE(quit_from_the_main_menu());
}

// A game saved mid-level through the in-game menu: back at the main menu, Continue
// Saved Game lists it, and its snapshot (the view when it was saved: many colours,
// green ground) fills the chooser's picture item, which showed nothing before; Load
// restores it and the game goes on under the game view.
TEST_F(film_choosers_program, ASavedGameShowsItsSnapshotInTheChooserAndRestores)
{
    ASSERT_NO_FATAL_FAILURE(start_level_one_and_open_the_game_menu());
    ASSERT_NO_FATAL_FAILURE(save_the_game_from_the_game_menu());
    const fs::path saved_games = home / ".oker" / "vask2_demo" / "saved games";
    ASSERT_TRUE(fs::exists(saved_games) && !fs::is_empty(saved_games)) << "no saved game was written";
    ASSERT_NO_FATAL_FAILURE(open_the_game_menu_by_key("the in-game menu again"));
    ASSERT_NO_FATAL_FAILURE(quit_to_the_main_menu());

    const auto chooser = [&](const ppm_image &image) { return shows_saved_game_chooser(image); };
    ASSERT_TRUE(give_until("the saved-game chooser", [&] { press_item(main_menu, 4); },
                           [&](const ppm_image &image) { return shows_main_menu(image); }, chooser));
    const screen_rectangle snapshot = saved_game_chooser.on_window(5);
    const auto shows_snapshot = [&](const ppm_image &image) {
        int green = 0;
        for (int y = snapshot.top; y < snapshot.bottom; ++y)
            for (int x = snapshot.left; x < snapshot.right; ++x) {
                const rgb c = colour_at(image, x, y);
                green += c.g > c.r + 10 && c.g > c.b + 10;
            }
        return colours_in(image, snapshot) >= 64 && green * 5 >= (snapshot.bottom - snapshot.top) *
                                                                    (snapshot.right - snapshot.left);
    };
    ppm_image shown;
    ASSERT_TRUE(await("the saved game's snapshot", [&](const ppm_image &image) {
        shown = image;
        return chooser(image) && shows_snapshot(image);
    }, std::chrono::seconds(30)));

    // Load: a progress bar while the film replays to the saved tick, then the game.
    ASSERT_TRUE(give_until("the restored game", [&] { press_item(saved_game_chooser, 1); }, chooser,
                           [&](const ppm_image &image) { return shows_game_view(image) || shows_tips(image); },
                           std::chrono::seconds(90)));
    ASSERT_NO_FATAL_FAILURE(reach_the_game_view());
    ASSERT_NO_FATAL_FAILURE(open_the_game_menu_by_key("the in-game menu in the restored game"));
    ASSERT_NO_FATAL_FAILURE(quit_to_the_main_menu());
    ASSERT_NO_FATAL_FAILURE(quit_from_the_main_menu());
}
