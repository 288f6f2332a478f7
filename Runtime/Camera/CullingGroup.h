// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A culling group as far as its life goes: made by script code, listed in the culling system's global list of
// groups while it lives, holding handles on its managed wrapper and target camera and its arrays of bounding
// spheres and distance bands. Its destructor leaves the list (the last entry takes its place), releases both
// handles and frees the arrays; its own memory (label Culling) is freed by whoever destroys it
// (DisposeCullingGroup, Runtime/Export/NativeRelease). The visibility tests themselves come with the culling
// system. Main thread: the list has no lock.
#pragma once

#include <cstddef>

#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/Utilities/DynamicArray.h"

class CullingGroup
{
public:
    /// Joins the culling system's list.
    CullingGroup();
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    ScriptingObjectHandle& GetManagedWrapperHandle() { return m_ManagedWrapper; }
    ScriptingObjectHandle& GetTargetCameraHandle() { return m_TargetCamera; }
    dynamic_array<float>& GetBoundingSpheres() { return m_BoundingSpheres; }
    dynamic_array<float>& GetBoundingDistances() { return m_BoundingDistances; }
    /// The place in the culling system's list.
    size_t GetListIndex() const { return m_ListIndex; }

private:
    ScriptingObjectHandle m_ManagedWrapper;
    ScriptingObjectHandle m_TargetCamera;
    dynamic_array<float> m_BoundingSpheres;   // x, y, z, radius per sphere
    dynamic_array<float> m_BoundingDistances;
    size_t m_ListIndex;
};

/// The culling system's list of live groups, in no particular order. Main thread.
const dynamic_array<CullingGroup*>& GetCullingGroups();
