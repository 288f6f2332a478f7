// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/SerializedFile/SerializedAssetFileWriter.h"

#include <cstring>
#include <limits>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializedFile/ExternalFileReference.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFile.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileByteOrder.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileFormat.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/FileUtilities.h"

namespace
{
// Appends fields to a byte buffer in one byte order; Align counts from the buffer's start.
class SerializedFileByteSink
{
public:
    SerializedFileByteSink(dynamic_array<uint8_t>& out, bool swap) : m_Out(out), m_Swap(swap) {}

    template <class T> void Write(T value)
    {
        if (m_Swap)
            value = SwapBytes(value);
        // The write position is the buffer's current size, read anew on each call, so other code
        // may append to the same buffer between two writes, as WriteMetadata does with WriteBlob.
        const size_t at = m_Out.size();
        m_Out.resize_uninitialized(at + sizeof(T));
        // Copied bytewise because texts and one-byte fields can leave the position unaligned for
        // T.
        std::memcpy(m_Out.data() + at, &value, sizeof(T));
    }
    void WriteWords(const uint32_t (&words)[4])
    {
        for (uint32_t word : words)
            Write(word);
    }
    void WriteText(const char* text)
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
        // The extra byte is the terminating NUL, which is what ends the text in the file, as no
        // length is written.
        m_Out.insert(m_Out.end(), bytes, bytes + std::strlen(text) + 1);
    }
    // Rounds the size up to a multiple of 4 with zero bytes: 5 becomes 8, while 8 stays 8.
    void Align() { m_Out.resize_initialized((m_Out.size() + 3) & ~size_t(3), 0); }

private:
    dynamic_array<uint8_t>& m_Out;
    bool m_Swap;
};

uint64_t AlignObjectOffset(uint64_t offset)
{
    // Rounds up to the next multiple of 16: 20 gives 32, and 32 stays 32. The mask is widened
    // before it is inverted; a 32-bit mask would clear the upper half of a 64-bit offset.
    return (offset + kSerializedObjectAlignment - 1) & ~uint64_t(kSerializedObjectAlignment - 1);
}
} // namespace

SerializedAssetFileWriter::SerializedAssetFileWriter(MemLabelId label)
    : m_Label(label), m_Types(label), m_Objects(label), m_ObjectData(label), m_ScriptTypes(label), m_Externals(label),
      m_Strings(label)
{
}

SerializedAssetFileWriter::~SerializedAssetFileWriter()
{
    // SerializedType does not free its tree, and AddType gave each entry a tree of its own, so
    // each is deleted here exactly once.
    for (SerializedType& type : m_Types)
        KORVA_DELETE(type.m_StoredTypeTree, kMemTypeTree);
}

int32_t SerializedAssetFileWriter::AddType(const SerializedType& type)
{
    SerializedType& added = m_Types.emplace_back(type);
    // The copied record still points to the caller's tree, which must not be kept:
    // FindOrAddTypeOfObject passes a local one. Replacing the pointer even when it is null also
    // lets WriteMetadata use the tree of each entry without a check.
    added.m_StoredTypeTree = KORVA_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
    if (type.m_StoredTypeTree != nullptr)
        added.m_StoredTypeTree->CopyFrom(*type.m_StoredTypeTree);
    return static_cast<int32_t>(m_Types.size() - 1);
}

int32_t SerializedAssetFileWriter::FindOrAddTypeOfObject(Object& object)
{
    const Type* type = object.GetType();
    // An entry with a script or a stripped one does not match even if its class is the same, so a
    // class can have several entries in the table.
    for (size_t i = 0; i < m_Types.size(); ++i)
        if (m_Types[i].m_Type == type && m_Types[i].m_ScriptIndex == -1 && m_Types[i].m_IsStripped == 0)
            return static_cast<int32_t>(i);

    // The defaults, script index -1 and not stripped, are what the search above looks for, so the
    // next object of this class finds this entry.
    SerializedType entry;
    entry.m_Type = type;
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(object, tree, kTransferFileReferences);
    entry.m_StoredTypeTree = &tree;
    return AddType(entry);
}

bool SerializedAssetFileWriter::AddObjectData(int64_t localID, int32_t typeIndex, const void* data, uint32_t size)
{
    // SerializedAssetFile::FindObject finds objects by binary search, so the table must be sorted
    // and free of duplicates. After ID 5, both 3 and another 5 are refused and 6 is accepted; the
    // first object may have any ID.
    KORVA_FAIL_COND_V(!m_Objects.empty() && localID <= m_Objects.back().localID, false,
                      "Serialized file objects must be added in ascending local ID order (%lld after %lld)",
                      static_cast<long long>(localID), static_cast<long long>(m_Objects.back().localID));
    // The negative test comes first, as the cast would turn -1 into a huge index.
    KORVA_FAIL_COND_V(typeIndex < 0 || static_cast<size_t>(typeIndex) >= m_Types.size(), false,
                      "Serialized file object %lld names type entry %d of %d", static_cast<long long>(localID), typeIndex,
                      static_cast<int>(m_Types.size()));
    // The sum is made in 64 bits so that it cannot wrap. This also ensures that the start below
    // fits in 32 bits. Padding between objects is not counted here; Write checks the complete
    // size.
    KORVA_FAIL_COND_V(uint64_t(m_ObjectData.size()) + size > kSerializedFileMaxSize, false,
                      "Serialized file object %lld does not fit the format's 4 GB limit", static_cast<long long>(localID));

    // An offset into the unpadded collection buffer, not a file position; Write works out the
    // aligned positions.
    const uint32_t start = static_cast<uint32_t>(m_ObjectData.size());
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_ObjectData.insert(m_ObjectData.end(), bytes, bytes + size);
    m_Objects.push_back(ObjectRecord{localID, static_cast<uint32_t>(typeIndex), start, size});
    return true;
}

bool SerializedAssetFileWriter::AddObject(int64_t localID, Object& object)
{
    // The test sees the setting at the time of the call, and data already added is not converted
    // later, so the byte order has to be chosen before objects are added.
    KORVA_FAIL_COND_V(m_BigEndian, false, "Serialized file object %lld: big-endian object data is not written",
                      static_cast<long long>(localID));
    // The object's size is known only after its transfer, so it is written to blocks first and
    // then copied into the single contiguous buffer that AddObjectData takes.
    BlockMemoryCacheWriter blocks(m_Label);
    BinaryWriteTransfer transfer(kTransferFileReferences, object.GetMemoryLabel());
    transfer.GetStream().Init(blocks);
    object.TransferVirtual(transfer);
    transfer.GetStream().Finish();

    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.resize_uninitialized(blocks.GetLength());
    MemoryCacherReadBlocks reader(blocks.GetBlocks(), static_cast<int32_t>(blocks.GetLength()), blocks.GetBlockSize());
    reader.ReadDirect(data.data(), 0, data.size());
    return AddObjectData(localID, FindOrAddTypeOfObject(object), data.data(), static_cast<uint32_t>(data.size()));
}

int16_t SerializedAssetFileWriter::AddScriptType(const LocalFileReference& script)
{
    // Objects of one script share its row; type entries name rows by a 16-bit index.
    const auto found = m_ScriptRows.find({script.m_FileID, script.m_PathID});
    // Looked up before the limit is tested, so a known script still gets its row when the table is
    // full.
    if (found != m_ScriptRows.end())
        return found->second;
    // With 32767 rows the next index is 32767, the largest an int16_t holds; with 32768 rows none
    // is left.
    if (m_ScriptTypes.size() > static_cast<size_t>(std::numeric_limits<int16_t>::max()))
    {
        KORVA_ERROR("A serialized file holds at most %d script types", std::numeric_limits<int16_t>::max() + 1);
        return -1;
    }
    const auto row = static_cast<int16_t>(m_ScriptTypes.size());
    m_ScriptTypes.push_back(script);
    m_ScriptRows.emplace(std::make_pair(script.m_FileID, script.m_PathID), row);
    return row;
}

int32_t SerializedAssetFileWriter::AddExternalReference(const ExternalFileReference& reference)
{
    // The path is kept as an offset because m_Strings may move its memory as it grows. The offset
    // must be taken before the insertion.
    ExternalRecord record{m_Strings.size(), reference.m_Type, {}};
    std::memcpy(record.guid, reference.m_GUID.data, sizeof(record.guid));
    m_Strings.insert(m_Strings.end(), reference.m_Path.c_str(), reference.m_Path.c_str() + reference.m_Path.size() + 1);
    m_Externals.push_back(record);
    // The size after adding makes the IDs start at 1. Equal references are not merged: adding one
    // twice gives two IDs.
    return static_cast<int32_t>(m_Externals.size());
}

void SerializedAssetFileWriter::WriteMetadata(dynamic_array<uint8_t>& out, const dynamic_array<uint32_t>& objectStarts) const
{
    SerializedFileByteSink sink(out, m_BigEndian);
    sink.WriteText(kSerializedFileEngineVersion);
    sink.Write(kSerializedFileTargetPlatform);
    sink.Write(static_cast<uint8_t>(m_HasTypeTrees ? 1 : 0));

    sink.Write(static_cast<int32_t>(m_Types.size()));
    for (const SerializedType& type : m_Types)
    {
        const int32_t classID = type.GetClassID();
        sink.Write(classID);
        sink.Write(type.m_IsStripped);
        sink.Write(type.m_ScriptIndex);
        // The script ID is present only in these cases and has no flag of its own, so a reader
        // must repeat this test on the class ID and script index just written. For other entries
        // the type hash follows directly.
        if (classID == -1 || classID == kScriptBehaviourClassID || type.m_ScriptIndex >= 0)
            sink.WriteWords(type.m_ScriptID);
        sink.WriteWords(type.m_TypeHash);
        if (m_HasTypeTrees)
            type.m_StoredTypeTree->WriteBlob(out, m_BigEndian);
    }

    sink.Write(static_cast<int32_t>(m_Objects.size()));
    for (size_t i = 0; i < m_Objects.size(); ++i)
    {
        const ObjectRecord& object = m_Objects[i];
        // A record takes 8 + 4 + 4 + 4 = 20 bytes, so padding can only occur before the first one.
        // The metadata begins at file offset 20, itself a multiple of 4, so the alignment holds in
        // the file as well.
        sink.Align();
        sink.Write(object.localID);
        sink.Write(objectStarts[i]);
        sink.Write(object.size);
        sink.Write(object.typeIndex);
    }

    sink.Write(static_cast<int32_t>(m_ScriptTypes.size()));
    for (const LocalFileReference& script : m_ScriptTypes)
    {
        sink.Write(script.m_FileID);
        // Only the path ID is aligned; the file ID before it follows the preceding field without
        // padding.
        sink.Align();
        sink.Write(script.m_PathID);
    }

    sink.Write(static_cast<int32_t>(m_Externals.size()));
    for (const ExternalRecord& external : m_Externals)
    {
        sink.WriteText("");
        sink.WriteWords(external.guid);
        sink.Write(external.type);
        sink.WriteText(m_Strings.data() + external.pathStart);
    }
    sink.WriteText(""); // user text
}

bool SerializedAssetFileWriter::Write(dynamic_array<uint8_t>& out) const
{
    out.clear();
    // Object positions relative to the data offset, each at the object alignment.
    dynamic_array<uint32_t> objectStarts(kMemTempAlloc);
    objectStarts.reserve(m_Objects.size());
    // Padding can push the total past 32 bits even though AddObjectData limited the raw bytes. A
    // start cut off by the cast below does no harm, since the size check then refuses the file.
    uint64_t dataSize = 0;
    for (const ObjectRecord& object : m_Objects)
    {
        // Objects of 20 and 5 bytes start at 0 and 32 and give a data size of 37; the last object
        // gets no padding.
        dataSize = AlignObjectOffset(dataSize);
        objectStarts.push_back(static_cast<uint32_t>(dataSize));
        dataSize += object.size;
    }

    dynamic_array<uint8_t> metadata(kMemTempAlloc);
    // The data offset depends on the metadata's size, so the metadata is built first. That works
    // because the object starts in it are relative to the data offset: 100 bytes of metadata end
    // at 120 and put the data at 128.
    WriteMetadata(metadata, objectStarts);
    const uint64_t dataOffset = AlignObjectOffset(kSerializedFileHeaderSize + metadata.size());
    const uint64_t fileSize = dataOffset + dataSize;
    KORVA_FAIL_COND_V(fileSize > kSerializedFileMaxSize, false, "Serialized file of %llu bytes exceeds the format's 4 GB limit",
                      static_cast<unsigned long long>(fileSize));

    // The zero fill supplies the padding and the reserved header bytes, which nothing below
    // writes.
    out.resize_initialized(static_cast<size_t>(fileSize), 0);
    const uint32_t header[4] = {static_cast<uint32_t>(metadata.size()), static_cast<uint32_t>(fileSize),
                                kSerializedFileWriteVersion, static_cast<uint32_t>(dataOffset)};
    for (int i = 0; i < 4; ++i)
    {
        // Swapped whatever m_BigEndian says, because a reader needs these fields before it knows
        // the file's byte order from byte 16.
        const uint32_t bigEndian = SwapBytes(header[i]);
        std::memcpy(out.data() + 4 * i, &bigEndian, sizeof(bigEndian));
    }
    out[16] = m_BigEndian ? 1 : 0;
    std::memcpy(out.data() + kSerializedFileHeaderSize, metadata.data(), metadata.size());
    for (size_t i = 0; i < m_Objects.size(); ++i)
    {
        // Objects without data may leave the data buffer unallocated; copying from it is then not allowed.
        if (m_Objects[i].size != 0)
            std::memcpy(out.data() + dataOffset + objectStarts[i], m_ObjectData.data() + m_Objects[i].dataStart,
                        m_Objects[i].size);
    }
    return true;
}

bool SerializedAssetFileWriter::WriteToFile(const core::string& path) const
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Write has already logged the reason, and the path has not been touched yet.
    if (!Write(bytes))
        return false;
    KORVA_FAIL_COND_V(!WriteBytesToFile(bytes.data(), bytes.size(), path), false, "Serialized file '%s' could not be written",
                      path.c_str());
    return true;
}
