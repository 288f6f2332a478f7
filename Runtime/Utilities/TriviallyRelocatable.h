// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Marks element types whose objects may be moved to a new address by copying their bytes.
#pragma once

#include <type_traits>

// The engine containers grow in place (ReallocateMemory) and shift elements with one memory move when
// the element type allows it. Trivially copyable types always do; engine types that keep no pointer
// into themselves (strings, arrays, hash maps) opt in with a specialisation beside their definition.
// Every other type is moved element by element through its move constructor.
template <typename T> struct IsTriviallyRelocatable : std::bool_constant<std::is_trivially_copyable_v<T>>
{
};

template <typename T> inline constexpr bool kIsTriviallyRelocatable = IsTriviallyRelocatable<T>::value;
