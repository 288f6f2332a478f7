// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/KorvaConnect/Public/DeviceReportDetails.h"

#include <gtest/gtest.h>

#include "Runtime/Application/ScreenManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace DeviceReportDetailsTests
{
using namespace KorvaConnect;

// Checks how the device report's texts, numbers and bit masks are derived from graphics
// capabilities, sensors and the screen. Each test fills an input object by hand, calls one of the
// functions and compares the result with masks written out bit by bit. The two constants are the
// usage flags looked for in formatUsage: sampling counts for the texture mask, rendering for the
// render target mask.
constexpr uint32_t kSample = 1u << 0;
constexpr uint32_t kRender = 1u << 3;

TEST(DeviceReportDetailsTest, InstallModesHaveTheirTextsAndOthersNone)
{
    // -1, 0 and 6 lie just outside the known modes 1 to 5. They give an empty text and not a null
    // pointer, which EXPECT_STREQ would tell apart.
    const std::pair<int, const char*> cases[] = {{-1, ""},     {0, ""},           {1, "store"},  {2, "dev_release"},
                                                 {3, "adhoc"}, {4, "enterprise"}, {5, "editor"}, {6, ""}};
    for (const auto& c : cases)
        EXPECT_STREQ(InstallModeText(c.first), c.second) << c.first;
}

TEST(DeviceReportDetailsTest, FormatBitsCountOnlyTheExactFormatForTheirOwnUsage)
{
    GraphicsCaps caps;
    EXPECT_EQ(TextureFormatBits(caps), 0x11u); // bits 0 and 4 only
    EXPECT_EQ(RenderTargetFormatBits(caps), 0x1u);

    // Two formats gain sampling, and the texture mask gains two bits, 1 and 9. Four gain
    // rendering, and the target mask gains four, 1, 4, 6 and 7. Only format 49 has both usages.
    caps.formatUsage[101] |= kSample;
    caps.formatUsage[49] |= kSample | kRender;
    caps.formatUsage[144] |= kRender;
    caps.formatUsage[46] |= kRender;
    caps.formatUsage[52] |= kRender; // renders but does not sample: not a texture bit
    EXPECT_EQ(TextureFormatBits(caps), 0x11u | (1u << 1) | (1u << 9));
    EXPECT_EQ(RenderTargetFormatBits(caps), 0x1u | (1u << 1) | (1u << 4) | (1u << 6) | (1u << 7));
    // Bit 8 follows a capability flag and not the usage of a format.
    caps.hasRenderToMipLevels = 1;
    EXPECT_EQ(RenderTargetFormatBits(caps) & (1u << 8), 1u << 8);
}

TEST(DeviceReportDetailsTest, SensorAndDeviceFlagsSetTheirFixedAndReportedBits)
{
    // These bits, 0x86 together, are set even when no sensor is available, whatever the model.
    constexpr uint32_t kFixedSensors = (1u << 1) | (1u << 2) | (1u << 7);
    SensorAvailability none;
    EXPECT_EQ(SensorBits(none, "x86_64"), kFixedSensors);
    EXPECT_EQ(SensorBits(none, "iPad7,1"), kFixedSensors);
    SensorAvailability all;
    all.gyroscope = all.compassHeading = all.multipleTouch = all.touchSupported = true;
    // The four flags and the model name together add the remaining bits 0, 3, 4, 5 and 6.
    EXPECT_EQ(SensorBits(all, "iPhone10,3"), 0xFFu);

    constexpr uint32_t kFixedFlags = (1u << 6) | (1u << 11) | (1u << 30) | (1u << 31);
    GraphicsCaps caps;
    EXPECT_EQ(DeviceFlagBits(false, caps), kFixedFlags);
    caps.hasInstancing = 1;
    caps.hasSRGBReadWrite = 1;
    // Three inputs changed since the check above, and three bits are new: 0, 24 and 25.
    EXPECT_EQ(DeviceFlagBits(true, caps), kFixedFlags | 1u | (1u << 24) | (1u << 25));
}

TEST(DeviceReportDetailsTest, TheGraphicsMembersComeFromTheCapsAndTheRenderer)
{
    GraphicsCaps caps;
    caps.rendererString = "llvmpipe";
    caps.vendorString = "Mesa";
    caps.versionString = "OpenGL ES 3.2 Mesa 22.3";
    caps.driverVersionString = "Mesa 22.3";
    caps.deviceID = 7;
    // Negative on purpose: the id must keep its sign in the report.
    caps.vendorID = -2;
    caps.videoMemoryMB = 512.5f;
    caps.maxTextureSize = 8192;
    caps.maxCubeMapSize = 4096;
    caps.maxMRTs = 4;
    caps.copyTextureSupport = 31;
    caps.hasInstancing = 1;
    DeviceDetails details;
    FillGraphicsDetails(caps, 11, details);
    EXPECT_STREQ(details.gfx_name.c_str(), "llvmpipe");
    EXPECT_STREQ(details.gfx_vendor.c_str(), "Mesa");
    EXPECT_STREQ(details.gfx_ver.c_str(), "OpenGL ES 3.2 Mesa 22.3"); // the driver is cut when the report is written
    EXPECT_STREQ(details.gfx_driver.c_str(), "Mesa 22.3");
    EXPECT_EQ(details.gfx_device_id, 7);
    EXPECT_EQ(details.gfx_device_vendor_id, -2);
    // The size is a float, and its fraction is dropped: 512.5 becomes 512.
    EXPECT_EQ(details.vram, 512u);
    EXPECT_EQ(details.gfx_api, 11u);
    EXPECT_EQ(details.gfx_shader, static_cast<uint32_t>(GetShaderLevelFromRequirements(caps.shaderFeatures)));
    EXPECT_EQ(details.gfx_tex, 0x11u);
    EXPECT_EQ(details.gfx_rt, 0x1u);
    // Only instancing was set by this test; bits 4 and 7 come from the defaults of a fresh
    // GraphicsCaps. Together they make 0x91.
    EXPECT_EQ(details.gfx_flags, (1u << 0) | (1u << 4) | (1u << 7)); // instancing, 32-bit indices, shadow samplers
    EXPECT_EQ(details.max_texture_size, 8192);
    EXPECT_EQ(details.max_cubemap_size, 4096);
    EXPECT_EQ(details.render_target_count, 4);
    EXPECT_EQ(details.copy_texture_support, 31u);
}

// A screen with fixed size and density, so the expected text does not depend on the machine that
// runs the test.
class FixedScreen : public ScreenManager
{
public:
    int32_t GetWidth() const override { return 750; }
    int32_t GetHeight() const override { return 1334; }
    // Chosen to tell cutting from rounding: the report must say 326, while rounding would give
    // 327.
    float GetDPI() const override { return 326.7f; }
};

TEST(DeviceReportDetailsTest, TheScreenIsReportedAsWidthByHeightAndWholeDots)
{
    DeviceDetails none;
    // Without a screen the fields keep their empty defaults.
    FillScreenDetails(nullptr, none);
    EXPECT_STREQ(none.screen.c_str(), "");
    EXPECT_EQ(none.dpi, 0u);
    FixedScreen screen;
    DeviceDetails details;
    FillScreenDetails(&screen, details);
    EXPECT_STREQ(details.screen.c_str(), "750 x 1334");
    EXPECT_EQ(details.dpi, 326u);
}
} // namespace DeviceReportDetailsTests
