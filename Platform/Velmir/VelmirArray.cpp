// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/Velmir/VelmirArray.h"

#include <cstdint>
#include <string>

#include "Platform/Velmir/VelmirDispatchCache.h"
#include "Platform/Velmir/VelmirMetadataInternal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
constexpr int kMaxRank = 32;
} // namespace

VelmirClass* VelmirArrayClassGet(VelmirClass* elementClass, int rank)
{
    if (elementClass == nullptr)
        return nullptr;
    KORVA_FAIL_COND_V(rank < 1 || rank > kMaxRank, nullptr, "Arrays of rank %d are not supported (element class %s)", rank,
                      VelmirClassFullName(elementClass).c_str());
    VelmirRuntimeState* state = VelmirGetRuntimeState();
    KORVA_FAIL_COND_V(state == nullptr, nullptr, "Cannot make an array class: the scripting runtime is not initialised");
    Mutex::ScopedLock lock(VelmirMetadataMutex());
    if (rank == 1 && elementClass->arrayClass != nullptr)
        return elementClass->arrayClass;
    if (rank > 1 && static_cast<int>(elementClass->rankedArrayClasses.size()) > rank - 2 &&
        elementClass->rankedArrayClasses[rank - 2] != nullptr)
        return elementClass->rankedArrayClasses[rank - 2];

    // Stored with the element class's image but not listed among its registered classes.
    VelmirImage* image = elementClass->image;
    VelmirClass& arrayClass = image->classStorage.emplace_back();
    arrayClass.image = image;
    arrayClass.nameSpace = elementClass->nameSpace;
    arrayClass.name = elementClass->name + "[" + std::string(static_cast<size_t>(rank - 1), ',') + "]";
    arrayClass.rank = rank;
    arrayClass.parent = state->corlibClasses[kVelmirCorlibArray];
    arrayClass.flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed | kVelmirTypeAttributeSerializable;
    arrayClass.instanceSize = static_cast<uint32_t>(kVelmirArrayElementsOffset);
    arrayClass.valueSize = kVelmirReferenceSize;
    arrayClass.shape = VelmirClassShape::Array;
    arrayClass.elementClass = elementClass;
    VelmirTypeCode code = rank == 1 ? kVelmirTypeSZArray : kVelmirTypeArray;
    arrayClass.byvalType = {code, false, &arrayClass, nullptr};
    arrayClass.byrefType = {code, true, &arrayClass, nullptr};
    if (rank == 1)
        elementClass->arrayClass = &arrayClass;
    else
    {
        if (static_cast<int>(elementClass->rankedArrayClasses.size()) <= rank - 2)
            elementClass->rankedArrayClasses.resize(static_cast<size_t>(rank - 1), nullptr);
        elementClass->rankedArrayClasses[rank - 2] = &arrayClass;
    }
    VelmirDispatchCacheInvalidate();
    return &arrayClass;
}

VelmirArray* VelmirArrayNewMultiDimensional(VelmirClass* elementClass, const uintptr_t* lengths, int rank)
{
    KORVA_FAIL_COND_V(elementClass == nullptr || lengths == nullptr, nullptr,
                      "Cannot create an array without element class or lengths");
    if (rank == 1)
        return VelmirArrayNew(elementClass, lengths[0]);
    VelmirClass* arrayClass = VelmirArrayClassGet(elementClass, rank);
    if (arrayClass == nullptr)
        return nullptr;
    size_t elementSize = elementClass->valueSize;
    uintptr_t total = 1;
    bool overflow = false;
    for (int i = 0; i < rank; ++i)
    {
        if (lengths[i] != 0 && total > SIZE_MAX / lengths[i])
            overflow = true;
        total *= lengths[i];
    }
    size_t boundsSize = sizeof(VelmirArrayBounds) * static_cast<size_t>(rank);
    overflow = overflow || (elementSize != 0 && total > (SIZE_MAX - kVelmirArrayElementsOffset - boundsSize - 8) / elementSize);
    KORVA_FAIL_COND_V(overflow, nullptr, "Cannot create a rank-%d array of %s: the size overflows", rank,
                      VelmirClassFullName(elementClass).c_str());
    size_t boundsOffset = (kVelmirArrayElementsOffset + static_cast<size_t>(total) * elementSize + 7) & ~size_t(7);
    VelmirObject* object = VelmirAllocateObject(arrayClass, boundsOffset + boundsSize, VelmirClassHasReferences(elementClass));
    if (object == nullptr)
        return nullptr;
    VelmirArray* array = static_cast<VelmirArray*>(object);
    // The bounds live inside the array's own allocation, so they stay exactly as long as the array.
    array->m_Bounds = reinterpret_cast<VelmirArrayBounds*>(reinterpret_cast<char*>(array) + boundsOffset);
    for (int i = 0; i < rank; ++i)
        array->m_Bounds[i] = {lengths[i], 0};
    array->m_Length = total;
    return array;
}

int VelmirArrayClassGetRank(const VelmirClass* arrayClass)
{
    return arrayClass != nullptr && arrayClass->shape == VelmirClassShape::Array ? arrayClass->rank : 0;
}

int VelmirArrayGetRank(const VelmirArray* array)
{
    return array != nullptr ? VelmirArrayClassGetRank(array->m_Class) : 0;
}

uintptr_t VelmirArrayGetDimensionLength(const VelmirArray* array, int dimension)
{
    int rank = VelmirArrayGetRank(array);
    if (dimension < 0 || dimension >= rank)
        return 0;
    return array->m_Bounds != nullptr ? array->m_Bounds[dimension].length : array->m_Length;
}

VelmirArray* VelmirArrayNew(VelmirClass* elementClass, uintptr_t length)
{
    KORVA_FAIL_COND_V(elementClass == nullptr, nullptr, "Cannot create an array of a null element class");
    VelmirClass* arrayClass = VelmirArrayClassGet(elementClass, 1);
    if (arrayClass == nullptr)
        return nullptr;
    size_t elementSize = elementClass->valueSize;
    KORVA_FAIL_COND_V(elementSize != 0 && length > (SIZE_MAX - kVelmirArrayElementsOffset) / elementSize, nullptr,
                      "Cannot create an array of %zu elements of %s: the size overflows", static_cast<size_t>(length),
                      VelmirClassFullName(elementClass).c_str());
    size_t size = kVelmirArrayElementsOffset + static_cast<size_t>(length) * elementSize;
    VelmirObject* object = VelmirAllocateObject(arrayClass, size, VelmirClassHasReferences(elementClass));
    if (object == nullptr)
        return nullptr;
    VelmirArray* array = static_cast<VelmirArray*>(object);
    array->m_Bounds = nullptr;
    array->m_Length = length;
    return array;
}

uintptr_t VelmirArrayGetLength(const VelmirArray* array)
{
    return array != nullptr ? array->m_Length : 0;
}

uint32_t VelmirArrayElementSize(const VelmirClass* arrayClass)
{
    return arrayClass != nullptr && arrayClass->shape == VelmirClassShape::Array ? arrayClass->elementClass->valueSize : 0;
}
