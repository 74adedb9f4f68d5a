// The film and saved-game choosers on a folder of recorded films: the lists keep only
// the films they can read, the buttons follow the selection and the working film,
// rename refuses a name that is taken unless the player agrees, the working film is
// copied rather than renamed, delete asks first, and a choice opens the film; the
// saved-game name dialog refuses a blank name; the files a chooser cannot read are
// counted on its last line.
#include "menu_fixture.h"

#include "cseries/string_utilities.h"
#include "interface/game_controls.h"
#include "program/film_choosers.h"
#include "tag_files/local_tags.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace menu_test;

namespace {

struct choosers : menu_folder {
    // The working film of a short single-player game, and copies of it by name.
    void record_films(std::initializer_list<const char *> copies)
    {
        start_game(level_parameters(_game_type_single_player));
        record_command(stamped(make_command(3, 20), 5).data());
        get_game_data()->game_time = 77;
        dispose_recording_for_map();
        for (const char *name : copies) {
            const uint32 copy = new_local_tag(recording_group_tag, name, recording_version);
            copy_current_recording(get_tag_subgroup(copy));
            finish_local_tag(copy);
        }
    }

    static uint32 film_named(const char *name)
    {
        static uint32 identifiers[maximum_tags_of_group];
        const int16 count = get_tags_of_group(recording_group_tag, identifiers);
        for (int16 i = 0; i < count; ++i)
            if (std::strcmp(get_tag_name(identifiers[i]), name) == 0)
                return identifiers[i];
        return uint32(NONE);
    }

    static std::vector<std::string> film_names()
    {
        static uint32 identifiers[maximum_tags_of_group];
        const int16 count = get_tags_of_group(recording_group_tag, identifiers);
        std::vector<std::string> names;
        for (int16 i = 0; i < count; ++i)
            names.push_back(get_tag_name(identifiers[i]));
        std::sort(names.begin(), names.end());
        return names;
    }

    static dialog *front() { return get_frontmost_dialog(); }
};

} // namespace

TEST_F(choosers, TheFilmListKeepsOnlyTheFilmsItCanRead)
{
    record_films({"Alpha", "beta", "Four", "Newer"});
    // A film of tag version 4, one whose header is of version 4, and a torn one.
    uint32 four = film_named("Four");
    set_tag_version(&four, 4);
    uint32 newer = film_named("Newer");
    const uint8 version_4[2] = {0, 4};
    ASSERT_TRUE(tag_file_write(&newer, 0, 2, version_4));
    uint32 torn = new_local_tag(recording_group_tag, "Torn", recording_version);
    const uint8 scrap[10] = {};
    tag_file_write(&torn, 0, 10, scrap);
    finish_local_tag(torn);
    logged();

    new_game_parameters parameters;
    then([] {
        // In name order, whatever the case; the first row is selected and described.
        EXPECT_EQ(rows_of(front(), _film_list), (std::vector<std::string>{"Alpha", "beta", "Last Recording"}));
        EXPECT_TRUE(visible(front(), _film_description));
        // The description holds the film's game entry, its name first.
        const auto *described = static_cast<const char *>(get_dialog_item_data(front(), _film_description));
        ASSERT_NE(described, nullptr);
        EXPECT_EQ(std::string(described, strnlen(described, 32)).substr(0, 5), "Alpha");
        for (int16 item : {_chooser_ok, _film_delete, _film_rename, _film_save_copy, _film_play_working})
            EXPECT_TRUE(enabled(front(), item)) << item;
        select_row(front(), _film_list, "beta");
    });
    then([] { click_front(_chooser_ok); });
    EXPECT_TRUE(choose_film(&parameters));
    EXPECT_EQ(parameters.game_type, _game_type_playback);
    EXPECT_EQ(parameters.map_tag, four_cc("tst1"));
    EXPECT_STREQ(get_recording_name(), "beta");
    EXPECT_EQ(get_recording_state(), _recording_film_opened);
    const std::string log = logged();
    EXPECT_NE(log.find("recording 'Newer' is not the latest version. (4 != 3)"), std::string::npos) << log;
    EXPECT_EQ(log.find("'Four'"), std::string::npos) << log;
}

TEST_F(choosers, WithoutASelectionOrAWorkingFilmTheirButtonsCannotBeUsed)
{
    new_game_parameters parameters;
    then([] {
        EXPECT_TRUE(rows_of(front(), _film_list).empty());
        for (int16 item : {_chooser_ok, _film_delete, _film_rename, _film_save_copy, _film_play_working})
            EXPECT_FALSE(enabled(front(), item)) << item;
        EXPECT_FALSE(visible(front(), _film_description));
        EXPECT_FALSE(visible(front(), _film_players));
        click_front(_chooser_cancel);
    });
    EXPECT_FALSE(choose_film(&parameters));

    // A film but no working film: only the working film's buttons stay off.
    record_films({"Alpha"});
    delete_local_tag(find_working_film());
    then([] {
        EXPECT_TRUE(enabled(front(), _film_rename));
        EXPECT_FALSE(enabled(front(), _film_save_copy));
        EXPECT_FALSE(enabled(front(), _film_play_working));
        click_front(_chooser_cancel);
    });
    EXPECT_FALSE(choose_film(&parameters));
}

TEST_F(choosers, RenameRefusesATakenNameUnlessThePlayerAgreesToReplaceIt)
{
    record_films({"Alpha", "Beta"});
    new_game_parameters parameters;
    // "beta" is taken (whatever the case): asked, refused, back in the naming dialog.
    then([] { click_front(_film_rename); });
    then([] {
        EXPECT_EQ(edit_text_of(front(), _tag_name_text), "Alpha");
        type_into(_tag_name_text, "beta");
        click_front(_tag_name_ok);
    });
    then([] {
        EXPECT_EQ(static_text_of(front(), _confirm_text), "Are you sure you want to replace the film \"beta\"?");
        click_front(_confirm_no);
    });
    then([] {
        EXPECT_EQ(edit_text_of(front(), _tag_name_text), "beta");
        click_front(_tag_name_cancel);
    });
    then([] {
        EXPECT_EQ(rows_of(front(), _film_list), (std::vector<std::string>{"Alpha", "Beta", "Last Recording"}));
        // A free name is taken at once.
        click_front(_film_rename);
    });
    then([] {
        type_into(_tag_name_text, "Gamma");
        click_front(_tag_name_ok);
    });
    then([] {
        EXPECT_EQ(rows_of(front(), _film_list), (std::vector<std::string>{"Beta", "Gamma", "Last Recording"}));
        select_row(front(), _film_list, "Gamma");
    });
    // Agreeing to replace: the other film goes, and no two films share a name.
    then([] { click_front(_film_rename); });
    then([] {
        type_into(_tag_name_text, "BETA");
        click_front(_tag_name_ok);
    });
    then([] { click_front(_confirm_yes); });
    then([] {
        EXPECT_EQ(rows_of(front(), _film_list), (std::vector<std::string>{"BETA", "Last Recording"}));
        click_front(_chooser_cancel);
    });
    EXPECT_FALSE(choose_film(&parameters));
    EXPECT_EQ(film_names(), (std::vector<std::string>{"BETA", "Last Recording"}));
    EXPECT_EQ(script.escapes, 0);
}

TEST_F(choosers, TheWorkingFilmIsCopiedRatherThanRenamedAndDeletingAsksFirst)
{
    record_films({});
    const bytes working = tag_bytes(find_working_film());
    new_game_parameters parameters;
    then([] {
        EXPECT_EQ(rows_of(front(), _film_list), std::vector<std::string>{"Last Recording"});
        click_front(_film_rename);
    });
    then([] {
        EXPECT_EQ(edit_text_of(front(), _tag_name_text), "Untitled Replay");
        click_front(_tag_name_ok);
    });
    then([] {
        EXPECT_EQ(rows_of(front(), _film_list), (std::vector<std::string>{"Last Recording", "Untitled Replay"}));
        select_row(front(), _film_list, "Untitled Replay");
    });
    // Delete: refused once, then agreed to.
    then([] { click_front(_film_delete); });
    then([] {
        EXPECT_EQ(static_text_of(front(), _confirm_text),
                  "Are you sure you want to delete the film \"Untitled Replay\"?");
        click_front(_confirm_no);
    });
    then([] {
        EXPECT_EQ(rows_of(front(), _film_list).size(), 2u);
        click_front(_film_delete);
    });
    then([] { click_front(_confirm_yes); });
    then([] {
        EXPECT_EQ(rows_of(front(), _film_list), std::vector<std::string>{"Last Recording"});
        click_front(_film_save_copy);
    });
    then([] {
        type_into(_tag_name_text, "Kept");
        click_front(_tag_name_ok);
    });
    then([] { click_front(_film_play_working); });
    EXPECT_TRUE(choose_film(&parameters));
    EXPECT_STREQ(get_recording_name(), "Last Recording");
    EXPECT_EQ(tag_bytes(find_working_film()), working);
    EXPECT_EQ(tag_bytes(film_named("Kept")), working);
    EXPECT_EQ(film_names(), (std::vector<std::string>{"Kept", "Last Recording"}));
}

// The name a film is given opens selected in its field, and stays selected when the
// player clicks the field before typing: what is typed replaces the name proposed
// ("Untitled Replay") rather than joining it ("Untitled ReplayFord lost"). Save Film
// at a level's end, and a copy from the chooser.
TEST_F(choosers, TheNameProposedIsReplacedByTheNameTyped)
{
    record_films({});
    // Typed as the player types, with no select-all first.
    const auto type_name = [](const char *text) {
        for (const char *c = text; *c; ++c) {
            input_action action = blank_action();
            action.character = int16(uint8(*c));
            action.key_code = 0x7FFF;   // no game key the dialogs react to
            send(action);
        }
        idle_events(2);
    };
    then([&] {
        EXPECT_EQ(edit_text_of(front(), _tag_name_text), "Untitled Replay");
        click_front(_tag_name_text);
        type_name("Ford lost");
        EXPECT_EQ(edit_text_of(front(), _tag_name_text), "Ford lost");
        click_front(_tag_name_ok);
    });
    EXPECT_TRUE(save_film_as(nullptr));
    EXPECT_EQ(film_names(), (std::vector<std::string>{"Ford lost", "Last Recording"}));

    new_game_parameters parameters;
    then([] {
        select_row(front(), _film_list, "Last Recording");
        click_front(_film_save_copy);
    });
    then([&] {
        click_front(_tag_name_text);
        type_name("Kept");
        EXPECT_EQ(edit_text_of(front(), _tag_name_text), "Kept");
        click_front(_tag_name_ok);
    });
    then([] { click_front(_chooser_cancel); });
    EXPECT_FALSE(choose_film(&parameters));
    EXPECT_EQ(film_names(), (std::vector<std::string>{"Ford lost", "Kept", "Last Recording"}));
}

TEST_F(choosers, AFilmChosenFromTheMenuPlaysAndItsChooserComesBack)
{
    record_films({});
    then([] { click_front(_chooser_ok); });
    EXPECT_TRUE(choose_film_from_menu());
    EXPECT_EQ(get_requested_game_state(), _state_game_in_progress);
    EXPECT_TRUE(film_chooser_pending());
    // Back in the menu after the film, the chooser opens again; cancelled, it stays away.
    request_game_state(_state_none);
    then([] { click_front(_chooser_cancel); });
    set_game_state(_state_main_menu);
    EXPECT_FALSE(film_chooser_pending());
    EXPECT_NE(get_main_menu_dialog(), nullptr);
}

TEST_F(choosers, ASavedGameIsNamedThenChosenAndRead)
{
    start_game(level_parameters(_game_type_single_player));
    record_command(stamped(make_command(3, 20), 5).data());
    get_game_data()->game_time = 300;

    // A name of blanks cannot be accepted; a visible one can.
    then([] {
        EXPECT_EQ(edit_text_of(front(), _save_name_text), "Saved Game");
        type_into(_save_name_text, "   ");
    });
    then([] {
        EXPECT_FALSE(enabled(front(), _chooser_ok));
        type_into(_save_name_text, "Midgame");
    });
    then([] {
        EXPECT_TRUE(enabled(front(), _chooser_ok));
        click_front(_chooser_ok);
    });
    ASSERT_TRUE(save_game());
    // Saving again in the same game proposes the name just saved, not the name of the
    // film being recorded ("Last Recording").
    then([] {
        EXPECT_EQ(edit_text_of(front(), _save_name_text), "Midgame");
        click_front(_chooser_cancel);
    });
    EXPECT_TRUE(save_game());
    finish_recording();

    new_game_parameters parameters;
    int32 saved_tick = 0;
    saved_game_view view;
    then([] {
        EXPECT_EQ(rows_of(front(), _saved_game_list), std::vector<std::string>{"Midgame"});
        EXPECT_TRUE(enabled(front(), _saved_game_delete));
        click_front(_chooser_ok);
    });
    ASSERT_TRUE(choose_saved_game_file(&parameters, &saved_tick, &view));
    EXPECT_EQ(saved_tick, 300);
    EXPECT_STREQ(get_recording_name(), "Midgame");
    EXPECT_EQ(parameters.game_type, _game_type_playback);

    // Saving again proposes the current name (the chosen saved game's); that name is
    // taken, so the player is asked.
    then([] {
        EXPECT_EQ(edit_text_of(front(), _save_name_text), "Midgame");
        click_front(_chooser_ok);
    });
    then([] {
        EXPECT_EQ(static_text_of(front(), _confirm_text),
                  "Are you sure you want to replace the saved game \"Midgame\"?");
        click_front(_confirm_no);
    });
    then([] { click_front(_chooser_cancel); });
    EXPECT_TRUE(save_game());

    // Deleted from the chooser after the question; an empty chooser chooses nothing.
    then([] { click_front(_saved_game_delete); });
    then([] { click_front(_confirm_yes); });
    then([] {
        EXPECT_TRUE(rows_of(front(), _saved_game_list).empty());
        EXPECT_FALSE(enabled(front(), _chooser_ok));
        click_front(_chooser_cancel);
    });
    EXPECT_FALSE(choose_saved_game_file(&parameters, &saved_tick, &view));
    EXPECT_EQ(count_tags_of_group(saved_game_group_tag), 0);
}

// Films and saved games the choosers cannot read are left out of their lists and said
// once, on the chooser's last line: how many, and where the reason for each is (the
// log, which names each file). With none left out the line is hidden.
TEST_F(choosers, EachChooserSaysHowManyFilesItCouldNotReadAndWhereTheReasonsAre)
{
    record_films({"Alpha", "Newer"});
    // A film whose header is of a later version, and a file cut short of a tag header.
    uint32 newer = film_named("Newer");
    const uint8 version_4[2] = {0, 4};
    ASSERT_TRUE(tag_file_write(&newer, 0, 2, version_4));
    const auto file_in = [](tag group, const char *name) {
        file_spec spec;
        get_tag_group_folder(group, &spec);
        file_spec_set_name(&spec, name);
        char path[maximum_path_length + 1];
        file_spec_get_path(&spec, file_part_whole, path);
        return std::string(path);
    };
    std::ofstream(file_in(recording_group_tag, "Scrap"), std::ios::binary) << "not a film";
    // A whole saved game (the working film's bytes under a 'save' tag) beside a torn one.
    const uint32 working = find_working_film();
    std::vector<uint8> bytes(size_t(get_tag_size(working)));
    ASSERT_TRUE(tag_file_read(working, 0, int32(bytes.size()), bytes.data()));
    uint32 whole = new_local_tag(saved_game_group_tag, "Whole", recording_version);
    ASSERT_TRUE(tag_file_write(&whole, 0, int32(bytes.size()), bytes.data()));
    ASSERT_TRUE(finish_local_tag(whole));
    std::ofstream(file_in(saved_game_group_tag, "Torn"), std::ios::binary) << std::string(40, '\xff');
    logged();

    new_game_parameters parameters;
    then([] {
        EXPECT_EQ(rows_of(front(), _film_list), (std::vector<std::string>{"Alpha", "Last Recording"}));
        EXPECT_TRUE(visible(front(), _chooser_unreadable_files));
        EXPECT_EQ(static_text_of(front(), _chooser_unreadable_files),
                  "2 files could not be read; the reasons are in the log on the terminal.");
        click_front(_chooser_cancel);
    });
    EXPECT_FALSE(choose_film(&parameters));
    int32 saved_tick = 0;
    saved_game_view view;
    then([] {
        EXPECT_EQ(rows_of(front(), _saved_game_list), std::vector<std::string>{"Whole"});
        EXPECT_EQ(static_text_of(front(), _chooser_unreadable_files),
                  "1 file could not be read; the reason is in the log on the terminal.");
        click_front(_chooser_cancel);
    });
    EXPECT_FALSE(choose_saved_game_file(&parameters, &saved_tick, &view));
    const std::string log = logged();
    for (const char *reason : {"recording 'Newer' is not the latest version", "'recordings/Scrap' could not be read",
                               "'saved games/Torn' could not be read"})
        EXPECT_NE(log.find(reason), std::string::npos) << reason << "\n" << log;
    EXPECT_EQ(pending_error_kind(), error_none) << "a report left pending fails what the player does next";

    // The damaged files gone, the line is hidden.
    delete_local_tag(film_named("Newer"));
    std::remove(file_in(recording_group_tag, "Scrap").c_str());
    then([] {
        EXPECT_FALSE(visible(front(), _chooser_unreadable_files));
        click_front(_chooser_cancel);
    });
    EXPECT_FALSE(choose_film(&parameters));
}
