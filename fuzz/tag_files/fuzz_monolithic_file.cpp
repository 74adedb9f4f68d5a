// Fuzzes the monolithic file reader: the bytes become a base file and a plug-in,
// which the database checks, registers, scans and reads.
#include "fuzz_support.h"
#include "tag_files/tag_file_plugins.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_support::start_tag_database();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_support::write_file(fuzz_support::root() + "/data/tags/small install", data, size);
    fuzz_support::write_file(fuzz_support::root() + "/data/plugins/fuzzed", data, size);
    vask::load_tag_files(nullptr, 0, 1);
    fuzz_support::read_every_tag();
    vask::reload_plugins();
    static vask::entry_point_info infos[vask::maximum_tag_file_entry_points];
    vask::get_entry_points(infos);
    vask::int16 plugins[vask::maximum_encoded_plugins];
    vask::int16 count = 0;
    char report[vask::missing_plugin_report_size];
    vask::read_encoded_plugin_list(plugins, &count, data, vask::int32(size < 512 ? size : 512), report);
    vask::load_plugin(0);
    fuzz_support::read_every_tag();
    vask::unload_plugin();
    vask::dispose_tag_files();
    vask::clear_pending_error();
    return 0;
}
