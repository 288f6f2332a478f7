// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// One asynchronous upload of a texture's pixels from its resource file: what Texture::StartAsyncUpload and the
// texture kind's FillUploadRequest put in, and what the upload manager's callbacks read. Made on the loading or
// main thread, owned by the upload manager's callbacks once queued, deleted by Recycle.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/Graphics/Textures/TextureSettings.h"
#include "Runtime/Utilities/BasicString.h"

class TextureStreamedUpload : public AsyncTextureUpload
{
public:
    const char* GetTextureName() const override { return name.c_str(); }
    const char* GetResourcePath() const override { return path.c_str(); }
    uint32_t GetResourceOffset() const override { return offset; }
    uint32_t GetMainSize() const override { return size; }
    uint32_t GetTotalSize() const override { return size; }
    void SetData(const AsyncUploadArgs& args) override;
    JobFence StartProcessing() override { return JobFence(); }
    /// 2D textures through UploadTexture2DData, then their sampler settings; false for other kinds.
    bool Upload(GfxDevice& device) override;
    TextureID GetTextureID() const override { return textureID; }
    const char* GetDebugName() const override { return name.c_str(); }
    void Recycle() override { delete this; }

    // Filled by the texture.
    TextureID textureID;
    core::string name;
    int forcedFallbackFormat = 4;
    bool downscaleFallback = false;
    int dataWidth = 0, dataHeight = 0;
    float mipBias = 0.0f;
    // Mip count bits 0-7, anisotropy 8-13, dimension 14-17, usage mode 18-21, filter 22-24, wrap U 25-26,
    // wrap V 27-28, wrap W 29-30.
    uint32_t packedSettings = 0;
    int sRGB = 0;
    int mipSkip = 0;
    GLTextureSettings settings;
    // The kind's part (Texture2D::FillUploadRequest).
    TextureFormat format = 0;
    core::string path;
    uint32_t offset = 0;
    uint32_t size = 0;
    int width = 0, height = 0;
    int imageCount = 1;
    int mipCount = 1;
    int uploadFlags = 0;
    int usageMode = 0;
    // Devices without the NPOT support the texture needs get resized copies (Texture2D::UploadTexture's rule):
    // the scaled one to the texture ID (or, for usage mode 6, the padded one), the padded one to the second ID.
    bool resize = false;
    bool hasMips = false;
    bool useSecondTexture = false;
    TextureID secondTextureID;

private:
    const uint8_t* m_Data = nullptr;
    uint32_t m_DataSize = 0;
};

/// The packed sampler word of an upload request.
uint32_t PackUploadSettings(int mipCount, const GLTextureSettings& settings, int dimension, int usageMode);
