// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/VolumeTextures.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/ImagePixels.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"

namespace
{
// Gives array, volume and cube-array textures one CPU pixel buffer with one life cycle, and keeps
// a device copy in step with it. Creation and loading both work out the byte size of the mip
// chain, check it against limits, then fill the buffer through the shared base. Each class's
// upload hands that buffer to the device and ends in the shared finish step, which drops the CPU
// copy when the texture is not readable. From then on, whatever needs pixels tests the buffer
// pointer first. Pixel edits change only the CPU copy until an apply uploads it again.
constexpr int kMaxVolumeEdge = 2048;
// Exclusive upper bound, 2^31 bytes. A size below it still fits an int32_t, which matters because
// TransferPixels stores the block size as int32_t and Texture3D::UploadTexture casts it to int.
constexpr int64_t kMaxVolumeBytes = int64_t{1} << 31;

// Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, while 6 & 5 is 4.
// Zero and negative values are rejected first, because 0 would otherwise pass the bit test.
bool IsVolumeEdgePowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}
} // namespace

// Sums the levels from mip 0 up to, but not including, mipCount, halving every edge and stopping
// each at 1. A 4x4x4 volume with 4-byte pixels and 3 mips takes 256 + 32 + 4 = 292 bytes. Passing
// a mip index as the count gives the byte offset of that level, which is how SetPixels finds it; a
// count of 0 gives 0.
size_t CalculateVolumeMipChainSize(int width, int height, int depth, TextureFormat format, int mipCount)
{
    const size_t pixel = static_cast<size_t>(GetBytesFromTextureFormat(format));
    size_t total = 0;
    for (int mip = 0; mip < mipCount; ++mip)
        total += pixel * static_cast<size_t>(std::max(1, width >> mip)) * static_cast<size_t>(std::max(1, height >> mip)) *
                 static_cast<size_t>(std::max(1, depth >> mip));
    return total;
}

// The shared part.

PixelBufferTexture::~PixelBufferTexture()
{
    // Frees only the CPU buffer. The device texture is released in CleanupBeforeDestroy, which
    // therefore has to run before destruction.
    FreeBuffer();
}

// Can be called repeatedly: the pointer and size are cleared together, so a second call does
// nothing and m_DataSize never describes a freed block.
void PixelBufferTexture::FreeBuffer()
{
    if (m_Data != nullptr)
        KORVA_FREE(kMemTexture, m_Data);
    m_Data = nullptr;
    m_DataSize = 0;
}

// Allocates before it releases anything, so a failed allocation returns false with the old buffer
// and the device texture still in place. The spare bytes are filled like the rest but left out of
// m_DataSize, so they are neither uploaded nor serialized. On success the device texture goes too,
// since it was made from the old pixels and perhaps other dimensions; the caller must set the size
// fields to match the new block.
bool PixelBufferTexture::ReplaceBuffer(size_t bytes, size_t spare, int fill)
{
    auto* buffer = static_cast<uint8_t*>(KORVA_MALLOC_ALIGNED(kMemTexture, bytes + spare, 32));
    if (buffer == nullptr)
        return false;
    std::memset(buffer, fill, bytes + spare);
    FreeBuffer();
    UnloadDeviceTexture();
    m_Data = buffer;
    m_DataSize = bytes;
    return true;
}

void PixelBufferTexture::CleanupBeforeDestroy()
{
    UnloadDeviceTexture();
    Texture::CleanupBeforeDestroy();
}

void PixelBufferTexture::AwakeAfterLoad(int32_t awakeMode)
{
    Texture::AwakeAfterLoad(awakeMode);
    // Skips the upload only when the mode has no bit other than 4 and there is no CPU buffer. With
    // pixels in memory, any mode goes on to the load or upload.
    if ((awakeMode & ~4) != 0 || m_Data != nullptr)
    {
        // Streamed data gets the first chance; the in-memory buffer is uploaded only when that
        // call reports false.
        if (!LoadStreamedData())
            UploadTexture();
    }
}

void PixelBufferTexture::Reset()
{
    Texture::Reset();
    m_TextureSettings = GLTextureSettings();
}

void PixelBufferTexture::UnloadFromGfxDevice(bool forceUnloadAll)
{
    // A texture marked as no longer readable keeps its device copy unless the caller forces the
    // unload. UploadToGfxDevice returns early on the same flag, so the two stay paired: what is
    // not unloaded here is not uploaded again there.
    if (m_NoLongerReadable && !forceUnloadAll)
        return;
    UnloadDeviceTexture();
}

void PixelBufferTexture::UploadToGfxDevice()
{
    if (m_NoLongerReadable)
        return;
    // Storage is tried first, and is told whether a CPU buffer exists and whether the texture is
    // readable. UploadTexture is the fallback, and it returns without effect when m_Data is null.
    if (!ReloadFromStorage(m_Data != nullptr, m_IsReadable))
        UploadTexture();
}

bool PixelBufferTexture::ExtractImage(ImageReference& image, int blitMode, int) const
{
    // Without a CPU buffer there is nothing to read. That is the normal state of a non-readable
    // texture once FinishUpload has run.
    if (m_Data == nullptr)
        return false;
    // The source image starts at m_Data and spans one m_Width by m_Height plane, so what is copied
    // is mip 0 of the first slice or face. The unnamed last parameter has no influence on this.
    image.BlitImage(ImageReference(m_Width, m_Height, GetRowBytesFromWidthAndFormat(m_Width, m_Format), m_Format, m_Data),
                    blitMode);
    return true;
}

void PixelBufferTexture::Apply(bool updateMipmaps)
{
    // A rebuild that is refused, for example for a compressed format, does not stop the upload:
    // the pixels go to the device with the mips they already have.
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture();
}

void PixelBufferTexture::UnloadDeviceTexture()
{
    // m_Uploaded is set only by FinishUpload, so a texture that never reached the device deletes
    // nothing. The flag is cleared even when no device exists, and a repeated call is harmless.
    if (!m_Uploaded)
        return;
    if (IsGfxDevice())
        GetGfxDevice().DeleteTexture(m_TexID);
    m_Uploaded = false;
}

// Checks shared by the two array classes, made before any size is computed. The kind string only
// names the class in the error text. Both edges must lie between 1 and the device's maximum
// texture size; slice counts are left to the callers, whose limits differ.
bool PixelBufferTexture::CheckArrayFormatAndSides(const char* kind, TextureFormat format, int width, int height) const
{
    const int maxSize = GetGraphicsCaps().maxTextureSize;
    if (!IsValidTextureFormat(format))
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Invalid texture format (%i) for %s", format, kind);
        return false;
    }
    if (width < 1 || width > maxSize)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "%s has out of range width (got %i max supported %i)", kind, width, maxSize);
        return false;
    }
    if (height < 1 || height > maxSize)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "%s has out of range height (got %i max supported %i)", kind, height, maxSize);
        return false;
    }
    return true;
}

bool PixelBufferTexture::CanRebuildMips(const char* compressedMessage) const
{
    // One mip level or no CPU pixels is an ordinary case and returns false without a message. Only
    // compressed and crunched formats log the caller's text.
    if (m_MipCount <= 1 || m_Data == nullptr)
        return false;
    if (IsCompressedTextureFormat(m_Format) || IsCrunchedFormat(m_Format))
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "%s", compressedMessage);
        return false;
    }
    return true;
}

// Common tail of every UploadTexture, to be called only after the device call has been made.
// Freeing the buffer must come last: the upload reads from m_Data, and once it is gone a later
// UploadTexture returns at its null check.
void PixelBufferTexture::FinishUpload()
{
    RegisterTextureID(m_TexID, this);
    ApplySettings();
    GetGfxDevice().SetTextureName(m_TexID, GetName());
    m_Uploaded = true;
    if (!m_IsReadable)
        FreeBuffer();
}

// Moves the pixel block and then the streaming record, in the same order for reading and writing.
// The caller transfers the dimensions first and passes the byte count they imply. A block whose
// size differs from that count, or whose layout was judged invalid, is logged and leaves m_Data
// null, so callers test m_Data afterwards before deriving slice or face sizes from it.
template <class TransferFunction>
void PixelBufferTexture::TransferPixels(TransferFunction& transfer, bool layoutValid, size_t expected, size_t spare)
{
    if constexpr (TransferFunction::IsReading())
    {
        // The old pixels and device texture go before the header is read, so no outcome of the
        // load, including a rejected block or a failed allocation, leaves the previous contents
        // under the new dimensions.
        FreeBuffer();
        UnloadDeviceTexture();
        int32_t storedSize = 0;
        transfer.TransferTypelessDataHeader(storedSize, "image data", kHiddenMetaFlag);
        // The stored sizes come from outside: the block must hold exactly what they describe before anything is
        // sized from them.
        if (storedSize > 0 && (!layoutValid || static_cast<size_t>(storedSize) != expected))
        {
            KORVA_ERROR_OBJECT(GetInstanceID(),
                               "Texture '%s' has corrupted image data (%d bytes stored, %zu expected for %dx%dx%d format "
                               "%d with %d mips); its pixels are dropped",
                               GetName(), storedSize, expected, m_Width, m_Height, m_Depth, m_Format, m_MipCount);
            transfer.TransferTypelessData(storedSize, nullptr);
        }
        else if (storedSize > 0 && ReplaceBuffer(static_cast<size_t>(storedSize), spare, 0))
            transfer.TransferTypelessData(storedSize, m_Data);
        else
            transfer.TransferTypelessData(storedSize, nullptr);
        // Recomputed because texel sizes are not transferred here. The lower bound of 1 avoids
        // dividing by a zero edge taken from the stream.
        m_TexelSizeX = 1.0f / static_cast<float>(std::max(1, m_Width));
        m_TexelSizeY = 1.0f / static_cast<float>(std::max(1, m_Height));
    }
    else
    {
        // Only the counted bytes are written, without any spare ones. A texture whose CPU buffer
        // was freed writes a size of 0 and a null pointer.
        int32_t storedSize = static_cast<int32_t>(m_DataSize);
        transfer.TransferTypelessDataHeader(storedSize, "image data", kHiddenMetaFlag);
        transfer.TransferTypelessData(storedSize, m_Data);
    }
    transfer.TransferStreamingInfo("m_StreamData", m_StreamData);
}

// Texture2DArray.

bool Texture2DArray::InitTexture(int width, int height, int depth, TextureFormat format, bool mipmaps)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.has2DArrayTexture)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Texture2DArray is not supported on this platform/GPU");
        return false;
    }
    if (!CheckArrayFormatAndSides("Texture2DArray", format, width, height))
        return false;
    if (depth < 1 || depth > caps.maxTextureArraySlices)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Texture2DArray has out of range depth (got %i max supported %i)", depth,
                           caps.maxTextureArraySlices);
        return false;
    }
    // With mipmaps off the chain is a single level. Depth is passed as 1 because slices do not
    // shrink from level to level; each slice carries its own full 2D chain.
    const int mipCount = mipmaps ? CalculateMipMapCount(width, height, 1) : 1;
    const size_t sliceSize = CalculateMipChainSize(width, height, format, mipCount);
    // The product is formed in 64 bits so that it cannot wrap before the comparison. At 4 bytes
    // per pixel, a 2048x2048 slice without mips is 2^24 bytes: 127 slices pass, while 128 make
    // exactly 2^31 and are refused.
    if (static_cast<int64_t>(sliceSize) * depth >= kMaxVolumeBytes)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Texture2DArray is too large; only support up to 2GB sizes");
        return false;
    }
    // Last step that can fail. The members are assigned only after it succeeds, so a refused
    // InitTexture leaves the previous texture's sizes and pixels matching each other.
    if (!ReplaceBuffer(sliceSize * static_cast<size_t>(depth), 0, 0xFF))
        return false;
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipCount;
    m_SliceSize = sliceSize;
    m_TexelSizeX = 1.0f / static_cast<float>(width);
    m_TexelSizeY = 1.0f / static_cast<float>(height);
    return true;
}

void Texture2DArray::UploadTexture()
{
    // A zero slice size is refused along with a missing buffer, because the device call relies on
    // m_SliceSize to step from one slice to the next.
    if (!IsGfxDevice() || !GetGraphicsCaps().has2DArrayTexture || m_Data == nullptr || m_SliceSize == 0)
        return;
    // An sRGB format is requested only when both the active colour space and the texture's own
    // setting call for it; otherwise the texels are uploaded as linear.
    const bool sRGB = GetShaderActiveColorSpace() == 1 && m_ColorSpace != 0;
    GetGfxDevice().UploadTexture2DArray(m_TexID, m_Data, m_SliceSize, m_Width, m_Height, m_Depth,
                                        GetGraphicsFormat(m_Format, sRGB), m_MipCount, 0);
    FinishUpload();
}

void Texture2DArray::RebuildMipMap()
{
    if (!CanRebuildMips("Rebuilding mipmaps of compressed 2DArray textures is not supported"))
        return;
    // Slices lie one after another, each with its complete mip chain, so slice n starts at n *
    // m_SliceSize and its levels are built independently of its neighbours.
    for (int slice = 0; slice < m_Depth; ++slice)
        CreateMipMap(m_Data + m_SliceSize * static_cast<size_t>(slice), m_Width, m_Height, 1, m_Format);
}

template <class TransferFunction> void Texture2DArray::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    // A remapping pass ends after the base class fields; the sizes and pixels below are not
    // offered to it.
    if constexpr (TransferFunction::IsRemapping())
        return;
    else
    {
        uint32_t dataSize = static_cast<uint32_t>(m_DataSize);
        transfer.Transfer(m_Width, "m_Width", kNotEditableMetaFlag);
        transfer.Transfer(m_Height, "m_Height", kNotEditableMetaFlag);
        transfer.Transfer(m_Depth, "m_Depth", kNotEditableMetaFlag);
        transfer.Transfer(m_Format, "m_Format");
        transfer.Transfer(m_MipCount, "m_MipCount", kNotEditableMetaFlag);
        transfer.Transfer(dataSize, "m_DataSize", kNotEditableMetaFlag);
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");
        transfer.Transfer(m_IsReadable, "m_IsReadable");
        transfer.Align();
        size_t expected = 0;
        bool layoutValid = false;
        if constexpr (TransferFunction::IsReading())
        {
            // The per-slice chain must be one this engine can create; the block holds depth of them.
            const size_t slice = CalculateMipChainSize(m_Width, m_Height, m_Format, m_MipCount);
            // Depth is bounded before it is used as a multiplier, and the slice size is clamped so
            // that narrowing it to int cannot wrap. Crunched formats are refused.
            layoutValid = m_Depth >= 0 && m_Depth <= 16384 &&
                          IsStoredTextureLayoutValid(m_Width, m_Height, m_Format, m_MipCount, m_Depth,
                                                     static_cast<int>(std::min<size_t>(slice, INT32_MAX))) &&
                          !IsCrunchedFormat(m_Format);
            // The block must match this to the byte: three 4x4 slices of 4-byte pixels with one
            // mip need 3 * 64 = 192. A negative depth counts as 0, so it cannot turn into a huge
            // unsigned number.
            expected = slice * static_cast<size_t>(std::max(0, m_Depth));
            m_SliceSize = (dataSize != 0 && m_Depth > 0) ? dataSize / static_cast<uint32_t>(m_Depth) : 0;
        }
        TransferPixels(transfer, layoutValid, expected, 0);
        if constexpr (TransferFunction::IsReading())
        {
            // A buffer exists only if the stored size was above 0 and equal to slice * m_Depth. A
            // non-null m_Data therefore implies a depth of at least 1, and the division is exact.
            if (m_Data == nullptr)
                m_SliceSize = 0;
            else
                m_SliceSize = m_DataSize / static_cast<size_t>(m_Depth);
        }
    }
}

// Texture3D.

bool Texture3D::InitTexture(int width, int height, int depth, TextureFormat format, bool mipmaps)
{
    const int npot = GetGraphicsCaps().npotSupport;
    const bool pot = IsVolumeEdgePowerOfTwo(width) && IsVolumeEdgePowerOfTwo(height) && IsVolumeEdgePowerOfTwo(depth);
    // Volumes with an edge that is not a power of two need npotSupport of exactly 2 when they have
    // mips, and any non-zero value when they have none. With a value of 1, a 6x8x8 volume is
    // accepted without mips and refused with them.
    if (!pot && ((mipmaps && npot != 2) || (!mipmaps && npot == 0)))
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "NPOT Texture3D is not supported (%dx%dx%d)", width, height, depth);
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Invalid texture format (%d) for Texture3D", format);
        return false;
    }
    if (IsCompressedTextureFormat(format) || IsCrunchedFormat(format))
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Texture3D does not support compressed formats (format %d)", format);
        return false;
    }
    // The casts make a negative edge a very large unsigned value, so one comparison per edge
    // rejects both negative and oversized input.
    if (static_cast<uint32_t>(width) > kMaxVolumeEdge || static_cast<uint32_t>(height) > kMaxVolumeEdge ||
        static_cast<uint32_t>(depth) > kMaxVolumeEdge)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Texture3D has out of range width / height / depth (%dx%dx%d, max allowed %d)", width,
                           height, depth, kMaxVolumeEdge);
        return false;
    }
    // All three edges count here, unlike in the array classes, because depth halves along with
    // width and height.
    const int mipCount = mipmaps ? CalculateMipMapCount(width, height, depth) : 1;
    const size_t dataSize = CalculateVolumeMipChainSize(width, height, depth, format, mipCount);
    if (static_cast<int64_t>(dataSize) >= kMaxVolumeBytes)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Texture3D (%dx%dx%d) is too large, currently up to 2GB is allowed", width, height,
                           depth);
        return false;
    }
    // Asks for one extra pixel behind the data. Transfer requests the same amount on load, so
    // created and loaded volumes have the same buffer layout.
    if (!ReplaceBuffer(dataSize, static_cast<size_t>(GetBytesFromTextureFormat(format)), 0xCD))
        return false;
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipCount;
    m_TexelSizeX = 1.0f / static_cast<float>(std::max(1, width));
    m_TexelSizeY = 1.0f / static_cast<float>(std::max(1, height));
    return true;
}

void Texture3D::UploadTexture()
{
    if (!IsGfxDevice() || !GetGraphicsCaps().has3DTexture || m_Data == nullptr)
        return;
    // The format is always requested as non-sRGB here; the colour space check of the array classes
    // has no counterpart for volumes.
    GetGfxDevice().UploadTexture3D(m_TexID, m_Data, static_cast<int>(m_DataSize), m_Width, m_Height, m_Depth,
                                   GetGraphicsFormat(m_Format, false), m_MipCount, 0);
    FinishUpload();
}

void Texture3D::RebuildMipMap()
{
    if (!CanRebuildMips("Rebuilding mipmaps of compressed textures is not supported"))
        return;
    CreateMipMap(m_Data, m_Width, m_Height, m_Depth, m_Format);
}

// Overwrites one mip level of the CPU copy. Nothing is uploaded and the other levels stay as they
// are, so the change reaches the device with the next Apply. Apply(true) also runs RebuildMipMap,
// so pass false to keep levels written by hand.
bool Texture3D::SetPixels(int colorCount, const ColorRGBAf* colors, int mip)
{
    if (colorCount == 0 || colors == nullptr)
        return false;
    if (m_Data == nullptr)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Texture has no data");
        return false;
    }
    if (mip < 0 || mip >= m_MipCount)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Invalid mip level");
        return false;
    }
    const size_t offset = CalculateVolumeMipChainSize(m_Width, m_Height, m_Depth, m_Format, mip);
    const int width = std::max(1, m_Width >> mip);
    // The level's depth slices are treated as one tall image, stacked along the rows. Mip 1 of an
    // 8x8x4 volume is written as 4 pixels wide and 4 * 2 = 8 rows high, starting 256 pixels into
    // the buffer.
    const int rows = std::max(1, m_Height >> mip) * std::max(1, m_Depth >> mip);
    const bool written = SetImagePixelBlock(m_Data + offset, width, rows, m_Format, 0, 0, width, rows, colorCount, colors);
    ++m_UpdateCount;
    return written;
}

template <class TransferFunction> void Texture3D::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    Texture::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapping())
        return;
    else
    {
        uint32_t dataSize = static_cast<uint32_t>(m_DataSize);
        transfer.Transfer(m_Width, "m_Width", kNotEditableMetaFlag);
        transfer.Transfer(m_Height, "m_Height", kNotEditableMetaFlag);
        transfer.Transfer(m_Depth, "m_Depth", kNotEditableMetaFlag);
        transfer.Transfer(m_Format, "m_Format");
        bool readOldMipFlag = false;
        if constexpr (TransferFunction::IsReadingTypeTree())
        {
            // Version 1 data holds a flag in place of a mip count. The count is rebuilt from the
            // dimensions, which is why these must be transferred earlier, and readOldMipFlag keeps
            // the newer field from being read as well. This branch is compiled only for type tree
            // reads.
            if (transfer.IsVersionAtMost(1))
            {
                bool mipMap = false;
                transfer.Transfer(mipMap, "m_MipMap");
                m_MipCount = mipMap ? CalculateMipMapCount(m_Width, m_Height, m_Depth) : 1;
                readOldMipFlag = true;
            }
        }
        if (!readOldMipFlag)
            transfer.Transfer(m_MipCount, "m_MipCount", kNotEditableMetaFlag);
        transfer.Align();
        transfer.Transfer(dataSize, "m_DataSize", kNotEditableMetaFlag);
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_IsReadable, "m_IsReadable");
        transfer.Align();
        size_t expected = 0;
        bool layoutValid = false;
        if constexpr (TransferFunction::IsReading())
        {
            // The order of the tests matters: edges and format are checked before the mip count is
            // compared with what those edges allow, and expected is computed only for a valid
            // layout. Its factors are thus bounded before they are multiplied.
            layoutValid = m_Width >= 0 && m_Height >= 0 && m_Depth >= 0 && m_Width <= kMaxVolumeEdge &&
                          m_Height <= kMaxVolumeEdge && m_Depth <= kMaxVolumeEdge && IsValidTextureFormat(m_Format) &&
                          !IsCompressedTextureFormat(m_Format) && !IsCrunchedFormat(m_Format) && m_MipCount >= 1 &&
                          m_MipCount <= CalculateMipMapCount(m_Width, m_Height, m_Depth);
            if (layoutValid)
                expected = CalculateVolumeMipChainSize(m_Width, m_Height, m_Depth, m_Format, m_MipCount);
        }
        TransferPixels(transfer, layoutValid, expected,
                       layoutValid ? static_cast<size_t>(GetBytesFromTextureFormat(m_Format)) : 0);
    }
}

// CubemapArray.

bool CubemapArray::InitTexture(int width, int height, int cubeCount, TextureFormat format, bool mipChain)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasCubeArrayTexture)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "TextureCubeArray is not supported on this platform/GPU");
        return false;
    }
    if (!CheckArrayFormatAndSides("TextureCubeArray", format, width, height))
        return false;
    // Every cube uses six slices of the device's array limit. Multiplying in 64 bits keeps a huge
    // count from wrapping below the limit. With a limit of 2048, 341 cubes (2046 slices) pass and
    // 342 do not.
    if (cubeCount < 1 || static_cast<int64_t>(cubeCount) * 6 > caps.maxTextureArraySlices)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "TextureCubeArray has out of range cubemap count (got %i max supported %i)",
                           cubeCount, caps.maxTextureArraySlices / 6);
        return false;
    }
    // Faces are square, so the mip count, face size and both stored edges all come from width.
    const int mipCount = mipChain ? CalculateMipMapCount(width, width, 1) : 1;
    const size_t faceSize = CalculateMipChainSize(width, width, format, mipCount);
    const int64_t total = static_cast<int64_t>(faceSize) * cubeCount * 6;
    if (total >= kMaxVolumeBytes)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "TextureCubeArray is too large; only support up to 2GB sizes");
        return false;
    }
    if (!ReplaceBuffer(static_cast<size_t>(total), 0, 0xFF))
        return false;
    m_Width = m_Height = width;
    m_Depth = cubeCount;
    m_Format = format;
    m_MipCount = mipCount;
    m_FaceSize = faceSize;
    m_TexelSizeX = m_TexelSizeY = 1.0f / static_cast<float>(width);
    return true;
}

void CubemapArray::UploadTexture()
{
    if (!IsGfxDevice() || !GetGraphicsCaps().hasCubeArrayTexture || m_Data == nullptr || m_FaceSize == 0)
        return;
    const bool sRGB = GetShaderActiveColorSpace() == 1 && m_ColorSpace != 0;
    GetGfxDevice().UploadTextureCubeArray(m_TexID, m_Data, m_FaceSize, m_Width, m_Depth, GetGraphicsFormat(m_Format, sRGB),
                                          m_MipCount, 0);
    FinishUpload();
}

void CubemapArray::RebuildMipMap()
{
    if (!CanRebuildMips("Rebuilding mipmaps of compressed CubemapArray textures is not supported"))
        return;
    // m_Depth counts cubes, not faces. Faces are stored back to back with a full mip chain each,
    // so face f of cube c starts at (c * 6 + f) * m_FaceSize.
    for (int face = 0; face < m_Depth * 6; ++face)
        CreateMipMap(m_Data + m_FaceSize * static_cast<size_t>(face), m_Width, m_Width, 1, m_Format);
}

template <class TransferFunction> void CubemapArray::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapping())
        return;
    else
    {
        uint32_t dataSize = static_cast<uint32_t>(m_DataSize);
        transfer.Transfer(m_Width, "m_Width", kNotEditableMetaFlag);
        // The cube count lives in the inherited m_Depth but is stored under its own name; renaming
        // the string would change the serialized field.
        transfer.Transfer(m_Depth, "m_CubemapCount", kNotEditableMetaFlag);
        transfer.Transfer(m_Format, "m_Format");
        transfer.Transfer(m_MipCount, "m_MipCount", kNotEditableMetaFlag);
        transfer.Transfer(dataSize, "m_DataSize", kNotEditableMetaFlag);
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");
        transfer.Transfer(m_IsReadable, "m_IsReadable");
        transfer.Align();
        size_t expected = 0;
        bool layoutValid = false;
        if constexpr (TransferFunction::IsReading())
        {
            // Height is not transferred, so it has to be restored from the width before
            // TransferPixels uses it for the texel size.
            m_Height = m_Width;
            // A face size taken from a data size the block does not match would send the upload past the buffer:
            // the block must hold exactly the faces the stored sizes describe.
            const size_t face = CalculateMipChainSize(m_Width, m_Width, m_Format, m_MipCount);
            // The integer division allows at most 2730 cubes, or 16380 faces. The separately
            // stored size must agree too: two cubes of 4x4 faces with 4-byte pixels and one mip
            // need 64 * 2 * 6 = 768 bytes.
            layoutValid = m_Depth >= 0 && m_Depth <= 16384 / 6 && !IsCrunchedFormat(m_Format) &&
                          IsStoredTextureLayoutValid(m_Width, m_Width, m_Format, m_MipCount, m_Depth * 6,
                                                     static_cast<int>(std::min<size_t>(face, INT32_MAX))) &&
                          dataSize == face * static_cast<size_t>(m_Depth) * 6;
            expected = face * static_cast<size_t>(std::max(0, m_Depth)) * 6;
        }
        TransferPixels(transfer, layoutValid, expected, 0);
        // Taken from the buffer that was really loaded, so 768 bytes over 12 faces gives 64 again.
        // Without pixels it becomes 0, which makes UploadTexture return early.
        if constexpr (TransferFunction::IsReading())
            m_FaceSize = (m_Data != nullptr && m_Depth > 0) ? m_DataSize / (static_cast<size_t>(m_Depth) * 6) : 0;
    }
}

// Defines one virtual overload per transfer type, each forwarding to the Transfer template. The
// template bodies are in this source file, so these overloads are also what instantiates them;
// supporting a further transfer type means adding an overload here.
#define KORVA_VOLUME_TEXTURE_TRANSFERS(Class)                                                                                    \
    void Class::TransferVirtual(BinaryWriteTransfer& transfer)                                                                   \
    {                                                                                                                            \
        TransferObjectAsRoot(*this, transfer);                                                                                   \
    }                                                                                                                            \
    void Class::TransferVirtual(BinaryReadTransfer& transfer)                                                                    \
    {                                                                                                                            \
        TransferObjectAsRoot(*this, transfer);                                                                                   \
    }                                                                                                                            \
    void Class::TransferVirtual(PPtrRemapTransfer& transfer)                                                                     \
    {                                                                                                                            \
        TransferObjectAsRoot(*this, transfer);                                                                                   \
    }                                                                                                                            \
    void Class::TransferVirtual(TypeTreeBuildTransfer& transfer)                                                                 \
    {                                                                                                                            \
        TransferObjectAsRoot(*this, transfer);                                                                                   \
    }                                                                                                                            \
    void Class::TransferVirtual(TypeTreeReadTransfer& transfer)                                                                  \
    {                                                                                                                            \
        TransferObjectAsRoot(*this, transfer);                                                                                   \
    }
KORVA_VOLUME_TEXTURE_TRANSFERS(Texture2DArray)
KORVA_VOLUME_TEXTURE_TRANSFERS(Texture3D)
KORVA_VOLUME_TEXTURE_TRANSFERS(CubemapArray)
#undef KORVA_VOLUME_TEXTURE_TRANSFERS

void RegisterVolumeTextureClasses()
{
    // Each class is recorded directly under Texture; the shared buffer base gets no record of its
    // own here.
    TypeRegistry& registry = GetTypeRegistry();
    registry.RegisterType(
        MakeTypeRegistrationRecord<Texture3D, Texture>(kTexture3DClassID, "Texture3D", "", "Core", kTypeConcrete));
    registry.RegisterType(
        MakeTypeRegistrationRecord<Texture2DArray, Texture>(kTexture2DArrayClassID, "Texture2DArray", "", "Core", kTypeConcrete));
    registry.RegisterType(
        MakeTypeRegistrationRecord<CubemapArray, Texture>(kCubemapArrayClassID, "CubemapArray", "", "Core", kTypeConcrete));
}
