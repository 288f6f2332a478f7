// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/MetalStateCaches.h"

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/metal/Tests/MetalTestSupport.h"
#include "Runtime/Modules/EndOfFrameCallback.h"

namespace
{
using MetalStateCachesTests = MetalDeviceTest;

// Descriptions are told apart by all their bytes, so a caller that leaves padding unset would get
// extra state objects for the same settings. The descriptions here start zeroed for that reason.
TEST_F(MetalStateCachesTests, EqualDescriptionsYieldOnePointerAndPaddingBytesCount)
{
    GfxBlendState blend{};
    blend.renderTarget[0].srcBlend = 5;
    DeviceBlendState* first = m_Device->CreateBlendState(blend);
    DeviceBlendState* second = m_Device->CreateBlendState(blend);
    EXPECT_EQ(first, second);
    // The comparison reads through the state pointer itself, so the description must stay at the
    // very start of the state object.
    EXPECT_EQ(std::memcmp(first, &blend, sizeof(blend)), 0) << "the state object is a copy of the description";
    GfxBlendState padded = blend;
    padded.padding[1] = 1;
    EXPECT_NE(m_Device->CreateBlendState(padded), first);
    GfxRasterState raster{};
    EXPECT_EQ(m_Device->CreateRasterState(raster), m_Device->CreateRasterState(raster));
    // Two entries: the original and the padded variant. Repeated calls add none, and raster states
    // are kept elsewhere.
    EXPECT_EQ(m_Device->GetStateDescriptions().blend.Size(), 2u);
}

TEST_F(MetalStateCachesTests, TheSeventeenthDepthStencilKeyGrowsTheTableWhileOldReadersStayValid)
{
    MetalDepthStencilCache& cache = m_Device->GetDepthStencilCache();
    // Sized once, because the keys store the addresses of these elements and a reallocation would
    // change them. All 17 hold equal values, so only the addresses make the keys differ.
    std::vector<GfxDepthState> depths(17);
    const auto keyFor = [&depths](int i)
    {
        MetalDepthStencilKey key;
        // Clears the fields not set below too, so keys built twice for one index match.
        std::memset(&key, 0, sizeof(key));
        key.depth = &depths[i];
        key.depthWriteAllowed = 1;
        return key;
    };
    const auto creator = [this](const MetalDepthStencilKey& key)
    {
        metal::DepthStencilDescriptor descriptor;
        descriptor.depthWriteEnabled = key.depthWriteAllowed != 0;
        return m_Device->GetMTLDevice().NewDepthStencilState(descriptor);
    };
    std::vector<metal::DepthStencilState*> states;
    for (int i = 0; i < 16; ++i)
        states.push_back(cache.Get(keyFor(i), creator));
    EXPECT_EQ(cache.GetCache().GetBucketCount(), 32u);
    // The counter covers tables of other caches as well, so the checks compare against this
    // starting value.
    const int tablesBefore = GfxDoubleCacheDetail::LiveTableCount().load();
    // 16 entries fill half of the 32 buckets; one more doubles the table to 64.
    states.push_back(cache.Get(keyFor(16), creator));
    EXPECT_EQ(cache.GetCache().GetBucketCount(), 64u);
    EXPECT_EQ(GfxDoubleCacheDetail::LiveTableCount().load(), tablesBefore + 1) << "the old table waits for the next frame";
    // The entry is now found through the new table and still yields the same pointer, so callers
    // may keep states across growth.
    EXPECT_EQ(cache.Get(keyFor(3), creator), states[3]);
    TriggerEndOfFrameCallbacks();
    EXPECT_EQ(GfxDoubleCacheDetail::LiveTableCount().load(), tablesBefore + 1) << "still alive at the end of this frame";
    EXPECT_TRUE(states[3]->Descriptor().depthWriteEnabled);
    // The second end of frame frees the old table, so a reader that picked it up before the growth
    // has the rest of that frame to finish.
    TriggerEndOfFrameCallbacks();
    EXPECT_EQ(GfxDoubleCacheDetail::LiveTableCount().load(), tablesBefore);
    EXPECT_EQ(states[3]->RefCount(), 1) << "the states belong to the cache, not to a table";
}

TEST_F(MetalStateCachesTests, RenderTargetFormatsRegisterOncePerConfiguration)
{
    MetalRenderTargetFormatRegistry& registry = m_Device->GetRenderTargetFormatRegistry();
    MetalRenderTargetFormatKey key{};
    key.colorFormats[0] = 70;
    key.colorCount = 1;
    key.sampleCount = 1;
    const int32_t first = registry.Register(key);
    EXPECT_EQ(registry.Register(key), first);
    MetalRenderTargetFormatKey other = key;
    other.depthFormat = 252;
    // Indices are handed out in sequence. The check is relative to the first one, so it does not
    // matter whether the device registered formats earlier.
    EXPECT_EQ(registry.Register(other), first + 1);
    EXPECT_EQ(registry.Get(first + 1)->depthFormat, 252);
}
} // namespace
