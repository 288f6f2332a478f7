// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The camera's shadow-map cache: the first entry of a light stays, and clearing gives each texture back once.
#include "Runtime/Camera/Lighting/CameraShadowMapCache.h"

#include <gtest/gtest.h>

#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"

namespace
{
// Follows pooled textures into and out of the cache, checking which entry a light keeps and how
// the pool's used and free counts move. The fixture brings up a test device and empties the pool,
// so buffers left by earlier tests cannot be handed out here. Each test takes textures from the
// pool, wraps them in map entries and inserts them under a light's number.
class CameraShadowMapCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Saved first, so that TearDown can undo whatever the next call does to the global caps.
        m_Caps = GetGraphicsCaps();
        MakeRenderTestFormatsRenderable();
        GetRenderBufferManager().ReleaseAll();
    }
    void TearDown() override
    {
        // The pool is emptied while the device still exists: m_Device is a member and is destroyed
        // after TearDown.
        GetRenderBufferManager().ReleaseAll();
        GetGraphicsCaps() = m_Caps;
    }
    static CameraShadowMap MapWith(RenderTexture* texture)
    {
        CameraShadowMap map;
        map.texture = texture;
        return map;
    }

    ScopedTestGfxDevice m_Device;
    GraphicsCaps m_Caps;
};

TEST_F(CameraShadowMapCacheTest, ASecondEntryForALightKeepsTheFirst)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* first = pool.GetTempBuffer(64, 64, 16, 0, 0, 0, 1);
    RenderTexture* second = pool.GetTempBuffer(32, 32, 16, 0, 0, 0, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    CameraShadowMapCache cache;
    EXPECT_EQ(cache.Find(7), nullptr);
    EXPECT_TRUE(cache.Insert(MapWith(first), 7));
    EXPECT_FALSE(cache.Insert(MapWith(second), 7));
    ASSERT_NE(cache.Find(7), nullptr);
    EXPECT_EQ(cache.Find(7)->texture, first);
    EXPECT_EQ(cache.size(), 1u);
    pool.ReleaseTempBuffer(second); // the refused entry's texture stayed the caller's
}

TEST_F(CameraShadowMapCacheTest, ClearingReleasesEachTextureOnceAndEntriesWithoutOneNothing)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* a = pool.GetTempBuffer(64, 64, 16, 0, 0, 0, 1);
    RenderTexture* b = pool.GetTempBuffer(32, 32, 16, 0, 0, 0, 1);
    // Counted with a and b already taken, so giving both back must read as used - 2.
    const int used = pool.GetUsedTextureCount();
    const int free = pool.GetFreeTextureCount();
    {
        CameraShadowMapCache cache;
        cache.Insert(MapWith(a), 3);
        // Sits between two real entries: it must neither change the counts nor stop Clear from
        // reaching b.
        cache.Insert(MapWith(nullptr), 4);
        cache.Insert(MapWith(b), 5);
        cache.Clear();
        EXPECT_TRUE(cache.empty());
        EXPECT_EQ(pool.GetUsedTextureCount(), used - 2);
        EXPECT_EQ(pool.GetFreeTextureCount(), free + 2);
        cache.Clear(); // nothing left to give back
        EXPECT_EQ(pool.GetFreeTextureCount(), free + 2);

        // An entry left at the end of the cache's life goes back too.
        cache.Insert(MapWith(pool.GetTempBuffer(64, 64, 16, 0, 0, 0, 1)), 3);
        // The request reuses a free 64 x 64 buffer, so the free count drops from two above the
        // start to one.
        EXPECT_EQ(pool.GetFreeTextureCount(), free + 1);
    }
    // The cache's destructor ran at the brace above and returned that buffer.
    EXPECT_EQ(pool.GetFreeTextureCount(), free + 2);
}
} // namespace
