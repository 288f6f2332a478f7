// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Container access shared by the binary read and write transfers: which element types move as one bulk copy
// and how each container is resized and addressed.
#pragma once

#include <cstddef>
#include <cstring>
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

// The fewest bytes one stored element can take: a basic value its own size, anything else at least one byte.
// Readers refuse a stored count whose elements cannot fit in the bytes left, before resizing for it.
template <class T> inline constexpr size_t kMinStoredElementBytes = SerializeTraits<T>::kIsBasicType ? sizeof(T) : 1;

// Resize for reading: new elements are value-initialised (zeros for plain values) and every character of a
// string is zeroed, so nothing stale reaches an object when the read that follows stops early. False when
// the memory could not be had (the memory manager has reported it): nothing must then be read into the
// container (a string is left empty, an array as it was).
template <class T, size_t Align> bool ResizeForBinaryRead(dynamic_array<T, Align>& container, size_t count)
{
    container.resize_initialized(count, T(), true);
    return container.size() == count;
}
inline bool ResizeForBinaryRead(core::string& container, size_t count)
{
    container.clear();
    container.resize(count);
    if (container.size() != count)
    {
        container.clear();
        return false;
    }
    if (count != 0)
        std::memset(container.begin(), 0, count);
    return true;
}
template <class T> bool ResizeForBinaryRead(std::vector<T>& container, size_t count)
{
    container.resize(count);
    return true;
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
