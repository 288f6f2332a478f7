// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/TextureStreamedUpload.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"

namespace
{
bool TextureStreamedUploadIsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}
} // namespace

void TextureStreamedUpload::SetData(const AsyncUploadArgs& args)
{
    m_Data = args.data;
    m_DataSize = args.size;
}

bool TextureStreamedUpload::Upload(GfxDevice& device)
{
    const int dimension = static_cast<int>((packedSettings >> 14) & 0xF);
    if (dimension != kTexDim2D || m_Data == nullptr)
        return false;
    TextureUploadData record;
    record.textureID = textureID;
    record.pixels = m_Data;
    record.byteSize = m_DataSize;
    record.width = width;
    record.height = height;
    record.mipCount = mipCount;
    record.format = format;
    record.forcedFallbackFormat = forcedFallbackFormat;
    record.uploadFlags = uploadFlags;
    record.usageMode = usageMode;
    record.sRGB = sRGB;
    record.mipSkip = 0; // the skipped levels were never read
    record.device = &device;
    record.downscaleFallback = downscaleFallback;
    if (!resize)
    {
        if (!UploadTexture2DData(record))
            return false;
        settings.Apply(device, textureID, kTexDim2D, mipCount > 1, sRGB, 2, !TextureStreamedUploadIsPowerOfTwo(width) || !TextureStreamedUploadIsPowerOfTwo(height));
        return true;
    }

    // The read bytes as texture data, then the copies the device can take.
    const int images = std::max(1, imageCount);
    SharedTextureData* source = SharedTextureData::Create(kMemTexture, width, height, format, m_DataSize / images, images,
                                                          mipCount, SharedTextureData::kCreateAllocate);
    std::memcpy(source->GetData(), m_Data, std::min<size_t>(m_DataSize, source->GetTotalImageSize()));
    const bool padded = usageMode == 6;
    SharedTextureData* scaled = nullptr;
    SharedTextureData* paddedCopy = nullptr;
    MakeResizedTextureCopies(*source, hasMips, !padded, &scaled, &paddedCopy);
    SharedTextureData* main = padded ? paddedCopy : scaled;
    auto uploadCopy = [&](const SharedTextureData& data, TextureID id, int flags, bool paddedFlag)
    {
        TextureUploadData copy = record;
        copy.textureID = id;
        copy.pixels = data.GetData();
        copy.byteSize = static_cast<int64_t>(data.m_ImageSize);
        copy.width = data.m_Width;
        copy.height = data.m_Height;
        copy.mipCount = data.m_MipCount;
        copy.format = data.m_Format;
        copy.uploadFlags = flags;
        copy.padded = paddedFlag;
        const bool uploaded = UploadTexture2DData(copy);
        settings.Apply(device, id, kTexDim2D, data.m_MipCount > 1, sRGB, 2,
                       !TextureStreamedUploadIsPowerOfTwo(data.m_Width) || !TextureStreamedUploadIsPowerOfTwo(data.m_Height));
        return uploaded;
    };
    bool uploaded = uploadCopy(*main, textureID, uploadFlags, padded && (width < main->m_Width || height < main->m_Height));
    if (!padded && useSecondTexture)
        uploaded = uploadCopy(*paddedCopy, secondTextureID, 1, false) && uploaded;
    for (SharedTextureData* data : {source, scaled, paddedCopy})
        if (data != nullptr)
            data->ReleaseReference();
    return uploaded;
}

uint32_t PackUploadSettings(int mipCount, const GLTextureSettings& settings, int dimension, int usageMode)
{
    return (static_cast<uint32_t>(mipCount) & 0xFF) | ((static_cast<uint32_t>(settings.m_Aniso) & 0x3F) << 8) |
           ((static_cast<uint32_t>(dimension) & 0xF) << 14) | ((static_cast<uint32_t>(usageMode) & 0xF) << 18) |
           ((static_cast<uint32_t>(settings.m_FilterMode) & 0x7) << 22) |
           ((static_cast<uint32_t>(settings.m_WrapU) & 0x3) << 25) | ((static_cast<uint32_t>(settings.m_WrapV) & 0x3) << 27) |
           ((static_cast<uint32_t>(settings.m_WrapW) & 0x3) << 29);
}
