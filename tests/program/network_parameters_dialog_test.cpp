// The host's game parameters dialog opened for real from the sample data and answered
// by a script, as a player answers it: a game name of blanks alone cannot be
// confirmed, and a player limit of one is taken as two.
#include "menu_fixture.h"

#include "networking/game_packets.h"
#include "networking/game_parameters_dialog.h"
#include "bitmap_dialogs/number_control.h"

namespace {

using namespace menu_test;

class network_parameters_dialog : public menu_folder {};

TEST_F(network_parameters_dialog, ABlankNameKeepsOKDisabledAndALimitOfOneBecomesTwo)
{
    new_game_parameters parameters = {};
    set_default_new_game_parameters(&parameters, 1, four_cc("nw01"));
    parameters.network_setup_value = 8;
    game_entry_data entry;
    init_game_entry(&entry, "Evening Battle", "", &parameters, 3453, 0, 1);

    bool ok_with_blanks = true, ok_with_name = false;
    int32 lowest_limit = 0;
    then([] { type_into(_parameters_game_name, "   \t "); });
    then([&] {
        ok_with_blanks = enabled(get_frontmost_dialog(), _parameters_ok);
        click_front(_parameters_ok);   // disabled: nothing happens
    });
    then([] { type_into(_parameters_game_name, "  Dusk Raid"); });
    then([&] {
        dialog *d = get_frontmost_dialog();
        ok_with_name = enabled(d, _parameters_ok);
        // The field's arrows go down to one.
        lowest_limit = d ? get_number_control(d, _parameters_player_limit)->minimum : 0;
        set_number_control_value(d, _parameters_player_limit, 1, maximum_players_per_game, 1);
        click_front(_parameters_ok);
    });
    ASSERT_TRUE(network_game_parameters_dialog(&parameters, &entry, _parameters_in_network_game));
    EXPECT_FALSE(ok_with_blanks);
    EXPECT_TRUE(ok_with_name);
    EXPECT_EQ(lowest_limit, 1);
    EXPECT_EQ(parameters.network_setup_value, 2);
    EXPECT_STREQ(entry.game_name, "  Dusk Raid");
}

} // namespace
