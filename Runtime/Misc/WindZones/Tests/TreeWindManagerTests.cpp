// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/WindZones/TreeWindManager.h"

#include <gtest/gtest.h>

#include "Runtime/Misc/WindZones/WindZoneRegistry.h"

namespace
{
// Stands in for a tree's simulation and records what the manager hands it, so the tests can tell a
// reset from a plain advance and read the wind that was set. The manager holds raw pointers to
// these objects, which live on the test's stack. A second test counts how often the global wind is
// computed.
class RecordingWind : public TreeWind
{
public:
    Vector3f GetDirection() const override { return direction; }
    void SetWind(const Vector3f& newDirection, float newStrength) override
    {
        direction = newDirection;
        strength = newStrength;
    }
    void Advance(double time, bool reset) override
    {
        lastTime = time;
        resets += reset ? 1 : 0;
        advances += 1;
    }

    Vector3f direction{0.0f, 0.0f, 1.0f};
    // Starts non-zero, so a strength of 0 afterwards proves that SetWind was called.
    float strength = 3.0f;
    double lastTime = -1.0;
    int resets = 0;
    int advances = 0;
};

TEST(TreeWindManager, WithoutZonesATreeResetKeepsItsDirectionWithNoStrength)
{
    // The registry is process-wide; a zone left in it would give the reset a real wind.
    ASSERT_TRUE(GetWindZoneRegistry().IsEmpty());
    TreeWindManager manager;
    RecordingWind record;
    RecordingWind renderer;
    manager.GetWindRecords().push_back({&record, true});
    manager.GetTreeRenderers().push_back({&renderer, true, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1))});
    manager.Update(0.5f);
    EXPECT_EQ(record.direction, Vector3f(0, 0, 1));
    EXPECT_EQ(record.strength, 0.0f);
    EXPECT_EQ(record.resets, 1);
    EXPECT_EQ(renderer.strength, 0.0f);
    EXPECT_FALSE(manager.GetWindRecords()[0].needsReset);
    manager.Update(0.75f);
    // The flag was cleared by the first update, so the second one only advances.
    EXPECT_EQ(record.resets, 1);
    EXPECT_EQ(record.advances, 2);
    EXPECT_DOUBLE_EQ(record.lastTime, 0.75);
}

TEST(TreeWindManager, TheGlobalWindIsComputedOncePerUpdateTime)
{
    TreeWindManager manager;
    manager.Update(1.0f);
    manager.GetGlobalWind();
    // Taken as a baseline because the first Update already computes once, for the initial time 0,
    // and the query after it once more, for time 1.
    const int atTimeOne = manager.GetGlobalWindComputeCount();
    manager.GetGlobalWind();
    manager.Update(1.0f); // the same update time again
    manager.GetGlobalWind();
    EXPECT_EQ(manager.GetGlobalWindComputeCount(), atTimeOne);
    manager.Update(2.0f);
    manager.GetGlobalWind();
    manager.GetGlobalWind();
    EXPECT_EQ(manager.GetGlobalWindComputeCount(), atTimeOne + 1);
    EXPECT_EQ(manager.GetGlobalWind(), Vector3f(0, 0, 0));
}
} // namespace
