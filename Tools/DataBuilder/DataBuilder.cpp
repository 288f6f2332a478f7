// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/DataBuilder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/Serialize/Persistent/LocalIDWriteStore.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PersistentObjectStore.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/SceneManager/Loading/PreloadData.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptAsset.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFile.h"
#include "Runtime/Serialize/SerializedFile/SerializedType.h"
#include "Runtime/Serialize/Scripting/GUIStyleRecord.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/GenerateIDFunctor.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFileWriter.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/DataBuilder/AudioClipWriter.h"
#include "Tools/DataBuilder/GlobalManagerEntries.h"
#include "Tools/DataBuilder/SceneDescription.h"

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

// The script fields a scene text gives a component, in the shape the script's class has them: plain fields and
// nested classes (from dotted names) in order of first mention. Transferred like a class's fields, so the same
// description gives the stored bytes and their type tree; the player reads them by name into the instance.
struct SceneScriptFields
{
    struct Entry
    {
        const SceneFieldDescription* field = nullptr; // null: a nested class
        std::string name;
        SceneScriptFields* nested = nullptr;
    };
    std::vector<Entry> entries;
    std::vector<std::unique_ptr<SceneScriptFields>> children;
    const std::map<std::string, InstanceID>* objects = nullptr;

    static const char* GetTypeString() { return "Generic Type"; }

    void Add(const SceneFieldDescription& field, const std::string& name)
    {
        const size_t dot = name.find('.');
        if (dot == std::string::npos)
        {
            entries.push_back({&field, name, nullptr});
            return;
        }
        const std::string head = name.substr(0, dot);
        for (Entry& entry : entries)
        {
            if (entry.nested != nullptr && entry.name == head)
            {
                entry.nested->Add(field, name.substr(dot + 1));
                return;
            }
        }
        children.push_back(std::make_unique<SceneScriptFields>());
        children.back()->objects = objects;
        entries.push_back({nullptr, head, children.back().get()});
        children.back()->Add(field, name.substr(dot + 1));
    }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        for (Entry& entry : entries)
        {
            if (entry.nested != nullptr)
            {
                transfer.TransferWithTypeString(*entry.nested, entry.name.c_str(), "Generic Type");
                continue;
            }
            const SceneFieldDescription& field = *entry.field;
            const char* name = entry.name.c_str();
            if (field.type == "int")
            {
                int32_t value = static_cast<int32_t>(std::strtol(field.values[0].c_str(), nullptr, 10));
                transfer.Transfer(value, name);
            }
            else if (field.type == "float")
            {
                float value = std::strtof(field.values[0].c_str(), nullptr);
                transfer.Transfer(value, name);
            }
            else if (field.type == "bool")
            {
                uint8_t value = field.values[0] == "1" ? 1 : 0;
                transfer.Transfer(value, name, kBoolByteMetaFlag);
                transfer.Align();
            }
            else if (field.type == "string")
            {
                core::string value(field.values[0].c_str());
                transfer.Transfer(value, name);
            }
            else if (field.type == "int[]")
            {
                dynamic_array<int32_t> values(kMemTempAlloc);
                for (const std::string& text : field.values)
                    values.push_back(static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)));
                transfer.Transfer(values, name);
            }
            else if (field.type == "float[]")
            {
                dynamic_array<float> values(kMemTempAlloc);
                for (const std::string& text : field.values)
                    values.push_back(std::strtof(text.c_str(), nullptr));
                transfer.Transfer(values, name);
            }
            else if (field.type == "ref")
            {
                const auto found = objects->find(field.values[0]);
                ScriptObjectReference reference;
                reference.instanceID = found != objects->end() ? found->second : kInstanceIDNone;
                transfer.TransferWithTypeString(reference, name, "PPtr<$GameObject>");
            }
        }
    }
};

// Appends copies of the children of `from` (and their subtrees) under `to`, numbering them after the tree's nodes.
void AppendTypeTreeChildren(TypeTree& tree, TypeTreeIterator to, TypeTreeIterator from, int32_t& nextIndex)
{
    for (TypeTreeIterator child = from.FirstChild(); !child.IsNull(); child = child.Next())
    {
        const TypeTreeIterator node = tree.AddChildNode(to);
        tree.SetType(node, child.Type());
        tree.SetName(node, child.Name());
        TypeTreeNode& copy = tree.EditNode(node);
        const TypeTreeNode& source = child.GetNode();
        copy.m_Version = source.m_Version;
        copy.m_IsArray = source.m_IsArray;
        copy.m_ByteSize = source.m_ByteSize;
        copy.m_MetaFlag = source.m_MetaFlag;
        copy.m_Index = nextIndex++;
        AppendTypeTreeChildren(tree, node, child, nextIndex);
    }
}

// A script component under a type entry that names its script, as the loader expects script components. The
// builder has no script classes: the fields the scene gives follow the native part, described in the stored
// tree, and the player reads them by name.
bool AddScriptedObject(SerializedAssetFileWriter& writer, int64_t localID, ScriptBehaviour& behaviour, int64_t scriptLocalID,
                       SceneScriptFields& fields)
{
    SerializedType entry;
    entry.m_Type = TypeOf<ScriptBehaviour>();
    entry.m_ScriptIndex = writer.AddScriptType(LocalFileReference{0, scriptLocalID});
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(behaviour, tree, kTransferFileReferences);
    dynamic_array<uint8_t> data = BinaryFormOf(behaviour);
    if (!fields.entries.empty())
    {
        TypeTree fieldTree(kMemTypeTree);
        {
            TypeTreeBuildTransfer transfer(fieldTree, kTransferFileReferences, nullptr, 0);
            transfer.Transfer(fields, "Base");
        }
        int32_t nextIndex = static_cast<int32_t>(tree.GetNodeCount());
        AppendTypeTreeChildren(tree, tree.Root(), fieldTree.Root(), nextIndex);
        TypeTreeNode& root = tree.EditNode(tree.Root());
        const TypeTreeNode& fieldRoot = fieldTree.Root().GetNode();
        root.m_MetaFlag |= fieldRoot.m_MetaFlag & kAnyChildAlignsMetaFlag;
        root.m_ByteSize = root.m_ByteSize < 0 || fieldRoot.m_ByteSize < 0 ? -1 : root.m_ByteSize + fieldRoot.m_ByteSize;
        // The native part ends aligned, so the fields' own pads fall where a whole-object write puts them.
        BlockMemoryCacheWriter blocks(kMemTempAlloc);
        BinaryWriteTransfer transfer(kTransferFileReferences, behaviour.GetMemoryLabel());
        transfer.GetStream().Init(blocks);
        fields.Transfer(transfer);
        transfer.GetStream().Finish();
        const size_t start = data.size();
        data.resize_uninitialized(start + blocks.GetLength());
        MemoryCacherReadBlocks reader(blocks.GetBlocks(), static_cast<int32_t>(blocks.GetLength()), blocks.GetBlockSize());
        reader.ReadDirect(data.data() + start, 0, blocks.GetLength());
    }
    entry.m_StoredTypeTree = &tree;
    const int32_t typeIndex = writer.AddType(entry);
    return writer.AddObjectData(localID, typeIndex, data.data(), static_cast<uint32_t>(data.size()));
}

// Gives the behaviour's empty script reference the script's ID (its other references are already set).
class ScriptReferenceSetter : public GenerateIDFunctor
{
public:
    explicit ScriptReferenceSetter(InstanceID script) : m_Script(script) {}
    InstanceID GenerateInstanceID(InstanceID id, TransferMetaFlags) override { return id == kInstanceIDNone ? m_Script : id; }

private:
    InstanceID m_Script;
};

void StoreScriptReference(ScriptBehaviour& behaviour, InstanceID script)
{
    ScriptReferenceSetter setter(script);
    PPtrRemapTransfer transfer(kTransferFileReferences, true);
    transfer.SetGenerateIDFunctor(&setter);
    behaviour.TransferVirtual(transfer);
}

// Creates the described game objects (inactive ones deactivated, parents set, script components with their script
// assets in `scripts`); false with the reason otherwise.
// `referable` receives, per object name, what a ref field names: its first script component, else the object.
bool MakeSceneObjects(const SceneDescription& scene, dynamic_array<GameObject*>& made, dynamic_array<InstanceID>& madeIDs,
                      dynamic_array<ScriptAsset*>& scripts, std::map<InstanceID, InstanceID>& behaviourScripts,
                      std::map<InstanceID, const SceneScriptDescription*>& behaviourDescriptions,
                      std::map<std::string, InstanceID>& referable, const char* soundFileName, dynamic_array<uint8_t>& sounds,
                      dynamic_array<AudioClip*>& clips, core::string& error)
{
    std::map<std::string, GameObject*> byName;
    for (const SceneObjectDescription& description : scene.objects)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(core::string(description.name.c_str()), "Transform", nullptr);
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
        for (const std::string& className : description.components)
        {
            const Type* type = GetTypeRegistry().FindTypeByName(className.c_str());
            core::string reason;
            if (type == nullptr || !type->IsDerivedFrom(TypeOf<Component>()) ||
                AddComponent(*gameObject, type, nullptr, nullptr, &reason) == nullptr)
            {
                error = core::FormatString("%s: the object '%s' cannot have a '%s' component%s%s", scene.name.c_str(),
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
            AudioClip* clip = static_cast<AudioClip*>(Object::CreateByType(
                TypeOf<AudioClip>(), TypeOf<AudioClip>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
            clips.push_back(clip);
            const std::vector<uint8_t> wav = MakeToneWav(description.toneFrequency, description.toneSeconds, kToneSampleRate);
            StreamedResource resource;
            resource.m_Source = soundFileName;
            resource.m_Offset = sounds.size();
            resource.m_Size = wav.size();
            sounds.insert(sounds.end(), wav.data(), wav.data() + wav.size());
            clip->SetName((description.name + " tone").c_str());
            clip->SetResource(resource);
            clip->m_LoadType = SampleClip::kDecompressOnLoad;
            clip->m_Channels = 1;
            clip->m_Frequency = kToneSampleRate;
            clip->m_BitsPerSample = 16;
            clip->m_Length = static_cast<float>((wav.size() - 44) / 2) / kToneSampleRate;
            source->SetAudioClip(clip);
        }
        referable[description.name] = gameObject->GetInstanceID();
        for (const SceneScriptDescription& scriptDescription : description.scripts)
        {
            ScriptAsset* script = static_cast<ScriptAsset*>(Object::CreateByType(TypeOf<ScriptAsset>(), TypeOf<ScriptAsset>(),
                                                                                 kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
            ScriptBehaviour* behaviour = static_cast<ScriptBehaviour*>(Object::CreateByType(
                TypeOf<ScriptBehaviour>(), TypeOf<ScriptBehaviour>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
            if (script == nullptr || behaviour == nullptr)
            {
                error = core::FormatString("%s: the script component of '%s' could not be created", scene.name.c_str(),
                                           description.name.c_str());
                return false;
            }
            scripts.push_back(script);
            script->Init(core::string(), core::string(scriptDescription.className.c_str()), core::string(scriptDescription.nameSpace.c_str()),
                         core::string(scriptDescription.assembly.c_str()), Hash128());
            gameObject->AddComponentNoAwake(behaviour);
            // The class lives only in the player's runtime: the reference is stored without resolving it.
            StoreScriptReference(*behaviour, script->GetInstanceID());
            behaviourScripts[behaviour->GetInstanceID()] = script->GetInstanceID();
            behaviourDescriptions[behaviour->GetInstanceID()] = &scriptDescription;
            if (&scriptDescription == &description.scripts.front())
                referable[description.name] = behaviour->GetInstanceID();
        }
        if (!description.active)
            gameObject->SetActive(false);
    }
    return true;
}
} // namespace

bool SerializeScene(const SceneDescription& scene, dynamic_array<uint8_t>& out, core::string& error)
{
    dynamic_array<uint8_t> sounds(kMemTempAlloc);
    return SerializeScene(scene, (scene.name + ".sounds").c_str(), out, sounds, error);
}

bool SerializeScene(const SceneDescription& scene, const char* soundFileName, dynamic_array<uint8_t>& out,
                    dynamic_array<uint8_t>& outSounds, core::string& error)
{
    outSounds.clear();
    dynamic_array<AudioClip*> clips(kMemTempAlloc);
    dynamic_array<GameObject*> made(kMemTempAlloc);
    dynamic_array<InstanceID> madeIDs(kMemTempAlloc);
    dynamic_array<ScriptAsset*> scripts(kMemTempAlloc);
    std::map<InstanceID, InstanceID> behaviourScripts;
    std::map<InstanceID, const SceneScriptDescription*> behaviourDescriptions;
    std::map<std::string, InstanceID> referable;
    const auto destroyAll = [&] {
        DestroyMadeObjects(madeIDs);
        for (ScriptAsset* script : scripts)
            DeleteObjectInstance(script);
        for (AudioClip* clip : clips)
            DeleteObjectInstance(clip);
    };
    // A scripting manager for the time the scene exists: its cache map holds the script caches the components
    // make, and frees them with it.
    ScriptAssemblyManager* scriptingManager = nullptr;
    if (GetScriptAssemblyManagerPtr() == nullptr)
        scriptingManager = static_cast<ScriptAssemblyManager*>(Object::CreateByType(
            TypeOf<ScriptAssemblyManager>(), TypeOf<ScriptAssemblyManager>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    struct ManagerRelease
    {
        ScriptAssemblyManager* manager;
        ~ManagerRelease() { DeleteObjectInstance(manager); }
    } managerRelease{scriptingManager};
    if (!MakeSceneObjects(scene, made, madeIDs, scripts, behaviourScripts, behaviourDescriptions, referable, soundFileName,
                          outSounds, clips, error))
    {
        destroyAll();
        return false;
    }
    // The script assets, then each game object and its components in order, under ascending local IDs from 1:
    // a script read before its components lets the loader make their instances before it reads their fields.
    LocalIDWriteStore store;
    dynamic_array<Object*> objects(kMemTempAlloc);
    for (ScriptAsset* script : scripts)
        objects.push_back(script);
    // Generated clips next: the sources that play them refer to them by local ID.
    for (AudioClip* clip : clips)
        objects.push_back(clip);
    for (GameObject* gameObject : made)
    {
        objects.push_back(gameObject);
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            objects.push_back(gameObject->GetComponentAtIndex(i));
    }
    for (size_t i = 0; i < objects.size(); ++i)
        store.localIDs[objects[i]->GetInstanceID()] = static_cast<int64_t>(i + 1);

    SerializedAssetFileWriter writer(kMemSerialization);
    writer.SetBigEndian(false);
    writer.SetHasTypeTrees(true);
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
                SceneScriptFields fields;
                fields.objects = &referable;
                for (const SceneFieldDescription& field : behaviourDescriptions[behaviour.GetInstanceID()]->fields)
                    fields.Add(field, field.name);
                written = AddScriptedObject(writer, localID, behaviour, store.localIDs[behaviourScripts[behaviour.GetInstanceID()]], fields);
            }
            else if (object.Is<ScriptAsset>())
                written = AddScriptAsset(writer, localID, static_cast<ScriptAsset&>(object));
            else
                written = writer.AddObject(localID, object);
        }
    }
    destroyAll();
    if (!written || !writer.Write(out))
    {
        error = core::FormatString("%s: the scene could not be serialized", scene.name.c_str());
        return false;
    }
    return true;
}

bool SerializePreloadDataFile(dynamic_array<uint8_t>& out)
{
    PreloadData* preload = static_cast<PreloadData*>(
        Object::CreateByType(TypeOf<PreloadData>(), TypeOf<PreloadData>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    KORVA_FAIL_COND_V(preload == nullptr, false, "The preload data could not be created");
    SerializedAssetFileWriter writer(kMemSerialization);
    writer.SetBigEndian(false);
    writer.SetHasTypeTrees(true);
    const bool added = writer.AddObject(1, *preload);
    DeleteObjectInstance(preload);
    return added && writer.Write(out);
}

bool SerializeGlobalGameManagers(dynamic_array<uint8_t>& out)
{
    SerializedAssetFileWriter writer(kMemSerialization);
    writer.SetBigEndian(false);
    writer.SetHasTypeTrees(true);
    for (const GlobalManagerEntry& entry : GetGlobalManagerEntries())
    {
        Object* manager = entry.create();
        KORVA_FAIL_COND_V(manager == nullptr, false, "The manager of slot %d could not be created", entry.slot);
        const bool added = writer.AddObject(entry.slot + 1, *manager);
        DeleteObjectInstance(manager);
        if (!added)
            return false;
    }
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

    dynamic_array<uint8_t> managers(kMemSerialization);
    if (!SerializeGlobalGameManagers(managers))
    {
        KORVA_ERROR("The global managers could not be serialized");
        return false;
    }
    if (!WriteFileAtomically(JoinPath(dataFolder, "globalgamemanagers"), managers.data(), managers.size()))
        return false;

    // The global managers' assets and each scene's shared assets start with their preload list (local ID 1);
    // the game's assets do not need one yet, so the lists are empty.
    dynamic_array<uint8_t> preload(kMemSerialization);
    if (!SerializePreloadDataFile(preload))
        return false;
    if (!WriteFileAtomically(JoinPath(dataFolder, "globalgamemanagers.assets"), preload.data(), preload.size()))
        return false;
    const std::vector<GameSceneSource>& scenes = GetGameScenes();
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
        dynamic_array<uint8_t> sounds(kMemSerialization);
        core::string error;
        // Clip payloads are named relative to "Data", the player's current folder.
        const core::string soundFile = core::FormatString("level%zu.sounds", index);
        if (!SerializeScene(description, soundFile.c_str(), level, sounds, error))
        {
            KORVA_ERROR("%s", error.c_str());
            return false;
        }
        if (!sounds.empty() && !WriteFileAtomically(JoinPath(dataFolder, soundFile), sounds.data(), sounds.size()))
            return false;
        if (!WriteFileAtomically(JoinPath(dataFolder, core::FormatString("level%zu", index)), level.data(), level.size()) ||
            !WriteFileAtomically(JoinPath(dataFolder, core::FormatString("sharedassets%zu.assets", index)), preload.data(),
                                 preload.size()))
            return false;
    }
    return WriteFileAtomically(JoinPath(dataFolder, "boot.config"), kBootConfigText, std::strlen(kBootConfigText));
}
