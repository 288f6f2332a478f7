// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/WindZones/WindZoneRegistry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/Tests/TransformTestWorld.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Places wind zones in a transform world and compares the wind the registry computes for a fixed
// box with values worked out by hand. Zone builds a zone, the test adds it to the registry, and
// TearDown takes every zone out again before the transforms go away. The zones are linked through
// their own next pointer, so they live in a fixed array whose addresses do not change.
class WindZoneTest : public TransformTest
{
protected:
    // Only fills a slot and returns a reference to it; the caller still has to add it. The array
    // has room for eight zones per test.
    WindZone& Zone(int mode, const Vector3f& position, float radius, float strength)
    {
        Transform* transform = MakeTransform("Wind");
        transform->SetPosition(position);
        m_Zones[m_Count] = WindZone{transform, mode, radius, strength};
        return m_Zones[m_Count++];
    }
    void TearDown() override
    {
        // Runs over every zone made, including those a test never added or has already removed, so
        // Remove has to accept an unlisted zone.
        for (int i = 0; i < m_Count; ++i)
            m_Registry.Remove(m_Zones[i]);
        TransformTest::TearDown();
    }

    WindZoneRegistry m_Registry;
    WindZone m_Zones[8];
    int m_Count = 0;
    // Centre and half extents: the box spans -1 to 1 in x and z, and -2 to 2 in y.
    const AABB m_Box{Vector3f(0, 0, 0), Vector3f(1, 2, 1)};
};

TEST_F(WindZoneTest, AnEmptyListGivesNoWind)
{
    EXPECT_TRUE(m_Registry.IsEmpty());
    EXPECT_EQ(m_Registry.ComputeWind(m_Box, kWindZoneSpherical), Vector3f(0, 0, 0));
    EXPECT_EQ(GetWindZoneRegistry().ComputeWind(m_Box, kWindZoneDirectional), Vector3f(0, 0, 0));
}

TEST_F(WindZoneTest, ASphericalZoneEndingExactlyAtTheBoxDoesNotAct)
{
    // The box's nearest face is at x = 1; the zone at x = 4 with radius 3 just reaches it.
    m_Registry.Add(Zone(kWindZoneSpherical, Vector3f(4, 0, 0), 3.0f, 2.0f));
    // The distance to the box is 4 - 1 = 3, equal to the radius, so touching does not count as
    // reaching.
    EXPECT_EQ(m_Registry.ComputeWind(m_Box, kWindZoneSpherical), Vector3f(0, 0, 0));
}

TEST_F(WindZoneTest, ASphericalZoneInsideTheBoxActsWithFullStrengthTowardsTheUpperMiddle)
{
    // y = -1 lies inside the box, so the distance to it is 0 and even a radius of 0.5 reaches.
    m_Registry.Add(Zone(kWindZoneSpherical, Vector3f(0, -1, 0), 0.5f, 3.0f));
    // Aims at (0, 0 + 2 * 0.5, 0): straight up, strength unscaled.
    const Vector3f wind = m_Registry.ComputeWind(m_Box, kWindZoneSpherical);
    EXPECT_NEAR(wind.x, 0.0f, 1e-6f);
    // The zone is 2 below its aim point, yet the wind is 3: only the direction comes from that
    // offset, not the length.
    EXPECT_NEAR(wind.y, 3.0f, 1e-5f);
    EXPECT_NEAR(wind.z, 0.0f, 1e-6f);
}

TEST_F(WindZoneTest, EachQueryTakesOnlyZonesOfItsMode)
{
    m_Registry.Add(Zone(kWindZoneSpherical, Vector3f(0, -1, 0), 5.0f, 1.0f));
    // Unrotated: it blows along (0, 0, 1), wherever it stands.
    m_Registry.Add(Zone(kWindZoneDirectional, Vector3f(100, 0, 0), 0.0f, 2.0f));
    // The spherical zone also covers the box, so only the mode keeps its upward wind out of this
    // result.
    const Vector3f global = m_Registry.ComputeWind(m_Box, kWindZoneDirectional);
    EXPECT_NEAR(global.z, 2.0f, 1e-5f);
    EXPECT_NEAR(global.y, 0.0f, 1e-6f);
    const Vector3f local = m_Registry.ComputeWind(m_Box, kWindZoneSpherical);
    EXPECT_NEAR(local.y, 1.0f, 1e-5f);
    EXPECT_NEAR(local.z, 0.0f, 1e-6f);
}

TEST_F(WindZoneTest, ZonesWithoutADirectionDoNotAct)
{
    // Radius 0, and a zone placed exactly on the point it aims at: neither gives NaN wind.
    m_Registry.Add(Zone(kWindZoneSpherical, Vector3f(0, 0, 0), 0.0f, 1.0f));
    // The aim point is (0, 1, 0) as well, so the offset has no length and cannot be normalised.
    m_Registry.Add(Zone(kWindZoneSpherical, Vector3f(0, 1, 0), 4.0f, 1.0f));
    const Vector3f wind = m_Registry.ComputeWind(m_Box, kWindZoneSpherical);
    EXPECT_EQ(wind, Vector3f(0, 0, 0));
    EXPECT_FALSE(std::isnan(wind.x));
}

TEST_F(WindZoneTest, RemovedZonesAreUnlinked)
{
    WindZone& zone = Zone(kWindZoneDirectional, Vector3f(0, 0, 0), 0.0f, 1.0f);
    m_Registry.Add(zone);
    m_Registry.Add(zone); // listed once
    m_Registry.Remove(zone);
    // Had the second Add linked the zone again, one Remove would not have emptied the list.
    EXPECT_TRUE(m_Registry.IsEmpty());
    EXPECT_EQ(zone.next, nullptr);
}
} // namespace
