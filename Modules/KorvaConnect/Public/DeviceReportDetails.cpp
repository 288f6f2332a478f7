// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/KorvaConnect/Public/DeviceReportDetails.h"

#include <cstring>
#include <iterator>

#include "Runtime/Application/ScreenManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace KorvaConnect
{
namespace
{
constexpr uint32_t kSampleUsage = 0;
constexpr uint32_t kRenderUsage = 3;

// One bit of a format bit set: the bit and the format value it reports.
struct FormatBit
{
    uint32_t bit;
    GraphicsFormat format;
};

uint32_t FormatBits(const GraphicsCaps& caps, uint32_t usage, const FormatBit* bits, size_t count)
{
    uint32_t result = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // Mode 0: the format itself, never a fallback that stands in for it.
        if (caps.IsFormatSupported(bits[i].format, usage, 0))
            result |= 1u << bits[i].bit;
    }
    return result;
}

uint32_t Bit(bool set, uint32_t bit)
{
    return set ? 1u << bit : 0u;
}
} // namespace

const char* InstallModeText(int installMode)
{
    static const char* const kTexts[] = {"", "store", "dev_release", "adhoc", "enterprise", "editor"};
    return installMode >= 1 && installMode <= 5 ? kTexts[installMode] : "";
}

uint32_t TextureFormatBits(const GraphicsCaps& caps)
{
    static const FormatBit kBits[] = {{1, 101}, {2, 113}, {3, 118}, {5, 124}, {6, 136}, {7, 52}, {8, 48}, {9, 49}};
    return (1u << 0) | (1u << 4) | FormatBits(caps, kSampleUsage, kBits, std::size(kBits));
}

uint32_t RenderTargetFormatBits(const GraphicsCaps& caps)
{
    static const FormatBit kBits[] = {{1, 144}, {2, 145}, {3, 48}, {4, 52}, {5, 75}, {6, 49}, {7, 46}};
    return (1u << 0) | FormatBits(caps, kRenderUsage, kBits, std::size(kBits)) | Bit(caps.hasRenderToMipLevels != 0, 8);
}

uint32_t GraphicsFeatureBits(const GraphicsCaps& caps)
{
    constexpr uint32_t kComputeShaders = 1u << 14; // the shader feature bit of compute programs
    return Bit(caps.hasInstancing != 0, 0) | Bit(caps.has3DTexture != 0, 1) | Bit(caps.hasSRGBReadWrite != 0, 2) |
           Bit(caps.hasRenderToMipLevels != 0, 3) | Bit(caps.has32BitIndexBuffer != 0, 4) | Bit(caps.hasTextureViews != 0, 5) |
           Bit(caps.hasGPUSkinning != 0, 6) | Bit(caps.hasShadowSamplers[0] != 0, 7) |
           Bit((caps.shaderFeatures & kComputeShaders) != 0, 8);
}

uint32_t SensorBits(const SensorAvailability& sensors, const core::string& model)
{
    return Bit(sensors.gyroscope, 0) | (1u << 1) | (1u << 2) | Bit(sensors.compassHeading, 3) | Bit(sensors.multipleTouch, 4) |
           Bit(std::strncmp(model.c_str(), "iPhone", 6) == 0, 5) | Bit(sensors.touchSupported, 6) | (1u << 7);
}

uint32_t DeviceFlagBits(bool hasBuildSettings, const GraphicsCaps& caps)
{
    return Bit(hasBuildSettings, 0) | (1u << 6) | (1u << 11) | Bit(caps.hasInstancing != 0, 24) |
           Bit(caps.hasSRGBReadWrite != 0, 25) | (1u << 30) | (1u << 31);
}

void FillGraphicsDetails(const GraphicsCaps& caps, uint32_t renderer, DeviceDetails& details)
{
    details.vram = caps.videoMemoryMB > 0.0f ? static_cast<uint32_t>(caps.videoMemoryMB) : 0u;
    details.gfx_device_id = caps.deviceID;
    details.gfx_device_vendor_id = caps.vendorID;
    details.gfx_name = caps.rendererString;
    details.gfx_vendor = caps.vendorString;
    details.gfx_ver = caps.versionString;
    details.gfx_driver = caps.driverVersionString;
    details.gfx_shader = static_cast<uint32_t>(GetShaderLevelFromRequirements(caps.shaderFeatures));
    details.gfx_api = renderer;
    details.gfx_tex = TextureFormatBits(caps);
    details.gfx_rt = RenderTargetFormatBits(caps);
    details.gfx_flags = GraphicsFeatureBits(caps);
    details.max_texture_size = caps.maxTextureSize;
    details.copy_texture_support = caps.copyTextureSupport;
    details.max_cubemap_size = caps.maxCubeMapSize;
    details.render_target_count = caps.maxMRTs;
}

void FillScreenDetails(const ScreenManager* screen, DeviceDetails& details)
{
    if (screen == nullptr)
        return;
    details.screen = Format("%u x %u", static_cast<unsigned>(screen->GetWidth()), static_cast<unsigned>(screen->GetHeight()));
    const float dpi = screen->GetDPI();
    details.dpi = dpi > 0.0f ? static_cast<uint32_t>(dpi) : 0u;
}
} // namespace KorvaConnect
