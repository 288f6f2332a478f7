// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/RenderTexture.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/RenderSurfaceUtility.h"
#include "Runtime/GfxDevice/ScalableBufferManager.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/HashMap.h"

namespace
{
// Implements a texture that can be rendered into: a descriptor plus a colour, a depth and, for
// some multisampled textures, a resolved colour surface. The setters edit the descriptor, mostly
// refusing once surfaces exist, and CreateSurfaces validates it, chooses format, sample count and
// texture IDs, and asks the device for the surfaces. Created surfaces are entered in a module-wide
// map that leads from a bound surface back to its texture, for GetActive and for resolving.
// Binding goes through ApplyRenderTargetSetup, which resolves outgoing targets before it switches.
// AwakeAfterLoad puts a texture in the list that ReleaseAll walks, and Release unbinds a texture
// before its surfaces are destroyed.
constexpr int kRenderTextureClassID = 84;

// Colour bytes per pixel by RenderTextureFormat.
constexpr int kColorBytesPerPixel[kRenderTextureFormatCount] = {4, 4, 8, 4,  2, 2, 2, 4, 4, 8, 8, 16, 8, 4,
                                                                4, 2, 1, 16, 8, 4, 4, 4, 4, 4, 8, 2,  8, 4};
static_assert(std::size(kColorBytesPerPixel) == kRenderTextureFormatCount);
// Indexed by the descriptor's depth format, not by a bit count: format 2, 24-bit with stencil,
// takes 4 bytes per pixel.
constexpr int kDepthBytesPerPixel[3] = {0, 2, 4};

// Render-surface flags the texture code sets (the device reads them).
enum : uint32_t
{
    kSurfaceMipMapped = 0x2,
    kSurfaceSRGB = 0x4,
    kSurfaceShadowMap = 0x8,
    kSurfaceRandomWrite = 0x10,
    kSurfaceDepthHint = 0x20,
    kSurfacePlaceholder = 0x40, // the same bit as a surface the device failed to create
    kSurfaceAutoMips = 0x80,
    kSurfaceDynamicScale = 0x100,
    kSurfaceVRUsage = 0x200,
    kSurfaceExtra = 0x400,
    kSurfaceDepthOnly = 0x1000,
    kSurfaceMemorylessFlag = 0x2000,
    kSurfaceBindMultisampled = 0x4000,
    kSurfaceNotFlipped = 0x8000,
};

// The list holds awoken textures, with or without surfaces; the map holds created surfaces.
// Neither owns what it points to, so CreateSurfaces and DestroySurfaces have to keep the map in
// step with the device surfaces.
struct RenderTextureModule
{
    List<RenderTexture> all;
    core::hash_map<const RenderSurfaceBase*, RenderTexture*> surfaces{kMemTexture};
};

const RenderTextureObservers* s_Observers = nullptr;

// The static is built on the first call, not at program start, so the map is not constructed
// before something here asks for it.
RenderTextureModule& Module()
{
    static RenderTextureModule module;
    return module;
}

// 12 & 11 is 8, so 12 is refused; 1 & 0 is 0, so 1 counts as a power of two. Zero and negative
// sizes are refused by the first test.
bool IsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}
// 1 is the depth format and 3 the shadow map format. For these the depth surface can be the
// texture that is sampled.
bool IsDepthRenderTextureFormat(int format)
{
    return format == 1 || format == 3;
}

// The multisample usage bit of a sample count (1: render usage).
int MultisampleUsage(int samples)
{
    switch (samples)
    {
    case 1:
        return 3;
    case 2:
        return 9;
    case 4:
        return 10;
    case 8:
        return 11;
    default:
        // Other counts, such as 3, 6, 16 or 32, have no usage here. SupportsUsage reads -1 as
        // unsupported, so the search in CreateSurfaces moves on to a smaller count.
        return -1;
    }
}

bool SupportsUsage(const GraphicsCaps& caps, GraphicsFormat format, int usage)
{
    // The sign test has to come before the cast, which would turn -1 into a huge unsigned usage.
    return usage >= 0 && format != kFormatNone && caps.IsFormatSupported(format, static_cast<uint32_t>(usage), 0);
}

// A pending action counts for one binding only; afterwards the surface is back to loading and
// storing its contents. Memoryless surfaces keep the actions they have.
void ResetPendingActions(RenderSurfaceBase* surface)
{
    if (surface != nullptr && (surface->flags & kSurfaceMemorylessFlag) == 0)
    {
        surface->loadAction = kSurfaceLoad;
        surface->storeAction = kSurfaceStore;
    }
}

bool IsSurfaceUsable(const RenderSurfaceBase* surface, uint32_t requestedFlags)
{
    // A placeholder asks for flag 0x40 itself; on any other surface it means the device refused it.
    return surface != nullptr && ((surface->flags & kSurfaceCreateFailed) == 0 || (requestedFlags & kSurfacePlaceholder) != 0);
}

RenderingCameraScreenRectQuery s_RenderingCameraScreenRect = nullptr;

// Builds and binds one render-target setup, then sets the viewport and projection flip it implies. The load and
// store actions come from the surfaces' pending ones, or from `takenActions` when the caller already took them.
void ApplyRenderTargetSetup(int colorCount, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, RenderTexture* texture,
                            int mipLevel, int cubeFace, int depthSlice, uint32_t bindingFlags,
                            const RenderTargetSetup* takenActions = nullptr)
{
    GfxDevice& device = GetGfxDevice();
    RenderTargetSetup setup{};
    // At least one colour slot is filled, so a count of 0 binds the back buffer's colour surface
    // or the first one given.
    setup.colorCount = std::clamp(colorCount, 1, kMaxColorRenderTargets);
    for (int i = 0; i < setup.colorCount; ++i)
    {
        // A missing array or a null slot stands for the back buffer, which is how SetActive binds
        // it without naming a surface.
        RenderSurfaceBase* surface = colors != nullptr && colors[i] != nullptr ? colors[i] : device.GetBackBufferColorSurface();
        setup.color[i] = surface;
        const uint8_t load = takenActions != nullptr ? takenActions->colorLoadAction[i] : surface->loadAction;
        // The don't-care flag overrides the load action alone; the store action still comes from
        // the surface or the caller.
        setup.colorLoadAction[i] =
            (bindingFlags & kRTBindDontCareColorLoad) != 0 ? static_cast<uint8_t>(kSurfaceDontCareLoad) : load;
        setup.colorStoreAction[i] = takenActions != nullptr ? takenActions->colorStoreAction[i] : surface->storeAction;
    }
    setup.depth = depth != nullptr ? depth : device.GetBackBufferDepthSurface();
    const uint8_t depthLoad = takenActions != nullptr ? takenActions->depthLoadAction : setup.depth->loadAction;
    setup.depthLoadAction =
        (bindingFlags & kRTBindDontCareDepthLoad) != 0 ? static_cast<uint8_t>(kSurfaceDontCareLoad) : depthLoad;
    setup.depthStoreAction = takenActions != nullptr ? takenActions->depthStoreAction : setup.depth->storeAction;
    // Resetting waits until the actions of all slots and of the depth surface have been copied, so
    // a surface used in two places gives both the same action. It happens with `takenActions` as
    // well.
    for (int i = 0; i < setup.colorCount; ++i)
        ResetPendingActions(setup.color[i]);
    ResetPendingActions(setup.depth);

    const RenderSurfaceBase* first = setup.color[0];
    const bool backBuffer = first->isBackBuffer != 0;
    const int maxMip = backBuffer ? 0 : CalculateMipMapCount(first->width, first->height, 1) - 1;
    // The inner maximum keeps the upper bound from dropping below 0, since std::clamp is undefined
    // when its bounds are reversed.
    setup.mipLevel = std::clamp(mipLevel, 0, std::max(maxMip, 0));
    setup.cubeFace = cubeFace;
    setup.depthSlice = depthSlice;
    // Bit 0x8 asks for a resolve of targets that stay bound too; the loop below tests it before
    // skipping a surface.
    if ((bindingFlags & kRTBindResolveBoundTargets) != 0)
        setup.flags |= 0x8;
    if ((bindingFlags & kRTBindDontCareColorLoad) != 0)
        setup.flags |= 0x1;
    if ((bindingFlags & kRTBindDontCareDepthLoad) != 0)
        setup.flags |= 0x2;
    // These two bits are passed on unchanged, which is why kRTBindSkipResolve can be tested in
    // setup.flags just below.
    setup.flags |= bindingFlags & (kRTBindDeviceFlag | kRTBindSkipResolve);

    // Targets that stop being bound are resolved now, unless they are read as multisampled textures.
    if ((setup.flags & kRTBindSkipResolve) == 0)
    {
        // The loop reads the device's current targets, so it has to run before SetRenderTargets
        // replaces them.
        for (int i = 0; i < device.GetActiveRenderTargetCount() && i < kMaxColorRenderTargets; ++i)
        {
            RenderSurfaceBase* active = device.GetActiveRenderColorSurface(i);
            if (active == nullptr)
                continue;
            const bool stillBound =
                std::find(setup.color, setup.color + setup.colorCount, active) != setup.color + setup.colorCount;
            if (stillBound && (setup.flags & 0x8) == 0)
                continue;
            RenderTexture* previous = RenderTexture::FindBySurface(active);
            // Surfaces without an entry in the map, the back buffer among them, give null and are
            // passed over. Textures flagged to have no resolved colour or to be bound as
            // multisampled have nothing to resolve into.
            if (previous != nullptr && previous->GetAntiAliasing() > 1 &&
                (previous->GetCreationFlags() & (kRTFlagNoResolvedColor | kRTFlagBindMultisampled)) == 0)
                previous->ResolveAntiAliasedSurface();
        }
    }

    device.SetRenderTargets(setup);

    if ((bindingFlags & kRTBindKeepViewport) == 0)
    {
        // The viewport covers the chosen mip level. A 256x64 surface at mip 7 gives 2 and 0, and
        // the maximum raises the 0 to 1.
        int width = std::max(first->width >> setup.mipLevel, 1);
        int height = std::max(first->height >> setup.mipLevel, 1);
        RectInt viewport{0, 0, width, height};
        // The back buffer made active while a camera renders to the screen shows that camera's part of it.
        if (backBuffer && s_RenderingCameraScreenRect != nullptr && !s_RenderingCameraScreenRect(&viewport))
            viewport = RectInt{0, 0, width, height};
        device.SetViewport(viewport);
    }
    // The flip needs the owning texture for its flag, so surfaces bound with a null texture are
    // drawn unflipped, as is the back buffer.
    const bool flip = !backBuffer && texture != nullptr && (texture->GetCreationFlags() & kRTFlagFlipped) != 0 &&
                      GetGraphicsCaps().noRenderTextureFlip == 0;
    device.SetInvertProjectionMatrix(flip);
}

} // namespace

// The script render-target functions bind surfaces of render textures named by instance ID.
void ActivateScriptRenderTargets(const RenderTargetSetup& setup, const int32_t* renderTextureIDs)
{
    // The texture found here serves only the projection flip, and only the first ID is looked at.
    // An ID of 0, or one that no longer names a render texture, gives null and so no flip.
    RenderTexture* texture = nullptr;
    if (renderTextureIDs != nullptr && renderTextureIDs[0] != 0)
    {
        Object* object = InstanceIDToObject(renderTextureIDs[0]);
        texture = object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr;
    }
    // The script code has already taken the surfaces' pending actions into the setup.
    ApplyRenderTargetSetup(setup.colorCount, setup.color, setup.depth, texture, setup.mipLevel, setup.cubeFace, setup.depthSlice,
                           0, &setup);
}

// The type record carries this as the class clean-up. It empties the surface map only; textures
// and their surfaces are not touched.
void CleanupRenderTextureClass()
{
    Module().surfaces.clear();
}

// 7 and 9 stand for the device's default and default HDR formats; other numbers pass through
// unchanged. The descriptor keeps the number that was asked for, and the result is kept apart in
// m_ResolvedColorFormat.
int ResolveRenderTextureFormat(int colorFormat)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (colorFormat == 7)
        return static_cast<int>(GetRenderTextureFormat(caps.defaultFormats[1]));
    if (colorFormat == 9)
        return static_cast<int>(GetRenderTextureFormat(caps.defaultFormats[2]));
    return colorFormat;
}

// Repairs values silently, where ValidateRenderTextureDesc reports and refuses. Sample counts are
// only limited to 1 to 32, so a count of 3 stays 3 until CreateSurfaces picks one the device can
// do.
void SanitizeRenderTextureDesc(RenderTextureDesc& desc)
{
    desc.width = std::max(desc.width, 1);
    desc.height = std::max(desc.height, 1);
    desc.msaaSamples = std::clamp(desc.msaaSamples, 1, 32);
    desc.volumeDepth = std::max(desc.volumeDepth, 1);
    if (IsDepthRenderTextureFormat(desc.colorFormat))
        desc.flags &= ~kRTFlagMipMap;
    // The width wins: a 256x100 cube becomes 256x256. This comes after the width has been raised
    // to at least 1.
    if (desc.dimension == kTexDimCUBE)
        desc.height = desc.width;
}

bool ValidateRenderTextureDesc(RenderTextureDesc& desc, const GfxDevice& device, const GraphicsCaps& caps, int32_t context,
                               bool* outNativeDepth)
{
    // Apart from checking, this function rewrites the descriptor: size, memoryless bits, depth
    // format and shadow sampling may change, so callers have to go on with the changed values.
    // `outNativeDepth` is written only on success.
    if (desc.width < 1 || desc.height < 1)
    {
        KORVA_ERROR_OBJECT(context, "RenderTexture.Create failed: width & height must be larger than 0");
        return false;
    }
    if (desc.dimension == kTexDimCUBE && (!IsPowerOfTwo(desc.width) || !IsPowerOfTwo(desc.height) || desc.width != desc.height))
    {
        KORVA_ERROR_OBJECT(context, "RenderTexture.Create failed: cube maps must be power of two and width must match height");
        return false;
    }
    if (!device.IsRenderTextureSizeSupported(desc.width, desc.height))
    {
        // Only power-of-two sizes are shrunk, because halving keeps them powers of two; other
        // oversized requests fail.
        if (!IsPowerOfTwo(desc.width) || !IsPowerOfTwo(desc.height))
        {
            KORVA_ERROR_OBJECT(context, "RenderTexture.Create failed: requested size is too large.");
            return false;
        }
        // The halving below stops at 4, so with a smaller limit the loop would never reach a
        // supported size.
        if (caps.maxRenderTextureSize < 4)
        {
            KORVA_ERROR_OBJECT(context, "RenderTexture.Create failed: maxRenderTextureSize(%d) is too small",
                               caps.maxRenderTextureSize);
            return false;
        }
        // Both sides are halved together, which keeps the aspect until one reaches 4. With a limit
        // of 4096, 8192x2048 becomes 4096x1024.
        while (!device.IsRenderTextureSizeSupported(desc.width, desc.height))
        {
            desc.width = std::max(desc.width / 2, 4);
            desc.height = std::max(desc.height / 2, 4);
        }
    }
    const bool randomWrite = (desc.flags & kRTFlagRandomWrite) != 0;
    // The device is asked about the concrete, linear format, while the messages print the number
    // from the descriptor, which may be one of the two defaults.
    const int resolved = ResolveRenderTextureFormat(desc.colorFormat);
    const GraphicsFormat format = GetRenderTextureGraphicsFormat(static_cast<RenderTextureFormat>(resolved), false);
    if (!SupportsUsage(caps, format, 3))
    {
        KORVA_ERROR_OBJECT(context, "RenderTexture.Create failed: format unsupported - %s (%d).",
                           GetGraphicsFormatName(format).c_str(), desc.colorFormat);
        return false;
    }
    if (randomWrite && !SupportsUsage(caps, format, 8))
    {
        KORVA_ERROR_OBJECT(context, "RenderTexture.Create failed: format unsupported for random writes - %s (%d).",
                           GetGraphicsFormatName(format).c_str(), desc.colorFormat);
        return false;
    }
    // Level 0 means no support for other sizes at all. Mip maps on such sizes need level 2, which
    // CreateSurfaces checks.
    if ((!IsPowerOfTwo(desc.width) || !IsPowerOfTwo(desc.height)) && caps.npotRenderTextureSupport == 0)
    {
        KORVA_ERROR_OBJECT(context, "RenderTexture.Create failed: non-power-of-two sizes not supported.");
        return false;
    }
    const bool depthFormat = IsDepthRenderTextureFormat(desc.colorFormat);
    switch (desc.dimension)
    {
    case kTexDimCUBE:
        if (caps.hasRenderToCubemap == 0 || (depthFormat && caps.hasRenderToDepthCubemap == 0))
        {
            KORVA_ERROR_OBJECT(context, "RenderTexture.Create failed: cubemap not supported.");
            return false;
        }
        break;
    case kTexDimCubeArray:
        if (caps.hasCubeArrayTexture == 0)
        {
            KORVA_ERROR_OBJECT(context, "RenderTexture.Create failed: CubeArray textures are not supported.");
            return false;
        }
        break;
    case kTexDim2DArray:
        if (caps.has2DArrayTexture == 0)
        {
            KORVA_ERROR_OBJECT(context, "RenderTexture.Create failed: 2DArray textures are not supported.");
            return false;
        }
        break;
    case kTexDim3D:
        // A volume can be filled either by rendering or by random writes, so random write access
        // makes up for a device that cannot render into 3D textures.
        if (caps.has3DTexture == 0 || (caps.hasRenderTo3DTexture == 0 && !randomWrite))
        {
            KORVA_ERROR_OBJECT(context, "RenderTexture.Create failed: volume texture not supported.");
            return false;
        }
        break;
    default:
        break;
    }
    if (randomWrite && (desc.memoryless & kRTMemorylessColor) != 0)
    {
        KORVA_WARNING_OBJECT(context,
                             "RenderTexture.Create: enableRandomWrite and RenderTextureMemoryless.Color are not compatible, "
                             "excluding RenderTextureMemoryles.Color.");
        // Random writes need colour contents that live in memory, so the memoryless request gives
        // way and creation goes on.
        desc.memoryless &= ~kRTMemorylessColor;
    }
    // For a multisampled texture the colour bit is dropped and only the multisample bit can
    // remain; below two samples the multisample bit goes instead.
    if ((desc.memoryless & kRTMemorylessColor) != 0 && desc.msaaSamples > 1)
        desc.memoryless &= ~kRTMemorylessColor;
    if (desc.msaaSamples < 2 || caps.hasMemorylessMultisampling == 0)
        desc.memoryless &= ~kRTMemorylessMSAA;
    // True when the device can sample the depth surface itself. The depth surface then is the
    // texture, and the colour surface is only a placeholder.
    const bool nativeDepth =
        (desc.colorFormat == 1 && caps.hasNativeDepthTexture != 0) || (desc.colorFormat == 3 && caps.hasNativeShadowMap != 0);
    if (desc.dimension == kTexDim3D && (desc.depthBufferBits != 0 || nativeDepth))
    {
        KORVA_ERROR_OBJECT(context, "RenderTexture.Create failed: 3D textures with depth are not supported.");
        return false;
    }
    if (nativeDepth && desc.depthBufferBits == 0)
    {
        KORVA_WARNING_OBJECT(context, "RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. "
                                      "Changing to a 16 bit depth buffer.");
        // With native depth the depth surface is what gets sampled, so it needs a real format; 1
        // is the 16-bit one.
        desc.depthBufferBits = 1;
    }
    // A shadow map starts in mode 0 whatever was requested; SetShadowSamplingMode may change it
    // later, even after creation.
    if (desc.colorFormat == 3)
        desc.shadowSamplingMode = 0;
    if (outNativeDepth != nullptr)
        *outNativeDepth = nativeDepth;
    return true;
}

int64_t GetRenderTextureMemorySize(int width, int height, int volumeDepth, int colorFormat, int depthFormat, int dimension,
                                   bool mipMapped)
{
    // Depth formats count no colour bytes. For 256x256 in format 0 with mips and depth format 2:
    // 262144 for colour, 87381 for the mips where the device has them, and 262144 for depth,
    // 611669 in all.
    const bool nativeDepth = IsDepthRenderTextureFormat(colorFormat);
    const int bytes =
        nativeDepth || colorFormat < 0 || colorFormat >= kRenderTextureFormatCount ? 0 : kColorBytesPerPixel[colorFormat];
    // The per-surface product is 32-bit, as the device counts it.
    int64_t size =
        static_cast<int32_t>(static_cast<uint32_t>(bytes) * static_cast<uint32_t>(width) * static_cast<uint32_t>(height));
    if (dimension == kTexDim3D || dimension == kTexDim2DArray || dimension == kTexDimCubeArray)
        size *= volumeDepth;
    else if (dimension == kTexDimCUBE)
        size *= 6;
    // The smaller mips add up to about a third of the top level, after the slices or the six faces
    // have been counted.
    if (mipMapped && GetGraphicsCaps().hasMipMappedRenderTextures != 0)
        size += size / 3;
    const int depthBytes = depthFormat >= 0 && depthFormat <= 2 ? kDepthBytesPerPixel[depthFormat] : 0;
    return size + static_cast<int64_t>(width) * height * depthBytes;
}

RenderTexture::RenderTexture(MemLabelId label) : Texture(label), m_ListNode(this)
{
    // These defaults hold until loading or the setters replace them: a 256x256 2D texture with one
    // sample, flipped, with automatic mip generation allowed but no mip flag set.
    m_Desc = RenderTextureDesc{256, 256, 1, 1, 0, 2, kTexDim2D, 2, 0, kRTFlagAutoGenerateMips | kRTFlagFlipped, 0};
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kTexWrapClamp;
    // Both IDs are taken here and freed in the destructor, so they stay the same while surfaces
    // are created, released and created again.
    m_TexID = GetGfxDevice().CreateTextureID();
    m_DepthTexID = GetGfxDevice().CreateTextureID();
}

// Frees the IDs only, and only while a device exists. Surfaces have to be gone by then, which
// CleanupBeforeDestroy sees to.
RenderTexture::~RenderTexture()
{
    if (IsGfxDevice())
    {
        GetGfxDevice().FreeTextureID(m_DepthTexID);
        GetGfxDevice().FreeTextureID(m_TexID);
    }
}

void RenderTexture::AwakeAfterLoad(int32_t)
{
    // Stored or script-given values may be out of range, so they are repaired before anything is
    // derived from them.
    SanitizeRenderTextureDesc(m_Desc);
    m_ResolvedColorFormat = ResolveRenderTextureFormat(m_Desc.colorFormat);
    if (IsDepthFormat())
        m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kTexWrapClamp;
    // Leaving the list first keeps a second awakening from entering the texture twice.
    m_ListNode.RemoveFromList();
    Module().all.PushFront(m_ListNode);
    // Works from the requested mip flag; CreateSurfaces repeats it with the mip decision the
    // device allowed.
    UpdateTexelSizeAndMipCount((m_Desc.flags & kRTFlagMipMap) != 0);
}

// Only the pointer is kept, so the table has to outlive its use or be replaced by null. Either
// callback in it may be null.
void SetRenderTextureObservers(const RenderTextureObservers* observers)
{
    s_Observers = observers;
}

void SetRenderingCameraScreenRectQuery(RenderingCameraScreenRectQuery query)
{
    s_RenderingCameraScreenRect = query;
}

void RenderTexture::CleanupBeforeDestroy()
{
    // Release comes first, so observers hear of the released surfaces before they hear that the
    // texture is destroyed, and both calls see a texture that is still whole.
    Release();
    if (s_Observers != nullptr && s_Observers->textureDestroyed != nullptr)
        s_Observers->textureDestroyed(*this);
    m_ListNode.RemoveFromList();
    Texture::CleanupBeforeDestroy();
}

size_t RenderTexture::GetOwnedMemorySize() const
{
    const int64_t size =
        GetRenderTextureMemorySize(m_Desc.width, m_Desc.height, m_Desc.volumeDepth, m_ResolvedColorFormat, m_Desc.depthBufferBits,
                                   m_Desc.dimension, (m_Desc.flags & kRTFlagMipMap) != 0);
    // An estimate from the descriptor, so it is not zero before creation. Samples multiply colour
    // and depth alike: 256x256 at 4 bytes without depth gives 262144, with 4 samples 1048576.
    return static_cast<size_t>(size * std::max(m_Desc.msaaSamples, 1));
}

bool RenderTexture::IsMemoryless() const
{
    // Looks at the bit of the surface that matters for the format: depth for depth formats, colour
    // for the others.
    return (m_Desc.memoryless & (IsDepthFormat() ? kRTMemorylessDepth : kRTMemorylessColor)) != 0;
}

bool RenderTexture::IsFlipped() const
{
    return (m_Desc.flags & kRTFlagFlipped) != 0 && GetGraphicsCaps().noRenderTextureFlip == 0;
}

void RenderTexture::UpdateTexelSizeAndMipCount(bool mipMapped)
{
    m_MipCount = 1;
    // The setters accept a size of 0. The texel sizes then keep their old values instead of being
    // divided by zero, and the mip count stays 1.
    if (m_Desc.width != 0 && m_Desc.height != 0)
    {
        m_TexelSizeX = 1.0f / static_cast<float>(m_Desc.width);
        m_TexelSizeY = 1.0f / static_cast<float>(m_Desc.height);
        if (mipMapped)
            m_MipCount = CalculateMipMapCount(m_Desc.width, m_Desc.height, 1);
    }
}

bool RenderTexture::Create(uint32_t flags)
{
    KORVA_ASSERT_MAIN_THREAD();
    return CreateSurfaces(nullptr, nullptr, flags);
}

// Either all needed surfaces exist afterwards and are registered, or none do and the result is
// false. On a texture that is already created it returns true and ignores the arguments.
bool RenderTexture::CreateSurfaces(const RenderSurfaceBase* shareColor, const RenderSurfaceBase* shareDepth, uint32_t flags)
{
    if (IsCreated())
        return true;
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t id = GetInstanceID();
    bool nativeDepth = false;
    // Bit 0x1 skips validation, and with it the corrections to the descriptor; the native depth
    // answer is then worked out here by the same rule.
    if ((flags & 0x1) == 0)
    {
        if (!ValidateRenderTextureDesc(m_Desc, device, caps, id, &nativeDepth))
            return false;
    }
    else
        nativeDepth = (m_Desc.colorFormat == 1 && caps.hasNativeDepthTexture != 0) ||
                      (m_Desc.colorFormat == 3 && caps.hasNativeShadowMap != 0);
    // Repeated here because the descriptor may have been changed since the texture awoke.
    m_ResolvedColorFormat = ResolveRenderTextureFormat(m_Desc.colorFormat);

    const bool pow2 = IsPowerOfTwo(m_Desc.width) && IsPowerOfTwo(m_Desc.height);
    bool mipMapped = (m_Desc.flags & kRTFlagMipMap) != 0 && caps.hasMipMappedRenderTextures != 0 &&
                     (pow2 || caps.npotRenderTextureSupport >= 2);
    // SetAntiAliasing has no upper limit, so the count is limited again for textures that were not
    // sanitised since.
    int samples = std::clamp(m_Desc.msaaSamples, 1, 32);
    const int defaultHDR = ResolveRenderTextureFormat(9);
    const bool sRGB = (m_Desc.flags & kRTFlagSRGB) != 0 && GetActiveColorSpace() == 1 && m_ResolvedColorFormat != defaultHDR;
    const GraphicsFormat linearFormat =
        GetRenderTextureGraphicsFormat(static_cast<RenderTextureFormat>(m_ResolvedColorFormat), false);
    const GraphicsFormat sRGBFormat =
        GetRenderTextureGraphicsFormat(static_cast<RenderTextureFormat>(m_ResolvedColorFormat), true);
    // A format without an sRGB variant falls back to its linear one.
    const GraphicsFormat colorFormat = sRGB && sRGBFormat != kFormatNone ? sRGBFormat : linearFormat;
    const int dimension = m_Desc.dimension;

    if (m_Desc.depthBufferBits != 0 && samples > 1)
    {
        const bool deviceMultisamples =
            caps.hasMultisampledRenderTextures != 0 &&
            (dimension == kTexDim2D || (dimension == kTexDim2DArray && caps.hasMultisampled2DArrayTextures != 0));
        if (!deviceMultisamples)
            samples = 1;
        else
        {
            const GraphicsFormat depthGraphicsFormat = GetDepthStencilFormat(m_Desc.depthBufferBits);
            int chosen = 1;
            // Finds the largest count that both the depth and the colour format support. A request
            // for 8 on a device limited to 4 tries 8, then takes 4; a request for 6 tries 6 and 3,
            // which have no usage, and ends at 1.
            for (int count = samples; count > 1; count /= 2)
            {
                const int usage = MultisampleUsage(count);
                if (SupportsUsage(caps, depthGraphicsFormat, usage) && SupportsUsage(caps, colorFormat, usage))
                {
                    chosen = count;
                    break;
                }
            }
            samples = chosen;
        }
    }
    const bool multisampled = samples > 1;
    // Multisampled surfaces get no mip chain, so the texture reports a single level later on.
    if (multisampled)
        mipMapped = false;
    // Only a texture asked to bind as multisampled is sampled from its multisampled surface. Ordinary shaders read
    // single-sample textures, so every other multisampled texture gets a resolved surface, even on devices that could
    // sample multisampled textures: giving it none would leave it unresolved and, where the device cannot attach a
    // plain-bound multisampled texture, single-sampled.
    const bool bindable = multisampled && (m_Desc.flags & kRTFlagBindMultisampled) != 0;

    // Which surface carries which identifier.
    TextureID colorID, resolvedID, depthID;
    m_HasSeparateDepthTexture = false;
    if (nativeDepth)
    {
        // The depth surface takes the main ID unless the texture is multisampled and neither flag
        // allows a multisampled depth surface to keep it.
        if (!(multisampled && (m_Desc.flags & (kRTFlagBindMultisampled | kRTFlagDepthKeepsTextureID)) == 0))
            depthID = m_TexID;
    }
    else
    {
        if (multisampled && !bindable)
            resolvedID = m_TexID;
        else
            colorID = m_TexID;
        bool separate = false;
        if (m_Desc.depthBufferBits != 0 && caps.hasDepthSampledWithColor != 0)
        {
            // A single-sampled 2D texture gets a readable depth texture whenever the device can
            // sample depth beside colour. A multisampled one has to ask for it with the sampleable
            // flag.
            if (dimension == kTexDim2D)
                separate = !multisampled || (m_Desc.flags & kRTFlagSampleableDepth) != 0;
            else if (dimension == kTexDim2DArray)
                separate = !multisampled || (bindable && m_Desc.vrUsage != 0) || (m_Desc.flags & kRTFlagSampleableDepth) != 0;
            else
                separate = (m_Desc.flags & kRTFlagSampleableDepth) != 0;
        }
        else
            separate = (m_Desc.flags & kRTFlagSampleableDepth) != 0;
        if (separate)
        {
            // Depth gets the second ID because the first already belongs to colour; ApplySettings
            // then has to set up both.
            depthID = m_DepthTexID;
            m_HasSeparateDepthTexture = m_Desc.depthBufferBits != 0 || (m_Desc.flags & kRTFlagSampleableDepth) != 0;
        }
    }

    const bool dynamicScale = (m_Desc.flags & kRTFlagDynamicScale) != 0 && caps.hasDynamicResolution != 0;
    uint32_t colorFlags = 0;
    if (mipMapped)
        colorFlags |= kSurfaceMipMapped;
    if (sRGB)
        colorFlags |= kSurfaceSRGB;
    if ((m_Desc.flags & kRTFlagRandomWrite) != 0)
        colorFlags |= kSurfaceRandomWrite;
    if ((m_Desc.flags & kRTFlagAutoGenerateMips) != 0)
        colorFlags |= kSurfaceAutoMips;
    if (dynamicScale)
        colorFlags |= kSurfaceDynamicScale;
    if ((m_Desc.memoryless & (kRTMemorylessColor | kRTMemorylessMSAA)) != 0)
        colorFlags |= kSurfaceMemorylessFlag;
    if ((m_Desc.flags & kRTFlagFlipped) == 0)
        colorFlags |= kSurfaceNotFlipped;
    if (nativeDepth)
        colorFlags |= kSurfacePlaceholder;
    if (m_Desc.vrUsage != 0)
        colorFlags |= kSurfaceVRUsage;
    if (m_ColorSurfaceExtraFlag)
        colorFlags |= kSurfaceExtra;
    if ((m_Desc.flags & kRTFlagBindMultisampled) != 0)
        colorFlags |= kSurfaceBindMultisampled;

    const int volumeDepth = m_Desc.volumeDepth;
    // A colour surface to share is aliased under this texture's own ID, unless its creation had
    // failed; then an ordinary surface is made.
    m_ColorSurface = shareColor != nullptr && (shareColor->flags & kSurfaceCreateFailed) == 0
                         ? device.AliasRenderSurface(m_TexID, shareColor)
                         : device.CreateRenderColorSurface(colorID, m_Desc.width, m_Desc.height, samples, volumeDepth, dimension,
                                                           colorFormat, colorFlags);
    // The resolve target has one sample and otherwise the same size, format and flags, and it
    // carries the ID that shaders sample.
    if (multisampled && !bindable && (m_Desc.flags & (kRTFlagBindMultisampled | kRTFlagNoResolvedColor)) == 0)
        m_ResolvedColorSurface = device.CreateRenderColorSurface(resolvedID, m_Desc.width, m_Desc.height, 1, volumeDepth,
                                                                 dimension, colorFormat, colorFlags);

    uint32_t depthFlags = 0;
    if (m_Desc.colorFormat == 3)
        depthFlags |= kSurfaceShadowMap;
    if ((m_Desc.flags & kRTFlagDepthSurfaceHint) != 0)
        depthFlags |= kSurfaceDepthHint;
    if ((m_Desc.memoryless & kRTMemorylessDepth) != 0)
        depthFlags |= kSurfaceMemorylessFlag;
    if (dynamicScale)
        depthFlags |= kSurfaceDynamicScale;
    if ((m_Desc.flags & kRTFlagFlipped) == 0)
        depthFlags |= kSurfaceNotFlipped;
    // A depth surface is requested even without a depth format, so the texture always has one to
    // bind. Without an ID to sample it by, it is only a placeholder.
    if (m_Desc.depthBufferBits == 0)
        depthFlags |= depthID.IsValid() ? kSurfaceDepthOnly : (kSurfacePlaceholder | kSurfaceDepthOnly);
    if (m_Desc.vrUsage != 0)
        depthFlags |= kSurfaceVRUsage | (m_DepthSurfaceExtraFlag ? kSurfaceExtra : 0u);
    m_DepthBindableMultisampled =
        (m_Desc.flags & kRTFlagBindMultisampled) != 0 || (multisampled && (m_Desc.flags & kRTFlagSampleableDepth) != 0);
    if (m_DepthBindableMultisampled)
        depthFlags |= kSurfaceBindMultisampled;
    m_DepthSurface = shareDepth != nullptr && (shareDepth->flags & kSurfaceCreateFailed) == 0
                         ? device.AliasRenderSurface(m_TexID, shareDepth)
                         : device.CreateRenderDepthSurface(depthID, m_Desc.width, m_Desc.height, samples, volumeDepth, dimension,
                                                           m_Desc.depthBufferBits, depthFlags);

    const bool resolvedOK = m_ResolvedColorSurface == nullptr || IsSurfaceUsable(m_ResolvedColorSurface, colorFlags);
    // The requested flags are passed along because the placeholder bit alone does not say whether
    // the device refused. The resolved surface may be absent, but if it was made it has to be
    // usable.
    if (!IsSurfaceUsable(m_ColorSurface, colorFlags) || !IsSurfaceUsable(m_DepthSurface, depthFlags) || !resolvedOK)
    {
        KORVA_ERROR_OBJECT(id, "RenderTexture.Create failed");
        device.DestroyRenderSurface(m_ColorSurface);
        device.DestroyRenderSurface(m_ResolvedColorSurface);
        device.DestroyRenderSurface(m_DepthSurface);
        // Clearing the pointers lets a later Create try again. Nothing has been entered in the
        // surface map yet, so there is nothing to take out.
        m_ColorSurface = m_ResolvedColorSurface = m_DepthSurface = nullptr;
        m_HasSeparateDepthTexture = false;
        m_DepthBindableMultisampled = false;
        return false;
    }

    m_GPUMemorySize = static_cast<int64_t>(GetOwnedMemorySize());
    RenderTextureModule& module = Module();
    // All surfaces lead back to this texture, so it is found whether its colour, resolved or depth
    // surface is the one bound.
    module.surfaces[m_ColorSurface] = this;
    module.surfaces[m_DepthSurface] = this;
    if (m_ResolvedColorSurface != nullptr)
        module.surfaces[m_ResolvedColorSurface] = this;
    device.SetRenderSurfaceName(m_ColorSurface, GetName());
    device.SetRenderSurfaceName(m_DepthSurface, GetName());
    m_ColorSpace = sRGB ? 1 : 0;
    m_MipMapped = mipMapped;
    UpdateTexelSizeAndMipCount(mipMapped);
    // Has to come last: ApplySettings does nothing without surfaces, and it reads the colour space
    // and mip count set just above.
    ApplySettings();
    return true;
}

void RenderTexture::Release()
{
    KORVA_ASSERT_MAIN_THREAD();
    if (!IsCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    bool warned = false;
    // Checks the common case first; the loop then looks for this texture in the other colour
    // slots, and after that at the depth target.
    if (GetActive(0) == this)
    {
        KORVA_WARNING_OBJECT(GetInstanceID(), "Releasing render texture that is set to be RenderTexture.active!");
        warned = true;
    }
    else
    {
        for (int i = 0; i < kMaxColorRenderTargets && !warned; ++i)
        {
            const RenderSurfaceBase* active = device.GetActiveRenderColorSurface(i);
            if (active != nullptr && (active == m_ColorSurface || active == m_ResolvedColorSurface || active == m_DepthSurface))
            {
                KORVA_WARNING_OBJECT(GetInstanceID(),
                                     "Releasing render texture that has a target bound as an active color surface!");
                warned = true;
            }
        }
        if (!warned && m_DepthSurface != nullptr && device.GetActiveRenderDepthSurface() == m_DepthSurface)
        {
            KORVA_WARNING_OBJECT(GetInstanceID(), "Releasing render texture that has a target bound as an active depth surface!");
            warned = true;
        }
    }
    // The back buffer has to be bound while the surfaces still exist and are registered, because
    // switching targets may resolve this texture once more.
    if (warned)
        SetBackBufferActive();
    DestroySurfaces();
}

void RenderTexture::DestroySurfaces()
{
    if (!IsCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    RenderTextureModule& module = Module();
    for (RenderSurfaceBase* surface : {m_ColorSurface, m_ResolvedColorSurface, m_DepthSurface})
    {
        if (surface == nullptr)
            continue;
        // The map entry goes and the observer is told before the device destroys anything, so the
        // surface pointer is still valid in the callback.
        module.surfaces.erase(surface);
        if (s_Observers != nullptr && s_Observers->surfaceReleased != nullptr)
            s_Observers->surfaceReleased(surface, *this);
    }
    m_GPUMemorySize = 0;
    device.DestroyRenderSurface(m_ColorSurface);
    device.DestroyRenderSurface(m_ResolvedColorSurface);
    device.DestroyRenderSurface(m_DepthSurface);
    m_ColorSurface = m_ResolvedColorSurface = m_DepthSurface = nullptr;
    m_HasSeparateDepthTexture = false;
    m_DepthBindableMultisampled = false;
}

// Does nothing for textures without a resolved surface, so callers need not check the sample count
// first.
void RenderTexture::ResolveAntiAliasedSurface()
{
    if (m_ResolvedColorSurface != nullptr && m_ColorSurface != nullptr)
        GetGfxDevice().ResolveColorSurface(m_ColorSurface, m_ResolvedColorSurface);
}

void RenderTexture::GenerateMips()
{
    // Generation by hand needs surfaces, the mip flag and automatic generation switched off; a
    // call that lacks one of these logs an error and changes nothing.
    if (m_ColorSurface == nullptr)
    {
        KORVA_ERROR_OBJECT(
            GetInstanceID(),
            "RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does not have a color surface.");
        return;
    }
    if ((m_Desc.flags & kRTFlagMipMap) == 0)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(),
                           "RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to true).");
        return;
    }
    if ((m_Desc.flags & kRTFlagAutoGenerateMips) != 0)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(),
                           "RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated automatically "
                           "(set autoGenerateMips to false to disable that behavior).");
        return;
    }
    GetGfxDevice().GenerateMips(m_TexID);
}

// A null texture means the back buffer. A texture without surfaces has no contents to drop, so
// nothing is created for it.
void RenderTexture::DiscardContents(RenderTexture* texture, bool color, bool depth)
{
    GfxDevice& device = GetGfxDevice();
    if (texture == nullptr)
    {
        if (color)
            device.DiscardContents(device.GetBackBufferColorSurface());
        if (depth)
            device.DiscardContents(device.GetBackBufferDepthSurface());
        return;
    }
    if (!texture->IsCreated())
        return;
    if (color)
    {
        // The multisampled surface and its resolved copy both hold colour, so both are discarded.
        for (RenderSurfaceBase* surface : {texture->m_ColorSurface, texture->m_ResolvedColorSurface})
        {
            if (surface != nullptr)
                device.DiscardContents(surface);
        }
    }
    if (depth && texture->m_DepthSurface != nullptr)
        device.DiscardContents(texture->m_DepthSurface);
}

void RenderTexture::ClampRectToSize(int& x, int& y, int& width, int& height) const
{
    if (x < 0)
    {
        // Cutting off the part left of the edge shortens the rectangle by the same amount: in a
        // texture 256 wide, x = -10 with width 300 becomes x = 0 with width 290, then 256.
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, m_Desc.width);
    height = std::min(height, m_Desc.height);
}

void RenderTexture::GrabPixels(int x, int y, int width, int height)
{
    if (!Create())
        return;
    ClampRectToSize(x, y, width, height);
    GfxDevice& device = GetGfxDevice();
    // A multisampled texture with a resolved surface receives the pixels there, where shaders read
    // them, and no depth is grabbed.
    if (m_Desc.msaaSamples > 1 && m_ResolvedColorSurface != nullptr)
        device.GrabIntoRenderTexture(m_ResolvedColorSurface, nullptr, x, y, width, height);
    else
        device.GrabIntoRenderTexture(m_ColorSurface, m_DepthSurface, x, y, width, height);
    ++device.GetFrameStats().m_Frame.grabs;
}

bool RenderTexture::IsDynamicallyScaled() const
{
    return (m_Desc.flags & kRTFlagDynamicScale) != 0 && GetGraphicsCaps().hasDynamicResolution != 0;
}

int RenderTexture::GetScaledWidth() const
{
    if (!IsDynamicallyScaled())
        return m_Desc.width;
    // Rounds up: a width of 101 at a factor of 0.5 gives 51. The descriptor keeps the unscaled
    // size.
    return static_cast<int>(std::ceil(static_cast<float>(m_Desc.width) * GetScalableBufferManager().GetWidthScaleFactor()));
}

int RenderTexture::GetScaledHeight() const
{
    if (!IsDynamicallyScaled())
        return m_Desc.height;
    return static_cast<int>(std::ceil(static_cast<float>(m_Desc.height) * GetScalableBufferManager().GetHeightScaleFactor()));
}

RenderTexture* EnsureRenderTextureCreated(RenderTexture* texture)
{
    if (texture == nullptr)
        return nullptr;
    // The result of Create is not needed, since IsCreated also covers a texture that already had
    // its surfaces.
    texture->Create();
    return texture->IsCreated() ? texture : nullptr;
}

void RenderTexture::ApplySettings()
{
    // Anisotropy is cleared in the stored settings even before creation, so the value read back
    // agrees with what the device will get.
    if (IsDepthFormat() || m_HasSeparateDepthTexture || (m_Desc.flags & kRTFlagNoAnisotropy) != 0)
        m_TextureSettings.m_Aniso = 0;
    if (!IsCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    // The stored colour space counts only while the engine works in linear space; otherwise the
    // device is told 0.
    const int sRGB = GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
    const bool npot = !IsPowerOfTwo(m_Desc.width) || !IsPowerOfTwo(m_Desc.height);
    m_TextureSettings.Apply(device, m_TexID, m_Desc.dimension, m_MipCount > 1, sRGB, m_Desc.shadowSamplingMode, npot);
    // The separate depth texture gets the same sampling as colour, so a change of filter or wrap
    // mode reaches both IDs.
    if (m_HasSeparateDepthTexture)
        m_TextureSettings.Apply(device, m_DepthTexID, m_Desc.dimension, m_MipCount > 1, sRGB, m_Desc.shadowSamplingMode, npot);
}

bool RenderTexture::ExtractImage(ImageReference& image, int blitMode, int imageIndex) const
{
    (void)image;
    (void)blitMode;
    (void)imageIndex;
    // There is no image to give, and `image` is left as it was, so callers have to check the
    // result.
    return false;
}

int RenderTexture::GetElementCount() const
{
    const int dimension = m_Desc.dimension;
    // Arrays and volumes count their slices, a cube its six faces. A cube array returns the volume
    // depth as stored, without multiplying by 6.
    if (dimension == kTexDim3D || dimension == kTexDim2DArray || dimension == kTexDimCubeArray)
        return m_Desc.volumeDepth;
    return dimension == kTexDimCUBE ? 6 : 1;
}

bool RenderTexture::SetActive(RenderTexture* texture, int mipLevel, int cubeFace, int depthSlice, uint32_t bindingFlags)
{
    KORVA_ASSERT_MAIN_THREAD();
    // A texture whose surfaces cannot be made is replaced by the back buffer, and the result is
    // true in that case too.
    if (texture != nullptr && !texture->Create())
        texture = nullptr;
    if (texture == nullptr)
    {
        ApplyRenderTargetSetup(1, nullptr, nullptr, nullptr, 0, cubeFace, depthSlice, bindingFlags);
        return true;
    }
    // Limits the level to the texture's own mip count; cube face and slice are passed on
    // unchecked.
    const int mip = texture->m_MipCount > 1 ? std::clamp(mipLevel, 0, texture->m_MipCount - 1) : 0;
    RenderSurfaceBase* colors[1] = {texture->m_ColorSurface};
    ApplyRenderTargetSetup(1, colors, texture->m_DepthSurface, texture, mip, cubeFace, depthSlice, bindingFlags);
    return true;
}

void RenderTexture::SetActiveSurfaces(int colorCount, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                                      RenderTexture* texture, int mipLevel, int cubeFace, int depthSlice, uint32_t bindingFlags)
{
    // Creates nothing, unlike SetActive: the surfaces have to exist already, and `texture` serves
    // only the projection flip.
    ApplyRenderTargetSetup(colorCount, colors, depth, texture, mipLevel, cubeFace, depthSlice, bindingFlags);
}

void RenderTexture::SetBackBufferActive()
{
    SetActive(nullptr, 0, -1, 0, 0);
}

RenderTexture* RenderTexture::GetActive(int index)
{
    GfxDevice& device = GetGfxDevice();
    const RenderSurfaceBase* color = device.GetActiveRenderColorSurface(index);
    // The depth surface is consulted only when the slot has no colour surface. With the back
    // buffer bound the lookup finds no owner and gives null.
    if (color != nullptr)
        return FindBySurface(color);
    return FindBySurface(device.GetActiveRenderDepthSurface());
}

RenderTexture* RenderTexture::FindBySurface(const RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return nullptr;
    RenderTextureModule& module = Module();
    auto found = module.surfaces.find(surface);
    return found != module.surfaces.end() ? found->second : nullptr;
}

void RenderTexture::ReleaseAll()
{
    // Binding the back buffer first keeps Release from finding a bound texture and logging a
    // warning.
    SetBackBufferActive();
    List<RenderTexture>& all = Module().all;
    // Release leaves the list alone, so the walk can go on, and the textures stay awake and can be
    // created again.
    for (ListNode<RenderTexture>* node = all.GetFirst(); node != nullptr; node = all.GetNext(node))
        node->GetOwner()->Release();
}

int RenderTexture::GetAwokenCount()
{
    int count = 0;
    List<RenderTexture>& all = Module().all;
    for (ListNode<RenderTexture>* node = all.GetFirst(); node != nullptr; node = all.GetNext(node))
        ++count;
    return count;
}

// True means the caller has to stop. Several setters compare the value first, so that setting the
// same value again on a created texture is no error; width, height, colour format and mip map mode
// report it even then.
bool RenderTexture::RefuseWhenCreated(const char* what)
{
    if (!IsCreated())
        return false;
    KORVA_ERROR_OBJECT(GetInstanceID(), "Setting %s of already created render texture is not supported!", what);
    return true;
}

void RenderTexture::SetWidth(int width)
{
    if (RefuseWhenCreated("width"))
        return;
    // Takes zero and negative values as they are; AwakeAfterLoad repairs them and validation
    // refuses them.
    m_Desc.width = width;
    UpdateTexelSizeAndMipCount((m_Desc.flags & kRTFlagMipMap) != 0);
}

void RenderTexture::SetHeight(int height)
{
    if (RefuseWhenCreated("height"))
        return;
    m_Desc.height = height;
    UpdateTexelSizeAndMipCount((m_Desc.flags & kRTFlagMipMap) != 0);
}

void RenderTexture::SetAntiAliasing(int samples)
{
    if (samples <= 0)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Invalid antiAliasing value (must be at least 1)");
        return;
    }
    if (samples == m_Desc.msaaSamples || RefuseWhenCreated("anti-aliasing"))
        return;
    m_Desc.msaaSamples = samples;
}

void RenderTexture::SetVolumeDepth(int depth)
{
    if (depth == m_Desc.volumeDepth || RefuseWhenCreated("volume depth"))
        return;
    m_Desc.volumeDepth = depth;
}

void RenderTexture::SetColorFormat(int format)
{
    if (format < 0 || format >= kRenderTextureFormatCount)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Invalid RenderTextureFormat!");
        return;
    }
    if (RefuseWhenCreated("color format"))
        return;
    m_Desc.colorFormat = format;
    // The resolved format is derived from the requested one and has to change together with it.
    m_ResolvedColorFormat = ResolveRenderTextureFormat(format);
    if (IsDepthFormat() || (m_Desc.flags & kRTFlagNoAnisotropy) != 0)
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetDepthFormat(int depthFormat)
{
    if (depthFormat < 0 || depthFormat > 2)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Invalid DepthBufferFormat!");
        return;
    }
    if (depthFormat == m_Desc.depthBufferBits || RefuseWhenCreated("depth format"))
        return;
    m_Desc.depthBufferBits = depthFormat;
}

void RenderTexture::SetDimension(int dimension)
{
    if (dimension < kTexDim2D || dimension > kTexDimCubeArray)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(),
                           "Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, 2DArray, CubeArray are supported)",
                           dimension);
        return;
    }
    if (dimension == m_Desc.dimension || RefuseWhenCreated("dimension"))
        return;
    m_Desc.dimension = dimension;
}

void RenderTexture::SetMipMap(bool mipMap)
{
    if (RefuseWhenCreated("mipmap mode"))
        return;
    // The flag is stored only if the device can do mip maps, so reading the descriptor back may
    // show less than was asked for.
    SetCreationFlag(kRTFlagMipMap, mipMap && GetGraphicsCaps().hasMipMappedRenderTextures != 0);
    UpdateTexelSizeAndMipCount((m_Desc.flags & kRTFlagMipMap) != 0);
}

void RenderTexture::SetAutoGenerateMips(bool autoGenerate)
{
    if (autoGenerate == ((m_Desc.flags & kRTFlagAutoGenerateMips) != 0) || RefuseWhenCreated("mipmap generation"))
        return;
    SetCreationFlag(kRTFlagAutoGenerateMips, autoGenerate);
}

void RenderTexture::SetSRGBReadWrite(bool sRGB)
{
    if (sRGB == ((m_Desc.flags & kRTFlagSRGB) != 0) || RefuseWhenCreated("sRGB mode"))
        return;
    SetCreationFlag(kRTFlagSRGB, sRGB);
}

void RenderTexture::SetUseDynamicScale(bool dynamicScale)
{
    if (dynamicScale == ((m_Desc.flags & kRTFlagDynamicScale) != 0) || RefuseWhenCreated("dynamic scaling"))
        return;
    SetCreationFlag(kRTFlagDynamicScale, dynamicScale);
}

void RenderTexture::SetBindMultisampled(bool bindMultisampled)
{
    // The dimension matters only when switching the option on; switching it off is allowed for any
    // dimension.
    if (bindMultisampled && m_Desc.dimension != kTexDim2D && m_Desc.dimension != kTexDim2DArray)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Invalid operation for this texture type");
        return;
    }
    if (bindMultisampled == ((m_Desc.flags & kRTFlagBindMultisampled) != 0) || RefuseWhenCreated("bind as Texture2DMS"))
        return;
    SetCreationFlag(kRTFlagBindMultisampled, bindMultisampled);
}

void RenderTexture::SetShadowSamplingMode(int mode)
{
    // Only shadow maps have this mode. It is sampling state and needs no new surfaces, so it may
    // change on a created texture and is applied at once.
    if (m_Desc.colorFormat != 3)
        return;
    m_Desc.shadowSamplingMode = mode;
    ApplySettings();
}

void RenderTexture::SetRenderTextureDesc(const RenderTextureDesc& desc)
{
    if (RefuseWhenCreated("render texture desc"))
        return;
    // The raw copy comes first, so the setters below see a complete descriptor whatever their
    // order. Those that compare first find their value in place and return; the others derive the
    // resolved format, mip flag and texel size.
    m_Desc.memoryless = desc.memoryless;
    m_Desc.vrUsage = desc.vrUsage;
    m_Desc.flags = desc.flags;
    m_Desc.colorFormat = desc.colorFormat;
    m_Desc.depthBufferBits = desc.depthBufferBits;
    m_Desc.dimension = desc.dimension;
    m_Desc.shadowSamplingMode = desc.shadowSamplingMode;
    m_Desc.width = desc.width;
    m_Desc.height = desc.height;
    m_Desc.msaaSamples = desc.msaaSamples;
    m_Desc.volumeDepth = desc.volumeDepth;
    // The setters then check and derive what they own (resolved format, mip decision, texel size).
    SetWidth(desc.width);
    SetHeight(desc.height);
    SetColorFormat(desc.colorFormat);
    SetDepthFormat(desc.depthBufferBits);
    SetMipMap((desc.flags & kRTFlagMipMap) != 0);
    SetSRGBReadWrite((desc.flags & kRTFlagSRGB) != 0);
    SetAntiAliasing(desc.msaaSamples);
    SetBindMultisampled((desc.flags & kRTFlagBindMultisampled) != 0);
    SetShadowSamplingMode(desc.shadowSamplingMode);
    SetDimension(desc.dimension);
}

// Changes the flag word without asking whether surfaces exist. The temporary pool relies on that
// when it reuses a created texture, but surfaces already made do not follow the change.
void RenderTexture::SetCreationFlag(uint32_t flag, bool set)
{
    m_Desc.flags = set ? (m_Desc.flags | flag) : (m_Desc.flags & ~flag);
}

// One function serves reading, writing and the type trees, so the order and names of the fields
// are the stored format itself and cannot change without affecting existing data.
template <class TransferFunction> void RenderTexture::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    Texture::Transfer(transfer);
    transfer.Transfer(m_Desc.width, "m_Width");
    transfer.Transfer(m_Desc.height, "m_Height");
    transfer.Transfer(m_Desc.msaaSamples, "m_AntiAliasing");
    int32_t depthFormat = m_Desc.depthBufferBits;
    int32_t colorFormat = m_Desc.colorFormat;
    transfer.Transfer(depthFormat, "m_DepthFormat");
    transfer.Transfer(colorFormat, "m_ColorFormat");
    // The stored booleans and the flag bit each stands for; the other bits of the word are not stored.
    struct StoredFlag
    {
        const char* name;
        uint32_t bit;
    };
    static constexpr StoredFlag kStoredFlags[] = {{"m_MipMap", kRTFlagMipMap},
                                                  {"m_GenerateMips", kRTFlagAutoGenerateMips},
                                                  {"m_SRGB", kRTFlagSRGB},
                                                  {"m_UseDynamicScale", kRTFlagDynamicScale},
                                                  {"m_BindMS", kRTFlagBindMultisampled}};
    bool values[5];
    for (size_t i = 0; i < 5; ++i)
    {
        values[i] = (m_Desc.flags & kStoredFlags[i].bit) != 0;
        transfer.Transfer(values[i], kStoredFlags[i].name);
    }
    // Five one-byte booleans leave the stream off its alignment, which the settings after them
    // need back.
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_Desc.dimension, "m_Dimension");
    transfer.Transfer(m_Desc.volumeDepth, "m_VolumeDepth");
    // Only a reading transfer writes the local copies back. Values derived from them, such as the
    // resolved format, are not refreshed here but in AwakeAfterLoad.
    if constexpr (TransferFunction::IsReading())
    {
        for (size_t i = 0; i < 5; ++i)
            SetCreationFlag(kStoredFlags[i].bit, values[i]);
        m_Desc.depthBufferBits = depthFormat;
        m_Desc.colorFormat = colorFormat;
    }
}

// Each overload ties one transfer type to the Transfer template, whose body is visible only in
// this file, so a further transfer type needs its own overload here.
void RenderTexture::TransferVirtual(BinaryWriteTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void RenderTexture::TransferVirtual(BinaryReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void RenderTexture::TransferVirtual(PPtrRemapTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void RenderTexture::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void RenderTexture::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void RegisterRenderTextureClass()
{
    TypeRegistrationRecord record =
        MakeTypeRegistrationRecord<RenderTexture, Texture>(kRenderTextureClassID, "RenderTexture", "", "Core", kTypeConcrete);
    // Has to be set before the record is registered, so that the class clean-up is part of what
    // the registry receives.
    record.cleanupClass = &CleanupRenderTextureClass;
    GetTypeRegistry().RegisterType(record);
}
