// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/TerrainStartupData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/Misc/WindZones/TreeWindManager.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Utilities/FastPropertyName.h"
#include "Runtime/Utilities/MemoryPool.h"

namespace
{
// The module's start-up and exit as the runtime initialisation list runs them (orders -1, 0, 1, 1 and back), with
// the name registry and the process-wide pool list they build on.
class TerrainStartup : public testing::Test
{
protected:
    void SetUp() override
    {
        // The registry may already be filled by an earlier test; it is cleaned up in TearDown only
        // if this fixture initialised it, so names others still use survive.
        m_OwnNames = GetInternedPropertyNameCount() == 0;
        if (m_OwnNames)
            InitializeFastPropertyNames();
        m_OwnPoolList = GetRegisteredMemoryPools() == nullptr;
        if (m_OwnPoolList)
            InitializeMemoryPoolList();
        // A list that outlives the test keeps the registrations of earlier tests: only the ones behind count here.
        m_PoolsBefore = GetRegisteredMemoryPools()->size();
        // Another test may still hold the shared pool: then it was registered before and is not again.
        m_SharedPoolHeld = GetTerrainPool(kTerrainPoolMemPoolAlloc) != nullptr;
        // The starts follow their order values, lowest first. Both the name registry and the pool
        // list must exist by now, because the wind module interns names and the shared pool
        // registers itself.
        StartTerrainNodePool();
        StartTerrainVertexRecords();
        StartTreeWindModule();
        StartSharedPoolAllocPool();
        StartSharedPoolAllocPool(); // the second unit that asks for the shared pool
    }
    void TearDown() override
    {
        // Exact reverse of SetUp. The shared pool was started twice, so it is stopped twice to
        // give back both requests.
        StopSharedPoolAllocPool();
        StopSharedPoolAllocPool();
        StopTreeWindModule();
        StopTerrainVertexRecords();
        StopTerrainNodePool();
        // The list goes only after the pools are stopped, as the shared pool is registered in it.
        if (m_OwnPoolList)
            CleanupMemoryPoolList();
        if (m_OwnNames)
            CleanupFastPropertyNames();
    }

    bool m_OwnNames = false;
    bool m_OwnPoolList = false;
    // Index of the first list entry made by this fixture; the registration test starts its scan
    // here.
    size_t m_PoolsBefore = 0;
    // Has to be read before the starts in SetUp: afterwards the shared pool exists in any case and
    // the answer would say nothing.
    bool m_SharedPoolHeld = false;
};

TEST_F(TerrainStartup, ThePoolsAreMadeAsTheModuleAsksAndTheSharedOneIsRegisteredOnce)
{
    struct Expected
    {
        TerrainPool pool;
        const char* name;
        int blockSize;
        // Bytes asked for in the description, before rounding. 3600 becomes one page of 4096,
        // 38080 becomes ten pages (40960), and 32768 is already eight pages and stays as it is.
        int requestedBubble;
        int bubbleSize; // whole pages
        MemLabelIdentifier label;
        int order;
    };
    const Expected expected[] = {
        {kTerrainPoolQuadTreeNodeRenderer, "QuadTreeNodeRenderer", 288, 3600, 4096, kMemTerrain, -1},
        {kTerrainPoolSpeedTreeLocalWind, "SpeedTreeLocalWind", 1904, 38080, 40960, kMemTerrain, 1},
        {kTerrainPoolMemPoolAlloc, "MemPoolAlloc", 64, 32768, 32768, kMemPoolAlloc, 1},
    };
    for (const Expected& row : expected)
    {
        SCOPED_TRACE(row.name);
        const TerrainPoolDescription& description = GetTerrainPoolDescriptions()[row.pool];
        EXPECT_STREQ(description.name, row.name);
        EXPECT_EQ(description.blockSize, row.blockSize);
        EXPECT_EQ(description.bubbleSize, row.requestedBubble);
        EXPECT_EQ(description.label, row.label);
        EXPECT_EQ(description.order, row.order);
        // A missing pool ends the test here, since the lines below dereference the pointer.
        MemoryPool* pool = GetTerrainPool(row.pool);
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->GetBlockSize(), row.blockSize);
        EXPECT_EQ(pool->GetBubbleSize(), row.bubbleSize);
        // One round trip shows that the pool is usable, and the block goes back so that nothing is
        // outstanding when TearDown stops the pools.
        void* block = pool->Allocate();
        EXPECT_NE(block, nullptr);
        pool->Deallocate(block);
    }
    int registered = 0;
    const auto& pools = *GetRegisteredMemoryPools();
    // With a list of 5 entries before SetUp, the scan starts at index 5 and sees only what the
    // fixture added.
    for (size_t i = m_PoolsBefore; i < pools.size(); ++i)
    {
        MemoryPool* pool = pools[i];
        // Counted instead of merely found, so a second registration by the repeated
        // StartSharedPoolAllocPool would give 2 and fail.
        registered += pool == GetTerrainPool(kTerrainPoolMemPoolAlloc) ? 1 : 0;
        EXPECT_NE(pool, GetTerrainPool(kTerrainPoolSpeedTreeLocalWind));
        EXPECT_NE(pool, GetTerrainPool(kTerrainPoolQuadTreeNodeRenderer));
    }
    // If the shared pool was alive before SetUp, its entry lies in front of m_PoolsBefore and the
    // scan must find none.
    EXPECT_EQ(registered, m_SharedPoolHeld ? 0 : 1);
}

TEST_F(TerrainStartup, TheSixteenRecordsStartEmptyAndTheirBuffersAreFreedAtExit)
{
    TerrainVertexRecord* records = GetTerrainVertexRecords();
    ASSERT_NE(records, nullptr);
    for (int i = 0; i < kTerrainVertexRecordCount; ++i)
    {
        EXPECT_EQ(records[i].value, 0);
        EXPECT_EQ(records[i].buffer, nullptr);
    }
    // A buffer left in a record at exit is freed with it (the leak check of the run would report it otherwise).
    records[3].buffer = KORVA_MALLOC(kMemVertexData, 64);
    // The last of the sixteen records: the clean-up has to walk the whole array, not stop at the
    // first buffer it meets.
    records[15].buffer = KORVA_MALLOC(kMemVertexData, 16);
    // From here on the local records pointer must not be used; the array is fetched again after
    // the restart.
    StopTerrainVertexRecords();
    EXPECT_EQ(GetTerrainVertexRecords(), nullptr);
    // Started again so that the stop in TearDown has a matching start, and to show that record 3
    // does not inherit its old buffer.
    StartTerrainVertexRecords();
    EXPECT_EQ(GetTerrainVertexRecords()[3].buffer, nullptr);
}

TEST_F(TerrainStartup, TheWindLayoutsAndPropertyNamesAreInternedInTheirOrder)
{
    // Position matters as much as the name. _ST_WindBranchAdherences sits at index 7 here but at
    // index 3 in the reduced layout, so an index from one layout is not valid in the other.
    const char* const full[] = {"_WindEnabled",         "_ST_WindVector",      "_ST_WindGlobal",       "_ST_WindBranch",
                                "_ST_WindBranchTwitch", "_ST_WindBranchWhip",  "_ST_WindBranchAnchor", "_ST_WindBranchAdherences",
                                "_ST_WindTurbulences",  "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble",  "_ST_WindLeaf1Twitch",
                                "_ST_WindLeaf2Ripple",  "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch",  "_ST_WindFrondRipple"};
    const char* const reduced[] = {"_WindEnabled", "_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranchAdherences"};
    // The loop bounds are the module's constants while the tables hold sixteen and four names, so
    // a change to a layout has to be made in both places.
    for (int i = 0; i < kTreeWindFullLayoutPropertyCount; ++i)
        EXPECT_STREQ(GetTreeWindFullLayoutNames()[i], full[i]) << i;
    for (int i = 0; i < kTreeWindReducedLayoutPropertyCount; ++i)
        EXPECT_STREQ(GetTreeWindReducedLayoutNames()[i], reduced[i]) << i;
    EXPECT_NE(GetTreeWindFullLayoutID(), 0u);
    EXPECT_NE(GetTreeWindReducedLayoutID(), 0u);
    EXPECT_NE(GetTreeWindFullLayoutID(), GetTreeWindReducedLayoutID());

    size_t count = 0;
    const char* const* names = GetTerrainPropertyNames(count);
    // Fatal on purpose: the checks below index up to 43 and would read past a shorter table.
    ASSERT_EQ(count, 44u);
    EXPECT_STREQ(names[0], "_MainTex");
    EXPECT_STREQ(names[8], "_Control");
    EXPECT_STREQ(names[13], "_Splat0");
    EXPECT_STREQ(names[32], "_Smoothness3");
    EXPECT_STREQ(names[33], "_Wind");
    EXPECT_STREQ(names[43], "_ST_WindAnimation");
    // Names and IDs are parallel arrays. Resolving each ID back to its string catches a swapped or
    // skipped entry that the spot checks above would miss.
    for (size_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE(names[i]);
        EXPECT_NE(GetTerrainPropertyIDs()[i].index, -1);
        EXPECT_STREQ(GetTerrainPropertyIDs()[i].GetName(), names[i]);
    }
}

TEST_F(TerrainStartup, TheTerrainChangeMessageAndTheWindStep)
{
    const MessageDescriptor& message = GetTerrainChangedMessage();
    EXPECT_STREQ(message.name, "OnTerrainChanged");
    EXPECT_STREQ(message.parameterTypeName, "TerrainChangedFlags");
    EXPECT_EQ(message.options, kMessageOptionNone);

    auto& step = PlayerLoopCallbacks::Get().stepFunctions[kPreUpdateWindUpdate];
    // A copy of the slot's value, whereas step is a reference to the slot itself, so the install
    // below changes step but not previous.
    const auto previous = step;
    InstallWindUpdateStep();
    // An EXPECT, so that a mismatch does not leave the function before the slot is restored.
    EXPECT_EQ(step, &WindUpdate);
    step = previous;
}
} // namespace
