// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/AnimationClipWriter.h"
#include "Tools/DataBuilder/AudioClipWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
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
#include "Runtime/Logging/LogAssert.h"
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
#include "Runtime/Serialize/Scripting/GUIStyleRecord.h"
#include "Runtime/Serialize/SerializedFile/ExternalFileReference.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFile.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFileWriter.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileFormat.h"
#include "Runtime/Serialize/SerializedFile/SerializedType.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/DataBuilder/ColourShader.h"
#include "Tools/DataBuilder/EffectShaders.h"
#include "Tools/DataBuilder/EffectTextures.h"
#include "Tools/DataBuilder/GUISkinWriter.h"
#include "Tools/DataBuilder/GlobalManagerEntries.h"
#include "Tools/DataBuilder/HumanoidCheckScene.h"
#include "Tools/DataBuilder/InstancingCheckScene.h"
#include "Tools/DataBuilder/LightProbeBake.h"
#include "Tools/DataBuilder/LightmapBake.h"
#include "Tools/DataBuilder/MeshAssets.h"
#include "Tools/DataBuilder/RealtimeGICheckScene.h"
#include "Tools/DataBuilder/SceneDescription.h"
#include "Tools/DataBuilder/ScriptFieldLayouts.h"
#include "Tools/DataBuilder/SkinningCheckScene.h"
#include "Tools/DataBuilder/SplashLogo.h"
#include "Tools/DataBuilder/TextureCheckScene.h"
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
// Sets the store for the scope of one write and puts the previous one back.
class ScopedPersistentObjectStore
{
public:
    explicit ScopedPersistentObjectStore(IPersistentObjectStore* store) : m_Previous(GetPersistentObjectStore())
    {
        SetPersistentObjectStore(store);
    }
    ~ScopedPersistentObjectStore() { SetPersistentObjectStore(m_Previous); }

private:
    IPersistentObjectStore* m_Previous;
};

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

// A scene's references to objects of the built-in resources file: "builtin:NAME" names one by its resource name,
// written as a reference into that file (as an authored scene names the default font of its labels).
struct SceneBuiltinResource
{
    const char* name;
    const char* className;
    int64_t localID;
};
constexpr char kSceneBuiltinPrefix[] = "builtin:";
constexpr SceneBuiltinResource kSceneBuiltinResources[] = {{"Arial.ttf", "Font", kBuiltinFontLocalID}};

// The stand-in instance ID of a built-in resource while a scene is written (below any the engine hands out, apart
// from the resources file's stand-ins).
InstanceID SceneBuiltinStandIn(int64_t localID)
{
    return static_cast<InstanceID>(-2000000000 + 2 * localID);
}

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

// The object's binary form, references as file references.
dynamic_array<uint8_t> BinaryFormOf(Object& object)
{
    BlockMemoryCacheWriter blocks(kMemTempAlloc);
    BinaryWriteTransfer transfer(kTransferFileReferences, object.GetMemoryLabel());
    transfer.GetStream().Init(blocks);
    object.TransferVirtual(transfer);
    transfer.GetStream().Finish();
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.resize_uninitialized(blocks.GetLength());
    MemoryCacherReadBlocks reader(blocks.GetBlocks(), static_cast<int32_t>(blocks.GetLength()), blocks.GetBlockSize());
    reader.ReadDirect(data.data(), 0, data.size());
    return data;
}

// A script asset as a build stores it: its written form, assembly name included.
bool AddScriptAsset(SerializedAssetFileWriter& writer, int64_t localID, ScriptAsset& script)
{
    const dynamic_array<uint8_t> data = BinaryFormOf(script);
    return writer.AddObjectData(localID, writer.FindOrAddTypeOfObject(script), data.data(), static_cast<uint32_t>(data.size()));
}

// What the scene's references can name: per object name its game object, its script components (class name and
// ID) and the target of a plain ref (its first script component, else the game object); per asset name the asset.
struct SceneReferences
{
    std::map<std::string, InstanceID> plain;
    std::map<std::string, GameObject*> gameObjects;
    std::map<std::string, std::vector<std::pair<std::string, InstanceID>>> scripts;
    std::map<std::string, Object*> assets;

    /// The instance ID that `name` names as a reference of class `className` ("GameObject", an engine class, a
    /// script class, or empty for a plain ref); 0 with the reason when the object has nothing of that class.
    InstanceID Resolve(const std::string& name, const std::string& className, std::string* reason = nullptr) const
    {
        auto fail = [&](const std::string& why)
        {
            if (reason != nullptr)
                *reason = why;
            return kInstanceIDNone;
        };
        if (name.rfind(kSceneBuiltinPrefix, 0) == 0)
        {
            const std::string resourceName = name.substr(std::strlen(kSceneBuiltinPrefix));
            for (const SceneBuiltinResource& resource : kSceneBuiltinResources)
                if (resourceName == resource.name)
                    return className.empty() || className == "Object" || className == resource.className
                               ? SceneBuiltinStandIn(resource.localID)
                               : fail("the built-in resource '" + resourceName + "' is no " + className);
            return fail("there is no built-in resource '" + resourceName + "'");
        }
        if (className.empty() || className == "Object")
        {
            const auto found = plain.find(name);
            return found != plain.end() ? found->second : fail("the object '" + name + "' is not in the scene");
        }
        if (const auto asset = assets.find(name); asset != assets.end())
        {
            const Type* type = GetTypeRegistry().FindTypeByName(className.c_str());
            return type != nullptr && asset->second->GetType()->IsDerivedFrom(type)
                       ? asset->second->GetInstanceID()
                       : fail("the asset '" + name + "' is no " + className);
        }
        const auto object = gameObjects.find(name);
        if (object == gameObjects.end())
            return fail("the object '" + name + "' is not in the scene");
        if (className == "GameObject")
            return object->second->GetInstanceID();
        const Type* type = GetTypeRegistry().FindTypeByName(className.c_str());
        if (type != nullptr && type->IsDerivedFrom(TypeOf<Component>()))
        {
            if (Object* component = object->second->FindComponentOfType(type))
                return component->GetInstanceID();
            return fail("the object '" + name + "' has no " + className + " component");
        }
        if (const auto behaviours = scripts.find(name); behaviours != scripts.end())
            for (const auto& [scriptClass, id] : behaviours->second)
                if (scriptClass == className)
                    return id;
        return fail("the object '" + name + "' has no " + className + " component");
    }
};

// "ref<CLASS>" and "ref<CLASS>[]": CLASS; empty for any other type.
std::string ReferencedClass(const std::string& type)
{
    if (type.rfind("ref<", 0) != 0)
        return std::string();
    return type.substr(4, type.find('>') - 4);
}

void PutBytes(std::vector<uint8_t>& bytes, const void* data, size_t size)
{
    const uint8_t* begin = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), begin, begin + size);
}

void AlignBytesAfter(const TypeTreeNode& node, std::vector<uint8_t>& bytes)
{
    if ((node.m_MetaFlag & kAlignBytesMetaFlag) != 0)
        bytes.resize((bytes.size() + 3) & ~size_t(3), 0);
}

// The class a reference node names: "PPtr<$Name>" and "PPtr<Name>" give Name.
std::string ReferenceNodeClass(const std::string& type)
{
    std::string className = type.substr(5, type.size() - 6);
    if (!className.empty() && className.front() == '$')
        className.erase(0, 1);
    return className;
}

// A reference to the object `id`: as a file reference through the current persistent store when `inFile` (bytes
// written into a file as they are), else as the instance ID with an empty path ID (bytes read into an object).
void PutReference(int32_t id, bool inFile, std::vector<uint8_t>& bytes)
{
    LocalFileReference reference{id, 0};
    if (inFile)
        reference = GetPersistentObjectStore()->InstanceIDToFileReference(id);
    PutBytes(bytes, &reference.m_FileID, sizeof(reference.m_FileID));
    PutBytes(bytes, &reference.m_PathID, sizeof(reference.m_PathID));
}

// One basic leaf (a number or a bool) of the stored type from `text`, in the node's stored width.
bool EncodeBasicValue(const TypeTreeNode& stored, const std::string& type, const std::string& text, std::vector<uint8_t>& bytes,
                      std::string& reason)
{
    char* end = nullptr;
    if (type == "float" || type == "double")
    {
        const double value = std::strtod(text.c_str(), &end);
        if (type == "float")
        {
            const float single = static_cast<float>(value);
            PutBytes(bytes, &single, sizeof(single));
        }
        else
            PutBytes(bytes, &value, sizeof(value));
    }
    else
    {
        const long long value = std::strtoll(text.c_str(), &end, 10);
        const int size = stored.m_ByteSize;
        if ((type == "bool" && value != 0 && value != 1) || (size != 1 && size != 2 && size != 4 && size != 8))
        {
            reason = "'" + text + "' is not a value of the stored type " + type;
            return false;
        }
        PutBytes(bytes, &value, static_cast<size_t>(size)); // little-endian: the low bytes first
    }
    if (text.empty() || *end != '\0')
    {
        reason = "'" + text + "' is not a number";
        return false;
    }
    return true;
}

// The values one element of the subtree at `node` takes: one per basic leaf, string or reference.
size_t ValuesPerElement(TypeTreeIterator node)
{
    const std::string type = node.Type();
    if (node.FirstChild().IsNull() || type == "string" || type.rfind("PPtr<", 0) == 0)
        return 1;
    size_t count = 0;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
        count += child.GetNode().m_IsArray ? 1 : ValuesPerElement(child);
    return count;
}

// Encodes `values` from `next` on into the subtree at `node`, in stored order and aligned as the tree says: a number
// per basic leaf, a text per string, an object or asset name per reference (resolved as the reference's class); an
// array takes all values left, as many elements as they fill. `what` names the field in the reasons; `inFile`: see
// PutReference.
bool EncodeFieldValues(TypeTreeIterator node, const std::vector<std::string>& values, size_t& next,
                       const SceneReferences& references, const std::string& what, bool inFile, std::vector<uint8_t>& bytes,
                       std::string& reason)
{
    const TypeTreeNode& stored = node.GetNode();
    const std::string type = node.Type();
    const TypeTreeIterator first = node.FirstChild();
    const bool holdsArray = stored.m_IsArray || (!first.IsNull() && first.GetNode().m_IsArray && first.Next().IsNull());
    if (type == "string" || type.rfind("PPtr<", 0) == 0 || first.IsNull())
    {
        if (next >= values.size())
        {
            reason = what + " needs more values";
            return false;
        }
        const std::string& text = values[next++];
        if (type == "string")
        {
            const int32_t length = static_cast<int32_t>(text.size());
            PutBytes(bytes, &length, sizeof(length));
            PutBytes(bytes, text.data(), text.size());
            if (!first.IsNull())
                AlignBytesAfter(first.GetNode(), bytes);
        }
        else if (!first.IsNull())
        {
            if (text.empty())
            {
                reason = what + " names an empty reference";
                return false;
            }
            const int32_t id = references.Resolve(text, ReferenceNodeClass(type), &reason);
            if (id == kInstanceIDNone)
                return false;
            PutReference(id, inFile, bytes);
        }
        else if (!EncodeBasicValue(stored, type, text, bytes, reason))
            return false;
    }
    else if (holdsArray)
    {
        const TypeTreeIterator array = stored.m_IsArray ? node : first;
        const TypeTreeIterator element = array.FirstChild().IsNull() ? array.FirstChild() : array.FirstChild().Next();
        if (element.IsNull() || (!element.FirstChild().IsNull() && element.FirstChild().GetNode().m_IsArray &&
                                 std::string(element.Type()) != "string"))
        {
            reason = what + " holds arrays of arrays, which a scene line cannot set";
            return false;
        }
        const size_t perElement = ValuesPerElement(element);
        const size_t left = values.size() - next;
        if (left % perElement != 0)
        {
            reason = what + " needs " + std::to_string(perElement) + " values per element";
            return false;
        }
        const int32_t count = static_cast<int32_t>(left / perElement);
        PutBytes(bytes, &count, sizeof(count));
        for (int32_t i = 0; i < count; ++i)
            if (!EncodeFieldValues(element, values, next, references, what, inFile, bytes, reason))
                return false;
        if (array != node)
            AlignBytesAfter(array.GetNode(), bytes);
    }
    else
    {
        for (TypeTreeIterator child = first; !child.IsNull(); child = child.Next())
            if (!EncodeFieldValues(child, values, next, references, what, inFile, bytes, reason))
                return false;
    }
    AlignBytesAfter(stored, bytes);
    return true;
}

// One persistent listener's stored record under `node` (a tree of leaves named as the event types store them): the
// target `target` under "m_Instance", the other leaves from `leaves` by name (a missing number 0, a missing string
// empty), any other reference null.
bool EncodeListenerLeaves(TypeTreeIterator node, const std::map<std::string, std::string>& leaves, InstanceID target,
                          std::vector<uint8_t>& bytes, std::string& reason)
{
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
    {
        const std::string name = child.Name();
        const std::string type = child.Type();
        const auto leaf = leaves.find(name);
        if (type.rfind("PPtr<", 0) == 0)
            PutReference(name == "m_Instance" ? target : kInstanceIDNone, true, bytes);
        else if (type == "string")
        {
            const std::string text = leaf != leaves.end() ? leaf->second : std::string();
            const int32_t length = static_cast<int32_t>(text.size());
            PutBytes(bytes, &length, sizeof(length));
            PutBytes(bytes, text.data(), text.size());
            if (!child.FirstChild().IsNull())
                AlignBytesAfter(child.FirstChild().GetNode(), bytes);
        }
        else if (child.FirstChild().IsNull())
        {
            if (!EncodeBasicValue(child.GetNode(), type, leaf != leaves.end() ? leaf->second : "0", bytes, reason))
            {
                reason = "the listener's " + name + ": " + reason;
                return false;
            }
        }
        else if (!EncodeListenerLeaves(child, leaves, target, bytes, reason))
            return false;
        AlignBytesAfter(child.GetNode(), bytes);
    }
    return true;
}

// The listener list of an event field (`node`, the stored list of persistent listeners) from a listener line's
// values (SceneDescription.h): each target resolved as its class, called by method name with the stored argument
// of its mode, enabled.
bool EncodeListenerEntries(TypeTreeIterator node, const SceneFieldDescription& field, const SceneReferences& references,
                           std::vector<uint8_t>& bytes, std::string& reason)
{
    const TypeTreeIterator array = node.GetNode().m_IsArray ? node : node.FirstChild();
    const TypeTreeIterator element =
        array.IsNull() || array.FirstChild().IsNull() ? TypeTreeIterator() : array.FirstChild().Next();
    if (element.IsNull() || field.values.size() % kSceneListenerValues != 0)
    {
        reason = "the field '" + field.name + "' is no list of persistent listeners";
        return false;
    }
    // The argument types by the listener modes of the event types.
    const std::map<std::string, std::pair<int, const char*>> modes = {{"none", {1, nullptr}},
                                                                      {"int", {3, "m_IntArgument"}},
                                                                      {"float", {4, "m_FloatArgument"}},
                                                                      {"string", {5, "m_StringArgument"}},
                                                                      {"bool", {6, "m_BoolArgument"}}};
    const int32_t count = static_cast<int32_t>(field.values.size() / kSceneListenerValues);
    PutBytes(bytes, &count, sizeof(count));
    for (size_t at = 0; at < field.values.size(); at += kSceneListenerValues)
    {
        const std::string& object = field.values[at];
        const std::string& className = field.values[at + 1];
        const InstanceID target = references.Resolve(object, className, &reason);
        const auto mode = modes.find(field.values[at + 3]);
        if (target == kInstanceIDNone || mode == modes.end())
        {
            reason = "the listener " + field.values[at + 2] + " of '" + object +
                     "': " + (mode == modes.end() ? "the argument type '" + field.values[at + 3] + "' is unknown" : reason);
            return false;
        }
        std::map<std::string, std::string> leaves = {
            {"m_MethodName", field.values[at + 2]}, {"m_Mode", std::to_string(mode->second.first)}, {"m_EnabledState", "2"}};
        if (mode->second.second != nullptr)
            leaves[mode->second.second] = field.values[at + 4];
        if (!EncodeListenerLeaves(element, leaves, target, bytes, reason))
        {
            reason = "the listener " + field.values[at + 2] + " of '" + object + "': " + reason;
            return false;
        }
    }
    AlignBytesAfter(array.GetNode(), bytes);
    if (array != node)
        AlignBytesAfter(node.GetNode(), bytes);
    return true;
}

// An event field (`node`) with the listeners of `field`: its group of persistent listeners, and its type name empty
// (the event sets it when it loads).
bool EncodeListenerEvent(TypeTreeIterator node, const SceneFieldDescription& field, const SceneReferences& references,
                         std::vector<uint8_t>& bytes, std::string& reason)
{
    bool listed = false;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
    {
        const TypeTreeIterator entries = child.FirstChild();
        if (std::string(child.Name()) == "m_PersistentGroup" && !entries.IsNull() && std::string(entries.Name()) == "m_Entries" &&
            entries.Next().IsNull())
        {
            if (!EncodeListenerEntries(entries, field, references, bytes, reason))
                return false;
            listed = true;
        }
        else if (std::string(child.Type()) == "string")
        {
            const int32_t length = 0;
            PutBytes(bytes, &length, sizeof(length));
        }
        else
            break;
        AlignBytesAfter(child.GetNode(), bytes);
    }
    if (!listed)
        reason = "the field '" + field.name + "' is no event with persistent listeners";
    return listed;
}

// Encodes the values of the named fields under `stored` (a tree of AppendNamedScriptFields) in stored order; `path`
// is the dotted name of `stored` ("" for the root).
bool EncodeNamedScriptFields(TypeTreeIterator stored, const std::string& path,
                             const std::map<std::string, const SceneFieldDescription*>& fields, const SceneReferences& references,
                             std::vector<uint8_t>& bytes, std::string& reason)
{
    for (TypeTreeIterator child = stored.FirstChild(); !child.IsNull(); child = child.Next())
    {
        const std::string name = path.empty() ? std::string(child.Name()) : path + "." + child.Name();
        const auto found = fields.find(name);
        if (found == fields.end())
        {
            if (!EncodeNamedScriptFields(child, name, fields, references, bytes, reason))
                return false;
            AlignBytesAfter(child.GetNode(), bytes);
            continue;
        }
        const SceneFieldDescription& field = *found->second;
        if (field.type == kSceneListenerType)
        {
            if (!EncodeListenerEvent(child, field, references, bytes, reason))
                return false;
            continue;
        }
        size_t next = 0;
        if (!EncodeFieldValues(child, field.values, next, references, "the field '" + field.name + "'", true, bytes, reason))
            return false;
        if (next != field.values.size())
        {
            reason = "the field '" + field.name + "' has more values than its stored type";
            return false;
        }
    }
    return true;
}

// A script component under a type entry that names its script, as the loader expects script components: the
// native part, then the fields the scene gives, described by the engine's tree of `klass` (null: no fields).
bool AddScriptedObject(SerializedAssetFileWriter& writer, int64_t localID, ScriptBehaviour& behaviour, int64_t scriptLocalID,
                       ScriptingClassPtr klass, const std::vector<SceneFieldDescription>& fields,
                       const SceneReferences& references, std::string& reason)
{
    SerializedType entry;
    entry.m_Type = TypeOf<ScriptBehaviour>();
    entry.m_ScriptIndex = writer.AddScriptType(LocalFileReference{0, scriptLocalID});
    if (entry.m_ScriptIndex < 0)
    {
        reason = "its file has no room for another script";
        return false;
    }
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(behaviour, tree, kTransferFileReferences);
    dynamic_array<uint8_t> data = BinaryFormOf(behaviour);
    if (!fields.empty())
    {
        TypeTree classTree(kMemTypeTree);
        DescribeScriptClassFields(klass, classTree);
        std::vector<std::string> names;
        std::map<std::string, const SceneFieldDescription*> byName;
        for (const SceneFieldDescription& field : fields)
        {
            names.push_back(field.name);
            byName[field.name] = &field;
        }
        TypeTree stored(kMemTypeTree);
        std::vector<uint8_t> bytes;
        if (!AppendNamedScriptFields(classTree, names, stored, stored.Root(), reason) ||
            !EncodeNamedScriptFields(stored.Root(), std::string(), byName, references, bytes, reason))
            return false;
        // The fields follow the native part, which ends aligned: their own pads fall where a whole-object write puts them.
        int32_t nextIndex = static_cast<int32_t>(tree.GetNodeCount());
        AppendTypeTreeChildren(tree, tree.Root(), stored.Root(), nextIndex);
        TypeTreeNode& root = tree.EditNode(tree.Root());
        root.m_MetaFlag |= stored.Root().GetNode().m_MetaFlag & kAnyChildAlignsMetaFlag;
        root.m_ByteSize = -1;
        const size_t start = data.size();
        data.resize_uninitialized(start + bytes.size());
        std::copy(bytes.begin(), bytes.end(), data.begin() + start);
    }
    entry.m_StoredTypeTree = &tree;
    const int32_t typeIndex = writer.AddType(entry);
    if (!writer.AddObjectData(localID, typeIndex, data.data(), static_cast<uint32_t>(data.size())))
    {
        reason = "its data could not be added";
        return false;
    }
    return true;
}

// Gives an asset the builder makes by code its content: the built-in meshes, the effects' textures, the colour
// shader and "UI/Default".
// False for a shader it cannot make (a shader is only written with its programs).
bool FillBuiltInAsset(Object& asset, const std::string& name)
{
    if (asset.Is<Mesh>() && name == "Cube")
        BuildUnitCubeMesh(static_cast<Mesh&>(asset));
    else if (asset.Is<Mesh>() && name == "Capsule")
        BuildCapsuleMesh(static_cast<Mesh&>(asset), 0.5f, 2.0f, 16, 8);
    else if (asset.Is<Mesh>() && name == "Sphere")
        BuildCapsuleMesh(static_cast<Mesh&>(asset), 0.5f, 1.0f, 32, 8);
    else if (asset.Is<Mesh>() && name == "Quad")
        BuildUnitQuadMesh(static_cast<Mesh&>(asset));
    else if (asset.Is<Mesh>() && name == "SkinnedCylinder")
        BuildSkinnedCylinderMesh(static_cast<Mesh&>(asset));
    else if (asset.Is<Mesh>() && name == kCompressionCheckMeshName)
        BuildCompressionCheckMesh(static_cast<Mesh&>(asset));
    else if (asset.Is<Avatar>() && name == "HumanoidAvatar")
        return BuildHumanoidCheckAvatar(static_cast<Avatar&>(asset));
    else if (asset.Is<Cubemap>())
        return BuildProbeCubemap(static_cast<Cubemap&>(asset));
    else if (asset.Is<Texture2D>() && name == kEtc2CheckTextureName)
        return BuildEtc2CheckTexture(static_cast<Texture2D&>(asset), name);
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
        else if (name == kInstancedColourShaderName)
            BuildInstancedColourShader(static_cast<Shader&>(asset));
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
        !BakeSceneRealtimeGI(made, assets, bakeError))
    {
        error = core::FormatString("%s: %s", scene.name.c_str(), bakeError.c_str());
        return false;
    }
    return true;
}
} // namespace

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
            else if (object.Is<Shader>() && std::strcmp(object.GetName(), kInstancedColourShaderName) == 0)
                written = AddInstancedColourShaderAsset(writer, localID, static_cast<Shader&>(object));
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
