// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/Velmir/VelmirArray.h"

#include <cstdint>

#include "Platform/Velmir/VelmirMetadataInternal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

VelmirClass* VelmirArrayClassGet(VelmirClass* elementClass, int rank)
{
    if (elementClass == nullptr)
        return nullptr;
    KORVA_FAIL_COND_V(rank != 1, nullptr, "Arrays of rank %d are not supported (element class %s)", rank,
                      VelmirClassFullName(elementClass).c_str());
    VelmirRuntimeState* state = VelmirGetRuntimeState();
    KORVA_FAIL_COND_V(state == nullptr, nullptr, "Cannot make an array class: the scripting runtime is not initialised");
    Mutex::ScopedLock lock(VelmirMetadataMutex());
    if (elementClass->arrayClass != nullptr)
        return elementClass->arrayClass;

    // Stored with the element class's image but not listed among its registered classes.
    VelmirImage* image = elementClass->image;
    VelmirClass& arrayClass = image->classStorage.emplace_back();
    arrayClass.image = image;
    arrayClass.nameSpace = elementClass->nameSpace;
    arrayClass.name = elementClass->name + "[]";
    arrayClass.parent = state->corlibClasses[kVelmirCorlibArray];
    arrayClass.flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed | kVelmirTypeAttributeSerializable;
    arrayClass.instanceSize = static_cast<uint32_t>(kVelmirArrayElementsOffset);
    arrayClass.valueSize = kVelmirReferenceSize;
    arrayClass.shape = VelmirClassShape::Array;
    arrayClass.elementClass = elementClass;
    arrayClass.byvalType = {kVelmirTypeSZArray, false, &arrayClass, nullptr};
    arrayClass.byrefType = {kVelmirTypeSZArray, true, &arrayClass, nullptr};
    elementClass->arrayClass = &arrayClass;
    return &arrayClass;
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
