// The one form of an upward call: a lower module that must reach a module above it
// keeps an ordered table of named hooks, each holding a procedure that does nothing
// (or answers a stated default) until the program registers the real one at start-up.
// Callers call a hook as they would the procedure; none tests an entry for null.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace vask {

template <typename Signature>
struct hook;

template <typename Result, typename... Arguments>
struct hook<Result(Arguments...)> {
    using procedure_type = Result (*)(Arguments...);

    // The default of an entry declared without one: does nothing, answers zero.
    static Result nothing(Arguments...)
    {
        if constexpr (!std::is_void_v<Result>)
            return Result();
    }

    const char *name;
    procedure_type procedure = nothing;
    // What the entry answers before registration and after a reset.
    procedure_type default_procedure = procedure;

    Result operator()(Arguments... arguments) const { return procedure(arguments...); }
    void set(procedure_type registered) { procedure = registered; }
    hook &operator=(procedure_type registered)
    {
        procedure = registered;
        return *this;
    }
    void reset() { procedure = default_procedure; }
    bool registered() const { return procedure != default_procedure; }
};

// Every entry of a table of hooks in order, as (name, whether a procedure other than
// its default is in it): what the check that the program registers its hooks walks.
// A table holds hooks only, and every hook has the same layout whatever its signature.
template <typename Table, typename Visitor>
void visit_hook_table(const Table &table, Visitor visit)
{
    struct entry_layout {
        const char *name;
        void (*procedure)();
        void (*default_procedure)();
    };
    static_assert(sizeof(hook<void()>) == sizeof(entry_layout));
    static_assert(std::is_standard_layout_v<Table> && sizeof(Table) % sizeof(entry_layout) == 0);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&table);
    for (std::size_t offset = 0; offset < sizeof(Table); offset += sizeof(entry_layout)) {
        entry_layout entry;
        std::memcpy(&entry, bytes + offset, sizeof entry);
        visit(entry.name, std::memcmp(&entry.procedure, &entry.default_procedure, sizeof entry.procedure) != 0);
    }
}

} // namespace vask
