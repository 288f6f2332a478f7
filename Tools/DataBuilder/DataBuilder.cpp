// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/DataBuilder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PersistentObjectStore.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/SceneManager/Loading/PreloadData.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Serialize/Persistent/LocalIDWriteStore.h"
#include "Runtime/Serialize/SerializedFile/ExternalFileReference.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFile.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFileWriter.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/DataBuilder/ColourShader.h"
#include "Tools/DataBuilder/EffectShaders.h"
#include "Tools/DataBuilder/EffectTextures.h"
#include "Tools/DataBuilder/GUISkinWriter.h"
#include "Tools/DataBuilder/GlobalManagerEntries.h"
#include "Tools/DataBuilder/LightProbeBake.h"
#include "Tools/DataBuilder/LightmapBake.h"
#include "Tools/DataBuilder/MeshAssets.h"
#include "Tools/DataBuilder/SceneDescription.h"
#include "Tools/DataBuilder/ScopedPersistentObjectStore.h"
#include "Tools/DataBuilder/SplashLogo.h"
#include "Tools/DataBuilder/UIShaders.h"

namespace
{
// Writes all of `size` bytes, retrying short and interrupted writes.
bool WriteAll(int descriptor, const uint8_t* bytes, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(descriptor, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Creates the folder and its parents; an existing folder is fine.
bool CreateFolder(const core::string& path)
{
    std::error_code error;
    std::filesystem::create_directories(path.c_str(), error);
    KORVA_FAIL_COND_V(error || !std::filesystem::is_directory(path.c_str()), false, "Cannot create the folder '%s': %s",
                      path.c_str(), error ? error.message().c_str() : "a file is in its place");
    return true;
}

// Names objects of the resources file by stand-in instance IDs (below any the engine hands out) and writes
// references to them as references into that file.
class ResourcesFileStore : public LocalIDWriteStore
{
public:
    InstanceID Name(int64_t localID) const { return static_cast<InstanceID>(kFirstName - 2 * localID); }
    LocalFileReference InstanceIDToFileReference(InstanceID id) override
    {
        const int64_t localID = (static_cast<int64_t>(kFirstName) - id) / 2;
        return id <= kFirstName - 2 && id % 2 == 0 ? LocalFileReference{fileID, localID} : LocalFileReference();
    }
    int32_t fileID = 0;

private:
    static constexpr InstanceID kFirstName = -1000000000;
};
} // namespace

bool SerializePreloadDataFile(dynamic_array<uint8_t>& out)
{
    PreloadData* preload = static_cast<PreloadData*>(Object::CreateByType(TypeOf<PreloadData>(), TypeOf<PreloadData>(),
                                                                          kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    KORVA_FAIL_COND_V(preload == nullptr, false, "The preload data could not be created");
    SerializedAssetFileWriter writer(kMemSerialization);
    writer.SetBigEndian(false);
    writer.SetHasTypeTrees(true);
    const bool added = writer.AddObject(1, *preload);
    DeleteObjectInstance(preload);
    return added && writer.Write(out);
}

bool SerializeGlobalGameManagers(dynamic_array<uint8_t>& out, const std::vector<BuiltResource>& resources)
{
    SerializedAssetFileWriter writer(kMemSerialization);
    writer.SetBigEndian(false);
    writer.SetHasTypeTrees(true);
    // The resources file is the first external file; its objects have no instance IDs in the tool, so the resource
    // manager names them by stand-in IDs that the store turns into references into that file.
    ResourcesFileStore store;
    if (!resources.empty())
    {
        ExternalFileReference external;
        external.m_Path = core::string(kResourcesFileName);
        store.fileID = writer.AddExternalReference(external);
    }
    // The script mapper names the always-included shaders of the managers' assets file.
    AlwaysIncludedShaderStore shaderStore;
    {
        ExternalFileReference external;
        external.m_Path = core::string(kGlobalManagerAssetsFileName);
        shaderStore.fileID = writer.AddExternalReference(external);
    }
    for (const GlobalManagerEntry& entry : GetGlobalManagerEntries())
    {
        Object* manager = entry.create();
        KORVA_FAIL_COND_V(manager == nullptr, false, "The manager of slot %d could not be created", entry.slot);
        bool added = false;
        if (entry.slot == kManagerResource && !resources.empty())
        {
            ResourceManager& resourceManager = static_cast<ResourceManager&>(*manager);
            for (const BuiltResource& resource : resources)
            {
                dynamic_array<InstanceID> dependencies(kMemTempAlloc);
                for (int64_t localID : resource.dependencies)
                    dependencies.push_back(store.Name(localID));
                resourceManager.AddResource(core::string(resource.path.c_str()), store.Name(resource.localID), dependencies);
            }
            ScopedPersistentObjectStore scope(&store);
            added = writer.AddObject(entry.slot + 1, *manager);
        }
        else
        {
            ScopedPersistentObjectStore scope(&shaderStore);
            added = writer.AddObject(entry.slot + 1, *manager);
        }
        DeleteObjectInstance(manager);
        if (!added)
            return false;
    }
    return writer.Write(out);
}

bool SerializeDefaultResources(const char* fontPath, dynamic_array<uint8_t>& out)
{
    std::ifstream file(fontPath, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    KORVA_FAIL_COND_V(bytes.empty(), false, "Cannot read the game's font '%s' (install fonts-dejavu-core)", fontPath);

    auto* font = static_cast<TextRendering::Font*>(Object::CreateByType(
        TypeOf<TextRendering::Font>(), TypeOf<TextRendering::Font>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    KORVA_FAIL_COND_V(font == nullptr, false, "The game's font could not be created");
    font->Reset();
    font->SetConvertCase(kFontConvertDynamic);
    font->SetFontSize(16);
    font->GetFontData().assign(bytes.data(), bytes.data() + bytes.size());
    // Opening the faces names the font after its family and measures its ascent and line spacing.
    font->LoadFacesFromData();
    const bool isFont = !font->GetFontNames().empty() && font->GetAscent() != 0.0f;
    if (isFont)
        font->SetName(font->GetFontNames()[0].c_str());
    // The dynamic font packs its glyphs into this texture once loaded; it is stored empty.
    Texture2D* glyphTexture = CreateTexture2D(kMemBaseObject, 0);
    glyphTexture->SetName(font->GetName());
    font->SetTexture(glyphTexture);
    SerializedAssetFileWriter writer(kMemSerialization);
    writer.SetBigEndian(false);
    writer.SetHasTypeTrees(true);
    // The error shader first (objects go in ascending local ID): the engine loads it at graphics start-up and
    // falls back to it for shaders that cannot run.
    auto* errorShader = static_cast<Shader*>(
        Object::CreateByType(TypeOf<Shader>(), TypeOf<Shader>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    bool added = errorShader != nullptr;
    Material* fontMaterial = nullptr;
    if (added)
    {
        BuildErrorShader(*errorShader);
        errorShader->SetName(kErrorShaderName);
        added = AddCodeShaderAsset(writer, kBuiltinErrorShaderLocalID, *errorShader);
        // The font's material carries its glyph texture as "_MainTex": text widgets take the texture they draw
        // with from there. Canvases draw text with their own material, so its shader is never used to draw.
        fontMaterial = Material::CreateMaterial(*errorShader, 0);
        fontMaterial->SetName(font->GetName());
        fontMaterial->GetSavedProperties().m_TexEnvs[InternPropertyName("_MainTex")].m_Texture = PPtr<Texture>(glyphTexture);
        font->SetMaterial(fontMaterial);
    }
    // The splash screen's engine logo: its sprite refers to its texture.
    Texture2D* splashTexture = CreateTexture2D(kMemBaseObject, 0);
    auto* splashSprite = static_cast<Sprite*>(
        Object::CreateByType(TypeOf<Sprite>(), TypeOf<Sprite>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    added = added && splashSprite != nullptr && BuildSplashLogo(*splashSprite, *splashTexture);
    // The references between the font, its material, texture and shader are written as references within the file.
    LocalIDWriteStore store;
    store.localIDs[font->GetInstanceID()] = kBuiltinFontLocalID;
    store.localIDs[glyphTexture->GetInstanceID()] = kBuiltinFontTextureLocalID;
    store.localIDs[splashTexture->GetInstanceID()] = kBuiltinSplashLogoTextureLocalID;
    if (splashSprite != nullptr)
        store.localIDs[splashSprite->GetInstanceID()] = kBuiltinSplashLogoSpriteLocalID;
    if (fontMaterial != nullptr)
    {
        store.localIDs[errorShader->GetInstanceID()] = kBuiltinErrorShaderLocalID;
        store.localIDs[fontMaterial->GetInstanceID()] = kBuiltinFontMaterialLocalID;
    }
    {
        ScopedPersistentObjectStore scope(&store);
        added = added && isFont && writer.AddObject(kBuiltinFontMaterialLocalID, *fontMaterial) &&
                writer.AddObject(kBuiltinFontLocalID, *font) && writer.AddObject(kBuiltinFontTextureLocalID, *glyphTexture) &&
                writer.AddObject(kBuiltinSplashLogoTextureLocalID, *splashTexture) &&
                writer.AddObject(kBuiltinSplashLogoSpriteLocalID, *splashSprite);
        // The GUI's default skin and its textures follow (local IDs from 11000).
        added = added && AddBuiltinGUISkin(writer, store);
    }
    DeleteObjectInstance(font);
    DeleteObjectInstance(glyphTexture);
    DeleteObjectInstance(splashTexture);
    if (splashSprite != nullptr)
        DeleteObjectInstance(splashSprite);
    if (fontMaterial != nullptr)
        DeleteObjectInstance(fontMaterial);
    if (errorShader != nullptr)
        DeleteObjectInstance(errorShader);
    KORVA_FAIL_COND_V(!isFont, false, "'%s' is not a font FreeType can open", fontPath);
    KORVA_FAIL_COND_V(!added, false, "The built-in error shader, font, splash logo or GUI skin could not be written");
    return writer.Write(out);
}

bool WriteFileAtomically(const core::string& path, const void* data, size_t size)
{
    // A unique name beside the target: the rename stays inside one file system and so replaces atomically.
    core::string temporary = path + ".XXXXXX";
    const int descriptor = ::mkstemp(temporary.begin());
    KORVA_FAIL_COND_V(descriptor < 0, false, "Cannot create a file beside '%s': %s", path.c_str(), std::strerror(errno));

    bool ok = WriteAll(descriptor, static_cast<const uint8_t*>(data), size);
    int error = ok ? 0 : errno;
    if (ok && ::fsync(descriptor) != 0)
    {
        ok = false;
        error = errno;
    }
    if (::close(descriptor) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    // mkstemp creates the file for the owner only; the data is for every reader.
    if (ok && ::chmod(temporary.c_str(), 0644) != 0)
    {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0)
    {
        ok = false;
        error = errno;
    }
    if (!ok)
    {
        ::unlink(temporary.c_str());
        KORVA_ERROR("Cannot write '%s': %s", path.c_str(), std::strerror(error));
    }
    return ok;
}

bool BuildPlayerData(const char* bundleFolder)
{
    const core::string dataFolder = JoinPath(bundleFolder, "Data");
    if (!CreateFolder(dataFolder))
        return false;

    // The objects scripts load by path, first: the resource manager lists them by their local IDs there.
    std::vector<BuiltResource> resources;
    {
        SceneDescription description;
        std::string parseError;
        if (!ParseSceneDescription(kResourcesFileName, GetResourcesDescription(), description, parseError))
        {
            KORVA_ERROR("%s", parseError.c_str());
            return false;
        }
        dynamic_array<uint8_t> file(kMemSerialization);
        core::string error;
        std::map<std::string, int64_t> localIDs;
        int64_t objectCount = 0;
        if (!SerializeScene(description, file, error, &localIDs, &objectCount))
        {
            KORVA_ERROR("%s", error.c_str());
            return false;
        }
        // The file holds the script and other assets first, then each resource's root game object followed by its
        // own objects: a resource depends on the assets and on its objects up to the next root.
        std::set<int64_t> roots;
        for (const GameResourceSource& source : GetGameResources())
        {
            const auto root = localIDs.find(source.rootObject);
            if (root == localIDs.end())
            {
                KORVA_ERROR("%s: the resource '%s' names the object '%s', which is not described", kResourcesFileName,
                            source.path, source.rootObject);
                return false;
            }
            roots.insert(root->second);
        }
        for (const GameResourceSource& source : GetGameResources())
        {
            BuiltResource resource;
            resource.path = source.path;
            resource.localID = localIDs[source.rootObject];
            const auto next = roots.upper_bound(resource.localID);
            const int64_t end = next != roots.end() ? *next : objectCount + 1;
            for (int64_t localID = 1; localID < end; ++localID)
                if (localID < *roots.begin() || localID > resource.localID)
                    resource.dependencies.push_back(localID);
            resources.push_back(resource);
        }
        if (!WriteFileAtomically(JoinPath(dataFolder, kResourcesFileName), file.data(), file.size()))
            return false;
    }

    dynamic_array<uint8_t> managers(kMemSerialization);
    if (!SerializeGlobalGameManagers(managers, resources))
    {
        KORVA_ERROR("The global managers could not be serialized");
        return false;
    }
    if (!WriteFileAtomically(JoinPath(dataFolder, "globalgamemanagers"), managers.data(), managers.size()))
        return false;

    // The global managers' assets hold the always-included shaders after their preload list (local ID 1); each
    // scene's shared assets start with an empty preload list, and the first scene's add the built-in meshes after it.
    dynamic_array<uint8_t> preload(kMemSerialization);
    dynamic_array<uint8_t> managerAssets(kMemSerialization);
    if (!SerializePreloadDataFile(preload) || !SerializeGlobalManagerAssets(managerAssets))
        return false;
    if (!WriteFileAtomically(JoinPath(dataFolder, kGlobalManagerAssetsFileName), managerAssets.data(), managerAssets.size()))
        return false;
    const std::vector<GameSceneSource>& scenes = GetGameScenes();
    // The scenes' generated clips share one file of payloads, named relative to "Data", the player's current folder.
    SceneSoundBank sounds;
    sounds.fileName = kSharedSoundsFileName;
    for (size_t index = 0; index < scenes.size(); ++index)
    {
        SceneDescription description;
        std::string parseError;
        if (!ParseSceneDescription(scenes[index].path, scenes[index].text, description, parseError))
        {
            KORVA_ERROR("%s", parseError.c_str());
            return false;
        }
        dynamic_array<uint8_t> level(kMemSerialization);
        core::string error;
        if (!SerializeScene(description, sounds, level, error))
        {
            KORVA_ERROR("%s", error.c_str());
            return false;
        }
        // The first scene's shared assets also carry the built-in meshes.
        dynamic_array<uint8_t> shared(kMemSerialization);
        if (index == 0 && !SerializeSharedAssetsWithMeshes(shared))
            return false;
        const dynamic_array<uint8_t>& assets = index == 0 ? shared : preload;
        if (!WriteFileAtomically(JoinPath(dataFolder, core::FormatString("level%zu", index)), level.data(), level.size()) ||
            !WriteFileAtomically(JoinPath(dataFolder, core::FormatString("sharedassets%zu.assets", index)), assets.data(),
                                 assets.size()))
            return false;
    }
    if (!sounds.bytes.empty() &&
        !WriteFileAtomically(JoinPath(dataFolder, kSharedSoundsFileName), sounds.bytes.data(), sounds.bytes.size()))
        return false;
    dynamic_array<uint8_t> defaultResources(kMemSerialization);
    if (!SerializeDefaultResources(kGameFontPath, defaultResources) ||
        !WriteFileAtomically(JoinPath(dataFolder, "korva default resources"), defaultResources.data(), defaultResources.size()))
        return false;
    return WriteFileAtomically(JoinPath(dataFolder, "boot.config"), kBootConfigText, std::strlen(kBootConfigText));
}
