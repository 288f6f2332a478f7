// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The process-wide list of active wind zones and the query that sums their wind for a bounding box. Directional
// zones (mode 0) blow along their transform's forward axis everywhere; spherical zones (mode 1) blow from their
// position towards the box within their radius. Strength is never scaled by distance. Main thread only.
#pragma once

#include "Runtime/Math/Vector3.h"

class AABB;
class Transform;

enum WindZoneMode : int
{
    kWindZoneDirectional = 0,
    kWindZoneSpherical = 1,
};

// What the query reads of a wind zone; the wind zone component keeps one and links it while it is active.
struct WindZone
{
    const Transform* transform = nullptr; // position and orientation of the zone's game object
    int mode = kWindZoneDirectional;
    float radius = 20.0f;
    float mainStrength = 1.0f;

    // Links of the registry's circular list; both null while not listed.
    WindZone* next = nullptr;
    WindZone* previous = nullptr;
};

class WindZoneRegistry
{
public:
    WindZoneRegistry();
    /// Unlinks every zone still listed.
    ~WindZoneRegistry();
    WindZoneRegistry(const WindZoneRegistry&) = delete;
    WindZoneRegistry& operator=(const WindZoneRegistry&) = delete;

    /// Appends the zone (a listed zone is moved to the end).
    void Add(WindZone& zone);
    /// Unlinks the zone; a zone not listed is left alone.
    void Remove(WindZone& zone);
    bool IsEmpty() const { return m_Head.next == &m_Head; }

    /// The sum, in list order, of direction x strength of every zone of `mode` that acts on `bounds`.
    Vector3f ComputeWind(const AABB& bounds, int mode) const;
    /// Whether the zone acts on `bounds`, and in which direction with which strength. A spherical zone acts when
    /// 1 - d2 / r2 > 0 (d2: squared distance from its position to the box) and aims at the point half-way
    /// between the box's centre and top; a radius of 0 or below, or a zone at that very point, does not act
    /// (there is no direction). A directional zone acts along its transform's forward axis.
    static bool ZoneContribution(const WindZone& zone, const AABB& bounds, Vector3f& outDirection, float& outStrength);

private:
    WindZone m_Head; // the list's head: points to itself when empty
};

/// The process-wide registry (created on first use, freed by the runtime clean-up).
WindZoneRegistry& GetWindZoneRegistry();
