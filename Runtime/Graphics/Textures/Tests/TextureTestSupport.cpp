// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/Tests/TextureTestSupport.h"

#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/Texture2D.h"

namespace
{
// Brings up the object model once, before the first test of the program runs, since textures
// cannot be created without their registered classes.
class TextureClassesEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        InitializeFastPropertyNames();
        InitializeObjectModel();
        RegisterNonObjectTypes();
        RegisterObjectModelClasses();
        RegisterTextureClasses();
        // Comes last, so the registry is initialized with every type registered above.
        GetTypeRegistry().Initialize();
    }
};

// The variable exists for its initializer, which adds the environment during static initialization
// and so before the tests are started. The framework takes ownership and deletes the object.
[[maybe_unused]] testing::Environment* const s_TextureClasses = testing::AddGlobalTestEnvironment(new TextureClassesEnvironment);
} // namespace

void TextureTestDevice::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width,
                                        int height, GraphicsFormat format, int mipCount, uint32_t uploadFlags, int colorSpace)
{
    GfxDeviceRecording::UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount, uploadFlags,
                                        colorSpace);
    RecordedUpload upload{texture.m_ID, width, height, mipCount, format, uploadFlags, {}};
    // The bytes are copied because the caller's buffer need not outlive the call. An upload
    // without data is still recorded, with empty bytes, and so still counts.
    if (data != nullptr && dataSize > 0)
        upload.bytes.assign(data, data + dataSize);
    uploads.push_back(std::move(upload));
}

void TextureTestDevice::SetTextureParams(TextureID texture, int dimension, int filter, int wrapU, int wrapV, int wrapW,
                                         int anisoLevel, float mipBias, int shadowSamplingMode)
{
    GfxDeviceRecording::SetTextureParams(texture, dimension, filter, wrapU, wrapV, wrapW, anisoLevel, mipBias,
                                         shadowSamplingMode);
    samplers.push_back({texture.m_ID, filter, wrapU, wrapV, wrapW, anisoLevel});
}

// Invents an image whose texels name their own source position: red is x, green is y, both modulo
// 256, so x = 260 gives 4. The target must have four bytes per texel and room for the rectangle at
// destX, destY.
bool TextureTestDevice::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    readbackWidth = width;
    readbackHeight = height;
    readbackLeft = left;
    const bool argb = image.GetFormat() == 5;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* texel = image.GetRowPtr(destY + y) + (destX + x) * 4;
            const uint8_t r = static_cast<uint8_t>(left + x), g = static_cast<uint8_t>(bottom + y);
            // Format 5 takes alpha first, then red, green and blue; any other format is written as
            // red, green, blue, alpha.
            if (argb)
                texel[0] = 255, texel[1] = r, texel[2] = g, texel[3] = 0;
            else
                texel[0] = r, texel[1] = g, texel[2] = 0, texel[3] = 255;
        }
    return true;
}

void TextureTestDevice::SetTextureName(TextureID texture, const char* name)
{
    (void)texture;
    (void)name;
    ++renameCount;
}

int TextureTestDevice::CountUploads(uint32_t texture) const
{
    int count = 0;
    for (const RecordedUpload& upload : uploads)
        count += upload.texture == texture ? 1 : 0;
    return count;
}

// Resets the capabilities before the device exists, then installs the same object as both the
// current and the real device.
ScopedTextureTestDevice::ScopedTextureTestDevice()
{
    ResetGraphicsCaps();
    m_Device = KORVA_NEW(TextureTestDevice, kMemGfxDevice)();
    SetGfxDevice(m_Device);
    SetRealGfxDevice(m_Device);
}

// Both global pointers are cleared before the device is deleted, so neither is left dangling.
// Textures must be gone by then. The final reset drops capability changes made by a test.
ScopedTextureTestDevice::~ScopedTextureTestDevice()
{
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    KORVA_DELETE(m_Device, kMemGfxDevice);
    ResetGraphicsCaps();
}

// The texture has no size or pixels yet, so callers can set fields that InitTexture reads. The
// caller also has to delete it.
Texture2D* NewTestTexture()
{
    return CreateTexture2D(kMemTexture, 4);
}
