// build_sample_data <data folder> <tag sets folder> [<fuzz seeds folder>]: makes the
// sample data set with the system's own writers. It writes the pictures and fuzz
// seeds itself and leaves the tag set of each installed tag file in the sets
// folder, from which build_installed_file writes that file. Run by the build.
#include "sample_data/builder.h"
#include "sample_data/content/writers.h"

#include <cstdio>
#include <filesystem>

namespace {

struct writer_entry {
    const char *name;
    sample_data::writer procedure;
};

// The writers in the order they run; the tags of the set, and so of each installed
// file, come in this order. A new kind of content adds its writer before the tag
// sets, which come last.
const writer_entry writers[] = {
    {"pictures", sample_data::write_pictures},
    {"string lists", sample_data::write_string_lists},
    {"films and input", sample_data::write_films_and_input},
    {"fonts", sample_data::write_fonts},
    {"interface art", sample_data::write_interface_art},
    {"game dialog art", sample_data::write_game_dialog_art},
    {"dialogs", sample_data::write_dialogs},
    {"menus", sample_data::write_menus},
    {"bars", sample_data::write_bars},
    {"trading", sample_data::write_trading},
    {"camera", sample_data::write_camera},
    {"reader seeds", sample_data::write_reader_seeds},
    {"map action seeds", sample_data::write_map_action_seeds},
    {"sounds", sample_data::write_sounds},
    {"cutscenes", sample_data::write_cutscenes},
    {"world furniture", sample_data::write_world_furniture},
    {"local effects", sample_data::write_local_effects},
    {"water media", sample_data::write_water_media},
    {"the ford", sample_data::write_the_ford},
    {"the valley road", sample_data::write_the_valley_road},
    {"dusk valley", sample_data::write_dusk_valley},
    {"four hundred", sample_data::write_four_hundred},
    {"the training field", sample_data::write_the_training_field},
    {"units", sample_data::write_units},
    {"carried items", sample_data::write_carried_items},
    {"formations", sample_data::write_formations},
    {"network texts", sample_data::write_network_texts},
    {"network dialogs", sample_data::write_network_dialogs},
    {"the crossroads", sample_data::write_the_crossroads},
    {"war magic", sample_data::write_war_magic},
    {"the watchtowers", sample_data::write_the_watchtowers},
    {"highland pass", sample_data::write_highland_pass},
    {"online", sample_data::write_online},
    {"wildlife", sample_data::write_wildlife},
    {"the river banners", sample_data::write_the_river_banners},
    {"straw targets", sample_data::write_straw_targets},
    {"tag sets", sample_data::write_tag_sets},
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: build_sample_data <data folder> <tag sets folder> [<fuzz seeds folder>]\n");
        return 2;
    }
    sample_data::context context;
    std::error_code error;
    context.data_folder = std::filesystem::absolute(argv[1], error).string();
    context.sets_folder = std::filesystem::absolute(argv[2], error).string();
    if (argc == 4)
        context.seeds_folder = std::filesystem::absolute(argv[3], error).string();
    std::filesystem::create_directories(context.data_folder, error);
    if (!error)
        std::filesystem::create_directories(context.sets_folder, error);
    if (error) {
        std::fprintf(stderr, "build_sample_data: couldn't create its folders: %s\n", error.message().c_str());
        return 1;
    }
    for (const writer_entry &w : writers) {
        if (!w.procedure(context)) {
            std::fprintf(stderr, "build_sample_data: the %s writer failed\n", w.name);
            return 1;
        }
    }
    return 0;
}
