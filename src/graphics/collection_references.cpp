// Collection references: the "collection reference" definition group, its
// postprocess that builds a table set per permutation, and the recoloured copies
// the simulation makes for each player's units. Started with the collections.
#include "graphics/collection_references.h"

#include "cseries/errors.h"
#include "cseries/world_math.h"
#include "graphics/shapes.h"
#include "tag_files/tag_files.h"

#include <cstring>

namespace vask {

// Keeps the group of loaded collection references and turns each one's colours into shading table
// sets. Loading runs postprocess_reference, which loads the collection, picks a tint and builds
// one set per permutation; find_collection_reference then hands the record out, and
// new_collection_reference_instance adds a recoloured copy to the same group. The group and
// reference_tint are shared by all of these functions. The global tint is read while a reference
// loads, so it has to be set before the references that use it.
constexpr const char *source_file = "graphics/collection_references";

// The plain counts at the end match the sizes of reserved (36), collection_index (2) and
// shading_sets (5 x 2 = 10). With 4 + 2 + 2, 40 colours of 8 bytes and the 8-byte tint, the record
// comes to 384 bytes, so a changed field must be changed here too.
const byte_swap_code collection_reference_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_2byte, _bs_2byte,
    _bs_begin_group, maximum_permutations * colors_per_permutation, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    _bs_end_group,
    _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    36, 2, 10,
    _bs_end_group};

namespace {

struct global_tint {
    rgb_color color;
    int16 amount;
};
global_tint reference_tint;

// Collection tag NONE; the run-time indices are NONE too, so that a reference whose
// load failed never names collection 0.
const collection_reference default_reference = [] {
    collection_reference r{};
    r.collection_tag = tag(NONE);
    r.collection_index = NONE;
    for (int16 &set : r.shading_sets)
        set = NONE;
    return r;
}();

// A permutation's colours as the table builders take them, one per colour range: a
// reference holds colours for the first 8 ranges; ranges past them keep their own
// colours (a disabled replacement), unless a player's colour takes them.
struct range_colors {
    rgb_color colors[maximum_replacement_colors];
};

// Widens a row of 8 colours to the full maximum_replacement_colors entries, so both table builders
// get a value for every entry they are passed.
range_colors permutation_colors(const rgb_color (&permutation)[colors_per_permutation])
{
    range_colors result;
    for (int32 r = 0; r < maximum_replacement_colors; ++r)
        result.colors[r] = r < colors_per_permutation ? permutation[r] : rgb_color{0, 0, 0, _replacement_disabled};
    return result;
}

// Passes the tag together with the address of the run-time index that belongs to it, so the
// callback can reach both.
void report_references(definition_group *, int16, void *record, definition_reference_report report)
{
    collection_reference *reference = static_cast<collection_reference *>(record);
    report(collection_group_tag, reference->collection_tag, &reference->collection_index, 0);
}

bool postprocess_reference(definition_group *, int16, uint32 tag_identifier, void *record)
{
    collection_reference *reference = static_cast<collection_reference *>(record);
    const int16 collection = load_collection(reference->collection_tag);
    if (collection == NONE)
        return false;
    if (reference->permutation_count <= 0) {
        report_error(error_data_corrupted, source_file, __LINE__, "collection reference %s has no permutations.",
                     get_tag_name(tag_identifier));
        return false;
    }
    // Only five table sets are held: more permutations are damaged data.
    if (reference->permutation_count > maximum_permutations) {
        report_error(error_data_corrupted, source_file, __LINE__,
                     "collection reference %s has more than #%d permutations.", get_tag_name(tag_identifier),
                     int32(maximum_permutations));
        return false;
    }
    // The tint is worked out in locals, so the record keeps its own tint and flags even when the
    // global one is used.
    rgb_color tint = reference->tint_color;
    int16 amount = reference->tint_amount;
    if (tint.flags & _replacement_uses_global_tint) {
        tint = reference_tint.color;
        amount = reference_tint.amount;
    }
    reference->collection_index = collection;
    bool built = true;
    // A failed build does not stop the loop: the remaining permutations still get their sets, and
    // the result is false if even one failed.
    for (int16 p = 0; p < reference->permutation_count; ++p) {
        const range_colors colors = permutation_colors(reference->permutations[p]);
        const int16 set = build_collection_shading_tables(collection, colors.colors, _shading_set_of_five, amount,
                                                          &tint, 0);
        if (set == NONE)
            built = false;
        else
            reference->shading_sets[p] = set;
    }
    return built;
}

definition_group reference_definitions = {
    "collection reference", collection_reference_group_tag, 1, maximum_collection_references,
    int16(sizeof(collection_reference)), report_references, postprocess_reference, nullptr, &default_reference,
    collection_reference_byte_swap, definition_group_marker, nullptr, nullptr, nullptr, 0, 0, nullptr};

// Gives null for a negative index, NONE lookups included, and for one past the group's count, so
// callers can pass a lookup's result straight in.
collection_reference *reference_of(int16 index)
{
    if (index < 0 || reference_definitions.count < 0 || index >= reference_definitions.count)
        return nullptr;
    return static_cast<collection_reference *>(get_definition_data(&reference_definitions, index));
}

} // namespace

definition_group *get_collection_reference_definitions()
{
    return &reference_definitions;
}

const collection_reference *find_collection_reference(tag reference_tag, int16 *reference_index)
{
    *reference_index = get_definition(&reference_definitions, reference_tag);
    return *reference_index == NONE ? nullptr : reference_of(*reference_index);
}

int16 new_collection_reference_instance(tag reference_tag, const rgb_color *primary, const rgb_color *secondary,
                                        bool use_global_tint, bool *built)
{
    // Cleared first, so each early return below reports false without further work.
    if (built)
        *built = false;
    const int16 index = get_definition(&reference_definitions, reference_tag);
    const collection_reference *loaded = reference_of(index);
    // A reference whose postprocess failed holds the default record.
    if (!loaded || loaded->collection_tag == tag(NONE) || loaded->collection_index == NONE || !primary ||
        !secondary)
        return NONE;
    // Taken whole, so the new record starts with the source's collection index, sets and count,
    // which stay in force if the build below fails.
    collection_reference copy = *loaded;
    const int16 copy_index = add_definition(&reference_definitions, 0, &copy);
    if (copy_index == NONE)
        return NONE;
    // Drawn only once the copy has its place, so a refused call uses up no random number. The
    // remainder picks the permutation: a draw of 17 with 5 permutations gives 2.
    const int16 p = int16(game_random() % uint16(loaded->permutation_count));
    const range_colors defaults = permutation_colors(loaded->permutations[p]);
    const int16 set = build_collection_shading_tables_for_colors(loaded->collection_index, defaults.colors, primary,
                                                                 secondary, _shading_set_of_five, use_global_tint);
    if (set != NONE) {
        // The results go into the group's own record, found by its index; changing the local copy
        // at this point would not be the same thing.
        collection_reference *stored = reference_of(copy_index);
        // Slots 1 to 4 still hold the source's sets; the count of 1 keeps
        // collection_reference_instance_index from searching them.
        stored->shading_sets[0] = set;
        stored->permutation_count = 1;
        if (built)
            *built = true;
    }
    return copy_index;
}

// A result of 0 has three meanings: the first permutation matched, nothing matched, or the
// reference index was bad. Callers cannot tell them apart.
int16 collection_reference_instance_index(int16 reference, int16 table_set)
{
    const collection_reference *r = reference_of(reference);
    if (!r)
        return 0;
    // Keeps the search inside shading_sets whatever the record says: a count of 7 is searched as
    // 5.
    const int16 count = pin<int16>(r->permutation_count, 0, maximum_permutations);
    for (int16 p = 0; p < count; ++p)
        if (r->shading_sets[p] == table_set)
            return p;
    return 0;
}

// The colour is copied, so the caller's need not outlive the call; null stores a zeroed colour.
// Table sets already built are not rebuilt here.
void set_collection_reference_tint(const rgb_color *color, int16 amount)
{
    reference_tint.color = color ? *color : rgb_color{};
    reference_tint.amount = amount;
}

// Points at the shared tint itself, so what it shows changes with the next
// set_collection_reference_tint.
const rgb_color *get_collection_reference_tint_color()
{
    return &reference_tint.color;
}

int16 get_collection_reference_tint_amount()
{
    return reference_tint.amount;
}

} // namespace vask
