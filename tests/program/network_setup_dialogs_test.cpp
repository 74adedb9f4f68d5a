// The network set-up's dialogs opened for real from the sample data and answered by a
// script, as a player answers them: a game name of blanks alone cannot be confirmed,
// in the game parameters dialog nor when creating a game; a player limit of one is
// taken as two; joining needs a listed game or a typed address. The join dialog looks
// for games on the local network, so it runs in a network namespace of the test's own.
#include "menu_fixture.h"

#include "networking/netmodule/network_namespace.h"
#include "networking/network_game.h"
#include "networking/setup_dialogs.h"

#include "networking/game_packets.h"
#include "networking/game_parameters_dialog.h"
#include "bitmap_dialogs/number_control.h"

namespace {

using namespace menu_test;

class network_setup_dialogs : public menu_folder {};

TEST_F(network_setup_dialogs, ABlankNameKeepsOKDisabledAndALimitOfOneBecomesTwo)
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

TEST_F(network_setup_dialogs, JoiningNeedsAGameOrAnAddressAndCreatingAVisibleName)
{
    RUN_IN_NETWORK_NAMESPACE([this] {
        struct seen {
            bool join_with_nothing = true, join_with_address = false, create_with_blanks = true,
                 create_with_name = false;
        } ok;
        auto front_ok = [] { return enabled(get_frontmost_dialog(), _join_ok); };
        then([&] { ok.join_with_nothing = front_ok(); });
        then([] { click_front(_join_typed_address); });
        then([&] {
            ok.join_with_address = front_ok();
            click_front(_join_create_radio);
        });
        then([] { type_into(_join_game_name, "  \t  "); });
        then([&] {
            ok.create_with_blanks = front_ok();
            click_front(_join_ok);   // disabled: nothing happens
        });
        then([] { type_into(_join_game_name, "Dusk Raid"); });
        then([&] {
            ok.create_with_name = front_ok();
            click_front(_join_cancel);
        });
        game_entry_data entry = {};
        player_entry player = {};
        std::snprintf(player.appearance.name, sizeof player.appearance.name, "%s", "Tamsin");
        char text[network_text_size] = "";
        EXPECT_FALSE(open_network_connection(0, network_type_tcpip, &entry, &player, text));
        EXPECT_FALSE(ok.join_with_nothing);
        EXPECT_TRUE(ok.join_with_address);
        EXPECT_FALSE(ok.create_with_blanks);
        EXPECT_TRUE(ok.create_with_name);
        EXPECT_TRUE(script.steps.empty());
        close_network_game(false, true);
    });
}

} // namespace
