// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Arrays of transform accesses that jobs read (one {storage, node} per element), kept current by two
// hierarchy-change systems: "kTransformAccessArrayChangeHandle" (a storage was rebuilt or a subtree moved: the
// elements of its transforms get their new access) and "kTransformAccessArrayDestroyHandle" (the transforms are
// being destroyed: their elements become {null, 0} and leave the registry). Every changed array is flagged for a
// refresh. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/DynamicArray.h"

class Transform;

struct TransformAccessArray
{
    dynamic_array<TransformAccess> accesses;
    bool needsRefresh = false;
};

/// Registers the two hierarchy-change systems; Transform's class start-up.
void RegisterTransformAccessArraySystems();
/// Unregisters them and forgets every entry; Transform's class shut-down.
void UnregisterTransformAccessArraySystems();

/// Element `index` of `array` follows `transform`: it gets the transform's current access, and the transform's
/// node joins both systems.
void AddTransformAccessArrayElement(TransformAccessArray& array, int32_t index, Transform& transform);
/// Forgets every entry of `array` (before the array goes away).
void RemoveTransformAccessArray(const TransformAccessArray& array);
/// The number of entries that follow the transform of `instanceID`.
size_t CountTransformAccessArrayEntries(int32_t instanceID);
