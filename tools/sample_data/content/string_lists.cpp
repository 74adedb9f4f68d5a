// String lists and texts of the sample data: the loading texts of the progress
// dialog, the alliance announcements, the game view's hints, and the texts the two
// patches bring.
#include "sample_data/content/writers.h"

namespace sample_data {

using vask::four_cc;

bool write_string_lists(context &context)
{
    context.add_text_tag(four_cc("stli"), four_cc("in05"),
                         {"Loading %s...", "Restoring %s...", "Copying the map's data to the hard disk..."});
    // The alliance announcements: made, broken, and the name the local side goes by.
    context.add_text_tag(four_cc("stli"), four_cc("inal"),
                         {"%s is now allied with %s.", "%s has broken its alliance with %s.", "you"});
    context.add_text_tag(four_cc("text"), four_cc("rdme"),
                         {"Vask II: Duskmoren for Linux.", "", "Welcome to the sample data set."}, base_files,
                         "rdme_read_me");
    // The notices over the game view: 0 when the game falls out of step with the other
    // machines, 1 when a network game could not start, 2 when the host is gone, 3 when
    // the host dropped this machine from the game (it did not answer for too long).
    context.add_text_tag(four_cc("stli"), four_cc("ince"),
                         {"Out of sync: this game no longer matches the other players'.",
                          "The network game couldn't start: playing on alone.",
                          "Disconnected: the game's host is gone.",
                          "Disconnected: the host dropped you from the game."});
    // The hint lines of the game view's command modes, two per mode: numbered groups,
    // formation (its second line is the formation's name), attack, special ability,
    // rename, team chat, chat to all, giving units away, alliance. A string list drops
    // empty lines, so the formation's second line, never shown, holds a text too.
    context.add_text_tag(four_cc("stli"), four_cc("insm"),
                         {"Groups: press a number to recall its group.", "Hold the number down to store the selection.",
                          "Formation chosen:", "The formation's name",
                          "Attack: click a unit or the ground.", "Release the key to stop attacking.",
                          "Special ability: click a target.", "Press a button or a key to cancel.",
                          "Rename: type the new name.", "Return to accept, a click to cancel.",
                          "Message to your team:", "Return to send, a click to cancel.",
                          "Message to everyone:", "Return to send, a click to cancel.",
                          "Give units: press the number of a teammate.", "A click cancels.",
                          "Alliance: press the number of a team.", "A click cancels."});
    // The caption shown when a numbered group is stored.
    context.add_text_tag(four_cc("stli"), four_cc("insp"), {"Group stored"});

    // The game kinds by number (0..13): their names and their descriptions.
    context.add_text_tag(four_cc("stli"), four_cc("innn"),
                         {"Body Count", "Steal the Bacon", "Last Man on the Hill", "Scavenger Hunt",
                          "Flag Rally", "Capture the Flag", "Balls on Parade", "Territories", "Captures",
                          "King of the Hill", "Stampede!", "Assassin", "Hunting", "Campaign"});
    context.add_text_tag(four_cc("stli"), four_cc("innr"),
                         {"Deal the most damage and lose the least.", "Hold the flag when the time runs out.",
                          "Hold the hill alone when the time runs out.", "Take every flag on the field.",
                          "Touch every flag before the others do.", "Carry the enemy's flag home.",
                          "Hold the most balls when the time runs out.", "Hold the most flags when the time runs out.",
                          "Hold every neutral flag at once.", "Hold the hill longest.",
                          "Herd the marked animals to your flag.", "Kill the enemy's marked unit, keep yours alive.",
                          "Kill the most prize animals.", "Win the battle."});
    // The score overlay's phase texts: 0 game over, 1 overtime, 2 sudden death, 3
    // post-game, 4 the pre-game title.
    context.add_text_tag(four_cc("stli"), four_cc("inne"),
                         {"Game over", "Overtime", "Sudden death", "Post-game", "Get ready: trading ends soon"});
    // The game summary's lines, by number. A string list drops empty lines, so the
    // entries the summary does not read (2 and 15) still hold a text: an empty one
    // would move every later entry down by one. The report's columns are 50 pixels
    // apart: a heading there stays shorter. Entry 13 says what its figure is: the damage
    // the army dealt, less what its own side's fire and mishaps (no attacker) did to it,
    // over the damage it took, and 0 below that; its line is a title of the
    // report, 330 pixels wide in the title font. Entry 23 is the line under the enemy's
    // losses that counts those that were not the army's doing, entry 24 heads the row of
    // each side's kinds past its top four; entry 25 is entry 6 for one unit; entry 26 is
    // a kind's share of the damage that rounds to none though it dealt some.
    context.add_text_tag(four_cc("stli"), four_cc("in03"),
                         {"You have 1 unit left.", "You have %d units left.", "You have no units left.", "Damage",
                          "Kills", "Losses", "The enemy lost %d units in all.", "Kind (top four)", "Lost", "Veterans",
                          "Name", "Battles", "Skill", "Damage ratio less own fire and mishaps: %.2f",
                          "Kills per loss, whole army: %.2f",
                          "Survivors", "%s the %s", "%.0f%%",
                          "%d %s", "%d", "%d of %d", "You took no damage.", "You lost no units.",
                          "Not by your army: %d", "Other kinds", "The enemy lost 1 unit in all.", "<1%"});

    // The first patch mends a text of the base files; the second brings its notes.
    context.add_text_tag(four_cc("stli"), four_cc("in05"),
                         {"Loading %s...", "Restoring %s...", "Copying the map's data to your hard disk..."}, patch_2);
    context.add_text_tag(four_cc("text"), four_cc("pnot"),
                         {"Version 1.3", "", "This update brings the game to version 1.3."}, patch_3,
                         "pnot_patch_notes");
    return true;
}

// The network game's texts by number. A string list drops empty lines, so the
// entries nothing shows yet still hold a text: an empty one would move every later
// entry down by one.
bool write_network_texts(context &context)
{
    context.add_text_tag(four_cc("stli"), four_cc("inns"),
                         {"Joining the game...", "The join was cancelled.", "The host did not answer.",
                          "Couldn't reach the host (error %d).", "Couldn't open the game to others (error %d).",
                          "Couldn't make room for the players.", "Couldn't set up the hosted game.",
                          "The connection to the host did not close.", "The hosted game did not shut down.",
                          "This game needs a password.", "Wrong password.", "This game is closed to joining."});
    context.add_text_tag(four_cc("stli"), four_cc("inmn"),
                         {"No Team", "Leading a Team", "In a Team", "Couldn't join the game: %s",
                          "Waiting for %s...", "Waiting for every player to finish...",
                          "Waiting for every player to be ready...", "%s has left the game.", "Film of %s",
                          "No network can be used.", "Up to %d players over %s.", "Choose a network first.",
                          "Log In", "Log In and Enter", "OK", "Close to Joining", "Open to Joining", "The host closed the game.",
                          "Join a game by its host's address.", "Couldn't host the game: %s",
                          "You have been disconnected from the game.", "Not enough memory to host the game.",
                          "Not every player agreed on how the game ended,", "so its results may differ.",
                          "Skirmish", "%s is not answering.", "Couldn't host the game: %s",
                          "Couldn't set up the hosted game.", "%s answers again.",
                          "The link to the game is lost: waiting for the host...",
                          "Your player data does not match this game's version.", "The link to the game is back.",
                          "Lock Team", "Unlock Team", "You lead your team: its other players follow you.",
                          "Ready", "Not Ready", "%s fell out of step with the host's game and leaves it.",
                          "This machine fell out of step with the host's game and leaves it.",
                          "The host dropped you from the game.",
                          "Only %d sides can play this game on %s, and %d have gathered."});
    context.add_text_tag(four_cc("stli"), four_cc("innu"),
                         {"No network module could be found on this machine."});
    // The join-or-create dialog's OK: creating, joining.
    context.add_text_tag(four_cc("stli"), four_cc("inni"), {"Create", "Join"});
    return true;
}

} // namespace sample_data
