// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/MetalCaps.h"

#include <cctype>
#include <cstring>
#include <string>

#include "Platform/Metal/MetalDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
MetalCaps s_MetalCaps;

bool MetalCapsNameContains(const std::string& name, const char* word)
{
    std::string lower(name);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(word) != std::string::npos;
}

// Formats of the two format enums that the device reads and renders.
void MetalCapsInitFormats(GraphicsCaps& caps, const metal::Device& device, bool featureSet1, bool featureSet7,
                          uint32_t multisampleBits)
{
    // Exactly the formats the texture code creates, as the layer answers for their pixel formats: stored natively,
    // converted at upload (RGB24, BGR24, ARGB32, ARGB4444, ARGB float), or for block formats decoded on upload
    // (PVRTC, ETC2 and unsigned EAC through the engine's decoders, ASTC through the codec), so that the texture
    // code decompresses or refuses the others itself. ASTC also needs feature set 1, as on the platform.
    uint8_t textureBits[kTextureFormatCount] = {};
    for (TextureFormat format = 1; format < kTextureFormatCount; ++format)
    {
        const metal::PixelFormat pixelFormat = GetMetalTextureFormat(format, false).pixelFormat;
        const bool astc = format >= 48 && format <= 59;
        if (device.SupportsTextureFormat(pixelFormat) && (!astc || featureSet1))
            textureBits[format] = 1;
    }
    // Render textures: the depth formats (1 depth, 3 shadow map) and exactly the colour formats whose surfaces the
    // device makes; the extended-range ones need feature set 7, as on the platform.
    bool renderFormats[kRenderTextureFormatCount] = {};
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
        renderFormats[format] = format == 1 || format == 3 ||
                                (device.SupportsRenderTargetFormat(MetalRenderTargetPixelFormat(
                                     GetGraphicsFormatForRenderTexture(static_cast<RenderTextureFormat>(format), 0))) &&
                                 (featureSet7 || format < 26));
    caps.InitializeFormatUsage(0x110 | multisampleBits, textureBits, renderFormats);
    // Colour formats rendered through the layer's single-sample stand-in (RGBA4444, RGB9e5) are not multisampled.
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
        for (const int sRGB : {0, 1})
        {
            const GraphicsFormat graphicsFormat =
                GetGraphicsFormatForRenderTexture(static_cast<RenderTextureFormat>(format), sRGB);
            if (renderFormats[format] && format != 1 && format != 3 &&
                !device.SupportsRenderTargetFormat(MetalRenderTargetPixelFormat(graphicsFormat), true))
                caps.formatUsage[graphicsFormat] &= ~multisampleBits;
        }
    // The sRGB forms of R8 and RG8 (graphics formats 1 and 2) link to texture formats 63 and 62 and render texture
    // formats 16 and 25, whose tables do not name them; the device makes them all the same.
    for (const GraphicsFormat format : {1u, 2u})
    {
        const metal::PixelFormat pixelFormat = GetMetalTextureFormat(GetTextureFormat(format), true).pixelFormat;
        if (device.SupportsTextureFormat(pixelFormat))
            caps.formatUsage[format] |= 0x1u;
        if (device.SupportsRenderTargetFormat(MetalRenderTargetPixelFormat(format)))
            caps.formatUsage[format] |= 0x8u;
    }

    for (GraphicsFormat format : {32u, 41u, 42u, 44u})
        caps.formatUsage[format] &= ~0x10u;
    caps.formatUsage[52] &= ~0x1E10u;
    for (GraphicsFormat format : {92u, 93u, 94u})
        caps.formatUsage[format] |= 0x9u;
    for (GraphicsFormat format : {0u, 142u, 143u, 144u, 145u})
        caps.formatUsage[format] = 0x119u | multisampleBits;
    for (int format = 0; format < kGraphicsFormatCount; ++format)
        if ((caps.formatUsage[format] & 0x8u) != 0 && (GetGraphicsFormatDesc(format).flags & 0x10u) != 0)
            caps.formatUsage[format] |= 0x80u;
}
} // namespace

MetalCaps& GetMetalCaps()
{
    return s_MetalCaps;
}

void ResetMetalCaps()
{
    s_MetalCaps = MetalCaps();
}

void InitMetalGraphicsCaps(GraphicsCaps& caps, const metal::Device& device, int osVersion)
{
    const std::string& name = device.Name();
    PrintConsole("Initializing Metal device caps: %s\n", name.c_str());
    MetalCaps& metalCaps = GetMetalCaps();
    const bool fs5 = device.SupportsFeatureSet(5);
    const bool fs1 = device.SupportsFeatureSet(1);
    const bool fs4 = device.SupportsFeatureSet(4);
    const bool fs7 = device.SupportsFeatureSet(7);
    metalCaps.featureSet1 = fs1;
    metalCaps.featureSet4 = fs4;
    metalCaps.featureSet5 = fs5;
    metalCaps.featureSet7 = fs7;
    caps.metal.featureSet1 = fs1;

    caps.rendererString = name.c_str();
    caps.vendorString = "Apple";
    caps.apiVersionString = "Metal";
    caps.versionString = "Metal";
    caps.driverVersionString = "Metal";
    metalCaps.isAMD = MetalCapsNameContains(name, "amd");
    metalCaps.isApple = MetalCapsNameContains(name, "apple");
    metalCaps.isIntel = MetalCapsNameContains(name, "intel");
    metalCaps.isNVIDIA = MetalCapsNameContains(name, "nvidia");
    caps.vendorID = 0;
    caps.deviceID = 0;
    metalCaps.shaderCapsFlags = 0x10CEEBu | (fs1 ? 0x10u : 0u) | (fs7 ? 0x30000u : 0u);
    // The engine reads the device's shader features from the shared record: compute (bit 14) and random-write
    // targets in draws (bit 15) among them, as the OpenGL ES device reports its own. `hasComputeSkinning` is set
    // by the skinning shader once its Metal kernels built.
    caps.shaderFeatures = metalCaps.shaderCapsFlags;
    metalCaps.activeTier = 1;
    caps.usesReverseZ = 1;
    caps.usesOpenGLConventions = 0;

    caps.videoMemoryMB = EstimateVideoMemoryMB(QueryPhysicalMemoryMB());
    caps.maxTexUnits = 31;
    caps.maxAnisoLevel = 16;
    metalCaps.hasAnisotropicFiltering = 1;
    caps.maxConstantBufferSize = 65536;
    int maxTextureSize;
    if (fs5 || fs4)
        maxTextureSize = fs4 ? 16384 : 8192;
    else
        maxTextureSize = fs1 ? 4096 : 16384;
    caps.maxTextureSize = caps.maxCubeMapSize = caps.maxRenderTextureSize = maxTextureSize;
    caps.maxTextureArraySlices = 2048;
    caps.maxMRTs = fs1 ? 8 : 4;
    caps.maxRandomWriteTargets = 8;
    caps.has3DTexture = 1;
    caps.npotSupport = caps.npotRenderTextureSupport = 2;
    caps.hasSRGBReadWrite = 1;
    metalCaps.hasMipMaxLevel = 1;
    metalCaps.hasPerTargetBlending = 1;
    caps.hasSeparateMRTBlend = 1;
    caps.hasNativeDepthTexture = 1;
    caps.copyTextureSupport = 31;
    // The stand-in has no wide-colour screen: the plain back-buffer formats.
    caps.defaultFormats[0] = 4;
    caps.defaultFormats[1] = 8;
    caps.defaultFormats[2] = 48;
    caps.has32BitIndexBuffer = (!metalCaps.isIntel || osVersion > 101303) ? 1 : 0;
    metalCaps.hasStoreAndResolve = fs7;
    metalCaps.hasDeferredStoreActions = fs7;
    metalCaps.hasTessellation = fs7;
    metalCaps.hasDepthResolve = fs4;
    metalCaps.hasIndirectDraw = fs4;
    metalCaps.needsStoreActionFixup = (!metalCaps.hasStoreAndResolve && !metalCaps.hasDepthResolve) ? 1 : 0;
    caps.hasMemorylessRenderTargets = osVersion > 99999 ? 1 : 0;
    metalCaps.hasMemorylessMultisampleRenderTextures = caps.hasMemorylessRenderTargets && metalCaps.hasStoreAndResolve;
    caps.hasMemorylessMultisampling = metalCaps.hasMemorylessMultisampleRenderTextures;
    metalCaps.isOS9OrLater = osVersion > 89999 ? 1 : 0;
    metalCaps.isOS10OrLater = osVersion > 99999 ? 1 : 0;
    metalCaps.isOS10WithFeatureSet5 = metalCaps.isOS10OrLater && fs5;
    metalCaps.swapStencilFacesWhenFlipped = osVersion < 80100 ? 1 : 0;
    metalCaps.hasBufferOffsetUpdate = device.RespondsTo("setVertexBufferOffset:atIndex:");
    caps.hasTextureViews = device.RespondsTo("newTextureViewWithPixelFormat:textureType:levels:slices:");
    metalCaps.hasFunctionLabels = device.RespondsTo("setLabel:");

    uint32_t multisampleBits = 0;
    if (device.SupportsTextureSampleCount(2))
        multisampleBits |= 0x200;
    if (device.SupportsTextureSampleCount(4))
        multisampleBits |= 0x400;
    if (device.SupportsTextureSampleCount(8))
        multisampleBits |= 0x800;
    caps.hasMultisampledRenderTextures = multisampleBits != 0;
    // The layer decodes PVRTC, ETC2 and EAC with the engine's decoders from now on (SupportsTextureFormat says so).
    InstallMetalTextureBlockDecoder();
    MetalCapsInitFormats(caps, device, fs1, fs7, multisampleBits);

    static constexpr uint32_t kVertexFormatComponents[13] = {15, 10, 8, 8, 8, 10, 10, 8, 8, 10, 10, 15, 15};
    std::memcpy(metalCaps.vertexFormatComponents, kVertexFormatComponents, sizeof(kVertexFormatComponents));

    // Fixed values of a device with these capabilities.
    caps.hasInstancing = 1;
    caps.hasRenderToMipLevels = 1;
    caps.hasGPUFences = 0;
    caps.disableDefaultVertexBuffers = 0;
    caps.hasBlendMinMax = 1;
    caps.hasRenderToCubemap = 1;
    caps.hasRenderToDepthCubemap = 1;
    caps.has2DArrayTexture = 1;
    caps.hasRenderTo3DTexture = 1;
    caps.hasMipMappedRenderTextures = 1;
    caps.hasNativeShadowMap = 1;
    caps.hasMirrorOnce = 0;
    caps.noRenderTextureFlip = 0;
}
