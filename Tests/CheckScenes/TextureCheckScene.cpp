// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/TextureCheckScene.h"

#include <cstring>

#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureSettings.h"
#include "Tests/CheckScenes/Etc2CheckBlocks.h"
#include "Tools/DataBuilder/CheckSceneData.h"

namespace
{
// Holds the scene text of a texture check and fills the texture that the text names.
// BuildEtc2CheckData hands the text to the shared scene builder, while BuildEtc2CheckTexture
// supplies the pixels. The asset name in the text must stay equal to kEtc2CheckTextureName, or the
// texture is refused.
constexpr char kEtc2CheckScene[] = R"(# The ETC2 check: a quad showing a block-compressed texture texel for texel.
object Main Camera
position 0 0 -4
component Camera
property m_ClearFlags 2
property m_BackGroundColor 0 0 0 1

asset Mesh Quad
asset Texture2D Etc2 Pattern
asset Shader Korva/UnlitTexture
asset Material Pattern
property m_Shader Korva/UnlitTexture
texture _MainTex Etc2 Pattern

object Pattern Quad
position -0.75 -0.75 0
scale 1.5 1.5 1
component MeshFilter
property m_Mesh Quad
component MeshRenderer
property m_Materials Pattern
)";
} // namespace

bool BuildEtc2CheckTexture(Texture2D& texture, const std::string& name)
{
    // The name is tested first, so a texture of another name is left untouched. The storage is not
    // cleared, since the copy below overwrites it whole.
    if (name != kEtc2CheckTextureName ||
        !texture.InitTexture(kEtc2CheckSize, kEtc2CheckSize, kTexFormatETC2_RGBA8, kTextureCreateNoFill, 1, 1))
        return false;
    const Etc2CheckBlocks blocks = MakeEtc2CheckBlocks();
    SharedTextureData* data = texture.GetSharedTextureData();
    // The sizes must agree in bytes: 16 x 16 texels are 4 x 4 blocks of 16 bytes, 256 in all. A
    // mip chain or another format would fail here before the copy.
    if (data == nullptr || data->GetData() == nullptr || data->GetDataSize() != blocks.size())
        return false;
    std::memcpy(data->GetImagePixels(0, 0), blocks.data(), blocks.size());
    // Each screen pixel shows one texel as it is stored: no blend with a neighbour or the far edge.
    texture.SetFilterMode(kTexFilterNearest);
    texture.SetWrapMode(kTexWrapClamp);
    texture.SetName(kEtc2CheckTextureName);
    return true;
}

const char* GetEtc2CheckSceneDescription()
{
    return kEtc2CheckScene;
}

bool BuildEtc2CheckData(const char* bundleFolder)
{
    return BuildCheckSceneData(bundleFolder, kEtc2CheckScene);
}
