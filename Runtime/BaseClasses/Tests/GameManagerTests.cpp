// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/Tests/ObjectTestWorld.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// Tests the table that keeps one manager object per slot: how a slot fills and empties, which
// class it expects, how managers are named and how loading the global managers fails. Tests that
// put objects into the table use the fixture, because the table outlives a single test and
// TearDown has to empty it again. The plain TESTs store nothing in a slot, so they do without it.
class GameManagerTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (int slot = 0; slot < kManagerSlotCount; ++slot)
        {
            // Destroying the manager is what empties the slot; nothing is set to null by hand. For
            // an empty slot this passes null.
            DeleteObjectInstance(GetManagerFromTable(slot));
            EXPECT_FALSE(IsManagerInTable(slot));
        }
    }
};
} // namespace

TEST_F(GameManagerTest, DestroyedManagerLeavesItsSlot)
{
    TestRenderSettings* renderSettings = CreateTestObject<TestRenderSettings>();
    SetManagerInTable(kManagerRenderSettings, renderSettings);
    EXPECT_EQ(GetManagerFromTable(kManagerRenderSettings), renderSettings);
    // The table gets no separate call. If destruction did not clear the slot, the table would keep
    // a dangling pointer.
    DeleteObjectInstance(renderSettings);
    EXPECT_EQ(GetManagerFromTable(kManagerRenderSettings), nullptr);
}

TEST(GameManager, ExpectedClassesAreLookedUpByName)
{
    const GameManagerTable& table = GetManagerTable();
    EXPECT_EQ(table.types[kManagerBuildSettings], TypeOf<TestBuildSettings>());
    EXPECT_EQ(table.types[kManagerRenderSettings], TypeOf<TestRenderSettings>());
    // Classes not registered in this build leave their slot's type null.
    EXPECT_EQ(table.types[kManagerNavMeshProjectSettings], nullptr);
    EXPECT_STREQ(GetManagerClassName(kManagerNavMeshProjectSettings), "NavMeshProjectSettings");
    // The slot count is one past the last valid index, so an out-of-range slot has to give null.
    EXPECT_EQ(GetManagerFromTable(kManagerSlotCount), nullptr);
}

TEST(GameManager, ManagersAreNamedAfterTheirClass)
{
    TestBuildSettings* buildSettings = CreateTestObject<TestBuildSettings>();
    TestRenderSettings* renderSettings = CreateTestObject<TestRenderSettings>();
    EXPECT_STREQ(buildSettings->GetName(), "BuildSettings");
    EXPECT_STREQ(renderSettings->GetName(), "RenderSettings");
    DeleteObjectInstance(buildSettings);
    DeleteObjectInstance(renderSettings);
}

TEST_F(GameManagerTest, MistypedGlobalManagerStopsStartUpNamingTheSlotsClass)
{
    FakePersistentObjectStore store;
    // The object with local ID 11 (slot 10, build settings) is a render settings manager.
    store.fileObjects.push_back({1001, TypeOf<TestPlayerSettings>(), 1});
    store.fileObjects.push_back({1002, TypeOf<TestInputManager>(), 2});
    // Local IDs are one above the slot index: 1 is slot 0 and 11 is slot 10. Nothing is stored for
    // IDs 3 to 10, yet loading has to get as far as slot 10.
    store.fileObjects.push_back({1011, TypeOf<TestRenderSettings>(), 11});
    const core::string error = LoadGlobalGameManagers("globalgamemanagers");
    EXPECT_STREQ(error.c_str(),
                 "Failed to load BuildSettings (internal index #10).\r\nMost likely data file is corrupted, or built "
                 "with mismatching\r\neditor and platform support versions.");
    EXPECT_NE(GetManagerFromTable(kManagerBuildSettings), nullptr); // stored before the type test fails
    // Loading starts with slot 0, hence local ID 1.
    EXPECT_EQ(store.calls[0], "PathAndLocalIDToInstanceID globalgamemanagers 1");
}

TEST_F(GameManagerTest, MissingGlobalManagerStopsStartUp)
{
    FakePersistentObjectStore store;
    const core::string error = LoadGlobalGameManagers("globalgamemanagers");
    // Searching backwards from position 0 can match only at the start, so this is a starts-with
    // test.
    EXPECT_EQ(std::string(error.c_str()).rfind("Failed to load PlayerSettings (internal index #0).", 0), 0u);
    EXPECT_FALSE(IsManagerInTable(kManagerPlayerSettings));
}
