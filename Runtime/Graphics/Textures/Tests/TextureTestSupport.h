// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Test support of korva_textures: the object model with the texture classes (registered before the first test),
// a recording device installed for one test that keeps a copy of every 2D upload, and a helper that makes a
// Texture2D the way engine code does.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceNull.h"

class Texture2D;

struct RecordedUpload
{
    uint32_t texture;
    int width, height, mipCount;
    GraphicsFormat format;
    uint32_t flags;
    std::vector<uint8_t> bytes;
};

class TextureTestDevice : public GfxDeviceRecording
{
public:
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height,
                         GraphicsFormat format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrapU, int wrapV, int wrapW, int anisoLevel,
                          float mipBias, int shadowSamplingMode) override;
    void SetTextureName(TextureID texture, const char* name) override;
    bool IsRenderingToBackBuffer() const override { return renderingToBackBuffer; }
    /// Fills the rectangle with texels whose red is the source x and green the source y (RGBA32 and ARGB32).
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;

    void CopyTexture(TextureID, TextureID) override { ++wholeCopies; }
    void CopyTextureElement(TextureID, int, int, int, TextureID, int, int, int) override { ++elementCopies; }
    void CopyTextureRegion(TextureID, int, int, int, int, int, int, int, TextureID, int, int, int, int, int) override
    {
        ++regionCopies;
    }

    std::vector<RecordedUpload> uploads;
    int wholeCopies = 0, elementCopies = 0, regionCopies = 0;
    struct Sampler
    {
        uint32_t texture;
        int filter, wrapU, wrapV, wrapW, aniso;
    };
    std::vector<Sampler> samplers;
    int readbackWidth = 0, readbackHeight = 0, readbackLeft = -1;
    int renameCount = 0;
    bool renderingToBackBuffer = false;
    /// Uploads to one texture ID.
    int CountUploads(uint32_t texture) const;
};

class ScopedTextureTestDevice
{
public:
    ScopedTextureTestDevice();
    ~ScopedTextureTestDevice();
    ScopedTextureTestDevice(const ScopedTextureTestDevice&) = delete;
    ScopedTextureTestDevice& operator=(const ScopedTextureTestDevice&) = delete;
    TextureTestDevice* operator->() { return m_Device; }
    TextureTestDevice& operator*() { return *m_Device; }

private:
    TextureTestDevice* m_Device;
};

/// A registered Texture2D made from code (awake mode 4); destroy with DeleteObjectInstance.
Texture2D* NewTestTexture();
