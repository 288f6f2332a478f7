// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The 2D texture asset (class ID 28): a Texture with a CPU copy of its pixels in a reference-counted
// SharedTextureData (copy on write: every writer calls UnshareTextureData first), its creation (InitTexture), the
// uploaded size (power-of-two rounding where the device needs it, with a padded second device texture), the
// upload, Apply and mip rebuild, the CPU pixel interface and the serialized layout. Main thread; reading may run
// on the loading thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Math/Color.h"

class GfxDevice;

inline constexpr int kTexture2DClassID = 28;

// Creation flags of InitTexture.
enum Texture2DCreationFlags : uint32_t
{
    kTextureCreateMipmaps = 1 << 0,
    kTextureCreateNoFill = 1 << 2,
    kTextureCreateKeepDeviceTexture = 1 << 3,
    kTextureCreateFromNative = 1 << 4,
    kTextureCreateUploadPassThrough = 1 << 5, // passed to the upload as its flag 8; nothing else reads it
    kTextureCreateRaw = 1 << 6,
};

// What UploadTexture2DData hands to the device.
struct TextureUploadData
{
    TextureID textureID;
    const uint8_t* pixels = nullptr;
    int64_t byteSize = 0;
    int width = 0;
    int height = 0;
    int mipCount = 1;
    TextureFormat format = 0;
    int forcedFallbackFormat = 4;
    int uploadFlags = 0; // bit 0 CPU data, 1 readable, 2 crunched or raw, 3 kTextureCreateUploadPassThrough
    int usageMode = 0;
    int sRGB = 0;
    int mipSkip = 0;
    GfxDevice* device = nullptr;
    bool padded = false;
    bool downscaleFallback = false;
};

/// Uploads one 2D texture record: skips top mips for the limit and the device's maximum size, uploads a 1x1
/// fallback texel when even the smallest allowed level does not fit. False when crunched data cannot be decoded.
bool UploadTexture2DData(const TextureUploadData& data);

class SharedTextureData;

struct TextureImageSet;

/// The copies a texture of another size than the device accepts is uploaded as: `outScaled` scaled to the GL size
/// (RGBA32 for block formats, decoded where a software decoder exists, else left filled), made only with
/// `makeScaled`, and `outPadded` at the GL size with the data in the corner and its edges repeated (block
/// formats: zero blocks). New records, one reference each.
void MakeResizedTextureCopies(const SharedTextureData& data, bool hasMips, bool makeScaled, SharedTextureData** outScaled,
                              SharedTextureData** outPadded);
/// The two copies of a width x height texture of `imageCount` images, allocated (filled with 0xCD) but not yet
/// written; the scaled one only with `makeScaled`.
void CreateResizedTextureCopies(int width, int height, TextureFormat format, int imageCount, bool hasMips, bool makeScaled,
                                SharedTextureData** outScaled, SharedTextureData** outPadded);
/// Writes every image and level of the copies from `source`: the scaled one (when not null) bilinearly from the
/// level that fits, the padded one as a copy with repeated edges or, for block data, zero-filled blocks.
void FillResizedTextureCopies(const TextureImageSet& source, SharedTextureData* scaled, SharedTextureData& padded);

class Texture2D : public Texture
{
public:
    explicit Texture2D(MemLabelId label);
    ~Texture2D() override;
    const Type* GetType() const override { return TypeOf<Texture2D>(); }

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    /// Queues the upload of streamed pixels (loading thread).
    void AwakeAfterLoadThreaded() override;
    void Reset() override;
    size_t GetOwnedMemorySize() const override { return sizeof(Texture2D); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void ApplySettings() override;
    /// The second (padded) texture's ID while it is in use.
    TextureID GetTextureID() const override { return m_UsesSecondTexture ? m_SecondTexID : m_TexID; }
    int GetGPUWidth() const override { return m_GLWidth; }
    int GetGPUHeight() const override { return m_GLHeight; }
    void GetTexelSize(float& x, float& y) const override;
    bool IsNPOTAllowed() const override;
    bool IsReloadable() const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetDimension() const override { return m_TextureDimension; }
    void FillUploadRequest(TextureStreamedUpload& request, int skipMips) override;
    bool LoadStreamedData() override;
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    bool ExtractImage(ImageReference& image, int blitMode, int imageIndex) const override;

    /// Uploads the CPU pixels (padded or scaled copies where the device needs power-of-two sizes).
    virtual void UploadTexture(bool ignored = false);
    virtual TextureFormat GetTextureFormat() const { return m_TextureFormat; }
    /// (Re)creates the texture's storage. Fails with a logged error for sizes above 16384, invalid formats and
    /// float formats the device cannot sample; silently when the byte size overflows. `mipCount` -1: one level,
    /// or the full chain with kTextureCreateMipmaps.
    virtual bool InitTexture(int width, int height, TextureFormat format, uint32_t flags, int imageCount, int mipCount,
                             void* nativeTexture = nullptr, int nativeDimension = 2);
    /// RebuildMipMap, then UploadTexture.
    virtual void UpdateMipsAndUpload();
    virtual void UploadOnly() { UploadTexture(); }
    /// Regenerates mips 1.. of every image from mip 0 (uncompressed formats only).
    virtual void RebuildMipMap();

    /// Streaming: restarts the upload of the streamed pixels without the top min(limit, mip count) levels; false
    /// when no request could be queued (no streamed data or no upload manager).
    bool ReloadWithMipLimit(int limit);

    /// Uploads the pixels (rebuilding mips first when asked and the format is uncompressed); with
    /// `makeNoLongerReadable` the CPU copy is freed after the upload.
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);

    // CPU data.
    SharedTextureData* GetSharedTextureData() const { return m_TexData; }
    /// Copy on write: makes the CPU data private when another holder exists.
    void UnshareTextureData();
    /// Shares `data` (may be null); false, nothing changed, when both exist and their layouts differ.
    bool SetSharedTextureData(SharedTextureData* data);
    /// A view of mip `mip` of image `image`; false without data or for compressed formats.
    bool GetImageReference(ImageReference* out, int image, int mip) const;
    /// GetImageReference of private data, counting a change.
    bool GetWritableImage(ImageReference* out, int image, int mip);
    /// Drops the CPU data and unloads the device textures.
    void ReleaseTextureData();
    void UnloadDeviceTextures();
    int GetImageCountOfData() const;
    bool IsUploaded() const { return m_IsUploaded; }
    bool UsesSecondTexture() const { return m_UsesSecondTexture; }
    TextureID GetSecondTextureID() const { return m_SecondTexID; }
    uint32_t GetCreationFlags() const { return m_CreationFlags; }
    bool IsNoLongerReadable() const { return m_NoLongerReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    /// Marks the texture as no longer readable (after its CPU copy is given up on purpose).
    void SetNoLongerReadable()
    {
        m_IsReadable = false;
        m_NoLongerReadable = true;
    }

    // Pixel access on the CPU copy (callers follow with Apply to upload).
    /// True with CPU data of non-zero size; otherwise logs (once per text) why the pixels cannot be reached.
    bool CheckPixelAccess() const;
    void SetPixel(int image, int x, int y, const ColorRGBAf& color);
    void SetPixels(int x, int y, int blockWidth, int blockHeight, int colorCount, const ColorRGBAf* colors, int mip, int image);
    ColorRGBAf GetPixelBilinear(int image, float u, float v) const;
    bool GetPixels(int x, int y, int blockWidth, int blockHeight, int mip, ColorRGBAf* out, int image) const;
    bool GetPixels32(int x, int y, int blockWidth, int blockHeight, int mip, ColorRGBA32* out, int image) const;
    void SetPixels32(int mip, const ColorRGBA32* colors, int colorCount);
    /// Copies a rectangle of the active render target into the CPU copy; `options` byte 0 flips the rectangle,
    /// byte 1 rebuilds the mips afterwards.
    void ReadPixels(int image, int sourceX, int sourceY, int width, int height, int destX, int destY, uint32_t options);

    /// The uploaded size of `size` for this device: block rounding, then power-of-two rounding where needed.
    static int GetGLSize(int size, bool hasMips, TextureFormat format);
    /// The device supports non-power-of-two textures of this kind (full support with mips).
    static bool IsNPOTSupported(bool hasMips);
    /// Mip steps from the source to the destination size (never below 0).
    static int CalculateMipLevelForSize(int srcWidth, int srcHeight, int dstWidth, int dstHeight);

    int m_TextureDimension = 0;
    int m_Width = 0;
    int m_Height = 0;
    TextureFormat m_TextureFormat = -1;
    int m_CompleteImageSize = 0;
    int m_ImageCount = 0;
    int m_GLWidth = 0;
    int m_GLHeight = 0;
    uint32_t m_CreationFlags = 0;
    bool m_PowerOfTwo = true;
    bool m_IsUploaded = false;
    bool m_UsesSecondTexture = false;
    bool m_IsReadable = true;
    bool m_StreamingMipmaps = false;
    int m_StreamingMipmapsPriority = 0;
    bool m_NoLongerReadable = false;
    TextureID m_SecondTexID;
    int m_StreamingIndex = -1;

private:
    void UpdatePowerOfTwo();
    /// The data to upload: the texture's own (two references) or resized copies (new records).
    void PrepareUploadImages(SharedTextureData** outMain, SharedTextureData** outSecond);
    bool FailPixelAccessForImage(const char* operation, int image) const;
};

/// A new Texture2D made from code: allocated under `label`, registered with a fresh instance ID, reset and
/// awoken with `awakeMode`. The caller owns it through the object system (DeleteObjectInstance).
Texture2D* CreateTexture2D(MemLabelId label, int awakeMode);
