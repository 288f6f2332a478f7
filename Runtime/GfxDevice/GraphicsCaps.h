// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The process-wide record of what the graphics device can do. Created empty (defaults below) on first use,
// filled by the back end when the device is created, read from any thread afterwards without a lock.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Utilities/BasicString.h"

inline constexpr int kGraphicsCapsDefaultFormatCount = 6;
inline constexpr int kMaxSupportedProgramTypes = 32;

struct GraphicsCaps
{
    GraphicsCaps();

    /// Bit `usage` of the format's usage word; with mode 1 an unsupported format still answers true when
    /// FindSupportedFallback finds a substitute. False for formats outside the table.
    bool IsFormatSupported(GraphicsFormat format, uint32_t usage, int mode) const;
    /// The format itself or the first format along its fallback chain with bit `usage`; None for None, for a
    /// chain that returns to its start and for a format naming itself.
    GraphicsFormat FindSupportedFallback(GraphicsFormat format, uint32_t usage) const;
    /// True when `type` is in the supported program type list.
    bool IsProgramTypeSupported(int type) const;
    /// Appends a program type to the supported list (back ends, tests); ignored when the list is full.
    void AddSupportedProgramType(int type);

    /// Empties the five strings and releases their memory (device destruction).
    void ClearStrings();

    /// Back ends: every format word becomes baseBits | 0x112, then the texture formats' bits and the render
    /// target bit of the supported render texture formats are added to both colour-space variants.
    void InitializeFormatUsage(uint32_t baseBits, const uint8_t textureFormatBits[66], const bool renderTextureFormats[28]);
    /// The derived flags, after the back end filled the record; `physicalMemoryMB` 0 when unknown. Invokes the
    /// graphics-capabilities callbacks.
    void DeriveFlags(int physicalMemoryMB);
    /// The same with the machine's physical memory.
    void DeriveFlags();
    /// Empty, or why this GPU cannot run the player.
    core::string CheckRequirements() const;
    /// The script query: a usage of a format with the render-target and linked-format rules.
    bool IsFormatSupportedForScripts(GraphicsFormat format, uint32_t usage) const;

    core::string rendererString; // name of the GPU
    core::string vendorString;
    core::string versionString;    // full API version text
    core::string apiVersionString; // API name and version as shown to users
    core::string driverVersionString;
    int32_t vendorID = 0;
    int32_t deviceID = 0;
    uint32_t shaderFeatures = 1;
    int32_t shaderTier = 2;
    float videoMemoryMB = 16.0f;
    uint8_t usesOpenGLConventions = 0; // clip-space depth runs from -1 to 1
    uint8_t usesReverseZ = 0;          // device projection depth is reversed (near 1, far 0)
    int32_t maxAnisoLevel = 1;
    int32_t maxTexUnits = 8;
    int32_t maxConstantBufferSize = 0;
    uint8_t hasInstancing = 0;    // the device can draw instanced
    uint8_t singlePassStereo = 0; // the preferred single-pass stereo mode: 0 none, 1 side by side, 2 instancing
    int32_t maxTextureSize = 256;
    // Font glyphs are written into the font texture's CPU image and the texture applied, instead of sub-image
    // uploads.
    uint8_t usesCpuFontTexture = 0;
    int32_t maxCubeMapSize = 64;
    int32_t maxRenderBufferSize = 128;
    int32_t maxTextureArraySlices = 1;
    int32_t maxMRTs = 1;
    int32_t maxRandomWriteTargets = 0;
    uint8_t hasTextureViews = 0;
    uint8_t hasRenderToMipLevels = 0;
    uint8_t has32BitIndexBuffer = 1;
    uint32_t formatUsage[kGraphicsFormatCount];
    GraphicsFormat defaultFormats[kGraphicsCapsDefaultFormatCount] = {4, 8, 48, 92, 90, 141};
    uint8_t hasMirrorOnce = 0;
    uint8_t hasNativeQuad = 0;
    uint8_t hasScissoredClear = 1; // device clears honour the scissor rectangle
    uint8_t requiresQuadClear = 0; // clears of part of a target must be drawn, never done by a device clear
    // Drivers that keep stale or undefined contents in a texture face drawn without a clear first: the cube filters
    // clear each face's colour before drawing into it when either is set (the device probes set none yet).
    uint8_t clearBeforeDrawingIntoCubeFace = 0;
    uint8_t clearBeforeDrawingIntoTextureFace = 0;
    uint8_t has3DTexture = 0;
    int32_t npotSupport = 0;
    // Compressed textures need power-of-two sizes where NPOT support is restricted (older PowerVR parts).
    uint8_t requiresPOTCompressedTextures = 0;
    // A 2D texture may be uploaded with fewer levels than its full mip chain.
    uint8_t hasPartialMipChains = 1;
    // TextureFormat of the built-in light attenuation texture; -1: R16 where it can be sampled, else R8.
    int32_t attenuationFormat = -1;
    int32_t npotRenderTextureSupport = 0;
    uint8_t hasSRGBReadWrite = 0;
    uint8_t hasShadowSamplers[2] = {1, 1};
    // The device draws soft shadows hard (a back end that cannot afford their filtering sets it); the OpenGL ES
    // device leaves it clear.
    uint8_t softShadowsUnavailable = 0;
    uint8_t hasDynamicResolution = 0;
    uint8_t largeMemoryFlag = 0;
    uint8_t largeMemoryMultiTargetFlag = 0;
    uint32_t copyTextureSupport = 0;
    struct GLESBlock
    {
        int32_t contextLevel = 0; // 1 ES 2.0, 2 ES 3.0, 3 and 4 ES 3.1 levels
        int32_t majorVersion = 0;
        int32_t minorVersion = 0;
    } gles;
    struct MetalBlock
    {
        uint8_t featureSet1 = 0;
    } metal;
    // Flags and limits the device layer reads.
    uint8_t hasMemorylessRenderTargets = 0;
    uint8_t hasGPUFences = 0;
    uint8_t hasGPUSkinning = 0;              // the device skins meshes itself (transform feedback on OpenGL ES)
    uint8_t hasComputeSkinning = 0;          // skinning by the engine's compute shader (set once it is built for the device)
    uint8_t hasWideColorGamut = 0;           // the device can present Display P3 colours on a screen that shows them
    uint8_t disableDefaultVertexBuffers = 0; // the device hands out no default vertex buffers
    int32_t maxRenderTextureSize = 256;
    int32_t capsOverride = 0; // written by GfxDevice::SetCapsOverride
    int32_t supportedProgramTypeCount = 0;
    int32_t supportedProgramTypes[kMaxSupportedProgramTypes] = {};
    // Blending the pass support test asks for: per-target blend states, min/max operations (3, 4), logical
    // operations (5..20) and advanced operations (21..35).
    uint8_t hasSeparateMRTBlend = 0;
    uint8_t hasBlendMinMax = 0;
    uint8_t hasBlendLogicOps = 0;
    uint8_t hasBlendAdvanced = 0;
    // Render textures: the dimensions, depth kinds and sample counts the device renders into.
    uint8_t hasRenderToCubemap = 1;
    uint8_t hasRenderToDepthCubemap = 0;
    uint8_t has2DArrayTexture = 0;
    uint8_t hasCubeArrayTexture = 0;
    uint8_t hasRenderTo3DTexture = 0;
    uint8_t hasNativeDepthTexture = 1; // RenderTextureFormat 1 renders into a sampleable depth texture
    uint8_t hasNativeShadowMap = 1;    // RenderTextureFormat 3 renders into a comparison-sampled depth texture
    uint8_t hasMipMappedRenderTextures = 1;
    uint8_t hasMultisampledRenderTextures = 0;
    uint8_t hasMultisampled2DArrayTextures = 0;
    uint8_t hasMultisampledTextureSampling = 0; // shaders can read a multisampled surface directly
    uint8_t hasMemorylessMultisampling = 0;
    uint8_t hasDepthSampledWithColor = 0; // a colour target's depth surface can also be sampled
    uint8_t noRenderTextureFlip = 0;      // texture origin needs no vertical flip when rendering into it
};

/// The record; created on first use. Main thread writes during device creation; any thread reads.
GraphicsCaps& GetGraphicsCaps();
/// Puts the record back to its defaults (tests and device destruction).
void ResetGraphicsCaps();

/// The machine's physical memory in MiB, 0 when unknown. Any thread.
int QueryPhysicalMemoryMB();
/// The video memory both back ends report: the smallest power of two not below `physicalMemoryMB`, divided by 4.
float EstimateVideoMemoryMB(int physicalMemoryMB);

// The built-in stereo constant buffers the shader loader checks sizes against.
struct StereoConstantBufferName
{
    int32_t name; // FastPropertyName id; -1 until interned
    int32_t size; // expected size in bytes
};
inline constexpr int kStereoConstantBufferCount = 8;
/// Interns the names (start-up, after the name registry).
void InitializeStereoConstantBufferNames();
const StereoConstantBufferName* GetStereoConstantBufferNames();
/// The expected size of a built-in stereo constant buffer, or -1 when `name` is none of them.
int GetStereoConstantBufferSize(int32_t name);
