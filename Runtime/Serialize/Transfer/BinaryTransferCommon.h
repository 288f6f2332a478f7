// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Container access shared by the binary read and write transfers: which element types move as one bulk copy
// and how each container is resized and addressed.
#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

// Arrays of 1- and 4-byte basic values are stored exactly as they lie in memory (little-endian), so the binary
// kinds copy them in one piece. Booleans go one by one: a stored byte other than 0 or 1 is no valid bool.
template <class T>
inline constexpr bool kIsBulkBinaryElement =
    SerializeTraits<T>::kIsBasicType && !std::is_same_v<T, bool> && (sizeof(T) == 1 || sizeof(T) == 4);

// Resize for reading: new elements are value-initialised (zeros for plain values); string characters are
// overwritten by the read that follows.
template <class T, size_t Align> void ResizeForBinaryRead(dynamic_array<T, Align>& container, size_t count)
{
    container.resize_initialized(count, T(), true);
}
inline void ResizeForBinaryRead(core::string& container, size_t count)
{
    container.resize(count);
}
template <class T> void ResizeForBinaryRead(std::vector<T>& container, size_t count)
{
    container.resize(count);
}

// Writable element storage (the string's write access copies external text into a buffer of its own).
template <class T, size_t Align> T* WritableElements(dynamic_array<T, Align>& container)
{
    return container.data();
}
inline char* WritableElements(core::string& container)
{
    return container.begin();
}
template <class T> T* WritableElements(std::vector<T>& container)
{
    return container.data();
}
