#pragma once

#include <string_view>
#include <type_traits>

namespace qe::render {

// Throws qe::Exception 512 "Failed to convert \"{expression}\" of type \"{from}\" to type \"{to}\"."
// from the caller's place.
[[noreturn]] void ThrowFailedDownCast(const char* file, int line, const char* function, std::string_view expression,
                                      std::string_view from, std::string_view to);

// The checked conversion of a framework object to its back-end class. `Table<Base>` names the
// class (`Type`) and both class names (`kNames`) for each framework class of one family.
template <template <class> class Table, class Base>
auto& DownCastChecked(const char* file, int line, const char* function, std::string_view expression, Base& object)
{
    using Entry = Table<std::remove_const_t<Base>>;
    using Target = std::conditional_t<std::is_const_v<Base>, const typename Entry::Type, typename Entry::Type>;
    if (Target* target = dynamic_cast<Target*>(&object))
        return *target;
    ThrowFailedDownCast(file, line, function, expression, Entry::kNames[0], Entry::kNames[1]);
}

} // namespace qe::render
