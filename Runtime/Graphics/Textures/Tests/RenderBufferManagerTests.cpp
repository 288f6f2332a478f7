// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/RenderBufferManager.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Textures/Tests/RenderTextureTestSupport.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Exercises the pool that lends temporary render textures and compute buffers and takes them back
// for reuse. A request is answered from the free list when an equal entry waits there, otherwise
// by a new object; a release puts the object on that list, and collections age it until it is
// destroyed. Most tests use the fixture's own m_Pool, while one drives the engine-wide pool
// through its free functions. This flag decides whether the camera size query succeeds, and the
// fixture resets it after each test.
bool s_HasCamera = false;
// Writes a size even when it reports failure, so the "no camera" row shows that the returned value
// decides and not the numbers left in the outputs.
bool TestCameraSize(int* outWidth, int* outHeight)
{
    *outWidth = 1280;
    *outHeight = 720;
    return s_HasCamera;
}

class RenderBufferManagerTest : public RenderTextureTestBase
{
protected:
    RenderBufferManagerTest() { SetTempBufferCameraSizeQuery(&TestCameraSize); }
    ~RenderBufferManagerTest() override
    {
        SetTempBufferCameraSizeQuery(nullptr);
        // The flag is static and would otherwise carry a camera over into the next test.
        s_HasCamera = false;
    }

    // Asks for 24 depth bits and read-write mode 0, so two calls with the same arguments form
    // equal requests and can share a texture.
    RenderTexture* Get(int width, int height, uint32_t tempFlags = 0, int antiAliasing = 1, int colorFormat = 0)
    {
        return m_Pool.GetTempBuffer(width, height, 24, colorFormat, 0, tempFlags, antiAliasing);
    }
    // Looks the object up by its ID, which stays usable after destruction, where following the old
    // pointer would not.
    static bool Alive(int32_t instanceID) { return InstanceIDToObject(instanceID) != nullptr; }

    RenderBufferManager m_Pool; // destroyed before the fixture's own texture clean-up
};
} // namespace

TEST_F(RenderBufferManagerTest, AReleasedTextureIsHandedOutAgainForAnEqualRequest)
{
    RenderTexture* first = Get(256, 256);
    RenderTexture* second = Get(256, 256);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // The name holds a running creation number and the size, which tells the two equal textures
    // apart.
    EXPECT_STREQ(first->GetName(), "TempBuffer 1 256x256");
    EXPECT_STREQ(second->GetName(), "TempBuffer 2 256x256");
    EXPECT_TRUE(first->IsCreated());
    EXPECT_EQ(first->GetHideFlags(), 61u);
    EXPECT_EQ(m_Pool.GetUsedTextureCount(), 2);

    // Changes the filter so that the checks after reuse can show the pool putting back bilinear
    // filtering and clamping.
    first->SetFilterMode(0);
    m_Pool.ReleaseTempBuffer(first);
    EXPECT_EQ(m_Pool.GetFreeTextureCount(), 1);
    EXPECT_TRUE(first->IsCreated()); // surfaces are kept for the next user
    const int surfacesBefore = m_Device->CountCalls("CreateColorRenderSurfacePlatform(");

    EXPECT_EQ(Get(256, 256), first);
    // An unchanged count proves that reuse kept the surfaces instead of making them again.
    EXPECT_EQ(m_Device->CountCalls("CreateColorRenderSurfacePlatform("), surfacesBefore);
    EXPECT_EQ(first->m_TextureSettings.m_FilterMode, kTexFilterBilinear);
    EXPECT_EQ(first->m_TextureSettings.m_WrapU, kTexWrapClamp);
    EXPECT_EQ(m_Pool.GetFreeTextureCount(), 0);
    EXPECT_EQ(m_Pool.GetUsedTextureCount(), 2);
    EXPECT_EQ(m_Pool.GetTextureCreationCount(), 2u);
}

TEST_F(RenderBufferManagerTest, ADifferentDescriptionGetsANewTextureAndTheMostRecentlyReleasedComesFirst)
{
    RenderTexture* big = Get(256, 256);
    // The 256 x 256 texture is free during the next two requests, so each of them could take it if
    // size or mip flag were left out of the comparison.
    m_Pool.ReleaseTempBuffer(big);
    RenderTexture* small = Get(128, 128);
    EXPECT_NE(small, big);
    EXPECT_EQ(small->GetWidth(), 128);
    RenderTexture* mipped = Get(256, 256, kTempBufferMipMap);
    EXPECT_NE(mipped, big);
    EXPECT_EQ(m_Pool.GetFreeTextureCount(), 1);

    RenderTexture* other = Get(256, 256);
    EXPECT_EQ(other, big);
    RenderTexture* third = Get(256, 256);
    m_Pool.ReleaseTempBuffer(third);
    // Released last, so it heads the free list and is the first to go out again, before third.
    m_Pool.ReleaseTempBuffer(big);
    EXPECT_EQ(Get(256, 256), big); // the list head is the latest release
    EXPECT_EQ(Get(256, 256), third);
}

TEST_F(RenderBufferManagerTest, TexturesUnusedForFifteenFramesAreDestroyedByTheSixteenthCollection)
{
    RenderTexture* kept = Get(64, 64);
    RenderTexture* dropped = Get(64, 64);
    const int32_t keptID = kept->GetInstanceID();
    const int32_t droppedID = dropped->GetInstanceID();
    m_Pool.ReleaseTempBuffer(dropped);
    // Age counts collections, not time. After kTempBufferMaxAge calls the texture still lives, and
    // the next call destroys it.
    for (int frame = 0; frame < kTempBufferMaxAge; ++frame)
        m_Pool.GarbageCollect(kTempBufferMaxAge);
    EXPECT_TRUE(Alive(droppedID));
    EXPECT_EQ(m_Pool.GetFreeTextureCount(), 1);

    m_Pool.GarbageCollect(kTempBufferMaxAge);
    EXPECT_FALSE(Alive(droppedID));
    EXPECT_EQ(m_Pool.GetFreeTextureCount(), 0);
    EXPECT_TRUE(Alive(keptID)); // handed-out textures are not collected

    // A collection with age 0 (after a scene load) takes every free texture.
    m_Pool.ReleaseTempBuffer(kept);
    // At age 0 a texture released just before the call is old enough to go.
    m_Pool.GarbageCollect(0);
    EXPECT_FALSE(Alive(keptID));
}

TEST_F(RenderBufferManagerTest, ReleasingATextureTheManagerDidNotHandOutIsReported)
{
    RenderTexture* own = MakeTexture(64, 64);
    {
        // The inner scope ends this capture before the test goes on, so the later check reads a
        // log of its own.
        LogCapture log;
        m_Pool.ReleaseTempBuffer(own);
        EXPECT_TRUE(log.Contains("Attempting to release a non-temporary RenderTexture as a temporary texture."));
    }
    EXPECT_EQ(m_Pool.GetFreeTextureCount(), 0);
    m_Pool.ReleaseTempBuffer(nullptr); // ignored

    RenderTexture* temporary = Get(64, 64);
    m_Pool.ReleaseTempBuffer(temporary);
    LogCapture log;
    m_Pool.ReleaseTempBuffer(temporary);
    EXPECT_TRUE(log.Contains("Attempting to release a temporary RenderTexture that was already released."));
    EXPECT_EQ(m_Pool.GetFreeTextureCount(), 1);
    // This request empties the free list, so the next one must get a different texture. Had the
    // double release listed it twice, two users would now hold the same texture.
    EXPECT_EQ(Get(64, 64), temporary);
    EXPECT_NE(Get(64, 64), temporary); // it was listed once only
}

TEST_F(RenderBufferManagerTest, RequestSizesFollowTheCameraAndImpossibleRequestsGiveNull)
{
    struct Case
    {
        const char* name;
        bool camera;
        int width, height;
        uint32_t tempFlags;
        int antiAliasing;
        int expectedWidth, expectedHeight; // 0: null
    };
    // A size below 1 refers to the camera's 1280 x 720: -2 gives 1280 / 2 = 640 and 0 gives the
    // full 720. In the 512 x 0 row the single size below 1 is enough to replace both, so 512
    // becomes 1280. Cubes must be powers of two, which 100 is not.
    const Case kCases[] = {
        {"half camera width", true, -2, 0, 0, 1, 640, 720},
        {"no camera", false, -2, 0, 0, 1, 0, 0},
        {"any size under 1 takes the camera's", true, 512, 0, 0, 1, 1280, 720},
        {"cube not a power of two", true, 100, 100, kTempBufferCube, 1, 0, 0},
        {"cube", true, 128, 128, kTempBufferCube, 1, 128, 128},
        {"camera-relative cube", true, 0, 0, kTempBufferCube, 1, 0, 0},
        {"no samples", true, 64, 64, 0, 0, 0, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        s_HasCamera = c.camera;
        LogCapture log; // impossible requests say nothing
        RenderTexture* texture = Get(c.width, c.height, c.tempFlags, c.antiAliasing);
        if (c.expectedWidth == 0)
        {
            EXPECT_EQ(texture, nullptr);
            EXPECT_EQ(log.Text(), "");
            continue;
        }
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetWidth(), c.expectedWidth);
        EXPECT_EQ(texture->GetHeight(), c.expectedHeight);
    }
}

TEST_F(RenderBufferManagerTest, DescriptorsFollowTheTemporaryFlags)
{
    // Made without script flags, so it has automatic mips and no script mark. The script request
    // below differs in each of these.
    RenderTexture* plain = Get(64, 64);
    // Outside linear colour space the sRGB request is dropped.
    EXPECT_EQ(plain->GetCreationFlags(), uint32_t(kRTFlagFlipped | kRTFlagAutoGenerateMips));
    EXPECT_EQ(plain->GetRenderTextureDesc().dimension, 2);
    EXPECT_EQ(plain->GetDepthFormat(), 2); // 24 bits: depth with stencil
    RenderTexture* script = Get(64, 64, kTempBufferCreatedFromScript | kTempBufferMipMap | kTempBufferNoAutoMips);
    // kTempBufferNoAutoMips works by leaving a flag out: kRTFlagAutoGenerateMips is missing here
    // although it is on for a plain request.
    EXPECT_EQ(script->GetCreationFlags(), uint32_t(kRTFlagFlipped | kRTFlagCreatedFromScript | kRTFlagMipMap));
    EXPECT_FALSE(script->IsCreated()); // script temporaries make their surfaces on first use
}

TEST_F(RenderBufferManagerTest, ReleaseAllDestroysHandedOutAndFreeTextures)
{
    // One texture stays handed out and one is free, so ReleaseAll has to empty both lists. The IDs
    // are kept because the pointers are dead afterwards.
    const int32_t used = Get(32, 32)->GetInstanceID();
    RenderTexture* free = Get(32, 32);
    const int32_t freeID = free->GetInstanceID();
    m_Pool.ReleaseTempBuffer(free);
    m_Pool.ReleaseAll();
    EXPECT_FALSE(Alive(used));
    EXPECT_FALSE(Alive(freeID));
    EXPECT_EQ(m_Pool.GetFreeTextureCount() + m_Pool.GetUsedTextureCount(), 0);
}

TEST_F(RenderBufferManagerTest, ATemporaryDestroyedElsewhereIsForgottenByThePool)
{
    RenderTexture* texture = Get(32, 32);
    m_Pool.ReleaseTempBuffer(texture);
    // Destroys the texture while it sits in the free list. The next request is equal to it, so a
    // stale entry would be handed out as a dead pointer.
    DestroyTexture(texture);
    RenderTexture* fresh = Get(32, 32);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(m_Pool.GetFreeTextureCount(), 0);
    EXPECT_EQ(m_Pool.GetUsedTextureCount(), 1);
}

TEST_F(RenderBufferManagerTest, ThePerFrameCollectionAgesTheEnginePool)
{
    // This is the shared engine pool and not m_Pool, so the test destroys it at the end to leave
    // nothing behind.
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* texture = pool.GetTempBuffer(16, 16, 0, 0, 0, 0, 1);
    const int32_t id = texture->GetInstanceID();
    pool.ReleaseTempBuffer(texture);
    // Runs kTempBufferMaxAge + 1 collections and checks before each one, so the texture must
    // survive up to the last call and be gone after it.
    for (int frame = 0; frame <= kTempBufferMaxAge; ++frame)
    {
        EXPECT_TRUE(Alive(id)) << frame;
        CollectTemporaryRenderTextures();
    }
    EXPECT_FALSE(Alive(id));

    // After a scene load every free texture goes at once; handed-out ones stay.
    RenderTexture* free = pool.GetTempBuffer(16, 16, 0, 0, 0, 0, 1);
    const int32_t freeID = free->GetInstanceID();
    const int32_t usedID = pool.GetTempBuffer(16, 16, 0, 0, 0, 0, 1)->GetInstanceID();
    pool.ReleaseTempBuffer(free);
    ReleaseFreeTemporaryRenderTextures();
    EXPECT_FALSE(Alive(freeID));
    EXPECT_TRUE(Alive(usedID));

    // Destroying the manager also destroys textures still handed out, which the scene-load release
    // before it had spared.
    DestroyRenderBufferManager();
    EXPECT_FALSE(Alive(usedID));
    CollectTemporaryRenderTextures(); // nothing to collect without a manager
}

TEST_F(RenderBufferManagerTest, ReleasedBuffersAreReusedByKeyAndCollectedWithTheTextures)
{
    // Size, target and the third argument together form the key of a buffer request. The two
    // requests below differ from this one in a single part each, and both miss the free buffer.
    GfxBuffer* constants = m_Pool.GetTempComputeBuffer(256, 128, 0);
    ASSERT_NE(constants, nullptr);
    EXPECT_EQ(constants->GetDesc().size, 256u);
    EXPECT_EQ(constants->GetDesc().target, 128u);
    EXPECT_EQ(m_Device->CountCalls("InitializeBuffer(0)"), 1);
    m_Pool.ReleaseTempComputeBuffer(constants);
    m_Pool.ReleaseTempComputeBuffer(nullptr); // ignored
    EXPECT_EQ(m_Pool.GetFreeBufferCount(), 1);

    GfxBuffer* larger = m_Pool.GetTempComputeBuffer(512, 128, 0);
    EXPECT_NE(larger, constants);
    GfxBuffer* dynamic = m_Pool.GetTempComputeBuffer(256, 128, 1);
    EXPECT_NE(dynamic, constants);
    EXPECT_EQ(m_Pool.GetTempComputeBuffer(256, 128, 0), constants);
    EXPECT_EQ(m_Pool.GetFreeBufferCount(), 0);

    for (GfxBuffer* buffer : {constants, larger, dynamic})
        m_Pool.ReleaseTempComputeBuffer(buffer);
    // Buffers age by the same count as textures: kTempBufferMaxAge collections leave all three,
    // and one more deletes them.
    for (int frame = 0; frame < kTempBufferMaxAge; ++frame)
        m_Pool.GarbageCollect(kTempBufferMaxAge);
    EXPECT_EQ(m_Pool.GetFreeBufferCount(), 3);
    EXPECT_EQ(m_Device->CountCalls("DeleteBuffer("), 0);
    m_Pool.GarbageCollect(kTempBufferMaxAge);
    EXPECT_EQ(m_Pool.GetFreeBufferCount(), 0);
    EXPECT_EQ(m_Device->CountCalls("DeleteBuffer("), 3);

    m_Pool.ReleaseTempComputeBuffer(m_Pool.GetTempComputeBuffer(64, 128, 0));
    m_Pool.ReleaseAll();
    // The count runs on from the three deletions above, so 4 means that ReleaseAll deleted the one
    // free buffer.
    EXPECT_EQ(m_Device->CountCalls("DeleteBuffer("), 4);
}

TEST_F(RenderBufferManagerTest, InLinearColourSpaceSRGBStaysExceptForTheDefaultHDRFormat)
{
    SettingsTestObject<PlayerSettings> settings;
    settings->m_ActiveColorSpace = 1;
    // The table gets a plain pointer to a local object, so the entry is cleared at the end of the
    // test, before settings goes out of scope.
    SetManagerInTable(kManagerPlayerSettings, &*settings);
    // A precondition of the table below: if format 9 resolved to 0, its first and last rows would
    // ask for opposite results from the same request.
    ASSERT_NE(ResolveRenderTextureFormat(9), 0) << "the default HDR format is not the plain one";
    struct Case
    {
        int colorFormat;
        int readWrite;
        bool sRGB;
    };
    // Format 0 keeps sRGB unless read-write mode 1 is asked for. The default HDR format loses it
    // in both spellings, as 9 and as the format that 9 resolves to.
    const Case cases[] = {{0, 0, true}, {0, 1, false}, {9, 0, false}, {ResolveRenderTextureFormat(9), 0, false}};
    for (const Case& c : cases)
    {
        RenderTexture* texture = m_Pool.GetTempBuffer(32, 32, 0, c.colorFormat, c.readWrite, 0, 1);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ((texture->GetCreationFlags() & kRTFlagSRGB) != 0, c.sRGB) << c.colorFormat << " " << c.readWrite;
        EXPECT_EQ(texture->GetRenderTextureDesc().colorFormat, c.colorFormat) << "the requested format is kept";
    }
    SetManagerInTable(kManagerPlayerSettings, nullptr);
}
