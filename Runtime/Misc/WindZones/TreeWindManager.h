// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The tree wind manager: once per frame (the "PreUpdate/WindUpdate" step) it hands every registered tree wind
// simulation its wind and advances it. The global wind (directional zones) is computed at most once per update
// time; a tree renderer adds the spherical zones that act on its bounds. Trees and terrain are not in this build
// yet, so the lists stay empty and the step only keeps the global wind current. Main thread only.
#pragma once

#include <vector>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"

// A tree's wind simulation as far as the manager drives it.
class TreeWind
{
public:
    virtual ~TreeWind() = default;
    virtual Vector3f GetDirection() const = 0;
    virtual void SetWind(const Vector3f& direction, float strength) = 0;
    /// Advances the simulation to `time`; `reset` starts it afresh from the wind just set.
    virtual void Advance(double time, bool reset) = 0;
};

class TreeWindManager
{
public:
    struct WindRecord
    {
        TreeWind* wind;
        bool needsReset;
    };
    struct TreeRenderer
    {
        TreeWind* wind;
        bool needsReset;
        AABB bounds;
    };

    /// The directional zones' wind for the fixed process-wide box, recomputed only when the last update's time
    /// differs from the time the cached value was computed at.
    Vector3f GetGlobalWind();
    /// One frame at time `time`: each record and renderer is reset (with the global wind, plus the spherical
    /// zones for a renderer) when it needs it, otherwise advanced.
    void Update(float time);

    std::vector<WindRecord>& GetWindRecords() { return m_Records; }
    std::vector<TreeRenderer>& GetTreeRenderers() { return m_Renderers; }
    int GetGlobalWindComputeCount() const { return m_ComputeCount; }

private:
    std::vector<WindRecord> m_Records;
    std::vector<TreeRenderer> m_Renderers;
    Vector3f m_GlobalWind{0.0f, 0.0f, 0.0f};
    float m_GlobalWindTime = -1.0f;
    float m_LastUpdateTime = 0.0f;
    int m_ComputeCount = 0;
};

/// The process-wide manager (created on first use, freed by the runtime clean-up).
TreeWindManager& GetTreeWindManager();
/// The "PreUpdate/WindUpdate" step: Update with the time manager's current frame time (0 without one).
void WindUpdate();
