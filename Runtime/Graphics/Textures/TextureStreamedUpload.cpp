// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/TextureStreamedUpload.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Textures/Texture2D.h"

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
    if (!UploadTexture2DData(record))
        return false;
    const bool npot = (width & (width - 1)) != 0 || (height & (height - 1)) != 0;
    settings.Apply(device, textureID, kTexDim2D, mipCount > 1, sRGB, 2, npot);
    return true;
}

uint32_t PackUploadSettings(int mipCount, const GLTextureSettings& settings, int dimension, int usageMode)
{
    return (static_cast<uint32_t>(mipCount) & 0xFF) | ((static_cast<uint32_t>(settings.m_Aniso) & 0x3F) << 8) |
           ((static_cast<uint32_t>(dimension) & 0xF) << 14) | ((static_cast<uint32_t>(usageMode) & 0xF) << 18) |
           ((static_cast<uint32_t>(settings.m_FilterMode) & 0x7) << 22) |
           ((static_cast<uint32_t>(settings.m_WrapU) & 0x3) << 25) | ((static_cast<uint32_t>(settings.m_WrapV) & 0x3) << 27) |
           ((static_cast<uint32_t>(settings.m_WrapW) & 0x3) << 29);
}
