// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The GL part of the graphics capabilities and their detection. DetectCapsGLES runs once per device, right after
// the entry points are loaded: it settles the context level, reads the driver strings, recognises the GPU family,
// probes extensions and limits, and fills GraphicsCaps and gGLESCaps. Everything else chooses code paths by these
// fields; nothing probes extensions at draw time. Written once on the render thread, read-only afterwards.
#pragma once

#include <cstdint>

class GLESApi;
struct GraphicsCaps;

struct GLContextLevelInfo
{
    int major;
    int minor;
    uint32_t featureMask;
};

// Feature-mask bits of the level table that detection adds or relies on.
enum GLESFeatureBits : uint32_t
{
    kGLESFeatureMRT4 = 0x8,
    kGLESFeatureMRT8 = 0x10,
    kGLESFeatureTextureArrays = 0x400,
    kGLESFeatureInstancing = 0x800,
    kGLESFeatureGeometryShaders = 0x1000,
    kGLESFeatureCubeArrays = 0x2000,
    kGLESFeatureCompute = 0x4000,
    kGLESFeatureRandomWrite = 0x8000,
    kGLESFeatureTessellation = 0x30000,
    kGLESFeatureLevel31 = 0x100000,
};

struct GLESCaps
{
    int32_t contextLevel = 0;
    bool forceClamped = false;
    int32_t maxVertexAttribs = 0;
    int32_t maxSamples = 1;
    int32_t hasVertexTextures = 0;
    int32_t maxUniformBufferBindings = 0;
    int32_t maxTransformFeedbackBuffers = 0;
    int32_t maxShaderStorageBindings = 0;
    int32_t maxAtomicCounterBindings = 0;
    int32_t maxUniformBlockSize = 0;
    int32_t maxVertexUniformComponents = 0;
    uint64_t minBufferSize = 64;
    int32_t glesVersionMajor = 0;
    int32_t programTypes[10] = {};
    int32_t programTypeCount = 0;
    uint32_t genericBufferTarget = 1;
    bool isVideoCore = false, isPowerVR = false, isMali = false, isAdreno = false, isTegra = false, isIntel = false,
         isNvidia = false, isAMD = false;
    bool isVivante = false;
    bool isES2OnlyGpu = false;
    bool hasInvalidateFramebuffer = false;
    bool invalidateDisabled = false;
    bool hasSRGBDecode = false;
    bool hasSRGBWriteControl = false;
    bool hasTextureView = false;
    bool hasES3Compatibility = false;
    bool hasES31Compatibility = false;
    bool programCreationWorkaround = false;
    bool useProgramBinary = false;
    bool hasUniformBuffers = false;
    bool hasDebugKHR = false;
    bool hasDebugLabel = false;
    bool hasBlitFramebuffer = false;
    bool hasReadDrawFramebuffers = false;
    uint32_t drawFramebufferTarget = 0;
    bool hasBlitScaled = false;
    bool hasDiscardOrInvalidate = false;
    bool hasDrawBuffers = false;
    bool noES2CompatibilityWorkaround = false;
    bool hasDepth24 = false;
    bool hasTextureSwizzle = false;
    bool hasTextureStorage = false;
    bool hasTextureBuffer = false;
    bool isESContext = false;
    bool hasTextureRG = false;
    bool hasTextureBaseLevel = false;
    bool hasDirectStateAccess = false;
    bool enableSeamlessCubemaps = false;
    bool hasES2TextureStorage = false;
    bool hasSamplerObjects = false;
    bool hasMapBuffer = false;
    bool hasMapBufferRange = false;
    bool hasCopyBuffer = false;
    bool useVertexArrayObjects = false;
    bool hasDrawIndirect = false;
    bool hasBaseVertex = false;
    bool hasPackedDepthStencil = false;
    bool hasSyncObjects = false;
    bool hasProgramPointSize = false;
    bool hasMultiview = false;
    bool hasClipDistance = false;
    bool hasDepthClamp = false;
    bool hasLevel31Features = false;
    bool hasMultisampleTextures = false;
    bool hasHighpFragment = false;
    bool hasShaderTextureLod = false;
    bool isVivanteWorkaround = false;
    bool hasTextureMaxLevel = false;
    bool noDepthCubemap = false;
    bool separateStencilInvalidate = false;
    bool useOwnBufferTargets = false;
    bool hasPolygonMode = false;
    bool hasClearDepthf = false;
    bool hasDisjointTimerQuery = false;
    bool hasES2Compatibility = false;
    bool hasInternalFormatQuery = false;
    bool hasDepthNonlinear = false;
    bool hasCoverageSample = false;
    bool hasRenderToMipmap = false;
    uint32_t majorVersion = 0;
    int32_t minorVersion = 0;

    // The GraphicsCaps values this device reads that the shared record does not hold.
    uint32_t featureMask = 0;
    bool hasMultisampledRenderToTexture = false;
    bool hasMultisampledRenderBuffer = false;
    bool hasBlendMinMax = false;
    bool hasAdvancedBlend = false;
    bool hasAdvancedBlendCoherent = false;
    bool hasSRGBTextures = false;
    bool hasDepthTextures = false;
    int32_t maxTextureUnits = 0; // GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, at most 32
};

/// The GL part of the capabilities of the current device (points into the process-wide record).
extern GLESCaps* gGLESCaps;
GLESCaps& GetGLESCaps();
/// Back to the defaults (tests, device destruction).
void ResetGLESCaps();

/// Row of the level table; level 0 and values outside 1..12 answer {0, 0, 0}.
GLContextLevelInfo GetContextLevelInfo(int level);
/// Fills GraphicsCaps and GLESCaps; lowers `level` to what the driver offers.
void DetectCapsGLES(GLESApi& api, GraphicsCaps& caps, int& level);

// The probes of detection.
bool HasInvalidateFramebuffer(const GLESApi& api, int level, bool clamped);
bool HasMultisampledRenderToTexture(const GLESApi& api, bool clamped);
bool HasTextureStorage(const GLESApi& api, int level, bool clamped);
bool HasDrawBuffers(const GLESApi& api, int level);
bool HasDisjointTimerQuery(const GLESApi& api, bool clamped);
