// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/MetalCaps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Metal/MetalDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Checks how InitMetalGraphicsCaps turns a device profile and an operating system version into the
// two global records returned by GetGraphicsCaps and GetMetalCaps. A test edits a
// metal::DeviceProfile, passes it to Init and then reads the records, not the device. SetUp and
// TearDown reset both records, so no test sees the values of another. Several tests call Init
// repeatedly without a reset between the calls, so their later expectations also need a new
// initialization to overwrite what the previous one left.
class MetalCapsTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetGraphicsCaps();
        ResetMetalCaps();
    }
    void TearDown() override
    {
        ResetGraphicsCaps();
        ResetMetalCaps();
    }

    /// Fills the records for a device with `profile`.
    bool Init(const metal::DeviceProfile& profile, int osVersion = 120000)
    {
        // The device lives only until Init returns. A false result means no device could be
        // created, which callers turn into a test failure with ASSERT_TRUE.
        metal::Ref<metal::Device> device = metal::Device::CreateSystemDefaultDevice(profile);
        if (!device)
            return false;
        InitMetalGraphicsCaps(GetGraphicsCaps(), *device, osVersion);
        return true;
    }
};

TEST_F(MetalCapsTests, TheFeatureSetsDecideTheTextureSizeLimits)
{
    struct Case
    {
        std::vector<int> featureSets;
        int maxTextureSize;
        int maxRenderTargets;
    };
    // The size is 8192 for set 5 alone, 4096 for set 1 alone and 16384 in the other rows, the
    // empty list included. The render target limit is 8 exactly where set 1 is listed and 4
    // elsewhere, so {1} pairs the smallest size with the higher limit.
    const Case cases[] = {
        {{5, 1, 4}, 16384, 8}, {{4}, 16384, 4}, {{5}, 8192, 4}, {{1}, 4096, 8}, {{}, 16384, 4}, {{7}, 16384, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.featureSets));
        metal::DeviceProfile profile;
        profile.featureSets = c.featureSets;
        ASSERT_TRUE(Init(profile));
        const GraphicsCaps& caps = GetGraphicsCaps();
        EXPECT_EQ(caps.maxTextureSize, c.maxTextureSize);
        EXPECT_EQ(caps.maxCubeMapSize, c.maxTextureSize);
        EXPECT_EQ(caps.maxRenderTextureSize, c.maxTextureSize);
        EXPECT_EQ(caps.maxMRTs, c.maxRenderTargets);
    }
}

TEST_F(MetalCapsTests, VendorWordsAreFoundInAnyLetterCase)
{
    struct Case
    {
        const char* name;
        uint8_t amd, apple, intel, nvidia;
    };
    // The vendor flags are independent: the last name sets both AMD and NVIDIA, and the second
    // sets none.
    const Case cases[] = {
        {"My aPPle GPU", 0, 1, 0, 0},
        {"Korva Metal stand-in (lavapipe)", 0, 0, 0, 0},
        {"INTEL Iris", 0, 0, 1, 0},
        {"nVidia and AMD", 1, 0, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        metal::DeviceProfile profile;
        profile.name = c.name;
        LogCapture log;
        ASSERT_TRUE(Init(profile));
        // The whole log is compared, so one additional message during initialization fails the
        // test.
        EXPECT_EQ(log.Text(), std::string("Initializing Metal device caps: ") + c.name + "\n");
        const MetalCaps& caps = GetMetalCaps();
        EXPECT_EQ(caps.isAMD, c.amd);
        EXPECT_EQ(caps.isApple, c.apple);
        EXPECT_EQ(caps.isIntel, c.intel);
        EXPECT_EQ(caps.isNVIDIA, c.nvidia);
        EXPECT_EQ(GetGraphicsCaps().rendererString, c.name);
        EXPECT_EQ(GetGraphicsCaps().vendorString, "Apple");
    }
}

TEST_F(MetalCapsTests, FeatureSetSevenBringsStoreActionsAndTessellation)
{
    metal::DeviceProfile profile;
    ASSERT_TRUE(Init(profile));
    EXPECT_EQ(GetMetalCaps().hasStoreAndResolve, 0);
    EXPECT_EQ(GetMetalCaps().hasDeferredStoreActions, 0);
    EXPECT_EQ(GetMetalCaps().hasDepthResolve, 1);
    EXPECT_EQ(GetMetalCaps().hasIndirectDraw, 1);
    EXPECT_EQ(GetMetalCaps().needsStoreActionFixup, 0);
    EXPECT_EQ(GetMetalCaps().shaderCapsFlags, 0x10CEFBu);
    EXPECT_EQ(GetGraphicsCaps().shaderFeatures, 0x10CEFBu) << "compute (bit 14) and random writes in draws (bit 15)";
    EXPECT_EQ(GetGraphicsCaps().hasComputeSkinning, 0) << "no skinning kernels for this device";
    profile.featureSets = {5, 1, 4, 7};
    ASSERT_TRUE(Init(profile));
    EXPECT_EQ(GetMetalCaps().hasStoreAndResolve, 1);
    EXPECT_EQ(GetMetalCaps().hasDeferredStoreActions, 1);
    EXPECT_EQ(GetMetalCaps().hasTessellation, 1);
    // Set 7 adds 0x30000, that is bits 16 and 17, to the 0x10CEFB of the default profile; the
    // other bits must stay as they were.
    EXPECT_EQ(GetMetalCaps().shaderCapsFlags, 0x13CEFBu);
    EXPECT_EQ(GetGraphicsCaps().shaderFeatures, 0x13CEFBu);
    EXPECT_EQ(GetGraphicsCaps().hasCubeArrayTexture, 0) << "no cube-array path, whatever the feature sets";
    profile.featureSets = {5};
    ASSERT_TRUE(Init(profile));
    EXPECT_EQ(GetMetalCaps().needsStoreActionFixup, 1) << "neither store-and-resolve nor depth resolve";
}

TEST_F(MetalCapsTests, OptionalMethodsTheDeviceLacksSwitchTheirCapsOff)
{
    metal::DeviceProfile profile;
    ASSERT_TRUE(Init(profile));
    EXPECT_EQ(GetMetalCaps().hasBufferOffsetUpdate, 1);
    EXPECT_EQ(GetGraphicsCaps().hasTextureViews, 1);
    EXPECT_EQ(GetMetalCaps().hasFunctionLabels, 1);
    // These are selectors the device will deny having. In this order they switch off
    // hasBufferOffsetUpdate, hasTextureViews and hasFunctionLabels, which the default profile has
    // on.
    profile.methodsWithout = {
        "setVertexBufferOffset:atIndex:", "newTextureViewWithPixelFormat:textureType:levels:slices:", "setLabel:"};
    ASSERT_TRUE(Init(profile));
    EXPECT_EQ(GetMetalCaps().hasBufferOffsetUpdate, 0);
    EXPECT_EQ(GetGraphicsCaps().hasTextureViews, 0);
    EXPECT_EQ(GetMetalCaps().hasFunctionLabels, 0);
}

TEST_F(MetalCapsTests, FormatUsageFollowsTheSampleCountsAndTheFixups)
{
    metal::DeviceProfile profile;
    profile.sampleCounts = {1, 4};
    ASSERT_TRUE(Init(profile));
    // The reference stays bound to the global record, so after the second Init it shows the new
    // values.
    const GraphicsCaps& caps = GetGraphicsCaps();
    // A supported sample count n above 1 shows up as the bit n * 0x100: 4 gives 0x400 here, while
    // 2 and 8 give 0x200 and 0x800 below.
    EXPECT_EQ(caps.formatUsage[0], 0x119u | 0x400u);
    EXPECT_EQ(caps.formatUsage[142], 0x119u | 0x400u | 0x80u) << "a render format whose flag byte has bit 4";
    EXPECT_EQ(caps.formatUsage[32] & 0x10u, 0u);
    // The mask covers 0x10 and the four bits from 0x200 to 0x1000, so this format must have no
    // multisample bit even though the device supports 4 samples.
    EXPECT_EQ(caps.formatUsage[52] & 0x1E10u, 0u);
    EXPECT_EQ(caps.formatUsage[92] & 0x9u, 0x9u);
    EXPECT_EQ(GetMetalCaps().vertexFormatComponents[2], 8u) << "format 2 takes exactly four components";
    profile.sampleCounts = {1, 2, 8};
    ASSERT_TRUE(Init(profile));
    EXPECT_EQ(caps.formatUsage[0], 0x119u | 0x200u | 0x800u);
}

TEST_F(MetalCapsTests, OperatingSystemVersionsGateMemorylessTargetsAndStencilFaces)
{
    metal::DeviceProfile profile;
    // The major version counts in ten-thousands: 80003 is still below 9, and 100000 below is the
    // first value of 10.
    ASSERT_TRUE(Init(profile, 80003));
    EXPECT_EQ(GetGraphicsCaps().hasMemorylessRenderTargets, 0);
    EXPECT_EQ(GetMetalCaps().isOS9OrLater, 0);
    EXPECT_EQ(GetMetalCaps().swapStencilFacesWhenFlipped, 1);
    ASSERT_TRUE(Init(profile, 100000));
    EXPECT_EQ(GetGraphicsCaps().hasMemorylessRenderTargets, 1);
    EXPECT_EQ(GetMetalCaps().isOS10WithFeatureSet5, 1);
    EXPECT_EQ(GetMetalCaps().swapStencilFacesWhenFlipped, 0);
}
} // namespace
