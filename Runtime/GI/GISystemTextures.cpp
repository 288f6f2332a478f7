// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GI/GISystemTextures.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureSettings.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Turns a GI texture type number into one row of fixed settings and builds a cleared, uploaded
// texture from that row. The format query and the builder share one lookup, so they agree on a
// type's format while the selected output format stays the same. The builder initialises the
// texture first, sets its sampler and colour space next, and clears and uploads the pixels last.
struct GISystemTextureSettings
{
    const char* suffix;
    int32_t format;
    int32_t usageMode;
    int32_t colorSpace;
    uint32_t creationFlags;
    bool pointFilter;
};

// Rows by type 0..13; row 8 (and anything unlisted) is the fallback. The irradiance row is chosen at run time.
const GISystemTextureSettings kGISystemTextureRows[] = {
    {" Charting", 4, 0, 1, 0, true},
    {" Albedo", 4, 0, 1, 0, true},
    {" Emissive fp16", 17, 0, 0, 0, true},
    {" Irradiance RGB9e5", 22, 0, 0, 0, false},
    {" Realtime Directionality", 4, 0, 0, 0, false},
    {" Baked", 4, 2, 1, 0x20, false},
    {" Baked Dir", 4, 0, 1, 0x20, false},
    {" Input Workspace", 4, 0, 1, 0, true},
    {"", 4, 0, 1, 0, false},
    {" Baked Albedo", 5, 0, 1, 0, true},
    {" Baked Emissive fp16", 17, 0, 0, 0, true},
    {" Baked Charting", 4, 0, 1, 0, true},
    {" Baked Texel Validity", 4, 0, 1, 0, true},
    {" Baked UV Overlap", 4, 0, 1, 0, true},
};
// The lookup tests the type against a literal 14 and a row's position is its type, so a row that
// is added or moved has to be matched there and in the type enum.
static_assert(std::size(kGISystemTextureRows) == 14);
const GISystemTextureSettings kGISystemTextureIrradianceRGBM = {" Irradiance RGBM", 4, 9, 0, 0, false};

// Type 3 gives row 3 (format 22) when RGB9e5 output is selected and the separate RGBM row (format
// 4, usage mode 9) otherwise. Types -1, 8 and 14 give row 8 with outListed false.
const GISystemTextureSettings& GISystemTextureSettingsFor(int type, bool* outListed)
{
    *outListed = type >= 0 && type < 14 && type != 8;
    if (!*outListed)
        return kGISystemTextureRows[8];
    if (type == kGITextureIrradiance && !IsGIOutputRGB9e5())
        return kGISystemTextureIrradianceRGBM;
    return kGISystemTextureRows[type];
}
} // namespace

int32_t GetGISystemTextureFormat(int type)
{
    bool listed = false;
    return GISystemTextureSettingsFor(type, &listed).format;
}

Texture2D* BuildSystemTexture(int width, int height, int type)
{
    bool listed = false;
    const GISystemTextureSettings& settings = GISystemTextureSettingsFor(type, &listed);
    if (!listed)
        KORVA_ERROR("Explicitly handle all the GI texture types in BuildSystemTexture.");
    // Each listed suffix carries its own leading space: a 64 x 32 texture of type 1 is named
    // "Korva GI (64x32) Albedo".
    char name[96];
    std::snprintf(name, sizeof(name), "Korva GI (%dx%d)%s", width, height, listed ? settings.suffix : "");

    Texture2D* texture = CreateTexture2D(kMemBaseObject, 4);
    texture->SetHideFlags(kGITextureHideFlags);
    if (!texture->InitTexture(width, height, settings.format, settings.creationFlags, 1, 1))
    {
        DeleteObjectInstance(texture);
        return nullptr;
    }
    texture->SetName(name);
    texture->SetLightmapFormat(settings.usageMode);
    GLTextureSettings& sampler = texture->GetSettings();
    sampler.m_WrapU = sampler.m_WrapV = sampler.m_WrapW = kTexWrapClamp;
    texture->SetColorSpaceNoApply(settings.colorSpace);
    if (settings.pointFilter)
        sampler.m_FilterMode = kTexFilterNearest;
    texture->ApplySettings();
    // Comes before the data pointer is fetched, so the clear writes to the block the texture holds
    // from here on.
    texture->UnshareTextureData();
    if (SharedTextureData* data = texture->GetSharedTextureData(); data != nullptr && data->GetData() != nullptr)
        std::memset(data->GetData(), 0, data->GetDataSize());
    texture->Apply(false, false);
    return texture;
}
