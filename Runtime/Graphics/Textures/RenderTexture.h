// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The texture the GPU renders into (class ID 84). Setting properties only records them; the device surfaces are
// made on the first Create, the first binding or an operation that needs them, from the texture's own
// descriptor after validation (whose corrections stay on the texture). Created textures refuse the setters that
// would change their surfaces. The module keeps every awoken render texture in one list and maps each created
// surface back to its texture. Main thread only: nothing here takes a lock.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/ListNode.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Graphics/Textures/TextureSettings.h"

struct RectInt;

class GfxDevice;
struct GraphicsCaps;
struct RenderTargetSetup;

// The descriptor a render texture is created from; scripts pass the same 44 bytes as RenderTextureDescriptor.
struct RenderTextureDesc
{
    int32_t width;
    int32_t height;
    int32_t msaaSamples;
    int32_t volumeDepth;
    int32_t colorFormat;     // RenderTextureFormat 0..27; 7 and 9 stand for the device's defaults
    int32_t depthBufferBits; // depth format: 0 none, 1 16-bit, 2 24-bit with stencil
    int32_t dimension;       // 2 Tex2D, 3 Tex3D, 4 Cube, 5 Tex2DArray, 6 CubeArray
    int32_t shadowSamplingMode;
    int32_t vrUsage;
    uint32_t flags;      // RenderTextureCreationFlags
    uint32_t memoryless; // 1 colour, 2 depth, 4 multisampled colour
};
static_assert(sizeof(RenderTextureDesc) == 44);

enum RenderTextureCreationFlags : uint32_t
{
    kRTFlagMipMap = 0x1,
    kRTFlagAutoGenerateMips = 0x2,
    kRTFlagSRGB = 0x4,
    kRTFlagNoAnisotropy = 0x8,
    kRTFlagRandomWrite = 0x10,
    kRTFlagCreatedFromScript = 0x20,
    kRTFlagDepthSurfaceHint = 0x40, // passed to the depth surface as its flag 0x20
    kRTFlagFlipped = 0x80,
    kRTFlagNoResolvedColor = 0x100,
    kRTFlagDepthKeepsTextureID = 0x200,
    kRTFlagDynamicScale = 0x400,
    kRTFlagBindMultisampled = 0x800,
    kRTFlagSampleableDepth = 0x1000,
};

enum RenderTextureMemorylessBits : uint32_t
{
    kRTMemorylessColor = 1,
    kRTMemorylessDepth = 2,
    kRTMemorylessMSAA = 4,
};

// Binding flags of SetActive / SetActiveSurfaces.
enum RenderTextureBindingFlags : uint32_t
{
    kRTBindKeepViewport = 0x1,
    kRTBindResolveBoundTargets = 0x2, // setup flag 0x8
    kRTBindDontCareColorLoad = 0x4,   // colour load actions 2, setup flag 0x1
    kRTBindDontCareDepthLoad = 0x8,   // depth load action 2, setup flag 0x2
    kRTBindDeviceFlag = 0x10,         // setup flag 0x10
    kRTBindSkipResolve = 0x20,        // setup flag 0x20
};

/// Width and height below 2 become 1, samples clamped to [1, 32], volume depth below 2 becomes 1, depth
/// formats lose the mip flag and a cube gets height = width.
void SanitizeRenderTextureDesc(RenderTextureDesc& desc);
/// The checks made before surfaces are created, in their fixed order; the first failure logs its error (with
/// `contextInstanceID` as context) and returns false. Corrections (size halved to fit, memoryless bits, a 16-bit
/// depth buffer for depth formats, shadow sampling mode) are written into `desc`. `outNativeDepth` (may be null)
/// tells whether the texture renders into a native depth texture or shadow map.
bool ValidateRenderTextureDesc(RenderTextureDesc& desc, const GfxDevice& device, const GraphicsCaps& caps,
                               int32_t contextInstanceID, bool* outNativeDepth = nullptr);
/// GPU bytes of one sample of such a texture (colour, mips when the device keeps them, depth buffer).
int64_t GetRenderTextureMemorySize(int width, int height, int volumeDepth, int colorFormat, int depthFormat, int dimension,
                                   bool mipMapped);
/// The RenderTextureFormat that 7 (default) and 9 (default HDR) stand for on the current device; other values
/// unchanged.
int ResolveRenderTextureFormat(int colorFormat);

class RenderTexture : public Texture
{
public:
    explicit RenderTexture(MemLabelId label);
    ~RenderTexture() override;
    const Type* GetType() const override { return TypeOf<RenderTexture>(); }

    // Object.
    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;
    size_t GetOwnedMemorySize() const override;

    // Texture.
    int GetDimension() const override { return m_Desc.dimension; }
    int GetStereoUsage() const override { return m_Desc.vrUsage; }
    int IsBoundMultisampled() const override { return (m_Desc.flags & kRTFlagBindMultisampled) != 0 ? 1 : 0; }
    bool IsMemoryless() const override;
    bool IsRandomWriteEnabled() const override { return (m_Desc.flags & kRTFlagRandomWrite) != 0; }
    int GetGPUWidth() const override { return m_Desc.width; }
    int GetGPUHeight() const override { return m_Desc.height; }
    int GetDataWidth() const override { return m_Desc.width; }
    int GetDataHeight() const override { return m_Desc.height; }
    int GetMipmapCount() const override { return m_MipCount; }
    bool IsDepthFormat() const override { return m_Desc.colorFormat == 1 || m_Desc.colorFormat == 3; }
    /// Render textures hold no CPU pixels.
    bool ExtractImage(ImageReference& image, int blitMode, int imageIndex) const override;
    /// Slices a target binding can name: the volume depth of volumes and arrays, 6 faces of a cube, else 1.
    int GetElementCount() const;
    /// The stored comparison mode (0 compare, 1 none, 2 leave unchanged).
    int GetDepthCompareMode() const { return m_Desc.shadowSamplingMode; }
    /// True when the last creation made the depth surface bindable as a texture.
    bool IsDepthSurfaceSampleable() const { return m_HasSeparateDepthTexture; }
    bool IsFlipped() const;

    /// Creates the surfaces unless they exist (then true at once). False, logged, when validation or the device
    /// refused; the texture then stays released. Flag 0x1 skips validation.
    bool Create(uint32_t flags = 0);
    /// The full form: a non-null surface to share makes the new colour or depth surface an alias of it.
    bool CreateSurfaces(const RenderSurfaceBase* shareColor, const RenderSurfaceBase* shareDepth, uint32_t flags);
    /// Warns when the texture is still bound (and binds the back buffer), then destroys the surfaces.
    void Release();
    void DestroySurfaces();
    bool IsCreated() const { return m_ColorSurface != nullptr || m_DepthSurface != nullptr; }
    /// Device resolve of a multisampled colour surface into its resolved surface, when it has one.
    void ResolveAntiAliasedSurface();
    /// Device mip generation on the colour surface; refused (logged) without a colour surface, without the
    /// mip flag or with automatic mips.
    void GenerateMips();
    /// Tells the device the contents need not be kept: colour and resolved surfaces and/or the depth surface.
    /// A null texture stands for the back buffer; a texture that is not created does nothing.
    static void DiscardContents(RenderTexture* texture, bool color, bool depth);
    /// Copies a rectangle of the active target into the texture (created first when needed); the rectangle is
    /// clamped as ClampRectToSize does. Counts one grab in the frame statistics.
    void GrabPixels(int x, int y, int width, int height);
    /// Negative x or y shrink the width or height by that much and become 0; width and height are then clamped
    /// to the texture's size.
    void ClampRectToSize(int& x, int& y, int& width, int& height) const;
    /// Creation flag 0x400 on a device with dynamic resolution.
    bool IsDynamicallyScaled() const;
    /// The size the surfaces have now: the stored size, scaled up for a dynamically scaled texture.
    int GetScaledWidth() const;
    int GetScaledHeight() const;

    /// Binds the texture's surfaces (created on demand; a texture that cannot be created binds the back buffer),
    /// or the back buffer for null. Always true.
    static bool SetActive(RenderTexture* texture, int mipLevel, int cubeFace, int depthSlice, uint32_t bindingFlags);
    /// The same for explicit surfaces; a null colour entry or depth surface stands for the back buffer's.
    static void SetActiveSurfaces(int colorCount, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                                  RenderTexture* texture, int mipLevel, int cubeFace, int depthSlice, uint32_t bindingFlags);
    static void SetBackBufferActive();
    /// The texture owning the device's active colour surface `index`, else the one owning the active depth
    /// surface; null for the back buffer.
    static RenderTexture* GetActive(int index);
    /// The render texture that owns a created surface; null for other surfaces.
    static RenderTexture* FindBySurface(const RenderSurfaceBase* surface);
    /// Binds the back buffer, then releases every awoken render texture (device surface rebuilds).
    static void ReleaseAll();
    /// Awoken render textures (tests, diagnostics).
    static int GetAwokenCount();

    // Setters record values; those refused once created log the error and keep the old value.
    void SetWidth(int width);
    void SetHeight(int height);
    void SetAntiAliasing(int samples);
    void SetVolumeDepth(int depth);
    void SetColorFormat(int format);
    void SetDepthFormat(int depthFormat);
    void SetDimension(int dimension);
    void SetMipMap(bool mipMap);
    void SetAutoGenerateMips(bool autoGenerate);
    void SetSRGBReadWrite(bool sRGB);
    void SetUseDynamicScale(bool dynamicScale);
    void SetBindMultisampled(bool bindMultisampled);
    void SetShadowSamplingMode(int mode);
    void SetRenderTextureDesc(const RenderTextureDesc& desc);
    void SetCreationFlag(uint32_t flag, bool set);

    const RenderTextureDesc& GetRenderTextureDesc() const { return m_Desc; }
    int GetWidth() const { return m_Desc.width; }
    int GetHeight() const { return m_Desc.height; }
    int GetAntiAliasing() const { return m_Desc.msaaSamples; }
    int GetColorFormat() const { return m_Desc.colorFormat; }
    int GetResolvedColorFormat() const { return m_ResolvedColorFormat; }
    int GetDepthFormat() const { return m_Desc.depthBufferBits; }
    uint32_t GetCreationFlags() const { return m_Desc.flags; }
    TextureID GetDepthTextureID() const { return m_DepthTexID; }
    RenderSurfaceBase* GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceBase* GetResolvedColorSurface() const { return m_ResolvedColorSurface; }
    RenderSurfaceBase* GetDepthSurface() const { return m_DepthSurface; }
    bool HasSeparateDepthTexture() const { return m_HasSeparateDepthTexture; }
    bool IsDepthSurfaceBindableMultisampled() const { return m_DepthBindableMultisampled; }
    int64_t GetGPUMemorySize() const { return m_GPUMemorySize; }

    /// Sampler settings (the Texture part's, which the sampler setters change) to the device for the created
    /// texture (and its separate depth texture).
    void ApplySettings() override;

    /// The pool entry of a temporary texture (RenderBufferManager); null for every other texture.
    void* GetTemporaryEntry() const { return m_TemporaryEntry; }
    void SetTemporaryEntry(void* entry) { m_TemporaryEntry = entry; }

    /// The stored layout (version 1): the Texture part, size, samples, depth and colour formats, the five stored
    /// creation flags (mips, automatic mips, sRGB, dynamic scale, bound multisampled), sampler settings, dimension
    /// and volume depth. A read changes only those flag bits, stores the formats after them, and neither creates
    /// nor releases surfaces; absent fields of a type-tree read keep their values.
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    bool RefuseWhenCreated(const char* what);
    void UpdateTexelSizeAndMipCount(bool mipMapped);

    RenderTextureDesc m_Desc;
    int m_ResolvedColorFormat = 0;
    int m_MipCount = 1;
    TextureID m_DepthTexID;
    RenderSurfaceBase* m_ColorSurface = nullptr;
    RenderSurfaceBase* m_ResolvedColorSurface = nullptr;
    RenderSurfaceBase* m_DepthSurface = nullptr;
    int64_t m_GPUMemorySize = 0;
    void* m_TemporaryEntry = nullptr;
    ListNode<RenderTexture> m_ListNode;
    bool m_DepthBindableMultisampled = false;
    bool m_HasSeparateDepthTexture = false;
    bool m_ColorSurfaceExtraFlag = false; // both extra flags add 0x400 to their surface's flags
    bool m_DepthSurfaceExtraFlag = false;
    bool m_MipMapped = false; // the decision of the last creation
};

// The camera code's part in a render texture's life, installed when it starts: before destruction it clears the
// camera targets and the render manager's current target that reference the texture (warning for enabled
// cameras), and it hears of every surface the texture releases. Main thread.
struct RenderTextureObservers
{
    void (*textureDestroyed)(RenderTexture& texture);
    void (*surfaceReleased)(RenderSurfaceBase* surface, RenderTexture& texture);
};
/// The record is kept by address and must outlive its installation; null removes it.
void SetRenderTextureObservers(const RenderTextureObservers* observers);

/// The camera code's answer while a camera renders to the screen: its pixel rectangle, which becomes the viewport
/// when the back buffer is made active without keeping the viewport (a script's blit to the screen from an image
/// filter lands on the camera's part of it). False when no camera renders to the screen: the whole back buffer.
using RenderingCameraScreenRectQuery = bool (*)(RectInt* outRect);
void SetRenderingCameraScreenRectQuery(RenderingCameraScreenRectQuery query);

/// Creates the texture when needed; null for a null texture or one that has no surface afterwards.
RenderTexture* EnsureRenderTextureCreated(RenderTexture* texture);

/// Registers RenderTexture (84) with the type registry, with the class clean-up below (RegisterTextureClasses
/// calls it after Texture).
void RegisterRenderTextureClass();
/// Class clean-up: forgets the surface map.
void CleanupRenderTextureClass();
/// Binds the surfaces of a script render-target setup; `renderTextureIDs[0]` names the render texture whose
/// surfaces come first (0: none). The script render-target functions reach it through the activation hook that
/// the render texture bindings install.
void ActivateScriptRenderTargets(const RenderTargetSetup& setup, const int32_t* renderTextureIDs);
