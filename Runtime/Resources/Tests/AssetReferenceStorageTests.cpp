// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/Resources/AssetReferenceStorage.h"
#include "Runtime/Resources/Tests/ResourcesTestWorld.h"
#include "Runtime/Serialize/Persistent/GenericSlowGarbageCollector.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Registered test assets, destroyed with the fixture.
class AssetReferenceStorageTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (Object* asset : m_Assets)
            DeleteObjectInstance(asset);
    }

    Object* NewAsset()
    {
        Object* asset = Object::CreateByType(TypeOf<ResourceTestAsset>(), TypeOf<ResourceTestAsset>(), kInstanceIDNone,
                                             kMemBaseObject, kCreateObjectDefault);
        m_Assets.push_back(asset);
        return asset;
    }

    std::vector<Object*> m_Assets;
};
} // namespace

TEST_F(AssetReferenceStorageTest, ReleaseCountsDownAndRemovesTheEntryAtZero)
{
    AssetReferenceStorage storage;
    storage.Release(0);
    storage.Release(42);
    EXPECT_EQ(storage.GetEntryCount(), 0u);

    storage.Retain(42);
    storage.Retain(42);
    storage.Retain(0); // holds nothing
    storage.Retain(-8);
    EXPECT_EQ(storage.GetEntryCount(), 2u);
    EXPECT_EQ(storage.GetReferenceCount(42), 2);
    storage.Release(42);
    EXPECT_EQ(storage.GetReferenceCount(42), 1);
    storage.Release(42);
    EXPECT_EQ(storage.GetReferenceCount(42), 0);
    EXPECT_EQ(storage.GetEntryCount(), 1u);
    storage.Release(42); // no longer in the table
    EXPECT_EQ(storage.GetEntryCount(), 1u);
    EXPECT_EQ(storage.GetReferenceCount(-8), 1);
}

TEST_F(AssetReferenceStorageTest, HeldAssetsBecomeRootsOfTheUnusedAssetCollection)
{
    Object* held = NewAsset();
    Object* free = NewAsset();
    Object* rootAndHeld = NewAsset();
    AssetReferenceStorage storage;
    storage.Retain(held->GetInstanceID());
    storage.Retain(rootAndHeld->GetInstanceID());
    storage.Retain(123456); // an ID the collection does not track

    GenericSlowGarbageCollector collector(kMemTempAlloc);
    collector.AddObject(held, false);
    collector.AddObject(free, false);
    collector.AddObject(rootAndHeld, true); // already marked: left as it is
    collector.CreateObjectMapping();
    EngineCallbacks::Get().collectUnusedAssetRoots.Invoke(collector);
    collector.Traverse();

    ASSERT_EQ(collector.GetEntryCount(), 3u);
    EXPECT_TRUE(collector.IsMarked(0));
    EXPECT_FALSE(collector.IsMarked(1));
    EXPECT_TRUE(collector.IsMarked(2));
    EXPECT_EQ(storage.GetEntryCount(), 3u); // marking does not change the table
}

TEST_F(AssetReferenceStorageTest, EmptyTableMarksNothing)
{
    Object* asset = NewAsset();
    AssetReferenceStorage storage;
    GenericSlowGarbageCollector collector(kMemTempAlloc);
    collector.AddObject(asset, false);
    collector.CreateObjectMapping();
    EngineCallbacks::Get().collectUnusedAssetRoots.Invoke(collector);
    collector.Traverse();
    EXPECT_FALSE(collector.IsMarked(0));
}

TEST_F(AssetReferenceStorageTest, StorageRegistersItsHandlerForItsLifetime)
{
    auto storage = std::make_unique<AssetReferenceStorage>();
    CallbackArray<GenericSlowGarbageCollector&>& roots = EngineCallbacks::Get().collectUnusedAssetRoots;
    EXPECT_TRUE(roots.IsRegistered(&AssetReferenceStorage::MarkRoots, storage.get()));
    void* const address = storage.get();
    storage.reset();
    EXPECT_FALSE(roots.IsRegistered(&AssetReferenceStorage::MarkRoots, address));
    // The process-wide storage exists from runtime initialisation on.
    EXPECT_TRUE(roots.IsRegistered(&AssetReferenceStorage::MarkRoots, &GetAssetReferenceStorage()));
}
