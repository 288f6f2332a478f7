// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Managed one-dimensional arrays: the length, the elements at offset 32, and the array classes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/Velmir/VelmirObject.h"

// One dimension of a multi-dimensional array.
struct VelmirArrayBounds
{
    uintptr_t length;
    intptr_t lowerBound; // always 0
};

// A managed array. Elements start right after this record, each the value size of the element class
// (8 bytes for references). Multi-dimensional arrays keep their elements in row-major order and their
// bounds, one record per dimension, after the elements in the same allocation; `m_Length` counts all elements.
struct VelmirArray : VelmirObject
{
    VelmirArrayBounds* m_Bounds; // null for one-dimensional arrays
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
/// New array of `rank` dimensions with the given lengths (rank 1 makes a one-dimensional array). Null after an
/// error log like VelmirArrayNew, and for a rank outside 1..32; attached threads.
VelmirArray* VelmirArrayNewMultiDimensional(VelmirClass* elementClass, const uintptr_t* lengths, int rank);
/// The class of arrays of `rank` dimensions (1..32) of the element class, made on first request. Null for a
/// null class, and after an error log for another rank; any thread.
VelmirClass* VelmirArrayClassGet(VelmirClass* elementClass, int rank);
/// Number of dimensions of an array (1 for one-dimensional arrays); 0 for null or a class that is not an array.
int VelmirArrayGetRank(const VelmirArray* array);
int VelmirArrayClassGetRank(const VelmirClass* arrayClass);
/// Length of dimension `dimension`; 0 when out of range.
uintptr_t VelmirArrayGetDimensionLength(const VelmirArray* array, int dimension);
/// Element size of an array class (the element class's value size); 0 for a class that is not an array.
uint32_t VelmirArrayElementSize(const VelmirClass* arrayClass);
