// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The scene writer: a described scene made of real game objects and assets, then serialized through the engine's
// own writer (DataBuilder.h's SerializeScene).
#include "Tools/DataBuilder/DataBuilder.h"

#include "Tools/DataBuilder/AnimationClipWriter.h"
#include "Tools/DataBuilder/AudioClipWriter.h"

#include <cstring>
#include <iterator>

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PersistentObjectStore.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/SceneManager/Loading/PreloadData.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptAsset.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Serialize/Persistent/LocalIDWriteStore.h"
#include "Runtime/Serialize/SerializedFile/ExternalFileReference.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFile.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFileWriter.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileFormat.h"
#include "Runtime/Serialize/SerializedFile/SerializedType.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/Hash128.h"
#include "Tools/DataBuilder/ColourShader.h"
#include "Tools/DataBuilder/EffectShaders.h"
#include "Tools/DataBuilder/EffectTextures.h"
#include "Tools/DataBuilder/GUISkinWriter.h"
#include "Tools/DataBuilder/GlobalManagerEntries.h"
#include "Tools/DataBuilder/LightProbeBake.h"
#include "Tools/DataBuilder/LightmapBake.h"
#include "Tools/DataBuilder/MeshAssets.h"
#include "Tools/DataBuilder/SceneDescription.h"
#include "Tools/DataBuilder/SceneFieldEncoding.h"
#include "Tools/DataBuilder/ScopedPersistentObjectStore.h"
#include "Tools/DataBuilder/ScriptFieldLayouts.h"
#include "Tools/DataBuilder/SplashLogo.h"
#include "Tools/DataBuilder/UIShaders.h"

namespace
{
// The makers of the assets of scenes beyond the game's (SetSceneAssetMakers); null until installed.
const SceneAssetMakers* s_SceneAssetMakers = nullptr;

// Whether any reference of the scene names a built-in resource: the scene file then lists the built-in resources
// file among its external files.
bool SceneNamesBuiltinResources(const SceneDescription& scene)
{
    const auto names = [](const std::vector<std::string>& values)
    {
        for (const std::string& value : values)
            if (value.rfind(kSceneBuiltinPrefix, 0) == 0)
                return true;
        return false;
    };
    for (const SceneObjectDescription& object : scene.objects)
    {
        for (const SceneScriptDescription& script : object.scripts)
            for (const SceneFieldDescription& field : script.fields)
                if (field.type.rfind("ref<", 0) == 0 && names(field.values))
                    return true;
        for (const ScenePropertyDescription& property : object.properties)
            if (names(property.values))
                return true;
    }
    return false;
}

// Names the scene's objects by local IDs and the built-in resources' stand-ins as references into the built-in
// resources file, external file `builtinFileID`.
class SceneFileStore : public LocalIDWriteStore
{
public:
    LocalFileReference InstanceIDToFileReference(InstanceID id) override
    {
        for (const SceneBuiltinResource& resource : kSceneBuiltinResources)
            if (id == SceneBuiltinStandIn(resource.localID))
                return builtinFileID != 0 ? LocalFileReference{builtinFileID, resource.localID} : LocalFileReference();
        return LocalIDWriteStore::InstanceIDToFileReference(id);
    }
    int32_t builtinFileID = 0;
};

Transform& TransformOf(GameObject& gameObject)
{
    return *static_cast<Transform*>(gameObject.FindComponentOfType(TypeOf<Transform>()));
}

// Destroys the made game objects by ID: a root takes its children along.
void DestroyMadeObjects(const dynamic_array<InstanceID>& ids)
{
    for (InstanceID id : ids)
        if (Object* object = FindObjectInInstanceIDMap(id))
            DestroyObjectWithRules(object, false);
}

// A script asset as a build stores it: its written form, assembly name included.
bool AddScriptAsset(SerializedAssetFileWriter& writer, int64_t localID, ScriptAsset& script)
{
    const dynamic_array<uint8_t> data = BinaryFormOf(script);
    return writer.AddObjectData(localID, writer.FindOrAddTypeOfObject(script), data.data(), static_cast<uint32_t>(data.size()));
}

// Gives an asset the builder makes by code its content: the built-in meshes, the effects' textures, the colour
// shader and "UI/Default", and what the installed makers make.
// False for a shader it cannot make (a shader is only written with its programs).
bool FillBuiltInAsset(Object& asset, const std::string& name)
{
    if (s_SceneAssetMakers != nullptr && s_SceneAssetMakers->makes(asset, name))
        return s_SceneAssetMakers->fill(asset, name);
    if (asset.Is<Mesh>() && name == "Cube")
        BuildUnitCubeMesh(static_cast<Mesh&>(asset));
    else if (asset.Is<Mesh>() && name == "Capsule")
        BuildCapsuleMesh(static_cast<Mesh&>(asset), 0.5f, 2.0f, 16, 8);
    else if (asset.Is<Mesh>() && name == "Sphere")
        BuildCapsuleMesh(static_cast<Mesh&>(asset), 0.5f, 1.0f, 32, 8);
    else if (asset.Is<Mesh>() && name == "Quad")
        BuildUnitQuadMesh(static_cast<Mesh&>(asset));
    else if (asset.Is<Mesh>() && name == kCompressionCheckMeshName)
        BuildCompressionCheckMesh(static_cast<Mesh&>(asset));
    else if (asset.Is<Cubemap>())
        return BuildProbeCubemap(static_cast<Cubemap&>(asset));
    else if (asset.Is<Texture2D>())
        return BuildEffectTexture(static_cast<Texture2D&>(asset), name);
    else if (asset.Is<Shader>())
    {
        if (name == kColourShaderName)
            BuildColourShader(static_cast<Shader&>(asset));
        else if (name == kChromeShaderName)
            BuildChromeShader(static_cast<Shader&>(asset));
        else if (name == kUnlitTextureShaderName)
            BuildUnlitTextureShader(static_cast<Shader&>(asset));
        else if (name == kUIDefaultShaderName)
            BuildUIShader(static_cast<Shader&>(asset), false);
        else
            return BuildEffectShader(static_cast<Shader&>(asset), name);
    }
    return true;
}

// The values a property line gives the stored field at `node`: for a reference or an array of references the
// names in the whole value text (separated by commas), otherwise the line's numbers.
std::vector<std::string> PropertyValuesFor(TypeTreeIterator node, const ScenePropertyDescription& property)
{
    auto isReference = [](TypeTreeIterator at) { return !at.IsNull() && std::string(at.Type()).rfind("PPtr<", 0) == 0; };
    const TypeTreeIterator first = node.FirstChild();
    TypeTreeIterator array =
        node.GetNode().m_IsArray ? node : (!first.IsNull() && first.GetNode().m_IsArray ? first : TypeTreeIterator());
    const bool references =
        isReference(node) || (!array.IsNull() && !array.FirstChild().IsNull() && isReference(array.FirstChild().Next()));
    if (!references)
        return property.values;
    std::vector<std::string> names;
    std::istringstream text(property.text);
    std::string name;
    while (std::getline(text, name, ','))
    {
        const size_t begin = name.find_first_not_of(" \t");
        const size_t end = name.find_last_not_of(" \t");
        names.push_back(begin == std::string::npos ? std::string() : name.substr(begin, end - begin + 1));
    }
    return names;
}

// Sets one stored field of `target` from a property line: the field's part of the object's own type tree and
// its encoded values are read into the object by name, as a guided load reads an older layout, so every other
// field keeps its value.
bool ApplyProperty(Object& target, const ScenePropertyDescription& property, const SceneReferences& references,
                   std::string& reason)
{
    // A transform's read applies its serialized position, rotation and scale to the hierarchy: bring them up to
    // date first, or the read would undo the scene's "position", "rotation" and "scale" lines.
    if (target.Is<Transform>())
        static_cast<Transform&>(target).SyncSerializedFromHierarchy();
    TypeTree full(kMemTypeTree);
    GenerateTypeTreeForObject(target, full, kNoTransferFlags);
    std::vector<TypeTreeIterator> path;
    TypeTreeIterator node = full.Root();
    std::istringstream segments(property.name);
    std::string segment;
    while (std::getline(segments, segment, '.'))
    {
        TypeTreeIterator child = node.FirstChild();
        while (!child.IsNull() && segment != child.Name())
            child = child.Next();
        if (child.IsNull())
        {
            reason = std::string("a ") + target.GetType()->className + " has no stored field '" + property.name + "'";
            return false;
        }
        path.push_back(child);
        node = child;
    }
    std::vector<uint8_t> bytes;
    size_t next = 0;
    const std::vector<std::string> values = PropertyValuesFor(node, property);
    if (!EncodeFieldValues(node, values, next, references, "the property '" + property.name + "'", false, bytes, reason))
        return false;
    if (next != values.size())
    {
        reason = "the property '" + property.name + "' has more values than its field";
        return false;
    }
    // The stored layout: the root and the fields on the way down, each holding only the next one (so of no fixed
    // size), then the whole field.
    TypeTree partial(kMemTypeTree);
    int32_t nextIndex = 0;
    auto copyNode = [&](TypeTreeIterator to, TypeTreeIterator from, bool whole)
    {
        partial.SetType(to, from.Type());
        partial.SetName(to, from.Name());
        TypeTreeNode& copy = partial.EditNode(to);
        copy.m_Version = from.GetNode().m_Version;
        copy.m_MetaFlag = from.GetNode().m_MetaFlag;
        copy.m_ByteSize = whole ? from.GetNode().m_ByteSize : -1;
        copy.m_Index = nextIndex++;
    };
    copyNode(partial.Root(), full.Root(), false);
    TypeTreeIterator parent = partial.Root();
    for (size_t i = 0; i < path.size(); ++i)
    {
        const TypeTreeIterator added = partial.AddChildNode(parent);
        copyNode(added, path[i], i + 1 == path.size());
        parent = added;
    }
    AppendTypeTreeChildren(partial, parent, node, nextIndex);

    constexpr size_t kBlockSize = 256;
    const size_t blockCount = bytes.size() / kBlockSize + 1;
    std::vector<uint8_t> storage(blockCount * kBlockSize, 0);
    std::copy(bytes.begin(), bytes.end(), storage.begin());
    std::vector<const uint8_t*> blocks;
    for (size_t i = 0; i < blockCount; ++i)
        blocks.push_back(storage.data() + i * kBlockSize);
    MemoryCacherReadBlocks provider(blocks.data(), static_cast<int32_t>(bytes.size()), kBlockSize);
    TypeTreeReadTransfer read;
    read.InitRead(partial.Root(), 0, bytes.size(), kNoTransferFlags, target.GetMemoryLabel()).Init(provider, 0, bytes.size());
    target.TransferVirtual(read);
    read.GetStream().End();
    return true;
}

// Creates the described game objects (inactive ones deactivated, parents set, script components with their script
// assets in `scripts`, one per class); false with the reason otherwise.
// `referable` receives, per object name, what a ref field names: its first script component, else the object.
bool MakeSceneObjects(const SceneDescription& scene, dynamic_array<GameObject*>& made, dynamic_array<InstanceID>& madeIDs,
                      dynamic_array<ScriptAsset*>& scripts, dynamic_array<Object*>& assets,
                      std::map<InstanceID, InstanceID>& behaviourScripts,
                      std::map<InstanceID, const SceneScriptDescription*>& behaviourDescriptions, SceneReferences& referable,
                      SceneSoundBank& sounds, core::string& error)
{
    std::map<std::string, GameObject*>& byName = referable.gameObjects;
    std::map<std::string, ScriptAsset*> scriptsByClass;
    for (const SceneObjectDescription& description : scene.objects)
    {
        if (!description.assetClass.empty())
        {
            const Type* type = GetTypeRegistry().FindTypeByName(description.assetClass.c_str());
            Object* asset =
                type != nullptr && !type->IsDerivedFrom(TypeOf<Component>()) && !type->IsDerivedFrom(TypeOf<GameObject>())
                    ? Object::CreateByType(type, type, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault)
                    : nullptr;
            if (asset == nullptr)
            {
                error = core::FormatString("%s: the asset '%s' cannot be a '%s'", scene.name.c_str(), description.name.c_str(),
                                           description.assetClass.c_str());
                return false;
            }
            asset->SetName(description.name.c_str());
            assets.push_back(asset);
            referable.assets[description.name] = asset;
            std::string clipError;
            if (asset->Is<AnimationClip>() &&
                !BuildSceneAnimationClip(static_cast<AnimationClip&>(*asset), description.clip, clipError))
            {
                error =
                    core::FormatString("%s: the clip '%s': %s", scene.name.c_str(), description.name.c_str(), clipError.c_str());
                return false;
            }
            std::string controllerError;
            if (asset->Is<AnimatorController>() &&
                !BuildSceneAnimatorController(static_cast<AnimatorController&>(*asset), description.controller, referable.assets,
                                              controllerError))
            {
                error = core::FormatString("%s: the controller '%s': %s", scene.name.c_str(), description.name.c_str(),
                                           controllerError.c_str());
                return false;
            }
            if (asset->Is<Sprite>())
            {
                // The drawing's texture is written with the scene's assets, beside its sprite.
                Texture2D* texture = static_cast<Texture2D*>(Object::CreateByType(
                    TypeOf<Texture2D>(), TypeOf<Texture2D>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
                assets.push_back(texture);
                std::string drawingError;
                if (!BuildDrawnSprite(static_cast<Sprite&>(*asset), *texture, description.drawing, drawingError))
                {
                    error = core::FormatString("%s: the sprite '%s': %s", scene.name.c_str(), description.name.c_str(),
                                               drawingError.c_str());
                    return false;
                }
                continue;
            }
            if (!FillBuiltInAsset(*asset, description.name))
            {
                error = core::FormatString("%s: the builder makes no %s '%s'", scene.name.c_str(), description.assetClass.c_str(),
                                           description.name.c_str());
                return false;
            }
            continue;
        }
        // A "RectTransform" component takes the place of the transform (a game object has one of the two).
        const bool rectTransform = std::find(description.components.begin(), description.components.end(), "RectTransform") !=
                                   description.components.end();
        const std::string& objectName = description.objectName.empty() ? description.name : description.objectName;
        GameObject* gameObject = CreateGameObjectWithComponents(core::string(objectName.c_str()),
                                                                rectTransform ? "RectTransform" : "Transform", nullptr);
        if (gameObject == nullptr)
        {
            error = core::FormatString("%s: the object '%s' could not be created", scene.name.c_str(), description.name.c_str());
            return false;
        }
        made.push_back(gameObject);
        madeIDs.push_back(gameObject->GetInstanceID());
        byName[description.name] = gameObject;
        Transform& transform = TransformOf(*gameObject);
        if (!description.parent.empty())
            transform.SetParent(&TransformOf(*byName[description.parent]), false);
        transform.SetLocalPosition(Vector3f(description.position[0], description.position[1], description.position[2]));
        transform.SetLocalRotation(
            Quaternionf(description.rotation[0], description.rotation[1], description.rotation[2], description.rotation[3]));
        transform.SetLocalScale(Vector3f(description.scale[0], description.scale[1], description.scale[2]));
        gameObject->SetLayer(description.layer);
        if (!description.tag.empty())
        {
            const std::vector<std::string>& tags = GetGameTags();
            const size_t index = static_cast<size_t>(std::find(tags.begin(), tags.end(), description.tag) - tags.begin());
            gameObject->SetTag(static_cast<uint16_t>(TagManager::kFirstUserTag + index));
        }
        for (const std::string& className : description.components)
        {
            if (className == "RectTransform")
                continue;
            const Type* type = GetTypeRegistry().FindTypeByName(className.c_str());
            core::string reason;
            if (type == nullptr || !type->IsDerivedFrom(TypeOf<Component>()) ||
                AddComponent(*gameObject, type, nullptr, nullptr, &reason) == nullptr)
            {
                error =
                    core::FormatString("%s: the object '%s' cannot have a '%s' component%s%s", scene.name.c_str(),
                                       description.name.c_str(), className.c_str(), reason.empty() ? "" : ": ", reason.c_str());
                return false;
            }
        }
        if (description.toneSeconds > 0.0f)
        {
            AudioSource* source = static_cast<AudioSource*>(gameObject->FindComponentOfType(TypeOf<AudioSource>()));
            if (source == nullptr)
            {
                error = core::FormatString("%s: the object '%s' has a tone but no AudioSource component", scene.name.c_str(),
                                           description.name.c_str());
                return false;
            }
            // The generated clip is written with the scene's assets, right after its scripts.
            AudioClip* clip = static_cast<AudioClip*>(Object::CreateByType(
                TypeOf<AudioClip>(), TypeOf<AudioClip>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
            assets.push_back(clip);
            // One payload per tone in the bank: equal tones of any scene share it.
            auto [tone, added] = sounds.tones.try_emplace({description.toneFrequency, description.toneSeconds});
            if (added)
            {
                const std::vector<uint8_t> wav = MakeToneWav(description.toneFrequency, description.toneSeconds, kToneSampleRate);
                tone->second = {sounds.bytes.size(), wav.size()};
                sounds.bytes.insert(sounds.bytes.end(), wav.data(), wav.data() + wav.size());
            }
            StreamedResource resource;
            resource.m_Source = sounds.fileName.c_str();
            resource.m_Offset = tone->second.first;
            resource.m_Size = tone->second.second;
            clip->SetName((description.name + " tone").c_str());
            // Scripts may name it: "<object> tone".
            referable.assets[description.name + " tone"] = clip;
            clip->SetResource(resource);
            clip->m_LoadType = SampleClip::kDecompressOnLoad;
            clip->m_Channels = 1;
            clip->m_Frequency = kToneSampleRate;
            clip->m_BitsPerSample = 16;
            clip->m_Length = static_cast<float>((tone->second.second - 44) / 2) / kToneSampleRate;
            source->SetAudioClip(clip);
        }
        referable.plain[description.name] = gameObject->GetInstanceID();
        for (const SceneScriptDescription& scriptDescription : description.scripts)
        {
            // One script asset per class, shared by every component of that class in the scene.
            ScriptAsset*& script = scriptsByClass[scriptDescription.assembly + '\n' + scriptDescription.nameSpace + '\n' +
                                                  scriptDescription.className];
            if (script == nullptr)
            {
                script = static_cast<ScriptAsset*>(Object::CreateByType(TypeOf<ScriptAsset>(), TypeOf<ScriptAsset>(),
                                                                        kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
                if (script != nullptr)
                {
                    scripts.push_back(script);
                    script->Init(core::string(), core::string(scriptDescription.className.c_str()),
                                 core::string(scriptDescription.nameSpace.c_str()),
                                 core::string(scriptDescription.assembly.c_str()), Hash128());
                }
            }
            if (script != nullptr && scriptDescription.executionOrder != 0)
                script->SetExecutionOrder(scriptDescription.executionOrder);
            ScriptBehaviour* behaviour = static_cast<ScriptBehaviour*>(Object::CreateByType(
                TypeOf<ScriptBehaviour>(), TypeOf<ScriptBehaviour>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
            if (script == nullptr || behaviour == nullptr)
            {
                if (behaviour != nullptr)
                    DeleteObjectInstance(behaviour);
                error = core::FormatString("%s: the script component of '%s' could not be created", scene.name.c_str(),
                                           description.name.c_str());
                return false;
            }
            gameObject->AddComponentNoAwake(behaviour);
            if (!scriptDescription.enabled)
                behaviour->SetEnabled(false);
            // The class lives only in the player's runtime: the reference is stored without resolving it.
            behaviour->StoreScriptReference(script->GetInstanceID());
            behaviourScripts[behaviour->GetInstanceID()] = script->GetInstanceID();
            behaviourDescriptions[behaviour->GetInstanceID()] = &scriptDescription;
            for (const std::string& className :
                 ScriptClassAndBaseNames(scriptDescription.assembly, scriptDescription.nameSpace, scriptDescription.className))
                referable.scripts[description.name].emplace_back(className, behaviour->GetInstanceID());
            if (&scriptDescription == &description.scripts.front())
                referable.plain[description.name] = behaviour->GetInstanceID();
        }
        if (!description.active)
            gameObject->SetActive(false);
    }
    // Properties and references, once every object exists: they may name objects described further down.
    for (const SceneObjectDescription& description : scene.objects)
    {
        for (const SceneColourDescription& colour : description.colours)
        {
            Material* material = static_cast<Material*>(referable.assets[description.name]);
            material->GetSavedProperties().m_Colors[InternPropertyName(colour.name.c_str())] =
                ColorRGBAf(colour.value[0], colour.value[1], colour.value[2], colour.value[3]);
        }
        for (const SceneTextureDescription& texture : description.textures)
        {
            const auto found = referable.assets.find(texture.asset);
            Object* asset = found == referable.assets.end() ? nullptr : found->second;
            if (asset == nullptr || !asset->Is<Texture>())
            {
                error = core::FormatString("%s: the texture '%s' of '%s' names no texture asset '%s'", scene.name.c_str(),
                                           texture.name.c_str(), description.name.c_str(), texture.asset.c_str());
                return false;
            }
            Material* material = static_cast<Material*>(referable.assets[description.name]);
            material->GetSavedProperties().m_TexEnvs[InternPropertyName(texture.name.c_str())].m_Texture =
                PPtr<Texture>(static_cast<Texture*>(asset));
        }
        for (const ScenePropertyDescription& property : description.properties)
        {
            Object* target = nullptr;
            if (property.component < 0)
                target = referable.assets[description.name];
            else
            {
                const Type* type = GetTypeRegistry().FindTypeByName(description.components[property.component].c_str());
                target = byName[description.name]->FindComponentOfType(type);
            }
            std::string reason;
            if (target == nullptr || !ApplyProperty(*target, property, referable, reason))
            {
                error = core::FormatString("%s: the property '%s' of '%s': %s", scene.name.c_str(), property.name.c_str(),
                                           description.name.c_str(), reason.c_str());
                return false;
            }
        }
        for (const SceneScriptDescription& script : description.scripts)
            for (const SceneFieldDescription& field : script.fields)
            {
                const std::string className = ReferencedClass(field.type);
                if (className.empty())
                    continue;
                for (const std::string& target : field.values)
                {
                    std::string reason;
                    if (referable.Resolve(target, className, &reason) == kInstanceIDNone)
                    {
                        error = core::FormatString("%s: the field '%s' of '%s': %s", scene.name.c_str(), field.name.c_str(),
                                                   description.name.c_str(), reason.c_str());
                        return false;
                    }
                }
            }
    }
    // Baked light probes read the finished scene: its lighting, its sun and its ground.
    std::string bakeError;
    if (!BakeSceneLightProbes(made, assets, bakeError) || !BakeSceneLightmaps(made, assets, bakeError) ||
        (s_SceneAssetMakers != nullptr && !s_SceneAssetMakers->bakeScene(made, assets, bakeError)))
    {
        error = core::FormatString("%s: %s", scene.name.c_str(), bakeError.c_str());
        return false;
    }
    return true;
}
} // namespace

void SetSceneAssetMakers(const SceneAssetMakers* makers)
{
    s_SceneAssetMakers = makers;
}

bool SerializeScene(const SceneDescription& scene, dynamic_array<uint8_t>& out, core::string& error,
                    std::map<std::string, int64_t>* localIDs, int64_t* objectCount)
{
    dynamic_array<uint8_t> sounds(kMemTempAlloc);
    return SerializeScene(scene, (scene.name + ".sounds").c_str(), out, sounds, error, localIDs, objectCount);
}

bool SerializeScene(const SceneDescription& scene, const char* soundFileName, dynamic_array<uint8_t>& out,
                    dynamic_array<uint8_t>& outSounds, core::string& error, std::map<std::string, int64_t>* localIDs,
                    int64_t* objectCount)
{
    SceneSoundBank sounds;
    sounds.fileName = soundFileName;
    const bool written = SerializeScene(scene, sounds, out, error, localIDs, objectCount);
    outSounds = std::move(sounds.bytes);
    return written;
}

bool SerializeScene(const SceneDescription& scene, SceneSoundBank& sounds, dynamic_array<uint8_t>& out, core::string& error,
                    std::map<std::string, int64_t>* localIDs, int64_t* objectCount)
{
    dynamic_array<GameObject*> made(kMemTempAlloc);
    dynamic_array<InstanceID> madeIDs(kMemTempAlloc);
    dynamic_array<ScriptAsset*> scripts(kMemTempAlloc);
    dynamic_array<Object*> assets(kMemTempAlloc);
    std::map<InstanceID, InstanceID> behaviourScripts;
    std::map<InstanceID, const SceneScriptDescription*> behaviourDescriptions;
    SceneReferences referable;
    const auto destroyAll = [&]
    {
        DestroyMadeObjects(madeIDs);
        for (ScriptAsset* script : scripts)
            DeleteObjectInstance(script);
        for (Object* asset : assets)
            DeleteObjectInstance(asset);
    };
    // Script fields are described by the engine's trees of their classes: the scripting runtime runs while a scene
    // that gives fields is written.
    std::optional<ScriptFieldLayouts> layouts;
    {
        std::vector<std::string> assemblies;
        bool anyFields = false;
        for (const SceneObjectDescription& description : scene.objects)
            for (const SceneScriptDescription& script : description.scripts)
            {
                anyFields = anyFields || !script.fields.empty();
                if (std::find(assemblies.begin(), assemblies.end(), script.assembly) == assemblies.end())
                    assemblies.push_back(script.assembly);
            }
        if (anyFields)
            layouts.emplace(assemblies);
    }
    // A scripting manager for the time the scene exists: its cache map holds the script caches the components
    // make, and frees them with it.
    ScriptAssemblyManager* scriptingManager = nullptr;
    if (GetScriptAssemblyManagerPtr() == nullptr)
        scriptingManager = static_cast<ScriptAssemblyManager*>(
            Object::CreateByType(TypeOf<ScriptAssemblyManager>(), TypeOf<ScriptAssemblyManager>(), kInstanceIDNone,
                                 kMemBaseObject, kCreateObjectDefault));
    struct ManagerRelease
    {
        ScriptAssemblyManager* manager;
        ~ManagerRelease() { DeleteObjectInstance(manager); }
    } managerRelease{scriptingManager};
    if (!MakeSceneObjects(scene, made, madeIDs, scripts, assets, behaviourScripts, behaviourDescriptions, referable, sounds,
                          error))
    {
        destroyAll();
        return false;
    }
    // The script assets, then each game object and its components in order, under ascending local IDs from 1:
    // a script read before its components lets the loader make their instances before it reads their fields.
    SceneFileStore store;
    dynamic_array<Object*> objects(kMemTempAlloc);
    for (ScriptAsset* script : scripts)
        objects.push_back(script);
    for (Object* asset : assets)
        objects.push_back(asset);
    for (GameObject* gameObject : made)
    {
        objects.push_back(gameObject);
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            objects.push_back(gameObject->GetComponentAtIndex(i));
    }
    for (size_t i = 0; i < objects.size(); ++i)
        store.localIDs[objects[i]->GetInstanceID()] = static_cast<int64_t>(i + 1);
    if (localIDs != nullptr)
    {
        for (const auto& [name, gameObject] : referable.gameObjects)
            (*localIDs)[name] = store.localIDs[gameObject->GetInstanceID()];
        for (const auto& [name, asset] : referable.assets)
            (*localIDs)[name] = store.localIDs[asset->GetInstanceID()];
    }
    if (objectCount != nullptr)
        *objectCount = static_cast<int64_t>(objects.size());

    SerializedAssetFileWriter writer(kMemSerialization);
    writer.SetBigEndian(false);
    writer.SetHasTypeTrees(true);
    if (SceneNamesBuiltinResources(scene))
    {
        ExternalFileReference external;
        external.m_Path = core::string(kDefaultResourcesPath);
        store.builtinFileID = writer.AddExternalReference(external);
    }
    bool written = true;
    {
        ScopedPersistentObjectStore scope(&store);
        for (size_t i = 0; i < objects.size() && written; ++i)
        {
            const int64_t localID = static_cast<int64_t>(i + 1);
            Object& object = *objects[i];
            if (object.Is<ScriptBehaviour>())
            {
                ScriptBehaviour& behaviour = static_cast<ScriptBehaviour&>(object);
                const SceneScriptDescription& script = *behaviourDescriptions[behaviour.GetInstanceID()];
                ScriptingClassPtr klass =
                    layouts ? layouts->FindClass(script.assembly, script.nameSpace, script.className) : nullptr;
                std::string reason;
                if (!script.fields.empty() && klass == nullptr)
                    reason = "its fields need the script class, which no assembly of the builder has";
                else
                    written =
                        AddScriptedObject(writer, localID, behaviour, store.localIDs[behaviourScripts[behaviour.GetInstanceID()]],
                                          klass, script.fields, referable, reason);
                if (!reason.empty())
                {
                    written = false;
                    error = core::FormatString("%s: the script %s of '%s': %s", scene.name.c_str(), script.className.c_str(),
                                               behaviour.GetName(), reason.c_str());
                }
            }
            else if (object.Is<ScriptAsset>())
                written = AddScriptAsset(writer, localID, static_cast<ScriptAsset&>(object));
            else if (object.Is<Shader>() && std::strcmp(object.GetName(), kUIDefaultShaderName) == 0)
                written = AddUIShaderAsset(writer, localID, static_cast<Shader&>(object));
            else if (object.Is<Shader>() && s_SceneAssetMakers != nullptr && s_SceneAssetMakers->makes(object, object.GetName()))
                written = s_SceneAssetMakers->addShader(writer, localID, static_cast<Shader&>(object));
            else if (object.Is<Shader>() && IsEffectShaderName(object.GetName()))
                written = AddEffectShaderAsset(writer, localID, static_cast<Shader&>(object));
            else if (object.Is<Shader>())
                written = AddCodeShaderAsset(writer, localID, static_cast<Shader&>(object));
            else
                written = writer.AddObject(localID, object);
        }
    }
    destroyAll();
    if (!written || !writer.Write(out))
    {
        if (error.empty())
            error = core::FormatString("%s: the scene could not be serialized", scene.name.c_str());
        return false;
    }
    return true;
}
