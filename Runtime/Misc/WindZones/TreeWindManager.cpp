// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/WindZones/TreeWindManager.h"

#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/WindZones/WindZoneRegistry.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
// Drives the registered tree winds once per frame: WindUpdate passes the frame time to the shared
// manager, whose Update gives wind to entries flagged for a reset and advances the others. The
// directional wind is cached by update time and shared by all entries, while each renderer adds
// the spherical wind at its own bounds.
RuntimeStatic<TreeWindManager> s_Manager(kMemDefault, "Terrain", "TreeWindManager");

// Directional zones act everywhere: any box serves.
const AABB kGlobalWindBounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));

void ResetWith(TreeWind& wind, const Vector3f& total, double time)
{
    // Splits the wind into unit direction and strength: (0, 3, 4) becomes (0, 0.6, 0.8) with
    // strength 5. A near-zero total has no usable direction, so the old one stays.
    const float length = Magnitude(total);
    if (length <= 0.000001f)
        wind.SetWind(wind.GetDirection(), 0.0f);
    else
        wind.SetWind(total * (1.0f / length), length);
    // Must follow SetWind, because a reset adopts the wind set last.
    wind.Advance(time, true);
}
} // namespace

Vector3f TreeWindManager::GetGlobalWind()
{
    if (m_GlobalWindTime != m_LastUpdateTime)
    {
        m_GlobalWind = GetWindZoneRegistry().ComputeWind(kGlobalWindBounds, kWindZoneDirectional);
        m_GlobalWindTime = m_LastUpdateTime;
        ++m_ComputeCount;
    }
    return m_GlobalWind;
}

void TreeWindManager::Update(float time)
{
    KORVA_ASSERT_MAIN_THREAD();
    const Vector3f global = GetGlobalWind();
    for (WindRecord& record : m_Records)
    {
        if (record.needsReset)
        {
            ResetWith(*record.wind, global, time);
            record.needsReset = false;
        }
        else
            record.wind->Advance(time, false);
    }
    for (TreeRenderer& renderer : m_Renderers)
    {
        if (renderer.needsReset)
        {
            ResetWith(*renderer.wind, global + GetWindZoneRegistry().ComputeWind(renderer.bounds, kWindZoneSpherical), time);
            renderer.needsReset = false;
        }
        else
            renderer.wind->Advance(time, false);
    }
    // Stored last: the GetGlobalWind call above still compares with the previous update's time,
    // and a query after this line computes afresh if the time moved.
    m_LastUpdateTime = time;
}

TreeWindManager& GetTreeWindManager()
{
    return *s_Manager.EnsureCreated();
}

void WindUpdate()
{
    const TimeManager* time = GetTimeManagerPtr();
    GetTreeWindManager().Update(time != nullptr ? static_cast<float>(time->GetCurTime()) : 0.0f);
}
