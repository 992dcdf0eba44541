// libcxx_compat.h -- what the C++ library of emscripten 3.1.6 (Debian's) lacks
// of C++20, for the browser build only; the build includes it in every file.
#pragma once

#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {
// The compiler has it; the library of that release does not say so yet.
template <class To, class From> constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
} // namespace std
#endif
