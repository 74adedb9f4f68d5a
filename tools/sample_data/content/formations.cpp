// The formations of the sample data: the names the interface lists for the ten
// layouts, and the starting record every map without its own begins with.
#include "sample_data/content/writers.h"
#include "sample_data/encoders/simulation.h"

namespace sample_data {

using vask::four_cc;

bool write_formations(context &context)
{
    context.add_text_tag(four_cc("stli"), vask::formation_names_tag,
                         {"Line", "Wide Line", "Open Column", "Staggered Line", "Square", "Loose Cluster",
                          "Shallow Arc", "Deep Arc", "Wedge", "Ring"});
    context.add_tag(vask::formation_definition_group_tag, four_cc("info"),
                    formation_definition_tag_bytes(vask::default_formation_record()));
    return true;
}

} // namespace sample_data
