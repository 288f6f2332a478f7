// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/CheckScenes.h"

#include <string>

#include "Classes/ScriptAssemblies/ScriptAssemblies.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/CheckScenes/CheckScriptAssemblies.h"
#include "Tests/CheckScenes/HumanoidCheckScene.h"
#include "Tests/CheckScenes/InstancingCheckScene.h"
#include "Tests/CheckScenes/RealtimeGICheckScene.h"
#include "Tests/CheckScenes/SkinningCheckScene.h"
#include "Tests/CheckScenes/TextureCheckScene.h"
#include "Tools/DataBuilder/DataBuilder.h"

namespace
{
// The assets the check scenes name that the builder makes by code, each by its type and name.
bool MakesCheckSceneAsset(const Object& asset, const std::string& name)
{
    // Type and name must both match, so a mesh with another name is not claimed. A cubemap is
    // turned away even if it bears the ETC2 texture's name, because it would pass the Texture2D
    // test.
    return (asset.Is<Mesh>() && name == "SkinnedCylinder") || (asset.Is<Avatar>() && name == "HumanoidAvatar") ||
           (asset.Is<Texture2D>() && !asset.Is<Cubemap>() && name == kEtc2CheckTextureName) ||
           (asset.Is<Shader>() && name == kInstancedColourShaderName);
}

// Expects an asset that MakesCheckSceneAsset accepted. The type alone picks the maker, and
// whatever is no mesh, avatar or texture is cast to Shader without a test, so a new kind of asset
// needs its own branch before that cast.
bool FillCheckSceneAsset(Object& asset, const std::string& name)
{
    if (asset.Is<Mesh>())
    {
        BuildSkinnedCylinderMesh(static_cast<Mesh&>(asset));
        return true;
    }
    // The avatar and texture makers can fail and their result is passed on; the mesh and shader
    // branches report true.
    if (asset.Is<Avatar>())
        return BuildHumanoidCheckAvatar(static_cast<Avatar&>(asset));
    if (asset.Is<Texture2D>())
        return BuildEtc2CheckTexture(static_cast<Texture2D&>(asset), name);
    BuildInstancedColourShader(static_cast<Shader&>(asset));
    return true;
}

// The entries are matched by position, so their order must follow SceneAssetMakers. The table is
// static because its address is handed to the data builder.
const SceneAssetMakers kCheckSceneAssetMakers = {&MakesCheckSceneAsset, &FillCheckSceneAsset, &AddInstancedColourShaderAsset,
                                                 &BakeSceneRealtimeGI};
} // namespace

void InstallCheckScenes()
{
    SetScriptAssemblyRegistration(&RegisterGameAndCheckScriptAssemblies);
    SetSceneAssetMakers(&kCheckSceneAssetMakers);
}
