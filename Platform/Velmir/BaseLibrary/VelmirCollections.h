// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The base library's collections as native code reads and writes them in place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirObject.h"

struct VelmirException;

// System.Collections.Generic.List`1 (and System.Collections.ArrayList, which shares the layout): the items
// array (its length is the capacity), the element count, and a version that changes on every modification so
// enumerators notice. Native code that fills a list writes `_items` and `_size` and bumps `_version`.
struct VelmirList : VelmirObject
{
    VelmirArray* _items;
    int32_t _size;
    int32_t _version;
};
VELMIR_ASSERT_OFFSET(VelmirList, _items, 16)
VELMIR_ASSERT_OFFSET(VelmirList, _size, 24)
VELMIR_ASSERT_OFFSET(VelmirList, _version, 28)
static_assert(sizeof(VelmirList) == 32);

// System.Collections.Generic.Dictionary`2 (and System.Collections.Hashtable): entries in parallel arrays
// filled in insertion order; removed entries form a free list that later additions reuse first.
struct VelmirDictionary : VelmirObject
{
    VelmirArray* _buckets;   // Int32[]: 1 + index of the first entry of each bucket, 0 = empty
    VelmirArray* _hashCodes; // Int32[]: hash of each entry, -1 for a free entry
    VelmirArray* _next;      // Int32[]: index of the next entry in the bucket (or the free list), -1 = end
    VelmirArray* _keys;      // TKey[]
    VelmirArray* _values;    // TValue[]
    int32_t _count;          // entries used so far, free ones included
    int32_t _freeList;       // first free entry, -1 = none
    int32_t _freeCount;
    int32_t _version;
};
VELMIR_ASSERT_OFFSET(VelmirDictionary, _buckets, 16)
static_assert(sizeof(VelmirDictionary) == 72);

/// New empty list of a List`1 instance class (or ArrayList) with room for `capacity` items; null after an
/// error log for a class that is not one or a negative capacity; attached threads.
VelmirList* VelmirListNew(VelmirClass* listClass, int32_t capacity = 0);
/// Appends the value stored at `value` (the element data; for references the address of the reference),
/// growing the items array; attached threads.
void VelmirListAdd(VelmirList* list, const void* value);
/// Address of item `index`; null when out of range.
void* VelmirListAddressAt(VelmirList* list, int32_t index);
/// Element class of a List`1 instance (System.Object for ArrayList); null for other classes.
VelmirClass* VelmirListElementClass(const VelmirClass* listClass);
