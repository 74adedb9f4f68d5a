// Fuzzes the local tag reader: the bytes become a preference record, a film and a
// preload list, which the database loads and reads, and a snapshot of data arrays
// and a preload list are read back from them.
#include "cseries/data.h"
#include "fuzz_support.h"
#include "tag_files/data_array_snapshots.h"
#include "tag_files/local_tags.h"
#include "tag_files/preload_definitions.h"

#include <cstring>
#include <filesystem>
#include <vector>

namespace {

vask::data_array array{};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_support::start_tag_database();
    std::filesystem::create_directories(fuzz_support::root() + "/preferences");
    std::filesystem::create_directories(fuzz_support::root() + "/recordings");
    std::strcpy(array.name, "fuzzed");
    array.maximum_count = 8;
    array.size = 8;
    array.globals_size = 4;
    vask::allocate_data_array(&array);
    vask::make_data_array_valid(&array);
    vask::allocate_preload_definitions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The bytes as they are, and with the group of each folder, so that a seed of
    // another group still reaches the readers behind the header checks.
    std::vector<uint8_t> bytes(data, data + size);
    fuzz_support::write_file(fuzz_support::root() + "/preferences/game", data, size);
    if (bytes.size() >= 64) {
        std::memcpy(&bytes[36], "pref", 4);
        fuzz_support::write_file(fuzz_support::root() + "/preferences/other", bytes.data(), bytes.size());
        std::memcpy(&bytes[36], "reco", 4);
    }
    fuzz_support::write_file(fuzz_support::root() + "/recordings/film", bytes.data(), bytes.size());
    vask::load_tag_files(nullptr, 0, 1);
    fuzz_support::read_every_tag();

    vask::uint32 films[4];
    if (vask::get_tags_of_group(vask::four_cc("reco"), films) > 0)
        vask::load_datum_arrays(films[0], 0);

    // The same bytes as the data of a preload list.
    vask::uint32 list = vask::new_local_tag(vask::preload_group_tag, "list", 1);
    if (list != vask::uint32(vask::NONE)) {
        if (size > 0 && vask::tag_file_write(&list, 0, vask::int32(size), data) && vask::finish_local_tag(list)) {
            vask::load_preload_list(vask::get_tag_subgroup(list));
            vask::get_loaded_preload_data();
            vask::dispose_preload_list();
        } else {
            vask::abandon_local_tag(list);
        }
    }
    vask::dispose_tag_files();
    vask::clear_pending_error();
    return 0;
}
