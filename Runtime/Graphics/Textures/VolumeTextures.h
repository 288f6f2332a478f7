// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Texture2DArray (class ID 187: equally sized 2D slices sampled by index) and Texture3D (class ID 117: a volume).
// Both keep their CPU pixels in one owned buffer (label Texture, 32-byte aligned): the array slice after slice,
// each with its mips; the volume mip after mip, each mip a whole box of slices, with one spare pixel at the end.
// Creation checks the device limits with the messages scripts see; a stored record whose fields do not describe
// its image block is refused before anything is allocated. Main thread.
#pragma once

#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Math/Color.h"

inline constexpr int kTexture3DClassID = 117;
inline constexpr int kTexture2DArrayClassID = 187;
// No persistent class ID is fixed for cube arrays; this one is Korva's own, outside the ranges other classes use.
inline constexpr int kCubemapArrayClassID = 9601;

/// The part both classes share: sizes, the owned buffer, upload state and the texture interface around them.
class PixelBufferTexture : public Texture
{
public:
    explicit PixelBufferTexture(MemLabelId label) : Texture(label) {}
    ~PixelBufferTexture() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void Reset() override;
    size_t GetOwnedMemorySize() const override { return m_DataSize; }
    bool IsReloadable() const override { return m_Data != nullptr || Texture::IsReloadable(); }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetImageCount() const override { return m_Depth; }
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    /// Slice 0 of mip 0 blitted into `image` with `blitMode`; false without pixels.
    bool ExtractImage(ImageReference& image, int blitMode, int imageIndex) const override;

    virtual void UploadTexture() = 0;
    virtual void RebuildMipMap() = 0;
    /// Mips when asked, then the upload.
    void Apply(bool updateMipmaps);
    void UnloadDeviceTexture();

    int GetDepth() const { return m_Depth; }
    TextureFormat GetTextureFormat() const { return m_Format; }
    uint8_t* GetPixelData() const { return m_Data; }
    size_t GetDataSize() const { return m_DataSize; }
    bool IsUploaded() const { return m_Uploaded; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    /// The CPU copy is given up on purpose: not readable, and unload requests that are not forced leave the GPU copy.
    void SetNoLongerReadable()
    {
        m_IsReadable = false;
        m_NoLongerReadable = true;
    }

protected:
    /// Replaces the buffer by `bytes` new bytes filled with `fill` (plus `spare` unfilled bytes); false when the
    /// allocation fails, the old buffer kept.
    bool ReplaceBuffer(size_t bytes, size_t spare, int fill);
    void FreeBuffer();
    /// The format and side checks of the array kinds, with their messages naming `kind`.
    bool CheckArrayFormatAndSides(const char* kind, TextureFormat format, int width, int height) const;
    /// True with mips and pixels of an uncompressed format; logs `compressedMessage` for compressed ones.
    bool CanRebuildMips(const char* compressedMessage) const;
    /// After the upload: registry, sampler settings, name, uploaded flag, and the CPU copy freed when not readable.
    void FinishUpload();
    /// The stored "image data" block and "m_StreamData": read only when the stored fields described exactly
    /// `expected` bytes (otherwise an error and no pixels), written as they are.
    template <class TransferFunction>
    void TransferPixels(TransferFunction& transfer, bool layoutValid, size_t expected, size_t spare);

    int m_Width = 0;
    int m_Height = 0;
    int m_Depth = 0;
    TextureFormat m_Format = 5;
    uint8_t* m_Data = nullptr;
    size_t m_DataSize = 0;
    bool m_Uploaded = false;
    bool m_IsReadable = true;
    bool m_NoLongerReadable = false;
};

class Texture2DArray : public PixelBufferTexture
{
public:
    explicit Texture2DArray(MemLabelId label) : PixelBufferTexture(label) {}
    const Type* GetType() const override { return TypeOf<Texture2DArray>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    int GetDimension() const override { return 5; }

    /// Device limits: 2D-array support, a valid format, sides 1..maxTextureSize, depth 1..maxTextureArraySlices,
    /// below 2 GiB. New pixels read 0xFF.
    bool InitTexture(int width, int height, int depth, TextureFormat format, bool mipmaps);
    void UploadTexture() override;
    void RebuildMipMap() override;
    size_t GetSliceSize() const { return m_SliceSize; }

private:
    size_t m_SliceSize = 0;
};

class Texture3D : public PixelBufferTexture
{
public:
    explicit Texture3D(MemLabelId label) : PixelBufferTexture(label) {}
    const Type* GetType() const override { return TypeOf<Texture3D>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    int GetDimension() const override { return 3; }

    /// NPOT only where the device allows it, uncompressed formats, sides up to 2048, below 2 GiB. New pixels read
    /// 0xCD.
    bool InitTexture(int width, int height, int depth, TextureFormat format, bool mipmaps);
    void UploadTexture() override;
    void RebuildMipMap() override;
    /// Writes mip `mip` whole, as an image max(1, w >> mip) wide and max(1, h >> mip) x max(1, d >> mip) tall.
    bool SetPixels(int colorCount, const ColorRGBAf* colors, int mip);
};

/// An array of cube maps (dimension 6): square faces, cube after cube, six faces each with its mip chain.
class CubemapArray : public PixelBufferTexture
{
public:
    explicit CubemapArray(MemLabelId label) : PixelBufferTexture(label) {}
    const Type* GetType() const override { return TypeOf<CubemapArray>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    int GetDimension() const override { return 6; }
    int GetElementCount() const { return m_Depth * 6; }

    /// Cube-array support, a valid format, width and height 1..maxTextureSize (faces are width x width), cube
    /// count 1..maxTextureArraySlices / 6, below 2 GiB. New pixels read 0xFF.
    bool InitTexture(int width, int height, int cubeCount, TextureFormat format, bool mipChain);
    void UploadTexture() override;
    void RebuildMipMap() override;
    size_t GetFaceSize() const { return m_FaceSize; }

private:
    size_t m_FaceSize = 0;
};

/// Bytes of a volume's mip chain (every mip a whole box).
size_t CalculateVolumeMipChainSize(int width, int height, int depth, TextureFormat format, int mipCount);
void RegisterVolumeTextureClasses();
