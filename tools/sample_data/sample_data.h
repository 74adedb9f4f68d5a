// The sample data builder's registry: each source file of tools/sample_data adds
// its writers with a registration object; main runs them in order into one folder.
#pragma once

#include <string>

namespace sample_data {

struct context {
    std::string data_folder;   // the installation's data folder being written
};

// A writer returns false (after printing why) when it could not write its data.
using writer = bool (*)(context &);

// Registers a writer; writers run in ascending order, then by name.
struct registration {
    registration(const char *name, int order, writer procedure);
};

} // namespace sample_data
