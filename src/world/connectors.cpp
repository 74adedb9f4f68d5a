// Connectors: the "connector definitions" group with its collection and sequences
// checked when a definition loads, and the "connectors" array. Started at start-up,
// made valid by the map set-up, updated by the world tick.
#include "world/connectors.h"

#include "graphics/collection_references.h"
#include "graphics/shapes.h"

#include <initializer_list>

namespace vask {

const byte_swap_code connector_definition_byte_swap[] = {
    _bs_begin_group, 1, _bs_4byte, _bs_4byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, 6, 10, _bs_end_group};

const connector_definition default_connector_definition = {0, tag(NONE), NONE, 256, 512, NONE, 0, 0, 0, {}};

namespace {

definition_group connector_definitions = {
    "connector definitions", connector_group_tag, 1, maximum_connector_definitions,
    int16(sizeof(connector_definition)), connector_definition_dependencies, postprocess_connector_definition,
    nullptr, &default_connector_definition, connector_definition_byte_swap, definition_group_marker, nullptr,
    nullptr, nullptr, 0, 0, nullptr};

data_array connectors = {"connectors", maximum_connectors, 512, 0, 0, 0, 0, 0, nullptr, nullptr};

bool usable[maximum_connector_definitions];

} // namespace

definition_group *get_connector_definitions() { return &connector_definitions; }
data_array *get_connector_array() { return &connectors; }

void initialize_connectors()
{
    if (!connector_definitions.definitions)
        allocate_definitions(&connector_definitions);
    if (!connectors.data)
        allocate_data_array(&connectors);
}

bool initialize_connectors_for_new_map()
{
    // A set-up before start-up ran (some tools and tests) has nothing to make valid.
    if (!connector_definitions.definitions || !connectors.data)
        return true;
    if (connector_definitions.count < 0)
        for (bool &u : usable)
            u = false;
    make_data_array_valid(&connectors);
    make_definitions_valid(&connector_definitions);
    return true;
}

void update_connectors() {}

void dispose_connectors()
{
    invalidate_data_array(&connectors);
    invalidate_definitions(&connector_definitions);
    for (bool &u : usable)
        u = false;
}

bool postprocess_connector_definition(definition_group *, int16 index, uint32, void *record)
{
    connector_definition *d = static_cast<connector_definition *>(record);
    if (index < 0 || index >= maximum_connector_definitions)
        return false;
    usable[index] = false;
    const int16 reference_index = get_definition(get_collection_reference_definitions(), d->collection_reference_tag);
    const collection_reference *reference = static_cast<const collection_reference *>(
        get_definition_data(get_collection_reference_definitions(), reference_index));
    if (reference_index == NONE || !reference)
        return false;
    d->collection_reference_index = reference_index;
    d->collection_index = reference->collection_index;
    d->color_table = reference->shading_sets[0];
    bool valid = true;
    for (int16 sequence : {d->panel_sequence, d->second_sequence})
        if (sequence != NONE && !sequence_index_valid(d->collection_index, sequence))
            valid = false;
    usable[index] = valid;
    return valid;
}

void connector_definition_dependencies(definition_group *, int16, void *record, definition_reference_report report)
{
    connector_definition *d = static_cast<connector_definition *>(record);
    report(collection_reference_group_tag, d->collection_reference_tag, &d->collection_reference_index, 2);
}

int16 get_connector_definition(tag connector_tag)
{
    const int16 index = get_definition(&connector_definitions, connector_tag);
    return index >= 0 && index < maximum_connector_definitions && usable[index] ? index : int16(NONE);
}

connector_definition *get_connector_definition_data(int16 index)
{
    if (index < 0 || index >= maximum_connector_definitions || !usable[index])
        return nullptr;
    return static_cast<connector_definition *>(get_definition_data(&connector_definitions, index));
}

int32 connector_panel_count(int32 distance, int16 spacing)
{
    // A spacing of 0 or less would divide by nothing: the stretch is one panel.
    const int32 n = spacing > 0 ? distance / spacing : 1;
    return n < 1 ? 1 : n;
}

} // namespace vask
