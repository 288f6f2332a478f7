// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Reading the objects of an open serialized asset file, and the queries on its object table.
#include <algorithm>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFile.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileFormat.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/FileCacherRead.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace
{
// Installed by the scripting layer; null until then.
std::atomic<ScriptClassNameFunction> s_ScriptClassNameFunction{nullptr};

// Objects of built-in resource files get every hide flag but the seventh.
constexpr uint32_t kBuiltinResourceHideFlags = 63;
} // namespace

void SetScriptClassNameFunction(ScriptClassNameFunction function)
{
    s_ScriptClassNameFunction.store(function, std::memory_order_release);
}

void GenerateTypeTreeForObject(Object& object, TypeTree& tree, TransferFlags flags)
{
    TypeTree fresh(kMemTypeTree);
    tree.CopyFrom(fresh);
    TypeTreeBuildTransfer transfer(tree, flags, &object, object.GetType()->size);
    object.TransferVirtual(transfer);
}

const SerializedObjectEntry* SerializedAssetFile::FindObject(int64_t localID) const
{
    const SerializedObjectEntry* found =
        std::lower_bound(m_Objects.begin(), m_Objects.end(), localID,
                         [](const SerializedObjectEntry& entry, int64_t id) { return entry.m_LocalID < id; });
    return found != m_Objects.end() && found->m_LocalID == localID ? found : nullptr;
}

const Type* SerializedAssetFile::GetTypeOfObject(int64_t localID) const
{
    const SerializedObjectEntry* entry = FindObject(localID);
    return entry != nullptr ? m_Types[entry->m_TypeIndex].m_Type : nullptr;
}

bool SerializedAssetFile::GetObjectInfo(int64_t localID, const Type** outType, LocalFileReference* outScript,
                                        MemLabelId* outLabel) const
{
    const SerializedObjectEntry* entry = FindObject(localID);
    if (entry == nullptr)
        return false;
    const SerializedType& type = m_Types[entry->m_TypeIndex];
    *outType = type.m_Type;
    *outScript = LocalFileReference{-1, 0};
    if (type.m_ScriptIndex >= 0 && static_cast<size_t>(type.m_ScriptIndex) < m_ScriptTypes.size())
        *outScript = m_ScriptTypes[type.m_ScriptIndex];
    *outLabel = m_Label;
    return true;
}

void SerializedAssetFile::ListCreatableObjects(dynamic_array<int64_t>& out) const
{
    out.reserve(out.size() + m_Objects.size());
    for (const SerializedObjectEntry& entry : m_Objects)
    {
        const Type* type = m_Types[entry.m_TypeIndex].m_Type;
        if (type != nullptr && type->factory != nullptr)
            out.push_back(entry.m_LocalID);
    }
}

void SerializedAssetFile::DecideReadMode(SerializedType& type, Object& object)
{
    // Compare the stored layout with the running one once per type entry; objects of an unchanged class then
    // take the plain binary read without touching the tree again.
    TypeTree current(kMemTypeTree);
    GenerateTypeTreeForObject(object, current, m_Options | kTransferTypeComparison);
    const bool equal = type.m_StoredTypeTree != nullptr && TypeTreeEqual(type.m_StoredTypeTree->Root(), current.Root());
    type.m_ReadMode = equal ? kSerializedTypeReadBinary : kSerializedTypeReadGuided;
}

void SerializedAssetFile::ReadObject(int64_t localID, int mode, bool persistent, TypeTree** outTree, bool* outGuidedRead,
                                     Object& object)
{
    *outGuidedRead = false;
    const SerializedObjectEntry* entry = FindObject(localID);
    if (entry == nullptr)
        return;
    SerializedType& type = m_Types[entry->m_TypeIndex];
    if (m_HasTypeTrees && type.m_CompareAllowed != 0 && type.m_ReadMode == kSerializedTypeReadUndecided)
        DecideReadMode(type, object);

    TransferFlags flags = m_Options | kTransferFileReferences;
    if (m_IsBigEndian)
        flags |= kTransferSwapByteOrder;
    if (mode == 1)
        flags |= kTransferOnLoadingThread;

    object.SetIsPersistent(persistent);
    const uint64_t position = uint64_t(m_StartOffset) + entry->m_ByteStart;
    if (type.m_StoredTypeTree != nullptr && (type.m_ReadMode != kSerializedTypeReadBinary || m_IsBigEndian))
    {
        // Guided by the stored tree: fields are found by name, so a read that ends early is no fault.
        TypeTreeReadTransfer transfer;
        CacheStreamReader& stream =
            transfer.InitRead(type.m_StoredTypeTree->Root(), position, entry->m_ByteSize, flags, object.GetMemoryLabel());
        stream.Init(*m_Reader, position, entry->m_ByteSize);
        stream.SetObjectPathID(localID);
        object.Reset();
        object.TransferVirtual(transfer);
        const bool stopped = stream.IsStopped();
        object.SetDamaged(stream.IsDamaged());
        const uint64_t bytesRead = stream.End() - position;
        if (!stopped && bytesRead > entry->m_ByteSize)
            ReportSizeMismatch(object, type, bytesRead, entry->m_ByteSize);
        *outGuidedRead = true;
    }
    else if (!m_IsBigEndian)
    {
        // Byte-swapped data is never read through the binary kind. The file's object stream is opened once and
        // reopened on each object; an object read while another one of the file is being read (the stream is
        // open) takes a stream of its own. The stream is opened before the transfer is made, which then reads
        // the object's first field without a call.
        CacheStreamReader ownStream;
        CacheStreamReader& stream = m_ObjectStream.IsOpen() ? ownStream : m_ObjectStream;
        if (stream.GetProvider() == m_Reader)
            stream.Reopen(position, entry->m_ByteSize);
        else
            stream.Init(*m_Reader, position, entry->m_ByteSize);
        stream.SetObjectPathID(localID);
        stream.SetResourceImages(m_ResourceImages);
        BinaryReadTransfer transfer(stream, flags, object.GetMemoryLabel());
        object.TransferVirtual(transfer);
        // Through the transfer: it hands back the cursor its reads have reached.
        CacheStreamReader& read = transfer.GetStream();
        // A stopped read has reported its one error; where it ended says nothing more.
        const bool stopped = read.IsStopped();
        object.SetDamaged(read.IsDamaged());
        const uint64_t bytesRead = read.End() - position;
        if (!stopped && bytesRead != entry->m_ByteSize)
            ReportSizeMismatch(object, type, bytesRead, entry->m_ByteSize);
    }

    *outTree = type.m_StoredTypeTree;
    if ((m_Options & kTransferBuiltinResource) != 0)
        object.Object::SetHideFlags(kBuiltinResourceHideFlags); // the bits directly, not a subclass's propagation
}

void SerializedAssetFile::ReportSizeMismatch(Object& object, const SerializedType& type, uint64_t bytesRead,
                                             uint32_t expected) const
{
    const int read = static_cast<int>(bytesRead);
    const int stored = static_cast<int>(expected);
    if (type.GetClassID() == kScriptBehaviourClassID)
    {
        core::string script("script unknown or not yet loaded");
        core::string className;
        ScriptClassNameFunction function = s_ScriptClassNameFunction.load(std::memory_order_acquire);
        if (function != nullptr && function(object, className))
            script = Format("probably %s?", className.c_str());
        KORVA_ERROR("A script behaviour (%s) has a different serialization layout when loading. (Read %d bytes but "
                    "expected %d bytes)\nDid you #ifdef KORVA_EDITOR a section of your serialized properties in any of "
                    "your scripts?",
                    script.c_str(), read, stored);
    }
    else if (type.m_Type == nullptr)
    {
        KORVA_ERROR("Mismatched serialization in an unknown class. (Read %d bytes but expected %d bytes)", read, stored);
    }
    else if (type.m_Type->factory != nullptr)
    {
        KORVA_ERROR("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)",
                    type.m_Type->className, read, stored);
    }
    else
    {
        KORVA_ERROR("Mismatched serialization in the unknown class with type id '%d'. (Read %d bytes but expected %d bytes)",
                    type.GetClassID(), read, stored);
    }
}
