// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GI/GIDataTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"

// Turns the data of one GI system into an ordinary texture that can be drawn. BuildGIDataTexture
// finds the system by its hash, takes a size from the radiosity record or from the number of lit
// points, creates the texture and fills it from the source that fits the type. The size and fill
// helpers serve the input workspace, and the row copy writes the pixels. When filling fails, the
// new texture is deleted and 0 is returned.
bool GetGIInputWorkspaceTextureSize(int pointCount, int* outWidth, int* outHeight)
{
    // Both outputs stay untouched on failure. Otherwise width times height is larger than the
    // point count, so no point is left without a texel: 10 points give width 3 and height
    // truncate(3.33 + 1) = 4, which is 12 texels, and 9 points also give 3 by 4, with a spare row.
    if (pointCount <= 0)
        return false;
    *outWidth = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(pointCount))));
    *outHeight = static_cast<int>(static_cast<double>(pointCount) / *outWidth + 1.0);
    return true;
}

void FillGIInputWorkspaceTexels(const std::vector<float>& litColors, ColorRGBA32* texels, int count)
{
    // A negative count clears nothing here and, through the minimum below, writes nothing either.
    std::memset(texels, 0, static_cast<size_t>(std::max(count, 0)) * sizeof(ColorRGBA32));
    // Only whole triples count, and the smaller limit wins, so neither array is overrun. Texels
    // past the last point keep alpha 0, while written ones get alpha 1.
    const int points = std::min(count, static_cast<int>(litColors.size() / 3));
    for (int i = 0; i < points; ++i)
        texels[i] = ColorRGBA32(ColorRGBAf(litColors[i * 3], litColors[i * 3 + 1], litColors[i * 3 + 2], 1.0f));
}

namespace
{
// Copies `height` rows of `rowBytes` from `source` (stride `sourcePitch`) into the texture's pixels.
bool GIDataTexturesCopyRows(Texture2D& texture, const uint8_t* source, size_t sourcePitch, int height, size_t rowBytes)
{
    // Done before the data is fetched, so that the rows go into storage of this texture's own.
    texture.UnshareTextureData();
    SharedTextureData* data = texture.GetSharedTextureData();
    if (data == nullptr || data->GetData() == nullptr)
        return false;
    const size_t pitch = static_cast<size_t>(GetRowBytesFromWidthAndFormat(texture.GetDataWidth(), texture.GetTextureFormat()));
    // Both limits are checked before the first row is written, so a refusal leaves the pixels
    // unchanged.
    if (rowBytes > pitch || static_cast<size_t>(height) * pitch > data->GetDataSize())
        return false;
    // Source and texture advance by their own strides, which lets a small rectangle be cut out of
    // a wide atlas.
    for (int y = 0; y < height; ++y)
        std::memcpy(data->GetData() + y * pitch, source + y * sourcePitch, rowBytes);
    return true;
}
} // namespace

int32_t BuildGIDataTexture(EnlightenRuntimeManager& manager, const Hash128& systemHash, int type)
{
    const LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return 0;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const EnlightenSystemInformation* system = mapping.FindSystem(systemHash);
    if (system == nullptr)
        return 0;
    // Two hashes are at work: the caller's finds the scene record, and the record's radiosity hash
    // finds the loaded data. Null is accepted at this point because the input workspace does not
    // use the data.
    RadiosityData* data = manager.GetDataStore().FindSystem(system->radiositySystemHash);
    int width = 0;
    int height = 0;
    std::vector<float> lit;
    switch (type)
    {
    case kGITextureAlbedo:
    case kGITextureEmissive:
    case kGITextureCharting:
    case kGITextureIrradiance:
    case kGITextureDirectionality:
        if (data == nullptr || !data->GetOutputSize(width, height) || width <= 0 || height <= 0)
            return 0;
        break;
    case kGITextureInputWorkspace:
    {
        if (manager.GetUpdateManager() == nullptr)
            manager.CreateUpdateManager();
        gikit::MultithreadCpuUpdateManager* kit = manager.GetUpdateManager();
        if (kit == nullptr)
            return 0;
        // The kit is asked by the caller's hash, not the radiosity one. The flush has to come
        // before `lit` is read, because the kit's worker fills it.
        kit->CopyInputLighting(gikit::Guid{systemHash.u64[0], systemHash.u64[1]}, &lit);
        kit->Flush();
        if (!GetGIInputWorkspaceTextureSize(static_cast<int>(lit.size() / 3), &width, &height))
            return 0;
        break;
    }
    default:
        return 0;
    }
    Texture2D* texture = BuildSystemTexture(width, height, type);
    if (texture == nullptr)
        return 0;
    bool filled = false;
    if (type == kGITextureInputWorkspace)
    {
        std::vector<ColorRGBA32> texels(static_cast<size_t>(width) * height);
        FillGIInputWorkspaceTexels(lit, texels.data(), width * height);
        filled = GIDataTexturesCopyRows(*texture, reinterpret_cast<const uint8_t*>(texels.data()), static_cast<size_t>(width) * 4,
                                        height, static_cast<size_t>(width) * 4);
    }
    else if (type == kGITextureAlbedo || type == kGITextureEmissive)
    {
        // The 8-bit view of the emission shows its half-float bytes as they are.
        const uint8_t* image = type == kGITextureAlbedo ? data->GetAlbedoTextureData() : data->GetEmissiveTextureData();
        filled = image != nullptr &&
                 GIDataTexturesCopyRows(*texture, image, static_cast<size_t>(width) * 4, height, static_cast<size_t>(width) * 4);
    }
    else if (type == kGITextureIrradiance || type == kGITextureDirectionality)
    {
        Texture2D* source = manager.GetSystemOutputTexture(system->radiositySystemHash, type == kGITextureIrradiance ? 0 : 1);
        const EnlightenSystemAtlasInformation* atlas = mapping.GetSystemAtlas(system);
        SharedTextureData* pixels = source != nullptr ? source->GetSharedTextureData() : nullptr;
        // Texels are copied as raw bytes, so the two formats must match, and the system's
        // rectangle must end inside the square atlas.
        if (pixels != nullptr && pixels->GetData() != nullptr && atlas != nullptr &&
            source->GetTextureFormat() == texture->GetTextureFormat() && system->atlasOffsetX + width <= atlas->atlasSize &&
            system->atlasOffsetY + height <= atlas->atlasSize)
        {
            const size_t texelBytes = static_cast<size_t>(GetBytesFromTextureFormat(source->GetTextureFormat()));
            const size_t pitch = static_cast<size_t>(GetRowBytesFromWidthAndFormat(atlas->atlasSize, source->GetTextureFormat()));
            // Whole rows are skipped first, then texels. With 4 bytes per texel and tight rows, an
            // atlas of 256 has a pitch of 1024, so offset (16, 8) starts at 8 * 1024 + 16 * 4 =
            // 8256.
            const uint8_t* start = pixels->GetData() + system->atlasOffsetY * pitch + system->atlasOffsetX * texelBytes;
            filled = GIDataTexturesCopyRows(*texture, start, pitch, height, static_cast<size_t>(width) * texelBytes);
        }
    }
    else
        filled = true; // charting: the zeroed texture
    if (!filled)
    {
        // The texture is already a live object and the caller gets no ID to free it by, so it must
        // go here.
        DeleteObjectInstance(texture);
        return 0;
    }
    texture->Apply(false, false);
    return texture->GetInstanceID();
}
