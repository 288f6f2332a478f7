// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Texture2D data, creation, serialization, upload, Apply and mip rebuild. Pixel access: Texture2DPixels.cpp.
#include "Runtime/Graphics/Textures/Texture2D.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxResourceIDs.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/TextureMipFitting.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/ImagePixels.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/TextureCrunch.h"
#include "Runtime/Graphics/Textures/TextureImageSet.h"
#include "Runtime/Graphics/Textures/TextureStreamedUpload.h"
#include "Runtime/Graphics/Textures/TextureStreaming.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/FileUtilities.h"

namespace
{
// Largest edge InitTexture accepts: 16384 passes, 16385 is refused.
constexpr int kMaxTextureEdge = 16384;
// The m_LightmapFormat value tested by PrepareUploadImages, UploadTexture, FillUploadRequest and
// LoadStreamedData. They have to agree on it, because it also decides whether the second device
// texture is used.
constexpr int kPaddedUsageMode = 6;

// Clearing the lowest set bit leaves zero for a power of two: 64 & 63 is 0, while 96 & 95 is 64.
// Zero is refused first, since 0 & -1 would pass the bit test as well.
bool Texture2DIsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// Rounds up by doubling from 1: 100 gives 128, 128 stays 128, and zero or less gives 1. The stop
// at 1 << 30 keeps the shift from overflowing an int, so larger values return 1 << 30.
int NextPowerOfTwo(int value)
{
    int result = 1;
    while (result < value && result < (1 << 30))
        result <<= 1;
    return result;
}

// Formats without a crunched counterpart come back unchanged, and so do formats that are already
// crunched, which makes a second call harmless.
TextureFormat CrunchedVariant(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatDXT1:
        return kTexFormatDXT1Crunched;
    case kTexFormatDXT5:
        return kTexFormatDXT5Crunched;
    case kTexFormatETC_RGB4:
        return kTexFormatETC_RGB4Crunched;
    case kTexFormatETC2_RGBA8:
        return kTexFormatETC2_RGBA8Crunched;
    default:
        return format;
    }
}

// The stored colour space counts only while the shaders' active colour space is 1; otherwise 0 is
// returned and the texture is uploaded and sampled without sRGB conversion.
int Texture2DSamplingColorSpace(int colorSpace)
{
    return GetShaderActiveColorSpace() == 1 ? colorSpace : 0;
}

TextureID NewTextureID()
{
    return IsGfxDevice() ? GetGfxDevice().CreateTextureID() : GetTextureIDAllocator().Create();
}

// Counterpart of NewTextureID, with the same choice between device and process-wide allocator. An
// invalid ID is ignored, so callers need not test for one.
void FreeTextureID(TextureID id)
{
    if (!id.IsValid())
        return;
    if (IsGfxDevice())
        GetGfxDevice().FreeTextureID(id);
    else
        GetTextureIDAllocator().Free(id);
}

// Takes the pointer by reference and nulls it, so the caller cannot drop the same reference twice.
// Null is accepted.
void ReleaseData(SharedTextureData*& data)
{
    if (data != nullptr)
        data->ReleaseReference();
    data = nullptr;
}

// Hands one reference to the device, which drops it once its copy of the pixels no longer needs them.
void ReleaseToDevice(SharedTextureData* data)
{
    if (data == nullptr)
        return;
    // With no device to take the reference over, it is dropped here, so the caller's reference is
    // gone on either path.
    if (IsGfxDevice())
        GetGfxDevice().ReleaseSharedTextureData(data);
    else
        data->ReleaseReference();
}

// Bytes of `mipCount` levels of one image, or 0 when the total does not fit 32 bits.
bool ImageSizeFits(int width, int height, TextureFormat format, int mipCount, size_t* outSize)
{
    const size_t size = CalculateMipChainSize(width, height, format, mipCount);
    *outSize = size;
    // The limit is that of a signed 32-bit integer because sizes are stored and serialized as
    // int32_t. The size is written to outSize even when the answer is false.
    return size <= static_cast<size_t>(std::numeric_limits<int32_t>::max());
}

// Reverses the bytes of each 16-bit value in place: 12 34 becomes 34 12. An odd last byte is left
// alone.
void SwapWords16(uint8_t* data, size_t size)
{
    for (size_t i = 0; i + 1 < size; i += 2)
        std::swap(data[i], data[i + 1]);
}

// Reverses each group of four bytes in place: 11 22 33 44 becomes 44 33 22 11. Up to three bytes
// left at the end stay as they are.
void SwapWords32(uint8_t* data, size_t size)
{
    for (size_t i = 0; i + 3 < size; i += 4)
    {
        std::swap(data[i], data[i + 3]);
        std::swap(data[i + 1], data[i + 2]);
    }
}
} // namespace

// Upload of one record.

void CreateResizedTextureCopies(int width, int height, TextureFormat format, int imageCount, bool hasMips, bool makeScaled,
                                SharedTextureData** outScaled, SharedTextureData** outPadded)
{
    // Both copies get the size the device can take. Where mipmapped textures must be powers of
    // two, a 100x60 uncompressed image gives 128x64 copies with the full chain of 8 levels. The
    // caller owns one reference to each copy returned, and outScaled is null when no scaled copy
    // was asked for.
    const int glWidth = Texture2D::GetGLSize(width, hasMips, format);
    const int glHeight = Texture2D::GetGLSize(height, hasMips, format);
    const int levels = hasMips ? CalculateMipMapCount(glWidth, glHeight) : 1;
    // Only the format differs between the two copies; size, image count and level count are
    // shared, which FillResizedTextureCopies relies on.
    auto makeResized = [&](TextureFormat resizedFormat)
    {
        const size_t size = CalculateMipChainSize(glWidth, glHeight, resizedFormat, levels);
        return SharedTextureData::Create(kMemTexture, glWidth, glHeight, resizedFormat, size, imageCount, levels,
                                         SharedTextureData::kCreateAllocate | SharedTextureData::kCreateFill);
    };
    // Block data is scaled through the software decoders into an RGBA32 copy; the padded copy keeps its blocks.
    *outScaled = makeScaled ? makeResized(IsCompressedTextureFormat(format) ? kTexFormatRGBA32 : format) : nullptr;
    *outPadded = makeResized(format);
}

void FillResizedTextureCopies(const TextureImageSet& source, SharedTextureData* scaled, SharedTextureData& padded)
{
    // An absent scaled copy is allowed; its image set stays empty and is not touched in the loop
    // below.
    const TextureImageSet scaledSet = scaled != nullptr ? MakeTextureImageSet(*scaled) : TextureImageSet();
    const TextureImageSet paddedSet = MakeTextureImageSet(padded);
    // The padded copy's level count drives both copies, as they were created with the same chain.
    // That count follows the enlarged size, so it can exceed the number of levels in the source.
    for (int image = 0; image < source.imageCount; ++image)
        for (int mip = 0; mip < padded.m_MipCount; ++mip)
        {
            if (scaled != nullptr)
                CopyImageIntoImageSet(source, scaledSet, image, mip, false, true);
            CopyImageIntoImageSet(source, paddedSet, image, mip, true, false);
        }
}

// Creates and fills the copies in one step. The caller receives one reference to each copy, while
// the source record is only read.
void MakeResizedTextureCopies(const SharedTextureData& own, bool hasMips, bool makeScaled, SharedTextureData** outScaled,
                              SharedTextureData** outPadded)
{
    TextureImageSet source = MakeTextureImageSet(own);
    // A record with no format set is treated as ARGB32, the same substitution PrepareUploadImages
    // and FillUploadRequest make.
    source.format = own.m_Format == kTexFormatUnset ? kTexFormatARGB32 : own.m_Format;
    CreateResizedTextureCopies(own.m_Width, own.m_Height, source.format, own.m_ImageCount, hasMips, makeScaled, outScaled,
                               outPadded);
    FillResizedTextureCopies(source, *outScaled, **outPadded);
}

// Uploads one image chain described by the record, working on local copies of its fields. It
// returns false without a device, or when crunched pixels are absent or cannot be decoded; in
// those cases nothing reaches the device.
bool UploadTexture2DData(const TextureUploadData& data)
{
    // The record's own device has priority; the global one is used only when the record names
    // none.
    GfxDevice* device = data.device != nullptr ? data.device : (IsGfxDevice() ? &GetGfxDevice() : nullptr);
    if (device == nullptr)
        return false;
    // Upload flag 4 marks crunched data even when the format does not say so; UploadTexture sets
    // it for raw textures.
    if (IsCrunchedFormat(data.format) || (data.uploadFlags & 4) != 0)
    {
        // Crunched data is decoded into its block format first, then uploaded like any other.
        if (data.pixels == nullptr)
            return false;
        // The decoder takes a 32-bit size, so a negative byte count becomes 0 and one beyond 32
        // bits becomes the largest value instead of wrapping round.
        uint32_t size = static_cast<uint32_t>(std::clamp<int64_t>(data.byteSize, 0, UINT32_MAX));
        TextureFormat decodedFormat = GetUncrunchedTextureFormat(data.format);
        uint8_t* decoded = DecompressCrunchedTextureData(data.pixels, size, decodedFormat, data.mipCount, data.width, data.height,
                                                         1, kMemTempAlloc, 0);
        if (decoded == nullptr)
        {
            KORVA_ERROR("Failed to decompress Crunch texture data (size %dx%d format %d mips %d)", data.width, data.height,
                        data.format, data.mipCount);
            return false;
        }
        TextureUploadData plain = data;
        plain.pixels = decoded;
        plain.byteSize = size;
        plain.format = decodedFormat;
        // Clearing the flag ends the recursion: with it still set, the nested call would try to
        // decode the already decoded blocks. Mip skipping is left to that nested call, as level
        // offsets can be computed only on decoded data.
        plain.uploadFlags &= ~4;
        const bool uploaded = UploadTexture2DData(plain);
        // The decoded buffer is temporary and belongs to this function, so it is freed whether or
        // not the nested upload succeeded.
        KORVA_FREE(kMemTempAlloc, decoded);
        return uploaded;
    }
    const uint8_t* pixels = data.pixels;
    int64_t byteSize = data.byteSize;
    int width = data.width, height = data.height, mipCount = data.mipCount;
    TextureFormat format = data.format;
    // At least one level has to remain, so the request is capped at the last level: a skip of 5 on
    // a texture with 3 levels becomes 2. Negative values are raised to 0 in the next call.
    const int requested = std::min(data.mipSkip, mipCount - 1);
    uint64_t skippedBytes = 0;
    int skipped = 0;
    // Advances width and height to the first level kept and reports the bytes and levels passed
    // over. For a 256x256 DXT1 image with 9 levels and a skip of 1, that is 32768 bytes, leaving
    // 128x128 and 8 levels.
    const bool fits = SkipMips(std::max(0, requested), format, mipCount, &skippedBytes, &width, &height, &skipped, data.padded);
    static const uint8_t kFallbackTexel[4] = {255, 128, 128, 255}; // ARGB32: A, R, G, B
    // When the levels cannot be skipped as requested, a single texel stands in for the image, so
    // the texture ID still gets defined content. All size fields must change together to match
    // those four bytes.
    if (!fits)
    {
        pixels = kFallbackTexel;
        byteSize = 4;
        width = height = 1;
        format = kTexFormatARGB32;
        mipCount = 1;
        skipped = 0;
    }
    else
    {
        // A null pointer stays null instead of turning into a small bogus address through the
        // offset.
        pixels = pixels != nullptr ? pixels + skippedBytes : nullptr;
        byteSize -= static_cast<int64_t>(skippedBytes);
    }
    const GraphicsFormat graphicsFormat = GetGraphicsFormat(format, data.sRGB != 0);
    device->UploadTexture2D(data.textureID, kTexDim2D, pixels, static_cast<int>(byteSize), width, height, graphicsFormat,
                            mipCount - skipped, static_cast<uint32_t>(data.uploadFlags), data.usageMode);
    return true;
}

// Construction, lifetime and the data record.

Texture2D::Texture2D(MemLabelId label) : Texture(label), m_SecondTexID(NewTextureID()) {}

// Repeats the release for objects destroyed while still holding data. After CleanupBeforeDestroy
// the upload flags are already clear, so the device textures are not deleted a second time.
Texture2D::~Texture2D()
{
    ReleaseTextureData();
}

// The order matters: the streaming manager lets go first, then the device textures are deleted
// while both IDs are still held, then the second ID is returned. The base class returns the main
// ID and therefore comes last.
void Texture2D::CleanupBeforeDestroy()
{
    if (TextureStreamingManager* streaming = GetTextureStreamingManager())
        streaming->RemoveTexture(*this);
    UnloadDeviceTextures();
    UnregisterTextureID(m_SecondTexID);
    FreeTextureID(m_SecondTexID);
    // Clearing the ID keeps a later FreeTextureID from returning it twice.
    m_SecondTexID = TextureID();
    Texture::CleanupBeforeDestroy();
}

void Texture2D::Reset()
{
    // Leaves the streaming manager before m_StreamingIndex is set back to -1 below, while the
    // texture's streaming fields still hold their old values.
    if (TextureStreamingManager* streaming = GetTextureStreamingManager())
        streaming->RemoveTexture(*this);
    Texture::Reset();
    m_TextureSettings = GLTextureSettings();
    m_StreamingMipmaps = false;
    m_StreamingMipmapsPriority = 0;
    m_StreamingIndex = -1;
}

void Texture2D::AwakeAfterLoad(int32_t awakeMode)
{
    Texture::AwakeAfterLoad(awakeMode);
    // With this bit set, only the base class part of awaking runs: no streamed data is finished
    // and nothing is uploaded.
    if ((awakeMode & 0x20) != 0)
        return;
    // Streamed pixels have priority. Pixels held in memory are uploaded only when there is no
    // streamed data, and a texture with neither is left without an upload and without an error.
    if (!LoadStreamedData() && m_TexData != nullptr)
        UploadTexture();
}

// With a second device texture in use, the answer is that of the original size, not the enlarged
// one: 100 pixels give 0.01 even though the device copy is 128 wide. The size test avoids a
// division by zero.
void Texture2D::GetTexelSize(float& x, float& y) const
{
    if (m_UsesSecondTexture && m_Width > 0 && m_Height > 0)
    {
        x = 1.0f / static_cast<float>(m_Width);
        y = 1.0f / static_cast<float>(m_Height);
        return;
    }
    Texture::GetTexelSize(x, y);
}

// A caps value of 1 covers sizes that are not powers of two only without mipmaps; 2 covers both
// cases.
bool Texture2D::IsNPOTSupported(bool hasMips)
{
    const int support = GetGraphicsCaps().npotSupport;
    return hasMips ? support == 2 : support > 0;
}

// Stricter than IsNPOTSupported: with limited support, a device may still demand powers of two for
// compressed formats. The format comes from the data record when there is one, otherwise from the
// stored field, as the record may have been released after the upload.
bool Texture2D::IsNPOTAllowed() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.npotSupport == 0)
        return false;
    const TextureFormat format = m_TexData != nullptr ? m_TexData->m_Format : m_TextureFormat;
    if (caps.npotSupport == 1 && caps.requiresPOTCompressedTextures && IsCompressedTextureFormat(format))
        return false;
    return IsNPOTSupported(HasMipMap());
}

// A texture wrapped around a native one, or one that gave up its pixels for good, cannot be
// restored. Otherwise pixels in memory suffice, and failing that the object must still be loadable
// from its file.
bool Texture2D::IsReloadable() const
{
    if (m_NoLongerReadable || (m_CreationFlags & kTextureCreateFromNative) != 0)
        return false;
    if (m_TexData != nullptr || m_IsReadable)
        return true;
    return IsPersistentAndLoadable();
}

// Size the device needs for one edge. It is first rounded up to whole blocks, then to a power of
// two where the device demands it: with 4-pixel blocks 101 becomes 104, then 128. InitTexture,
// loading and the resized copies all use this, so their sizes agree.
int Texture2D::GetGLSize(int size, bool hasMips, TextureFormat format)
{
    const int block = std::max(1, GetTextureFormatBlockSize(format));
    size = (size + block - 1) / block * block;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (IsCompressedTextureFormat(format) && caps.npotSupport <= 1 && caps.requiresPOTCompressedTextures)
        size = NextPowerOfTwo(size);
    if (!IsNPOTSupported(hasMips))
        size = NextPowerOfTwo(size);
    return size;
}

int Texture2D::CalculateMipLevelForSize(int srcWidth, int srcHeight, int dstWidth, int dstHeight)
{
    return CalculateFitMipLevel(srcWidth, srcHeight, dstWidth, dstHeight);
}

void Texture2D::UpdatePowerOfTwo()
{
    m_PowerOfTwo = Texture2DIsPowerOfTwo(m_Width) && Texture2DIsPowerOfTwo(m_Height);
}

int Texture2D::GetImageCountOfData() const
{
    return m_TexData != nullptr ? m_TexData->m_ImageCount : 0;
}

// Copy on write: call it before changing pixels in place. A record held by another owner, such as
// the device during an upload, is cloned and the reference to the shared one dropped; a record
// with a single reference is kept as it is.
void Texture2D::UnshareTextureData()
{
    if (m_TexData == nullptr || m_TexData->GetRefCount() <= 1)
        return;
    SharedTextureData* copy = SharedTextureData::Clone(*m_TexData);
    m_TexData->ReleaseReference();
    m_TexData = copy;
}

// Shares the record instead of copying it and does not upload. Two non-null records must have the
// same layout, otherwise the call returns false and nothing changes.
bool Texture2D::SetSharedTextureData(SharedTextureData* data)
{
    if (m_TexData != nullptr && data != nullptr && !m_TexData->IsLayoutEqual(*data))
        return false;
    // The new reference is taken before the old one is dropped; passing the record already held
    // could otherwise destroy it in between.
    if (data != nullptr)
        data->AddRef();
    ReleaseData(m_TexData);
    m_TexData = data;
    return true;
}

// Points into the data record without copying, so the result is valid only as long as that record
// is held. Block and crunched formats are refused because they have no rows of single pixels to
// address.
bool Texture2D::GetImageReference(ImageReference* out, int image, int mip) const
{
    const SharedTextureData* data = m_TexData;
    if (data == nullptr || data->GetData() == nullptr || IsCompressedTextureFormat(data->m_Format) ||
        IsCrunchedFormat(data->m_Format) || image < 0 || image >= data->m_ImageCount || mip < 0 || mip >= data->m_MipCount)
        return false;
    // Each level halves the edges but never goes below 1: level 7 of a 256x64 image is 2x1, as 64
    // >> 7 would be 0.
    const int width = std::max(1, data->m_Width >> mip);
    const int height = std::max(1, data->m_Height >> mip);
    *out = ImageReference(width, height, GetRowBytesFromWidthAndFormat(width, data->m_Format), data->m_Format,
                          const_cast<uint8_t*>(data->GetImagePixels(image, mip)));
    return true;
}

// Unshares the record first so that writes through the returned reference do not show up in other
// holders of the same pixels. The device copy is unchanged until the next upload.
bool Texture2D::GetWritableImage(ImageReference* out, int image, int mip)
{
    if (m_TexData == nullptr)
        return false;
    UnshareTextureData();
    ++m_UpdateCount;
    return GetImageReference(out, image, mip);
}

void Texture2D::ReleaseTextureData()
{
    ReleaseData(m_TexData);
    UnloadDeviceTextures();
}

// Deletes only what the two flags say exists and clears them, so repeated calls do not delete
// twice. The IDs themselves are kept and can receive a new upload.
void Texture2D::UnloadDeviceTextures()
{
    if (!IsGfxDevice())
    {
        // Without a device there is nothing to delete, but the flags must not claim uploaded
        // textures.
        m_IsUploaded = m_UsesSecondTexture = false;
        return;
    }
    GfxDevice& device = GetGfxDevice();
    if ((m_CreationFlags & kTextureCreateFromNative) != 0 && m_TexID.IsValid())
        device.UnregisterNativeTexture(m_TexID);
    if (m_IsUploaded)
    {
        device.DeleteTexture(m_TexID);
        m_IsUploaded = false;
    }
    if (m_UsesSecondTexture)
    {
        device.DeleteTexture(m_SecondTexID);
        m_UsesSecondTexture = false;
    }
}

// Gives the texture a new size, format and data record, replacing the old ones. Every failing
// check comes before the first change to the object, so after a false result the texture is as it
// was. A mipCount of -1 asks for the full chain, or one level without the mipmap flag.
bool Texture2D::InitTexture(int width, int height, TextureFormat format, uint32_t flags, int imageCount, int mipCount,
                            void* nativeTexture, int nativeDimension)
{
    // The cast to unsigned turns negative sizes into very large ones, so one comparison covers
    // both ends of the range. Zero is accepted.
    if (static_cast<uint32_t>(width) > kMaxTextureEdge || static_cast<uint32_t>(height) > kMaxTextureEdge)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Texture has out of range width / height");
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Invalid texture format (%d) for Texture2D", format);
        return false;
    }
    if (format >= kTexFormatRHalf && format <= kTexFormatRGB9e5Float &&
        !GetGraphicsCaps().IsFormatSupported(GetGraphicsFormat(format, false), 0, 0))
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "TextureFormat %d is not supported on this platform", format);
        return false;
    }
    const bool mipmaps = (flags & kTextureCreateMipmaps) != 0;
    const int glWidth = GetGLSize(width, mipmaps, format);
    const int glHeight = GetGLSize(height, mipmaps, format);
    // The chain length follows the device size. Where 100x100 is enlarged to 128x128, the full
    // chain has 8 levels, one more than 100x100 alone would give.
    const int fullChain = CalculateMipMapCount(glWidth, glHeight);
    if (mipCount == -1)
        mipCount = mipmaps ? fullChain : 1;
    imageCount = std::max(imageCount, 0);

    size_t imageSize = 0;
    // The size of crunched or raw data cannot be derived from the dimensions, so the block below
    // is skipped for it and imageSize stays 0.
    if (IsCrunchedFormat(format))
        flags |= kTextureCreateRaw;
    else if ((flags & kTextureCreateRaw) == 0)
    {
        const int levels = mipmaps ? std::max(1, mipCount) : 1;
        if (!ImageSizeFits(width, height, format, levels, &imageSize))
            return false;
        // The product is formed in 64 bits, because two 32-bit factors can exceed the limit it is
        // tested against. The format's allowance must fit as well.
        const uint64_t total = static_cast<uint64_t>(imageSize) * static_cast<uint64_t>(imageCount);
        if (total > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ||
            total + static_cast<uint64_t>(GetTextureSizeAllowance(format)) >
                static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            return false;
    }
    if (nativeTexture != nullptr)
    {
        if (IsGfxDevice())
            GetGfxDevice().RegisterNativeTexture(m_TexID, nativeTexture);
        flags |= kTextureCreateFromNative;
        (void)nativeDimension;
    }
    if ((flags & kTextureCreateRaw) != 0)
        format = CrunchedVariant(format);

    TextureStreamingManager* streaming = GetTextureStreamingManager();
    if (streaming != nullptr)
        streaming->RemoveTexture(*this);
    // With the keep flag only the CPU pixels go; the device texture and its upload flags survive
    // until the next upload.
    if ((flags & kTextureCreateKeepDeviceTexture) != 0)
        ReleaseData(m_TexData);
    else
        ReleaseTextureData();
    m_CreationFlags = flags;
    m_TextureDimension = kTexDim2D;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_CompleteImageSize = static_cast<int>(imageSize);
    m_ImageCount = imageCount;
    m_GLWidth = glWidth;
    m_GLHeight = glHeight;
    // A level count outside 1 to the full chain falls back to a single level: for 256x256, whose
    // chain has 9 levels, a request for 12 gives 1.
    m_MipCount = mipCount > 0 && mipCount <= fullChain ? mipCount : 1;
    // A texture made from a native one gets no CPU record, so m_TexData stays null and
    // UploadTexture answers it with a warning.
    if ((flags & kTextureCreateFromNative) == 0)
    {
        uint32_t createFlags = SharedTextureData::kCreateAllocate;
        if ((flags & kTextureCreateNoFill) == 0)
            createFlags |= SharedTextureData::kCreateFill;
        // Pixels of a texture that lives in the texture cache memory are allocated there too; all
        // others use the texture label.
        const MemLabelId label = GetMemoryLabel() == kMemTextureCache ? MemLabelId(kMemTextureCache) : MemLabelId(kMemTexture);
        m_TexData = SharedTextureData::Create(label, width, height, format, imageSize, imageCount, m_MipCount, createFlags);
    }
    m_TexelSizeX = 1.0f / static_cast<float>(std::max(1, m_GLWidth));
    m_TexelSizeY = 1.0f / static_cast<float>(std::max(1, m_GLHeight));
    UpdatePowerOfTwo();
    // Added again only now, once size, format and mip count describe the new content.
    if (streaming != nullptr)
        streaming->AddTexture(*this);
    return true;
}

// Serialization.

template <class TransferFunction> void Texture2D::Transfer(TransferFunction& transfer)
{
    // One routine serves reading, writing, remapping and type tree building, so the order of the
    // Transfer calls is the stored layout. Moving, adding or removing one changes the format of
    // saved data.
    transfer.SetVersion(2);
    Texture::Transfer(transfer);
    // A remapping pass stops after the base class fields.
    if constexpr (TransferFunction::IsRemapping())
        return;
    else
    {
        UnshareTextureData();
        int32_t width = 0, height = 0, imageSize = 0, format = 0, mipCount = 1, imageCount = 0;
        // Written values come from the data record, not from m_Width and its neighbours. With no
        // record, the defaults above are written: zero sizes, one mip level, zero images.
        if constexpr (TransferFunction::IsWriting() || TransferFunction::IsBuildingTypeTree())
        {
            if (m_TexData != nullptr)
            {
                width = m_TexData->m_Width;
                height = m_TexData->m_Height;
                imageSize = static_cast<int32_t>(m_TexData->m_ImageSize);
                format = m_TexData->m_Format;
                mipCount = m_TexData->m_MipCount;
                imageCount = m_TexData->m_ImageCount;
            }
        }
        transfer.Transfer(width, "m_Width", kNotEditableMetaFlag);
        transfer.Transfer(height, "m_Height", kNotEditableMetaFlag);
        transfer.Transfer(imageSize, "m_CompleteImageSize", kNotEditableMetaFlag);
        transfer.Transfer(format, "m_TextureFormat", kHiddenMetaFlag);
        bool oldMipMap = false;
        bool readOldMipFlag = false;
        if constexpr (TransferFunction::IsReadingTypeTree())
        {
            // Version 1 stored a flag for "has mipmaps" where later data stores the level count;
            // only one of the two fields is read.
            if (transfer.IsVersionAtMost(1))
            {
                transfer.Transfer(oldMipMap, "m_MipMap");
                readOldMipFlag = true;
            }
        }
        if (!readOldMipFlag)
            transfer.Transfer(mipCount, "m_MipCount", kNotEditableMetaFlag);
        transfer.Transfer(m_IsReadable, "m_IsReadable");
        transfer.Transfer(m_StreamingMipmaps, "m_StreamingMipmaps");
        transfer.Align();
        transfer.Transfer(m_StreamingMipmapsPriority, "m_StreamingMipmapsPriority");
        transfer.Align();
        transfer.Transfer(imageCount, "m_ImageCount", kNotEditableMetaFlag);
        transfer.Transfer(m_TextureDimension, "m_TextureDimension", kHiddenMetaFlag);
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");

        if constexpr (TransferFunction::IsReading())
        {
            // The old flag meant a full chain, so the count is rebuilt from the device size: a
            // 256x256 texture with the flag set gets 9 levels, without it 1.
            if (readOldMipFlag)
                mipCount = oldMipMap ? CalculateMipMapCount(GetGLSize(width, true, format), GetGLSize(height, true, format)) : 1;
            m_Width = width;
            m_Height = height;
            m_TextureFormat = format;
            if (IsCrunchedFormat(format))
                m_CreationFlags |= kTextureCreateRaw;
            m_CompleteImageSize = imageSize;
            m_ImageCount = imageCount;
            m_GLWidth = GetGLSize(width, mipCount > 1, format);
            m_GLHeight = GetGLSize(height, mipCount > 1, format);
            m_MipCount = mipCount;
            // Drops the old pixels and device textures before the new block is read, as m_TexData
            // is assigned below without another release.
            ReleaseTextureData();

            int32_t storedSize = 0;
            transfer.TransferTypelessDataHeader(storedSize, "image data", kHiddenMetaFlag);
            const bool keepData = (transfer.GetFlags() & kTransferFileReferences) != 0;
            // The stored fields come from outside: the block must hold exactly the images they describe, and
            // their description must be one this engine can create, before any memory is sized from them.
            const bool layoutValid = IsStoredTextureLayoutValid(width, height, format, mipCount, imageCount, imageSize);
            // Multiplied in 64 bits so that large stored values cannot wrap round to a number that
            // happens to match storedSize.
            const int64_t expected = static_cast<int64_t>(imageSize) * imageCount;
            const MemLabelId label =
                GetMemoryLabel() == kMemTextureCache ? MemLabelId(kMemTextureCache) : MemLabelId(kMemTexture);
            auto reportCorrupted = [&]()
            {
                KORVA_ERROR_OBJECT(GetInstanceID(),
                                   "Texture '%s' has corrupted image data (%d bytes stored, %lld expected for %dx%d format %d "
                                   "with %d mips and %d images); its pixels are dropped",
                                   GetName(), storedSize, static_cast<long long>(expected), width, height, format, mipCount,
                                   imageCount);
            };
            if (storedSize > 0)
            {
                if (!layoutValid || storedSize != expected)
                {
                    reportCorrupted();
                    // The rejected block is still passed over, with no destination, so that
                    // m_StreamData is read from its proper place.
                    transfer.TransferTypelessData(storedSize, nullptr);
                }
                else
                {
                    // No fill is requested because the read below overwrites the whole block; the
                    // check above has established that its size matches.
                    m_TexData = SharedTextureData::Create(label, width, height, format, static_cast<size_t>(imageSize),
                                                          imageCount, mipCount, SharedTextureData::kCreateAllocate);
                    transfer.TransferTypelessData(storedSize, m_TexData->GetData());
                    if constexpr (TransferFunction::IsReadingTypeTree())
                    {
                        // Data saved with the other byte order is corrected here for the listed
                        // formats. The pixel block is transferred as untyped bytes, so its element
                        // size is known only from the format.
                        if ((transfer.GetFlags() & kTransferSwapByteOrder) != 0)
                        {
                            if (format == kTexFormatARGB4444 || format == kTexFormatRGB565 || format == kTexFormatRGBA4444)
                                SwapWords16(m_TexData->GetData(), m_TexData->GetTotalImageSize());
                            else if (format == kTexFormatARGBFloat)
                                SwapWords32(m_TexData->GetData(), m_TexData->GetTotalImageSize());
                        }
                    }
                }
                transfer.TransferStreamingInfo("m_StreamData", m_StreamData);
            }
            else
            {
                // The empty block is still transferred to keep the sequence of calls the same as
                // when pixels are stored.
                transfer.TransferTypelessData(0, nullptr);
                transfer.TransferStreamingInfo("m_StreamData", m_StreamData);
                // No stored pixels: they come from the resource file, or were dropped on purpose (a clone of a
                // texture that gave up its CPU copy), or the texture has none. Anything else lost its block.
                const bool skipped = !m_IsReadable && !keepData;
                if (m_StreamData.path.empty() && !skipped)
                {
                    // No bytes were stored although the fields describe some, so this is an error.
                    // If the description is valid and amounts to zero bytes, the texture gets an
                    // empty record instead.
                    if (!layoutValid || expected != 0)
                        reportCorrupted();
                    else
                        m_TexData = SharedTextureData::Create(label, width, height, format, 0, imageCount, mipCount,
                                                              SharedTextureData::kCreateAllocate);
                }
            }
            // Based on the device size; an upload that needs no resizing, or that pads, sets these
            // again.
            m_TexelSizeX = 1.0f / static_cast<float>(std::max(1, m_GLWidth));
            m_TexelSizeY = 1.0f / static_cast<float>(std::max(1, m_GLHeight));
            UpdatePowerOfTwo();
        }
        else
        {
            // A texture without CPU pixels writes an empty block followed by its stream record,
            // which is what the reading side expects for streamed textures.
            int32_t storedSize = m_TexData != nullptr ? static_cast<int32_t>(m_TexData->GetTotalImageSize()) : 0;
            transfer.TransferTypelessDataHeader(storedSize, "image data", kHiddenMetaFlag);
            transfer.TransferTypelessData(storedSize, m_TexData != nullptr ? m_TexData->GetData() : nullptr);
            transfer.TransferStreamingInfo("m_StreamData", m_StreamData);
        }
    }
}

// The template body is defined in this file, so each transfer type used elsewhere has to be
// instantiated here.
template void Texture2D::Transfer<BinaryReadTransfer>(BinaryReadTransfer&);
template void Texture2D::Transfer<BinaryWriteTransfer>(BinaryWriteTransfer&);
template void Texture2D::Transfer<PPtrRemapTransfer>(PPtrRemapTransfer&);
template void Texture2D::Transfer<TypeTreeBuildTransfer>(TypeTreeBuildTransfer&);
template void Texture2D::Transfer<TypeTreeReadTransfer>(TypeTreeReadTransfer&);

void Texture2D::TransferVirtual(BinaryWriteTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void Texture2D::TransferVirtual(BinaryReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void Texture2D::TransferVirtual(PPtrRemapTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void Texture2D::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void Texture2D::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

// Upload.

void Texture2D::ApplySettings()
{
    // Without a device this does nothing; UploadTexture applies the settings itself once there is
    // something to sample.
    if (!IsGfxDevice())
        return;
    const TextureFormat format = m_TexData != nullptr ? m_TexData->m_Format : m_TextureFormat;
    // Adjusts the settings to what the format can be filtered with before they are sent to the
    // device.
    if (format > 0)
        m_TextureSettings.CheckFilterSupport(format);
    GfxDevice& device = GetGfxDevice();
    const int sRGB = Texture2DSamplingColorSpace(m_ColorSpace);
    m_TextureSettings.Apply(device, m_TexID, GetDimension() == 1 ? kTexDim2D : GetDimension(), HasMipMap(), sRGB,
                            GetShadowSamplingMode(), !m_PowerOfTwo);
    // The second texture shows the same image, so it must be sampled with the same settings.
    if (m_UsesSecondTexture)
        m_TextureSettings.Apply(device, m_SecondTexID, kTexDim2D, HasMipMap(), sRGB, GetShadowSamplingMode(), !m_PowerOfTwo);
}

// Chooses the images for the main and second device texture and hands the caller one reference to
// each. Without resizing both are the texture's own record; in padded mode they are the padded
// copy and the own record; otherwise the scaled and the padded copy. The data record must not be
// null.
void Texture2D::PrepareUploadImages(SharedTextureData** outMain, SharedTextureData** outSecond)
{
    if (m_TextureDimension == 1)
        m_TextureDimension = kTexDim2D;
    SharedTextureData* own = m_TexData;
    TextureFormat format = own->m_Format;
    if (format == kTexFormatUnset)
        format = kTexFormatARGB32;
    const int block = std::max(1, GetTextureFormatBlockSize(format));
    // The original can go to the device as it is when it consists of whole blocks and is either a
    // power of two or allowed not to be.
    if (m_Width % block == 0 && m_Height % block == 0 && (m_PowerOfTwo || IsNPOTAllowed()))
    {
        // Two references, one for each output, because the caller releases the outputs separately
        // even when they are the same record.
        own->AddRef();
        own->AddRef();
        *outMain = *outSecond = own;
        m_TexelSizeX = 1.0f / static_cast<float>(std::max(1, m_Width));
        m_TexelSizeY = 1.0f / static_cast<float>(std::max(1, m_Height));
        return;
    }
    const bool padded = m_LightmapFormat == kPaddedUsageMode;
    SharedTextureData* main = nullptr;
    SharedTextureData* second = nullptr;
    // In padded mode no scaled copy is made and main stays null; the padded copy becomes the main
    // image.
    MakeResizedTextureCopies(*own, HasMipMap(), !padded, &main, &second);
    if (padded)
    {
        own->AddRef();
        *outMain = second;
        *outSecond = own;
    }
    else
    {
        *outMain = main;
        *outSecond = second;
    }
}

// Sends the CPU pixels to the device: it picks the images, uploads the main one, then the second
// one if the size had to change, and finally drops the CPU pixels of a texture that is not
// readable. An empty texture or an absent device ends it without an error.
void Texture2D::UploadTexture(bool ignored)
{
    (void)ignored;
    if (m_TexData == nullptr)
    {
        if ((m_CreationFlags & kTextureCreateFromNative) != 0)
            KORVA_WARNING_OBJECT(GetInstanceID(),
                                 "You are trying to upload data for texture created with external texture pointer");
        else
            KORVA_ERROR_OBJECT(GetInstanceID(), "No texture data available to upload");
        return;
    }
    if (m_Width == 0 || m_Height == 0 || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    SharedTextureData* main = nullptr;
    SharedTextureData* second = nullptr;
    PrepareUploadImages(&main, &second);
    const bool padded = m_LightmapFormat == kPaddedUsageMode;

    int mipCount = m_MipCount;
    const int mipSkip = GetMasterTextureLimit();
    // Padding leaves the image in one corner of a larger texture, so the recorded device size and
    // texel size must be those of the padded copy.
    if (padded)
    {
        m_GLWidth = main->m_Width;
        m_GLHeight = main->m_Height;
        m_TexelSizeX = 1.0f / static_cast<float>(m_GLWidth);
        m_TexelSizeY = 1.0f / static_cast<float>(m_GLHeight);
    }
    const GfxDeviceRenderer renderer = device.GetRenderer();
    // These renderers take the full chain unless the device reports support for partial ones, so
    // the count is worked out again from the device size.
    if ((renderer == 8 || renderer == 11 || renderer == 17) && !GetGraphicsCaps().hasPartialMipChains)
        mipCount = HasMipMap() ? CalculateMipMapCount(m_GLWidth, m_GLHeight) : 1;
    // The chosen image may hold fewer levels than asked for, and the upload must not read past its
    // last one.
    mipCount = std::min(mipCount, main->m_MipCount);

    int flags = 1;
    if (m_IsReadable)
        flags |= 2;
    if ((m_CreationFlags & kTextureCreateUploadPassThrough) != 0)
        flags |= 8;
    // Tells UploadTexture2DData to decode the pixels first.
    if (IsCrunchedFormat(m_TexData->m_Format) || (m_CreationFlags & kTextureCreateRaw) != 0)
        flags |= 4;

    TextureUploadData record;
    record.textureID = m_TexID;
    record.pixels = main->GetData();
    record.byteSize = static_cast<int64_t>(main->m_ImageSize);
    record.width = main->m_Width;
    record.height = main->m_Height;
    record.mipCount = mipCount;
    record.format = main->m_Format;
    record.forcedFallbackFormat = m_ForcedFallbackFormat;
    record.uploadFlags = flags;
    record.usageMode = m_LightmapFormat;
    record.sRGB = Texture2DSamplingColorSpace(m_ColorSpace);
    record.mipSkip = mipSkip;
    record.device = &device;
    // Set only when padding really enlarged the image; an image that already had the right size is
    // uploaded as an ordinary one.
    record.padded = padded && (m_TexData->m_Width < main->m_Width || m_TexData->m_Height < main->m_Height);
    record.downscaleFallback = m_DownscaleFallback;
    UploadTexture2DData(record);
    RegisterTextureID(m_TexID, this);
    m_TextureSettings.Apply(device, m_TexID, kTexDim2D, mipCount > 1, record.sRGB, GetShadowSamplingMode(),
                            !Texture2DIsPowerOfTwo(main->m_Width) || !Texture2DIsPowerOfTwo(main->m_Height));
    m_IsUploaded = true;
    // The device receives this reference and may still be reading the pixels, so main must not be
    // used for pixel access after this.
    ReleaseToDevice(main);

    // No second texture is needed when the image was padded or the device size equals the data
    // size. The reference from PrepareUploadImages still has to be dropped.
    if (padded || (m_GLWidth == m_TexData->m_Width && m_GLHeight == m_TexData->m_Height))
    {
        ReleaseData(second);
    }
    else
    {
        m_UsesSecondTexture = true;
        // Starts from the main record to keep colour space, usage mode, mip skip and device the
        // same, then replaces what describes the other image.
        TextureUploadData secondRecord = record;
        secondRecord.textureID = m_SecondTexID;
        secondRecord.pixels = second->GetData();
        secondRecord.byteSize = static_cast<int64_t>(second->m_ImageSize);
        secondRecord.width = second->m_Width;
        secondRecord.height = second->m_Height;
        secondRecord.mipCount = std::min(mipCount, second->m_MipCount);
        secondRecord.format = second->m_Format;
        secondRecord.uploadFlags = 1;
        secondRecord.padded = false;
        UploadTexture2DData(secondRecord);
        RegisterTextureID(m_SecondTexID, this);
        m_TextureSettings.Apply(device, m_SecondTexID, kTexDim2D, secondRecord.mipCount > 1, record.sRGB, GetShadowSamplingMode(),
                                !Texture2DIsPowerOfTwo(second->m_Width) || !Texture2DIsPowerOfTwo(second->m_Height));
        ReleaseToDevice(second);
    }
    device.SetTextureName(m_TexID, GetName());
    // The pixels can go now: the device holds its own reference for as long as it needs them. A
    // later upload has to get them from storage again.
    if (!m_IsReadable)
        ReleaseData(m_TexData);
}

// Mip levels can be rebuilt only for uncompressed formats, so for compressed ones updateMipmaps
// has no effect and the existing levels are uploaded as they are.
void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    if (makeNoLongerReadable)
        SetNoLongerReadable();
    const TextureFormat format = m_TexData != nullptr ? m_TexData->m_Format : m_TextureFormat;
    if (!IsCompressedTextureFormat(format) && updateMipmaps)
        UpdateMipsAndUpload();
    else
        UploadOnly();
}

void Texture2D::UpdateMipsAndUpload()
{
    RebuildMipMap();
    UploadTexture();
}

// Recomputes the smaller levels of each image from its level 0. Without mipmaps or CPU pixels it
// returns silently; for compressed or crunched formats it logs an error.
void Texture2D::RebuildMipMap()
{
    if (((m_CreationFlags & kTextureCreateMipmaps) == 0 && !HasMipMap()) || m_TexData == nullptr)
        return;
    if (IsCompressedTextureFormat(m_TexData->m_Format) || IsCrunchedFormat(m_TexData->m_Format))
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    // The levels are written in place, so a record shared with another holder must be cloned
    // first.
    UnshareTextureData();
    if (m_TexData->GetData() == nullptr)
        return;
    for (int image = 0; image < m_TexData->m_ImageCount; ++image)
        CreateMipMap(m_TexData->GetImagePixels(image, 0), m_TexData->m_Width, m_TexData->m_Height, 1, m_TexData->m_Format);
}

// A texture that gave up its CPU pixels could not be uploaded again, so its device copy is deleted
// only when forced.
void Texture2D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    if (m_NoLongerReadable && !forceUnloadAll)
        return;
    UnloadDeviceTextures();
}

void Texture2D::UploadToGfxDevice()
{
    if (m_NoLongerReadable)
        return;
    // Storage is tried first, for textures without CPU pixels that are not readable; a false
    // result means the pixels in memory are to be uploaded.
    if (!ReloadFromStorage(m_TexData != nullptr, m_IsReadable))
        UploadTexture();
}

void Texture2D::AwakeAfterLoadThreaded()
{
    Texture::AwakeAfterLoadThreaded();
    // While mip streaming is active a streamed texture starts without the levels it may be reduced by.
    const TextureStreamingManager* streaming = GetTextureStreamingManager();
    const bool reduced = streaming != nullptr && m_StreamingMipmaps && streaming->IsStreamingActive();
    // The number of skipped levels is limited by the texture's own chain: with 3 levels and a
    // maximum reduction of 5, 3 is requested. Without active streaming all levels are loaded.
    StartAsyncUpload(reduced ? std::min(m_MipCount, streaming->GetMaxLevelReduction()) : 0);
}

// Describes the streamed pixels for an asynchronous upload, making the same decisions on resizing
// and the second texture as the upload from memory. It also updates the texture's own texel size,
// device size and upload flags.
void Texture2D::FillUploadRequest(TextureStreamedUpload& request, int skipMips)
{
    TextureFormat format = m_TextureFormat == kTexFormatUnset ? kTexFormatARGB32 : m_TextureFormat;
    int width = m_Width, height = m_Height, mipCount = std::max(1, m_MipCount);
    uint64_t offset = m_StreamData.offset;
    const bool raw = IsCrunchedFormat(format) || (m_CreationFlags & kTextureCreateRaw) != 0;
    // Skipping moves the start of the file range past the top levels: 1024x1024 DXT1 with 2 levels
    // skipped starts 655360 bytes later at 256x256. Crunched or raw data has no level offsets that
    // follow from the format, and cubes keep all their levels.
    if (skipMips > 0 && GetDimension() != kTexDimCUBE && !raw)
    {
        uint64_t skippedBytes = 0;
        int skipped = 0;
        SkipMips(skipMips, format, mipCount, &skippedBytes, &width, &height, &skipped, false);
        offset += skippedBytes;
        mipCount -= skipped;
    }
    request.format = format;
    request.path = MakeAbsolutePath(m_StreamData.path);
    request.offset = static_cast<uint32_t>(offset);
    request.width = width;
    request.height = height;
    request.mipCount = mipCount;
    request.imageCount = std::max(1, m_ImageCount);
    // Raw data uses its stored size; for other data the size is computed from the levels that
    // remain, so that skipped ones are not counted.
    request.size = raw ? m_StreamData.size
                       : static_cast<uint32_t>(CalculateMipChainSize(width, height, format, mipCount) *
                                               static_cast<size_t>(request.imageCount));
    // Uses the same bits as UploadTexture: 2 readable, 4 raw, 8 pass-through.
    request.uploadFlags =
        (m_IsReadable ? 2 : 0) | (raw ? 4 : 0) | ((m_CreationFlags & kTextureCreateUploadPassThrough) != 0 ? 8 : 0);
    const int block = std::max(1, GetTextureFormatBlockSize(format));
    const bool wholeBlocks = m_Width % block == 0 && m_Height % block == 0;
    // The negation of the test in PrepareUploadImages; both must change together, or streamed and
    // in-memory uploads of the same texture would differ.
    request.resize = !(wholeBlocks && (m_PowerOfTwo || IsNPOTAllowed()));
    request.hasMips = HasMipMap();
    if (!request.resize)
    {
        // Taken from the full size, so the texel size stays the same when levels were skipped.
        m_TexelSizeX = 1.0f / static_cast<float>(std::max(1, m_Width));
        m_TexelSizeY = 1.0f / static_cast<float>(std::max(1, m_Height));
    }
    else if (m_LightmapFormat == kPaddedUsageMode)
    {
        m_GLWidth = GetGLSize(width, request.hasMips, format);
        m_GLHeight = GetGLSize(height, request.hasMips, format);
        m_TexelSizeX = 1.0f / static_cast<float>(m_GLWidth);
        m_TexelSizeY = 1.0f / static_cast<float>(m_GLHeight);
    }
    // The second texture is needed only if the device size differs from the size of the first
    // level loaded. The flag is set here so that UnloadDeviceTextures will delete that texture.
    if (request.resize && m_LightmapFormat != kPaddedUsageMode &&
        (GetGLSize(width, request.hasMips, format) != width || GetGLSize(height, request.hasMips, format) != height))
    {
        request.useSecondTexture = true;
        request.secondTextureID = m_SecondTexID;
        m_UsesSecondTexture = true;
    }
    // Set when the request is filled, not when the upload ends, so an unload in between still
    // deletes the device texture.
    m_IsUploaded = true;
}

// The limit is the number of top levels to leave out, kept within 0 and the level count. The
// result tells whether an upload was started.
bool Texture2D::ReloadWithMipLimit(int limit)
{
    return StartAsyncUpload(std::max(0, std::min(limit, m_MipCount)));
}

// False means there is no streamed data and the caller should upload from memory; the CPU record
// is left alone in that case.
bool Texture2D::LoadStreamedData()
{
    if (TextureStreamingManager* streaming = GetTextureStreamingManager();
        streaming != nullptr && m_TextureFormat != kTexFormatUnset)
        streaming->AddTexture(*this);
    if (m_StreamData.path.empty())
        return false;
    // A device size different from the data size, without padding, means the second texture is in
    // use, so its ID has to lead back to this texture as well.
    if ((m_GLWidth != m_Width || m_GLHeight != m_Height) && m_LightmapFormat != kPaddedUsageMode)
        RegisterTextureID(m_SecondTexID, this);
    const bool result = Texture::LoadStreamedData();
    // Streamed pixels go from the file to the device, so any CPU record still held is dropped,
    // whatever the result was.
    ReleaseData(m_TexData);
    return result;
}

// The instance ID is assigned before Reset and AwakeAfterLoad run. The new texture has no data
// record yet, so awaking it uploads nothing from memory.
Texture2D* CreateTexture2D(MemLabelId label, int awakeMode)
{
    Texture2D* texture = KORVA_NEW(Texture2D, label)(label);
    Object::AllocateAndRegisterInstanceID(texture);
    texture->Reset();
    texture->AwakeAfterLoad(awakeMode);
    return texture;
}
