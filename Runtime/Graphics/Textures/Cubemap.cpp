// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/Cubemap.h"

#include <algorithm>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/TextureMipFitting.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/ImagePixels.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/TextureCrunch.h"
#include "Runtime/Graphics/Textures/TextureStreamedUpload.h"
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
// A power of two has a single set bit, so clearing the lowest one leaves zero: 64 & 63 is 0, while
// 96 & 95 is 64. Zero and negative edges are refused first.
bool IsCubemapEdgePowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}
} // namespace

Cubemap::Cubemap(MemLabelId label) : Texture2D(label), m_SourceTextures(kMemTexture)
{
    // Gives the array one source slot per face from construction on, before any transfer runs.
    m_SourceTextures.resize_initialized(kCubemapFaceCount);
}

template <class TransferFunction> void Cubemap::Transfer(TransferFunction& transfer)
{
    // The base fields go first. This order is the order of the serialized data, so reading and
    // writing must both keep it.
    Texture2D::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
}

// This and the four overloads below differ only in the transfer type. A new serialized field
// belongs in the Transfer template, where all five pick it up.
void Cubemap::TransferVirtual(BinaryWriteTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void Cubemap::TransferVirtual(BinaryReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void Cubemap::TransferVirtual(PPtrRemapTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void Cubemap::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void Cubemap::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

// Both shape checks run before the base class is called, so a refused size leaves the texture as
// it was. The caller's image count and native dimension are ignored in favour of six faces and the
// cube dimension.
bool Cubemap::InitTexture(int width, int height, TextureFormat format, uint32_t flags, int imageCount, int mipCount,
                          void* nativeTexture, int nativeDimension)
{
    (void)imageCount;
    (void)nativeDimension;
    if (!IsCubemapEdgePowerOfTwo(width) || !IsCubemapEdgePowerOfTwo(height))
    {
        const int npot = GetGraphicsCaps().npotSupport;
        // Level 2 allows any edge and level 1 only a single mip. A 96x96 face with 7 mips thus
        // passes at level 2, fails at level 1, and passes there with 1 mip.
        const bool allowed = npot == 2 || (npot == 1 && mipCount <= 1);
        if (!allowed)
        {
            KORVA_ERROR_OBJECT(GetInstanceID(), "NPOT Cubemaps are not supported");
            return false;
        }
    }
    if (width != height)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Cubemap faces must be square");
        return false;
    }
    if (!Texture2D::InitTexture(width, width, format, flags, kCubemapFaceCount, mipCount, nativeTexture, kTexDimCUBE))
        return false;
    m_TextureDimension = kTexDimCUBE; // the stored dimension field says what the images are
    return true;
}

void Cubemap::UploadTexture(bool)
{
    if (GetGPUWidth() != GetGPUHeight() || m_TexData == nullptr || m_TexData->m_ImageCount != kCubemapFaceCount)
    {
        KORVA_ERROR("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6");
        return;
    }
    if (!IsGfxDevice())
        return;
    // Must come before the fields and the pixel pointer are read below, because unsharing may
    // replace m_TexData.
    UnshareTextureData();
    const TextureFormat format = m_TexData->m_Format;
    const bool crunched = IsCrunchedFormat(format) || (m_CreationFlags & kTextureCreateRaw) != 0;
    GfxDevice& device = GetGfxDevice();
    const int faceSize = static_cast<int>(m_TexData->m_ImageSize);
    const int size = crunched ? faceSize : faceSize * kCubemapFaceCount; // crunched: one block holds every face
    // The stored colour space counts only while the active colour space is 1; otherwise the faces
    // are uploaded without the sRGB form of the format.
    const int sRGB = GetShaderActiveColorSpace() == 1 ? m_ColorSpace : 0;
    // The device may read the pixels later (on the render thread): it holds a reference of its own until then.
    SharedTextureData* deviceReference = m_TexData;
    deviceReference->AddRef();
    if (!UploadCubemapFaces(m_TexID, m_TexData->GetData(), size, faceSize, GetGPUWidth(), GetGPUHeight(), m_TexData->m_MipCount,
                            format, sRGB, crunched ? 5 : 1, device))
    {
        // On failure the device never takes over the extra reference, so it is dropped here. The
        // texture is then neither registered nor marked as uploaded by this call.
        deviceReference->ReleaseReference();
        KORVA_ERROR_OBJECT(GetInstanceID(), "Decrunching failed.");
        return;
    }
    device.ReleaseSharedTextureData(deviceReference);
    RegisterTextureID(m_TexID, this);
    // The wraps are set before ApplySettings so that the clamp is part of what gets applied.
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kTexWrapClamp;
    ApplySettings();
    m_IsUploaded = true;
    device.SetTextureName(m_TexID, GetName());
    // A non-readable cube map keeps only its device copy: drop the pixels, not the uploaded texture.
    if (!m_IsReadable)
    {
        // From here on m_TexData is null, so a further UploadTexture or RebuildMipMap stops with
        // its error message until pixel data is supplied again.
        m_TexData->ReleaseReference();
        m_TexData = nullptr;
    }
}

void Cubemap::FillUploadRequest(TextureStreamedUpload& request, int skipMips)
{
    const TextureFormat format = m_TextureFormat == kTexFormatUnset ? kTexFormatARGB32 : m_TextureFormat;
    const int mipCount = std::max(1, m_MipCount);
    request.format = format;
    request.path = MakeAbsolutePath(m_StreamData.path);
    request.offset = static_cast<uint32_t>(m_StreamData.offset);
    // One face with its whole mip chain, before any skip. A 4x4 ARGB32 face with 3 mips takes 64 +
    // 16 + 4 = 84 bytes, so the six faces take 504.
    request.faceSize = CalculateMipChainSize(m_Width, m_Height, format, mipCount);
    // The size of crunched data does not follow from its dimensions, so it is taken from the
    // stream record.
    request.size = IsCrunchedFormat(format) ? m_StreamData.size : static_cast<uint32_t>(request.faceSize * kCubemapFaceCount);
    request.width = m_Width;
    request.height = m_Height;
    request.mipCount = mipCount;
    request.imageCount = kCubemapFaceCount;
    request.hasMips = HasMipMap();
    int keptWidth = m_Width, keptHeight = m_Height, dropped = 0;
    uint64_t droppedBytes = 0;
    // Room is asked for only if SkipMips really drops a level. Dropping one from the 4x4 example
    // leaves 2x2 with 2 mips, 20 bytes a face and 120 in all. Crunched data gets no extra room.
    if (skipMips > 0 && !IsCrunchedFormat(format) &&
        SkipMips(skipMips, format, mipCount, &droppedBytes, &keptWidth, &keptHeight, &dropped, false) && dropped > 0)
        request.extraRoom =
            static_cast<uint32_t>(CalculateMipChainSize(keptWidth, keptHeight, format, mipCount - dropped) * kCubemapFaceCount);
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kTexWrapClamp;
    // The request carries its own settings, so they are clamped as well, and before they are
    // packed on the next line.
    request.settings.m_WrapU = request.settings.m_WrapV = request.settings.m_WrapW = kTexWrapClamp;
    request.packedSettings = PackUploadSettings(mipCount, request.settings, kTexDimCUBE, m_LightmapFormat);
    // Set as soon as the request is filled, not when the data has arrived.
    m_IsUploaded = true;
}

bool UploadCubemapFaces(TextureID texture, const uint8_t* pixels, int size, int faceSize, int width, int height, int mipCount,
                        TextureFormat format, int sRGB, uint32_t uploadFlags, GfxDevice& device)
{
    (void)height;
    uint8_t* decoded = nullptr;
    if ((uploadFlags & 4) != 0)
    {
        // Goes in as the size of the packed block and is read after the call as the size of the
        // decoded data.
        uint32_t decodedSize = static_cast<uint32_t>(std::max(size, 0));
        format = GetUncrunchedTextureFormat(format);
        decoded = DecompressCrunchedTextureData(pixels, decodedSize, format, mipCount, width, width, kCubemapFaceCount,
                                                kMemTempAlloc, 0);
        if (decoded == nullptr)
            return false;
        pixels = decoded;
        size = static_cast<int>(decodedSize);
        // The caller's face size described the packed block, so it is worked out again from the
        // decoded total, which holds six equal chains.
        faceSize = size / kCubemapFaceCount;
        // Turns flags 5 into 4. The decoded buffer is temporary and is freed right after the
        // upload call, unlike the caller's pixels, which stay with the caller.
        uploadFlags &= ~1u;
    }
    device.UploadTextureCube(texture, pixels, size, faceSize, width, GetGraphicsFormat(format, sRGB != 0), mipCount, uploadFlags);
    if (decoded != nullptr)
        KORVA_FREE(kMemTempAlloc, decoded);
    return true;
}

void Cubemap::RebuildMipMap()
{
    if (!HasMipMap())
        return;
    // Existing pixel data decides the format. Without it the stored format is used, or 5 if none
    // is set, so that a compressed texture gets its own message before the missing data is
    // reported.
    const TextureFormat format = m_TexData != nullptr ? m_TexData->m_Format : (m_TextureFormat > 0 ? m_TextureFormat : 5);
    if (IsCompressedTextureFormat(format) || IsCrunchedFormat(format))
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    if (m_TexData == nullptr || m_TexData->m_ImageCount != kCubemapFaceCount || m_TexData->GetData() == nullptr)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Cubemap must have 6 faces");
        return;
    }
    // The mips are written in place, so the data must first belong to this texture alone;
    // otherwise other holders of it would see their pixels change.
    UnshareTextureData();
    // CreateMipMap starts from each face's level 0. The width is passed twice because the faces
    // are square.
    for (int face = 0; face < kCubemapFaceCount; ++face)
        CreateMipMap(m_TexData->GetImagePixels(face, 0), m_TexData->m_Width, m_TexData->m_Width, 1, format);
}

void RegisterCubemapClass()
{
    GetTypeRegistry().RegisterType(
        MakeTypeRegistrationRecord<Cubemap, Texture2D>(kCubemapClassID, "Cubemap", "", "Core", kTypeConcrete));
}
