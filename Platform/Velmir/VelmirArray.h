// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Managed one-dimensional arrays: the length, the elements at offset 32, and the array classes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/Velmir/VelmirObject.h"

// A managed array. Elements start right after this record, each the value size of the element class
// (8 bytes for references).
struct VelmirArray : VelmirObject
{
    void* m_Bounds; // null: only one-dimensional arrays with a zero lower bound exist
    uintptr_t m_Length;
};
VELMIR_ASSERT_OFFSET(VelmirArray, m_Length, kVelmirArrayLengthOffset)
static_assert(sizeof(VelmirArray) == kVelmirArrayElementsOffset);

/// New array of `length` zeroed elements of the element class. Null after an error log for a null element
/// class, a size that overflows, a thread not attached to the runtime or exhausted memory; attached threads.
VelmirArray* VelmirArrayNew(VelmirClass* elementClass, uintptr_t length);
/// Number of elements; 0 for null; any thread.
uintptr_t VelmirArrayGetLength(const VelmirArray* array);
/// Address of element `index` given the element size; no bounds check; any thread.
inline void* VelmirArrayAddressAt(VelmirArray* array, size_t elementSize, uintptr_t index)
{
    return reinterpret_cast<char*>(array) + kVelmirArrayElementsOffset + elementSize * index;
}
/// The class of arrays of `rank` dimensions of the element class, made on first request. Only rank 1 exists:
/// other ranks and a null class give null (other ranks logged); any thread.
VelmirClass* VelmirArrayClassGet(VelmirClass* elementClass, int rank);
/// Element size of an array class (the element class's value size); 0 for a class that is not an array.
uint32_t VelmirArrayElementSize(const VelmirClass* arrayClass);
