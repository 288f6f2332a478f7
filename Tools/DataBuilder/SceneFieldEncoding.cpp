// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/SceneFieldEncoding.h"

#include "Tools/DataBuilder/DataBuilder.h"

#include <iterator>

#include <algorithm>
#include <map>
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
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/SceneManager/Loading/PreloadData.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptAsset.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Serialize/Persistent/LocalIDWriteStore.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFile.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFileWriter.h"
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
#include "Tools/DataBuilder/ColourShader.h"
#include "Tools/DataBuilder/EffectShaders.h"
#include "Tools/DataBuilder/GUISkinWriter.h"
#include "Tools/DataBuilder/GlobalManagerEntries.h"
#include "Tools/DataBuilder/LightProbeBake.h"
#include "Tools/DataBuilder/LightmapBake.h"
#include "Tools/DataBuilder/SceneDescription.h"
#include "Tools/DataBuilder/ScriptFieldLayouts.h"
#include "Tools/DataBuilder/UIShaders.h"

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

// "ref<CLASS>" and "ref<CLASS>[]": CLASS; empty for any other type.
std::string ReferencedClass(const std::string& type)
{
    if (type.rfind("ref<", 0) != 0)
        return std::string();
    return type.substr(4, type.find('>') - 4);
}

namespace
{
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
} // namespace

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

namespace
{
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
} // namespace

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
