// The one form of an upward call: a lower module that must reach a module above it
// keeps an ordered table of named hooks, each holding a procedure that does nothing
// (or answers a stated default) until the program registers the real one at start-up.
// Callers call a hook as they would the procedure; none tests an entry for null.
#pragma once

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
};

} // namespace vask
