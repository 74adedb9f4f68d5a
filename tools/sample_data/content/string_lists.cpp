// String lists and texts of the sample data: the loading texts of the progress
// dialog, the alliance announcements, and the texts the two patches bring.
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
    // machines, 1 when a network game could not start.
    context.add_text_tag(four_cc("stli"), four_cc("ince"),
                         {"Out of sync: this game no longer matches the other players'.",
                          "The network game couldn't start: playing on alone."});

    // The first patch mends a text of the base files; the second brings its notes.
    context.add_text_tag(four_cc("stli"), four_cc("in05"),
                         {"Loading %s...", "Restoring %s...", "Copying the map's data to your hard disk..."}, patch_2);
    context.add_text_tag(four_cc("text"), four_cc("pnot"),
                         {"Version 1.3", "", "This update brings the game to version 1.3."}, patch_3,
                         "pnot_patch_notes");
    return true;
}

} // namespace sample_data
