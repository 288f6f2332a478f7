// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/WindZones/WindZoneRegistry.h"

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
// Keeps the active wind zones in an intrusive circular list around a sentinel head and sums their
// wind for a box. Add and Remove only relink pointers stored in the caller's zones, so a zone has
// to be removed before its memory goes away. ComputeWind walks the list and asks ZoneContribution
// about each zone of the wanted mode.
RuntimeStatic<WindZoneRegistry> s_WindZoneRegistry(kMemDefault, "Wind", "WindZoneRegistry");
} // namespace

WindZoneRegistry::WindZoneRegistry()
{
    m_Head.next = &m_Head;
    m_Head.previous = &m_Head;
}

WindZoneRegistry::~WindZoneRegistry()
{
    WindZone* zone = m_Head.next;
    while (zone != &m_Head)
    {
        // Read before the links are cleared, or the walk would lose the rest of the list.
        WindZone* next = zone->next;
        zone->next = nullptr;
        zone->previous = nullptr;
        zone = next;
    }
    m_Head.next = &m_Head;
    m_Head.previous = &m_Head;
}

void WindZoneRegistry::Add(WindZone& zone)
{
    KORVA_ASSERT_MAIN_THREAD();
    // Unlinking first keeps the ring intact when the zone is already listed; an unlisted zone
    // passes straight through.
    Remove(zone);
    zone.previous = m_Head.previous;
    zone.next = &m_Head;
    m_Head.previous->next = &zone;
    m_Head.previous = &zone;
}

void WindZoneRegistry::Remove(WindZone& zone)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (zone.next == nullptr)
        return;
    zone.previous->next = zone.next;
    zone.next->previous = zone.previous;
    zone.next = nullptr;
    zone.previous = nullptr;
}

Vector3f WindZoneRegistry::ComputeWind(const AABB& bounds, int mode) const
{
    Vector3f wind(0.0f, 0.0f, 0.0f);
    for (const WindZone* zone = m_Head.next; zone != &m_Head; zone = zone->next)
    {
        if (zone->mode != mode)
            continue;
        Vector3f direction;
        float strength = 0.0f;
        if (ZoneContribution(*zone, bounds, direction, strength))
            wind = wind + direction * strength;
    }
    return wind;
}

bool WindZoneRegistry::ZoneContribution(const WindZone& zone, const AABB& bounds, Vector3f& outDirection, float& outStrength)
{
    if (zone.transform == nullptr)
        return false;
    if (zone.mode == kWindZoneSpherical)
    {
        if (!(zone.radius > 0.0f))
            return false;
        const Vector3f position = zone.transform->GetPosition();
        const float d2 = CalculateSqrDistance(position, bounds);
        // With radius 10, a squared distance of 36 gives 0.64 and acts, while 100 gives 0 and does
        // not. The negated test also rejects NaN.
        if (!(1.0f - d2 / (zone.radius * zone.radius) > 0.0f))
            return false;
        const Vector3f& center = bounds.GetCenter();
        // A centre at y 2 with a y extent of 4 is aimed at y 4.
        const Vector3f target(center.x, center.y + bounds.GetExtent().y * 0.5f, center.z);
        const Vector3f toTarget = target - position;
        const float length = Magnitude(toTarget);
        if (!(length > 0.0f))
            return false;
        outDirection = toTarget * (1.0f / length);
    }
    else
        outDirection = Normalize(zone.transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)));
    outStrength = zone.mainStrength;
    return true;
}

WindZoneRegistry& GetWindZoneRegistry()
{
    return *s_WindZoneRegistry.EnsureCreated();
}
