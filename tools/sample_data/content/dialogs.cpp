// Dialog definitions of the sample data: the test dialog 'tdlg' with every standard
// control type, and its 'ditl' texts.
#include "sample_data/content/test_dialog.h"
#include "sample_data/content/writers.h"
#include "sample_data/encoders/bitmap_dialogs.h"

#include <algorithm>

namespace sample_data {

using namespace vask;

namespace {

// A seed of the dialog fuzz target: the 'bina' bytes after their 16-bit length, then
// the 'ditl' bytes.
void write_dialog_seed(const context &context, const std::vector<uint8> &definition,
                       const std::vector<uint8> &strings, const char *name)
{
    if (context.seeds_folder.empty())
        return;
    std::vector<uint8> seed(2 + definition.size());
    seed[0] = uint8(definition.size() >> 8);
    seed[1] = uint8(definition.size());
    std::copy(definition.begin(), definition.end(), seed.begin() + 2);
    seed.insert(seed.end(), strings.begin(), strings.end());
    write_fuzz_seed(context, "dialog", seed, name);
}

} // namespace

bool write_dialogs(context &context)
{
    const std::vector<uint8> definition = dialog_tag_bytes(test_dialog());
    const std::vector<uint8> strings = dialog_strings_bytes(test_dialog_strings());
    context.add_tag(dialog_definition_group_tag, test_dialog_code, definition);
    context.add_tag(four_cc("ditl"), test_dialog_code, strings);
    write_dialog_seed(context, definition, strings, "tdlg");
    write_dialog_seed(context, definition, {}, "tdlg_without_strings");
    return true;
}

} // namespace sample_data
