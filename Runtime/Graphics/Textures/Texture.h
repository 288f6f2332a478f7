// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The abstract base of every texture asset (class ID 27): sampler settings and their application to the device,
// the device texture ID, texel size and mip count, colour space and usage mode, the fallback fields, the streamed
// data record, and the virtual interface renderers, materials and scripts treat every texture kind through. Also
// the process-wide operations over all live textures (anisotropy mode, master mipmap limit, reload). Main thread,
// like every asset.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Textures/TextureSettings.h"
#include "Runtime/Serialize/Transfer/StreamingInfo.h"

class ImageReference;
class SharedTextureData;
class TextureStreamedUpload;
struct AsyncUploadRequest;
struct QualitySetting;

inline constexpr int kTextureClassID = 27;

class Texture : public NamedObject
{
public:
    /// Takes a fresh texture ID from the device (from the process-wide allocator when no device exists).
    explicit Texture(MemLabelId label);
    ~Texture() override;
    const Type* GetType() const override { return TypeOf<Texture>(); }

    /// Leaves the texture registry, clears global shader properties holding the ID and returns the ID.
    void CleanupBeforeDestroy() override;
    /// Filter clamped to 0..2, wrap modes to 0..3.
    void CheckConsistency() override;
    void Reset() override;
    /// Renames the device texture too when the name changes.
    void SetName(const char* name) override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;

    /// The name part, then "m_ForcedFallbackFormat" and "m_DownscaleFallback", aligned.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// Pushes the sampler settings to the device.
    virtual void ApplySettings();
    /// The device texture the shader system binds (render textures answer their current surface's ID).
    virtual TextureID GetTextureID() const { return m_TexID; }
    /// Uploaded size; the data size unless a subclass uploads another.
    virtual int GetGPUWidth() const { return GetDataWidth(); }
    virtual int GetGPUHeight() const { return GetDataHeight(); }
    virtual void GetTexelSize(float& x, float& y) const
    {
        x = m_TexelSizeX;
        y = m_TexelSizeY;
    }
    bool HasMipMap() const { return m_MipCount > 1; }
    int CountMipmaps() const { return m_MipCount; }
    /// 0 depth comparison, 1 no comparison, 2 leave the device state unchanged (every non-depth texture).
    virtual int GetShadowSamplingMode() const { return 2; }
    virtual bool IsDepthFormat() const { return false; }
    virtual bool IsNPOTAllowed() const { return false; }
    /// True when the pixels can be brought back after UnloadFromGfxDevice.
    virtual bool IsReloadable() const { return true; }
    /// A memoryless texture has no storage a shader can read; it binds as no texture.
    virtual bool IsMemoryless() const { return false; }
    /// 1 when bound as a multisampled texture.
    virtual int IsBoundMultisampled() const { return 0; }
    /// True when shaders may write it (random-write targets of compute kernels).
    virtual bool IsRandomWriteEnabled() const { return m_RandomWrite; }
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    /// Depth of arrays and volumes, 1 otherwise.
    virtual int GetImageCount() const { return 1; }
    /// TextureDimension: 2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array.
    virtual int GetDimension() const = 0;
    virtual int GetStereoUsage() const { return 0; }
    /// The kind's part of an asynchronous upload of its streamed pixels (format, sizes, file range).
    virtual void FillUploadRequest(TextureStreamedUpload& request, int skipMips) { (void)request, (void)skipMips; }
    /// Streamed data: true when the texture's pixels come (or came) from its resource file; a pending upload is
    /// finished at once. Logs when the texture has streamed data but no upload request.
    virtual bool LoadStreamedData();
    virtual bool IsReadable() const { return true; }
    /// Deletes the device textures; kinds with device storage override it.
    virtual void UnloadFromGfxDevice(bool forceUnloadAll) { (void)forceUnloadAll; }
    virtual void UploadToGfxDevice() {}
    /// Copies the texture's pixels into `image` (blit mode 0 copy, 2 bilinear scale); false without CPU pixels.
    virtual bool ExtractImage(ImageReference& image, int blitMode, int imageIndex) const;
    virtual int GetMipmapCount() const { return m_MipCount; }

    /// The decode vector of this texture for the active colour space (see GetTextureDecodeValues).
    void GetDecodeValues(float out[4]) const;

    // Setters: each stores the value and re-applies the sampler settings only when it changed.
    void SetFilterMode(int mode);
    void SetAnisoLevel(int level);
    /// One value into all three wrap modes.
    void SetWrapMode(int mode);
    void SetLightmapFormat(int format);
    int GetLightmapFormat() const { return m_LightmapFormat; }
    int GetStoredColorSpace() const { return m_ColorSpace; }
    void SetColorSpace(int colorSpace);
    /// Stores without re-applying (built-in and render textures).
    void SetColorSpaceNoApply(int colorSpace) { m_ColorSpace = colorSpace; }
    int GetWrapMode() const { return m_TextureSettings.m_WrapU; }
    GLTextureSettings& GetSettings() { return m_TextureSettings; }
    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    uint32_t GetUpdateCount() const { return m_UpdateCount; }
    void IncrementUpdateCount() { ++m_UpdateCount; }

    GLTextureSettings m_TextureSettings;
    TextureID m_TexID;
    SharedTextureData* m_TexData = nullptr; // +1 reference; used by Texture2D and its subclasses
    int m_LightmapFormat = 0;               // usage mode of the decode values; 6 pads instead of scaling
    int m_ColorSpace = 0;                   // 1: the texture holds sRGB colours
    int32_t m_ForcedFallbackFormat = 4;
    bool m_DownscaleFallback = false;
    float m_TexelSizeX = 1.0f; // negative for a vertically flipped image
    float m_TexelSizeY = 1.0f;
    int m_MipCount = 1;
    StreamingInfo m_StreamData;
    AsyncUploadRequest* m_UploadRequest = nullptr;
    uint32_t m_UploadRequestVersion = 0;
    uint32_t m_UpdateCount = 0;
    bool m_RandomWrite = false;

    /// Queues the upload of the streamed pixels, skipping `skipMips` top levels; false without streamed data or
    /// an upload manager. Loading thread or main thread.
    bool StartAsyncUpload(int skipMips);
    /// True without a pending upload or once it has finished.
    bool IsUploadDone() const;

protected:
    /// When the texture has no CPU data and is not readable: re-reads a persistent object from its file,
    /// keeping the current sampler settings. Returns false when the caller should upload from memory.
    bool ReloadFromStorage(bool hasCPUData, bool readable);
    /// True when the object lives in a serialized file the persistent manager can still load.
    bool IsPersistentAndLoadable() const;
};

/// Stores the mode and its limits when it changed (or `force`), then re-applies every live texture's settings.
void SetAnisotropicFilteringMode(int mode, bool force);
/// Stores the limit; with `reloadTextures`, unloads every mipmapped reloadable texture, waits for the device
/// and uploads them again.
void SetMasterTextureLimit(int limit, bool reloadTextures);
/// A quality level's texture settings: its anisotropic mode and its texture size limit (textures reloaded when the
/// limit changed).
void ApplyQualityLevelToTextures(const QualitySetting& level);
/// Unloads and/or uploads every live texture in instance-ID order.
void ReloadAllTextures(bool unload, bool upload, bool unloadArgument);
/// Called after SetMasterTextureLimit reloaded the textures and after ReloadAllTextures; installed by the sprites,
/// whose render data depends on their textures and which sit above them. Null uninstalls.
void SetTexturesReloadedCallback(void (*callback)());

/// What a light or render loop binds for a texture: ID, dimension, usages, texel size, size and decode values.
struct TextureBindingInfo
{
    TextureID textureID;
    int dimension = 0;
    int stereoUsage = 0;
    int boundMultisampled = 0;
    float texelSizeX = 0.0f, texelSizeY = 0.0f;
    float width = 0.0f, height = 0.0f;
    float decode[4] = {};
};
/// Fills the record (only the ID, 0, for a null texture); `useGPUSize` picks the stored ID and uploaded size.
void BuildTextureBindingInfo(TextureBindingInfo& info, const Texture* texture, bool useGPUSize);

/// Registers the texture classes with the type registry: Texture (abstract, 27), Texture2D (28) and RenderTexture
/// (84). The texture registry lives from the Texture class's start-up to its shutdown.
void RegisterTextureClasses();
