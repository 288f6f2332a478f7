// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/SceneManager/Loading/GlobalManagerLoading.h"

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/PersistentObjectStore.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/SceneManager/Loading/PreloadData.h"
#include "Runtime/SceneManager/Loading/Tests/SceneLoadTestWorld.h"

namespace
{
// Runs LoadGlobalManagers on small files written by the tests and looks at the manager table and
// the instance ID map afterwards. Both are shared by the whole process, so the fixture clears
// leftovers before a test and deletes what the test loaded after it. Tests write their files
// first, load them, and pass the loaded assets' local IDs through Loaded() so that TearDown can
// find them.
class GlobalManagerLoadingTest : public SceneLoadTest
{
protected:
    void SetUp() override
    {
        SceneLoadTest::SetUp();
        // Scene loads of earlier tests leave their preload data behind, under instance IDs that the fresh
        // persistent manager hands out again.
        dynamic_array<Object*> stale(kMemTempAlloc);
        FindAllObjectsOfType(TypeOf<PreloadData>(), stale, false);
        // The objects are collected first and deleted from the list afterwards. A stale one left
        // under a reused ID could be found in place of the object the test has just loaded.
        for (Object* object : stale)
        {
            object->SetIsPersistent(false);
            DeleteObjectInstance(object);
        }
    }
    // The managers go first, then the recorded assets, and the base fixture last. Assets are kept
    // as IDs, not pointers, so one that was not loaded, was recorded twice or is already gone is
    // looked up as null and skipped.
    void TearDown() override
    {
        // Loaded managers leave their slots when destroyed.
        for (int slot = 0; slot < kGlobalManagerSlotCount; ++slot)
            if (Object* manager = GetManagerFromTable(slot))
                DeleteObjectInstance(manager);
        for (InstanceID id : m_Loaded)
            if (Object* object = FindObjectInInstanceIDMap(id))
                DeleteObjectInstance(object);
        SceneLoadTest::TearDown();
    }
    // The unchecked cast holds because the object is created with the same type T that is
    // returned.
    template <typename T> static T* Make()
    {
        return static_cast<T*>(Object::CreateByType(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
    // A managers file with the tag manager (slot 2) and the time manager (slot 7).
    void WriteManagers()
    {
        TagManager* tags = Make<TagManager>();
        tags->RegisterDefaultTag(20000, core::string("Ragdoll"));
        // The local ID in the file is the manager's slot plus one: slot 2 is written as 3 and slot
        // 7 as 8.
        WriteObjects("globalgamemanagers", {{3, tags}, {8, Make<TimeManager>()}});
    }
    // Besides working out the instance ID, this records it for TearDown, so a call matters even
    // where its result is not used.
    InstanceID Loaded(const char* file, int64_t localID)
    {
        const InstanceID id = PathAndLocalIDToInstanceID(PathOf(file).c_str(), localID);
        m_Loaded.push_back(id);
        return id;
    }

    std::vector<InstanceID> m_Loaded;
};
} // namespace

TEST_F(GlobalManagerLoadingTest, LoadsTheMaskedManagersAndThePreloadedAssets)
{
    WriteManagers();
    PreloadData* preload = Make<PreloadData>();
    PreloadData* asset = Make<PreloadData>();
    asset->SetName("ManagerAsset");
    // The preload data at local ID 1 names the asset at local ID 2, so finding the asset later
    // shows that the list was followed.
    preload->m_Assets.push_back(PPtr<Object>(asset));
    WriteObjects("globalgamemanagers.assets", {{1, preload}, {2, asset}});

    // The time manager's slot is left out of the mask.
    const uint32_t mask = kAllGlobalManagerSlots & ~(1u << kManagerTime);
    // With the time manager in slot 7 the mask clears bit 1 << 7, which is 128, and keeps the
    // others. An empty result string means success.
    const core::string error =
        LoadGlobalManagers(PathOf("globalgamemanagers").c_str(), PathOf("globalgamemanagers.assets").c_str(), mask);
    EXPECT_STREQ(error.c_str(), "");

    Object* tags = GetManagerFromTable(kManagerTag);
    ASSERT_NE(tags, nullptr);
    ASSERT_TRUE(tags->Is<TagManager>());
    EXPECT_EQ(static_cast<TagManager*>(tags)->StringToTag(core::string("Ragdoll")), 20000);
    // The file does hold a time manager, so its slot is empty because of the mask and not because
    // of the file.
    EXPECT_EQ(GetManagerFromTable(kManagerTime), nullptr);
    // Slots whose manager the file lacks stay empty.
    EXPECT_EQ(GetManagerFromTable(kManagerDelayedCall), nullptr);

    Object* loadedAsset = FindObjectInInstanceIDMap(Loaded("globalgamemanagers.assets", 2));
    ASSERT_NE(loadedAsset, nullptr);
    EXPECT_STREQ(loadedAsset->GetName(), "ManagerAsset");
    EXPECT_NE(FindObjectInInstanceIDMap(Loaded("globalgamemanagers.assets", 1)), nullptr);

    // A second run finds the loaded managers again and reads nothing twice.
    EXPECT_STREQ(LoadGlobalManagers(PathOf("globalgamemanagers").c_str(), PathOf("globalgamemanagers.assets").c_str(),
                                    kAllGlobalManagerSlots)
                     .c_str(),
                 "");
    // The same pointer as before shows that the tag manager was kept and not read into a second
    // object. The time manager, held back by the first mask, is loaded by this run.
    EXPECT_EQ(GetManagerFromTable(kManagerTag), tags);
    ASSERT_NE(GetManagerFromTable(kManagerTime), nullptr);
    EXPECT_TRUE(GetManagerFromTable(kManagerTime)->Is<TimeManager>());
}

// An object of the wrong type at local ID 1 and a file that does not exist give the same error
// text.
TEST_F(GlobalManagerLoadingTest, RefusesAnAssetsFileWithoutPreloadData)
{
    WriteManagers();
    WriteObjects("wrong.assets", {{1, Make<TagManager>()}});
    // Called for its record alone: the tag manager stored in this file is not the one in the
    // table, so TearDown has to find it by ID if it was loaded.
    Loaded("wrong.assets", 1);
    EXPECT_STREQ(
        LoadGlobalManagers(PathOf("globalgamemanagers").c_str(), PathOf("wrong.assets").c_str(), kAllGlobalManagerSlots).c_str(),
        "PreloadData is missing. It should always be there.");
    // The managers were loaded all the same.
    EXPECT_NE(GetManagerFromTable(kManagerTag), nullptr);

    EXPECT_STREQ(
        LoadGlobalManagers(PathOf("globalgamemanagers").c_str(), PathOf("missing.assets").c_str(), kAllGlobalManagerSlots)
            .c_str(),
        "PreloadData is missing. It should always be there.");
}
