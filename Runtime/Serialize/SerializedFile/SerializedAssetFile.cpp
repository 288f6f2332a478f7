// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Opening a serialized asset file: the header, the metadata in either byte order and the fix-up of object
// types. Reading the objects themselves is in SerializedAssetFileObjects.cpp.
//
// Metadata, fields back to back in the file's byte order ("aligned" = the cursor first moves to a multiple
// of 4 counted from the metadata's start); the version that introduced a field is in brackets:
//   engine version text [7], target platform u32 [8], has-type-trees u8 [13],
//   type count i32, per type: class ID i32, stripped u8 [16], script index i16 [17],
//       script ID 4 x u32 [13, class -1 or 114 or a script index], type hash 4 x u32 [13], type tree,
//   skipped i32 [7 to 13],
//   object count i32, per object: local ID (i32, from 14 aligned i64), byte start u32, byte size u32,
//       type u32, class ID i16 [up to 15], 2 skipped bytes [up to 10], script index i16 [11 to 16],
//       stripped u8 [15, 16],
//   script types [11]: count i32, per entry: file index i32, local ID (i32, from 14 aligned i64),
//   external references: count i32, per entry: ignored text [6], GUID 4 x u32 [5], type i32 [5], path text,
//   user text [5].
#include "Runtime/Serialize/SerializedFile/SerializedAssetFile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializedFile/ClassIDRedirects.h"
#include "Runtime/Serialize/SerializedFile/ExternalFileReference.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileByteOrder.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileFormat.h"
#include "Runtime/Serialize/Transfer/FileCacherRead.h"
#include "Runtime/Serialize/Transfer/ResourceImage.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/HashMap.h"
#include "Runtime/Utilities/StringComparison.h"
#include "Runtime/Utilities/TextUtilities.h"

// A bounds-checked cursor over the metadata held in memory. A read that does not fit fails the cursor and
// yields zero; every later read fails too, so callers test Failed() once after a group of fields.
class SerializedAssetFile::MetadataCursor
{
public:
    // The cursor does not own the buffer. It keeps the start because alignment is counted from
    // there, not from the start of the file.
    MetadataCursor(const uint8_t* begin, const uint8_t* end, bool swap)
        : m_Begin(begin), m_Cursor(begin), m_End(end), m_Swap(swap)
    {
    }

    bool Swaps() const { return m_Swap; }
    bool Failed() const { return m_Failed; }
    bool AtEnd() const { return !m_Failed && m_Cursor == m_End; }
    // Zero after a failure, so count checks that divide the remaining bytes by an entry size
    // reject any positive count as well.
    size_t Remaining() const { return m_Failed ? 0 : static_cast<size_t>(m_End - m_Cursor); }
    /// The raw cursor, for readers of embedded structures (type trees) that move it themselves.
    const uint8_t*& Position() { return m_Cursor; }
    const uint8_t* End() const { return m_End; }

    template <class T> T Read()
    {
        // The size is compared with the bytes left before the pointer moves, so the cursor never
        // passes the end.
        if (m_Failed || Remaining() < sizeof(T))
        {
            m_Failed = true;
            return T(0);
        }
        const T value = LoadValue<T>(m_Cursor, m_Swap);
        m_Cursor += sizeof(T);
        return value;
    }
    void ReadWords(uint32_t (&words)[4])
    {
        for (uint32_t& word : words)
            word = Read<uint32_t>();
    }
    void Skip(size_t count)
    {
        if (m_Failed || Remaining() < count)
            m_Failed = true;
        else
            m_Cursor += count;
    }
    void Align()
    {
        // Offset 5 rounds up to 8 and skips 3 bytes; offset 8 stays where it is. Going through
        // Skip means that padding cut off by the end of the buffer fails the cursor too.
        const size_t offset = static_cast<size_t>(m_Cursor - m_Begin);
        Skip(((offset + 3) & ~size_t(3)) - offset);
    }
    /// The text up to its NUL, the cursor after the NUL. A text without NUL before the end fails the cursor.
    const char* ReadText()
    {
        // An empty remainder may be a null buffer, which memchr must not see.
        if (m_Failed || Remaining() == 0)
        {
            m_Failed = true;
            return "";
        }
        const void* terminator = std::memchr(m_Cursor, 0, Remaining());
        if (terminator == nullptr)
        {
            m_Failed = true;
            return "";
        }
        // The result points into the metadata buffer and is valid only as long as that buffer, so
        // a text that must outlive ReadHeader has to be copied.
        const char* text = reinterpret_cast<const char*>(m_Cursor);
        m_Cursor = static_cast<const uint8_t*>(terminator) + 1;
        return text;
    }

private:
    const uint8_t* m_Begin;
    const uint8_t* m_Cursor;
    const uint8_t* m_End;
    bool m_Swap;
    bool m_Failed = false;
};

SerializedAssetFile::SerializedAssetFile(MemLabelId label)
    : m_Types(label), m_Label(label), m_Objects(label), m_ScriptTypes(label), m_ExternalBlocks(label)
{
}

SerializedAssetFile::~SerializedAssetFile()
{
    KORVA_DELETE(m_Reader, m_Label);
    for (ResourceImage*& image : m_ResourceImages)
        KORVA_DELETE(image, kMemFile);
    // The references were constructed one by one in raw blocks, so their destructors must run by
    // hand before the blocks are freed. Only the first m_ExternalCount slots hold objects; the
    // rest of the last block was never constructed.
    for (int32_t i = 0; i < m_ExternalCount; ++i)
        const_cast<ExternalFileReference&>(GetExternalReference(i)).~ExternalFileReference();
    for (ExternalFileReference* block : m_ExternalBlocks)
        KORVA_FREE(m_Label, block);
    // Each entry owns its tree. CopyTypeTree makes a separate tree for the new entry, so no tree
    // is deleted twice here.
    for (SerializedType& type : m_Types)
        KORVA_DELETE(type.m_StoredTypeTree, kMemTypeTree);
}

void SerializedAssetFile::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes writes of other threads, done before they released, visible
    // before the deletion.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        KORVA_DELETE(this, m_Label);
}

core::string SerializedAssetFile::GetPath() const
{
    // The reader exists only once Open has run; before that the path is empty.
    return m_Reader != nullptr ? m_Reader->GetSourceName() : core::string();
}

// Creates the reader, takes over the images, checks the length and leaves the rest to ReadHeader,
// whose result code it returns. Call it once per object: the reader and image slots are assigned
// without freeing what they held. After a failure the object still has to be released, which frees
// both.
int SerializedAssetFile::Open(const core::string& path, ResourceImage* images[kResourceImageSlotCount], uint64_t cacheBlockSize,
                              bool readAhead, TransferFlags options, uint32_t startOffset, int64_t size)
{
    m_StartOffset = startOffset;
    m_Reader = KORVA_NEW(FileCacherRead, m_Label)(m_Label, path, cacheBlockSize, readAhead);
    // The images belong to the file from here on, whatever the outcome, so a failed open frees them too.
    for (int i = 0; i < kResourceImageSlotCount; ++i)
        m_ResourceImages[i] = images != nullptr ? images[i] : nullptr;

    const uint64_t length = m_Reader->GetLength();
    if (length > kSerializedFileMaxSize)
    {
        KORVA_ERROR("Serialized file size of %s (%llu bytes) exceeds maximum. File name: %s.  Serialized files over %s "
                    "(%llu bytes) cannot be loaded by the player.  Some likely ways to reduce this are utilizing asset "
                    "bundles, re-balancing asset locations, or limiting their serialized size e.g. limiting the maximum "
                    "texture sizes.",
                    FormatBytes(static_cast<int64_t>(length)).c_str(), static_cast<unsigned long long>(length), path.c_str(),
                    FormatBytes(static_cast<int64_t>(kSerializedFileMaxSize)).c_str(),
                    static_cast<unsigned long long>(kSerializedFileMaxSize));
        return kSerializedFileOpenTooLarge;
    }

    // A size of -1 makes everything up to the source's length readable.
    m_ReadableEnd = size == -1 ? length : static_cast<uint64_t>(size);
    m_Options = options | kTransferSerializedFileOption;
    // Only a first setting: ReadHeader replaces it with the endianness byte stored in the file.
    m_IsBigEndian = (options & kTransferSwapByteOrder) != 0;
    return ReadHeader();
}

// Checks the header, works out where metadata and object data lie for the file's version, loads
// the metadata into memory, parses it and then remaps the object types. The tables are complete
// only when this returns kSerializedFileOpenOK.
int SerializedAssetFile::ReadHeader()
{
    // Every test fails without a message; the persistent manager reports the result code.
    const uint64_t start = m_StartOffset;
    // The start is held in 64 bits so that adding 32-bit sizes from the file to it cannot wrap and
    // slip past the range tests.
    if (start + kSerializedFileHeaderSize > m_ReadableEnd)
        return kSerializedFileOpenInvalid;

    uint8_t raw[kSerializedFileHeaderSize];
    m_Reader->ReadDirect(raw, start, sizeof(raw));
    SerializedFileHeader header;
    // The header fields are swapped in every file; the endianness byte governs only the metadata
    // and the object data behind it.
    header.m_MetadataSize = LoadValue<uint32_t>(raw + 0, true);
    header.m_FileSize = LoadValue<uint32_t>(raw + 4, true);
    header.m_Version = LoadValue<uint32_t>(raw + 8, true);
    header.m_DataOffset = LoadValue<uint32_t>(raw + 12, true);
    header.m_Endianness = raw[16];

    if (header.m_MetadataSize == 0xFFFFFFFFu || header.m_Version == 1)
        return kSerializedFileOpenInvalid;
    if (header.m_Version > kSerializedFileMaxVersion)
        return kSerializedFileOpenTooNew;

    // From here the two file layouts are reduced to the same few values. Object positions and
    // objectEnd count from the start of the serialized file, while metadataPosition already
    // includes the start offset in the source.
    const uint32_t version = header.m_Version;
    const uint32_t fileSize = header.m_FileSize;
    uint8_t endianness = 0;
    uint64_t metadataPosition = 0;
    uint32_t metadataSize = 0;
    uint32_t dataOffset = 0;
    uint32_t objectEnd = 0;
    if (version >= 9)
    {
        if (header.m_DataOffset > fileSize || start + fileSize > m_ReadableEnd || fileSize == 0 || fileSize == 0xFFFFFFFFu)
            return kSerializedFileOpenInvalid;
        // The metadata must lie inside the file, so that reading it never runs past the file.
        if (uint64_t(kSerializedFileHeaderSize) + header.m_MetadataSize > fileSize)
            return kSerializedFileOpenInvalid;
        endianness = header.m_Endianness;
        metadataPosition = start + kSerializedFileHeaderSize;
        metadataSize = header.m_MetadataSize;
        dataOffset = header.m_DataOffset;
        objectEnd = fileSize;
    }
    else
    {
        // Old files keep the metadata at their end, behind one endianness byte.
        if (header.m_MetadataSize == 0 || header.m_MetadataSize > fileSize || start + fileSize > m_ReadableEnd)
            return kSerializedFileOpenInvalid;
        // With a file size of 1000 and a metadata size of 200, the endianness byte is at 800, the
        // metadata takes the 199 bytes from 801 and objects must end by 800. The test above rules
        // out a metadata size of 0, which would make the subtraction of 1 wrap.
        const uint32_t metadataStart = fileSize - header.m_MetadataSize;
        m_Reader->ReadDirect(&endianness, start + metadataStart, 1);
        metadataPosition = start + metadataStart + 1;
        metadataSize = header.m_MetadataSize - 1;
        objectEnd = metadataStart;
    }
    if (endianness > 1)
        return kSerializedFileOpenInvalid;
    // Must be set before the metadata is parsed: ReadOldScriptReference uses it to decode object
    // data during that step.
    m_IsBigEndian = endianness;

    // This buffer backs every text the cursor hands out and is gone when the function returns.
    dynamic_array<uint8_t> metadata(kMemSerialization);
    metadata.resize_uninitialized(metadataSize);
    if (metadataSize != 0)
        m_Reader->ReadDirect(metadata.data(), metadataPosition, metadataSize);
    const bool read = m_IsBigEndian ? ReadMetadataBigEndian(version, dataOffset, metadata.data(), metadataSize, objectEnd)
                                    : ReadMetadataLittleEndian(version, dataOffset, metadata.data(), metadataSize, objectEnd);
    if (!read)
        return kSerializedFileOpenInvalid;
    // Remapping needs the script types and external references, which follow the object table in
    // the metadata, so it has to wait until everything is read.
    RemapObjectTypes();
    return kSerializedFileOpenOK;
}

namespace
{
// Two objects whose byte ranges overlap would read each other's data: a damaged start can make an object read
// another one's fields as its own (a transform reading a parent that leads back to itself). Empty ranges share
// nothing. On overlap returns false with the two objects' local IDs.
bool ObjectRangesAreDisjoint(const dynamic_array<SerializedObjectEntry>& objects, int64_t* outFirst, int64_t* outSecond)
{
    // Pointers are sorted instead of the entries, because the object table itself must stay in
    // local ID order for its binary search.
    dynamic_array<const SerializedObjectEntry*> byStart(kMemTempAlloc);
    byStart.reserve(objects.size());
    for (const SerializedObjectEntry& entry : objects)
        if (entry.m_ByteSize != 0)
            byStart.push_back(&entry);
    std::sort(byStart.begin(), byStart.end(),
              [](const SerializedObjectEntry* a, const SerializedObjectEntry* b) { return a->m_ByteStart < b->m_ByteStart; });
    // Comparing neighbours is enough: an object that reaches into a later one also reaches into
    // the one right after it, which starts no later. A range of 16 bytes at 0 followed by a start
    // at 16 only touches and passes; 17 bytes would overlap.
    for (size_t i = 1; i < byStart.size(); ++i)
    {
        const SerializedObjectEntry& previous = *byStart[i - 1];
        if (uint64_t(previous.m_ByteStart) + previous.m_ByteSize > byStart[i]->m_ByteStart)
        {
            *outFirst = previous.m_LocalID;
            *outSecond = byStart[i]->m_LocalID;
            return false;
        }
    }
    return true;
}
} // namespace

bool SerializedAssetFile::ReadMetadataLittleEndian(uint32_t version, uint32_t dataOffset, const uint8_t* metadata,
                                                   uint32_t metadataSize, uint32_t objectEnd)
{
    MetadataCursor cursor(metadata, metadata + metadataSize, false);
    return ReadMetadata(cursor, version, dataOffset, objectEnd);
}

bool SerializedAssetFile::ReadMetadataBigEndian(uint32_t version, uint32_t dataOffset, const uint8_t* metadata,
                                                uint32_t metadataSize, uint32_t objectEnd)
{
    MetadataCursor cursor(metadata, metadata + metadataSize, true);
    return ReadMetadata(cursor, version, dataOffset, objectEnd);
}

// Reads the metadata strictly front to back, since each field's position depends on those before
// it. When it returns false, the tables keep what was read so far and the destructor frees it.
bool SerializedAssetFile::ReadMetadata(MetadataCursor& cursor, uint32_t version, uint32_t dataOffset, uint32_t objectEnd)
{
    const char* engineVersion = "";
    // Kept for the check after the object table, because whether the version matters depends on
    // the objects and type trees.
    if (version >= 7)
        engineVersion = cursor.ReadText();

    // Files before version 13 have no flag for this and are read as always carrying type trees.
    bool hasTypeTrees = true;
    if (version >= 8)
    {
        const uint32_t platform = cursor.Read<uint32_t>();
        if (cursor.Failed())
            return false;
        m_TargetPlatform = static_cast<int32_t>(platform);
        // Files before version 8 store no platform, so they are not tested here.
        if (platform != kSerializedFileTargetPlatform)
        {
            KORVA_ERROR("The file can not be loaded because it was created for another build target that is not "
                        "compatible with this platform.\nPlease make sure to build AssetBundles using the build target "
                        "platform that it is used by.\nFile's Build target is: %d\n",
                        static_cast<int>(platform));
            return false;
        }
        if (version >= 13)
            hasTypeTrees = cursor.Read<uint8_t>() != 0;
    }
    m_HasTypeTrees = hasTypeTrees;

    const int32_t typeCount = cursor.Read<int32_t>();
    if (cursor.Failed())
        return false;
    // In these versions an object whose stored type is not in the table falls back to entry 0, so
    // the table must have at least one entry.
    if (version <= 15 && typeCount <= 0)
    {
        KORVA_ERROR("Unable to load type information from this file.");
        return false;
    }
    // Every type entry takes at least its 4-byte class ID, which bounds the table before it is allocated.
    if (typeCount < 0 || static_cast<size_t>(typeCount) > cursor.Remaining() / 4)
        return false;
    m_Types.resize_initialized(static_cast<size_t>(typeCount), SerializedType());

    // One first-use mark per type entry: an entry of an old file takes the stripped flag and script index of
    // its first object. Entries added later by FindOrAddType start unmarked.
    dynamic_array<uint8_t> firstUse(kMemTempAlloc);
    // From version 17 the type entries store their own stripped flag and script index, so nothing
    // is left to take from an object and all of them start as marked.
    firstUse.resize_initialized(static_cast<size_t>(typeCount), version >= 17 ? 1 : 0);
    core::hash_map<int32_t, int32_t> storedIDToIndex(kMemTempAlloc);
    for (int32_t i = 0; i < typeCount; ++i)
    {
        int32_t storedID = -1;
        if (!ReadType(m_Types[i], version, hasTypeTrees, cursor, &storedID))
            return false;
        // Before version 16 objects name their type by this stored ID; later ones hold the index
        // into the type table directly. If two entries share a stored ID, the later one wins.
        if (version < 16)
            storedIDToIndex[storedID] = i;
    }

    if (version >= 7 && version <= 13)
        cursor.Skip(4);
    const int32_t objectCount = cursor.Read<int32_t>();
    // The smallest object entry is 16 bytes: local ID, start, size and type at 4 bytes each. With
    // 160 bytes left, a count above 10 is refused before any memory is reserved.
    if (cursor.Failed() || objectCount < 0 || static_cast<size_t>(objectCount) > cursor.Remaining() / 16)
        return false;
    m_Objects.reserve(static_cast<size_t>(objectCount));

    for (int32_t i = 0; i < objectCount; ++i)
    {
        int64_t localID = 0;
        if (version >= 14)
        {
            cursor.Align();
            localID = cursor.Read<int64_t>();
        }
        else
        {
            localID = cursor.Read<int32_t>();
        }
        uint32_t byteStart = cursor.Read<uint32_t>();
        const uint32_t byteSize = cursor.Read<uint32_t>();
        const uint32_t storedType = cursor.Read<uint32_t>();
        int32_t classID = -1;
        if (version <= 15)
            classID = cursor.Read<int16_t>();
        if (version <= 10)
            cursor.Skip(2);
        int16_t scriptIndex = -1;
        if (version >= 11 && version <= 16)
            scriptIndex = cursor.Read<int16_t>();
        uint8_t stripped = 0;
        if (version == 15 || version == 16)
            stripped = cursor.Read<uint8_t>();
        // One test covers the whole entry, as a failed read returns zero and the cursor stays
        // failed. It must come before the values are used as an index or a position.
        if (cursor.Failed())
            return false;

        uint32_t typeIndex = 0;
        if (version >= 16)
        {
            // The index comes straight from the file and is used on m_Types below without another
            // check, so it is tested here.
            typeIndex = storedType;
            if (typeIndex >= m_Types.size())
                return false;
        }
        else
        {
            // The stored type only picks a candidate entry; the object's own class ID then decides
            // whether the entry fits.
            auto found = storedIDToIndex.find(static_cast<int32_t>(storedType));
            typeIndex = found != storedIDToIndex.end() ? static_cast<uint32_t>(found->second) : 0;
            const Type* objectType = GetTypeForClassID(classID);
            // An entry without a class takes it from the object. This covers table entries with a
            // negative stored ID, for which ReadType sets no type.
            if (m_Types[typeIndex].m_Type == nullptr || m_Types[typeIndex].GetClassID() == -1)
            {
                m_Types[typeIndex].m_Type = objectType;
                m_Types[typeIndex].m_CompareAllowed = 0;
            }
            else if (m_Types[typeIndex].GetClassID() != classID)
            {
                // The entry belongs to another class, say 4 where the object says 5, so the object
                // moves to an entry of its own class. The old index is passed as the hint so that
                // its type hash and tree, which describe the stored bytes, can be carried over.
                typeIndex =
                    static_cast<uint32_t>(FindOrAddType(objectType, stripped != 0, scriptIndex, static_cast<int32_t>(typeIndex)));
                m_Types[typeIndex].m_CompareAllowed = 0;
            }
        }

        // Starts are stored relative to the data offset and become relative to the serialized
        // file: 64 with a data offset of 4096 gives 4160. The sum is made in 64 bits so that one
        // beyond 32 bits is rejected instead of wrapping to a small position.
        const uint64_t absoluteStart = uint64_t(byteStart) + dataOffset;
        if (absoluteStart > 0xFFFFFFFFu)
            return false;
        byteStart = static_cast<uint32_t>(absoluteStart);

        if (version <= 16)
        {
            // Up to version 10 there is no stored script index, so it is derived from the object's
            // data, at the start position worked out above. Equal references share a slot:
            // behaviours using scripts A, B and A get the indices 0, 1 and 0.
            if (version <= 10 && m_Types[typeIndex].GetClassID() == kScriptBehaviourClassID)
            {
                LocalFileReference script;
                if (m_Types[typeIndex].m_StoredTypeTree == nullptr ||
                    !ReadOldScriptReference(m_Types[typeIndex], byteStart, objectEnd, &script))
                {
                    KORVA_ERROR("Script extraction failure");
                    return false;
                }
                size_t index = 0;
                while (index < m_ScriptTypes.size() &&
                       (m_ScriptTypes[index].m_FileID != script.m_FileID || m_ScriptTypes[index].m_PathID != script.m_PathID))
                    ++index;
                if (index == m_ScriptTypes.size())
                    m_ScriptTypes.push_back(script);
                scriptIndex = static_cast<int16_t>(index);
            }
            // FindOrAddType may have appended an entry for this object; the marks must grow with
            // the table before they are indexed.
            if (firstUse.size() < m_Types.size())
                firstUse.resize_initialized(m_Types.size(), 0);
            // This reference is valid only until the next FindOrAddType, which may move the table.
            // Use m_Types with an index after that.
            SerializedType& entry = m_Types[typeIndex];
            // The first object of an entry sets its stripped flag and script index, and later
            // objects are measured against them.
            if (firstUse[typeIndex] == 0)
            {
                entry.m_IsStripped = stripped;
                entry.m_ScriptIndex = scriptIndex;
                firstUse[typeIndex] = 1;
            }
            // Stripped and unstripped objects may not share an entry, so a mismatch rejects the
            // file. A different script index is no error: the object moves to an entry with the
            // same class and flag and its own script index, which is added if there is none.
            if ((stripped != 0) != (entry.m_IsStripped != 0))
            {
                KORVA_ERROR("Invalid serialized file. File: \"%s\"", GetPath().c_str());
                return false;
            }
            if (scriptIndex != entry.m_ScriptIndex)
                typeIndex = static_cast<uint32_t>(
                    FindOrAddType(entry.m_Type, stripped != 0, scriptIndex, static_cast<int32_t>(typeIndex)));
        }

        // For files before version 9 objectEnd is where the metadata begins, so an object cannot
        // reach into it. An empty object right at the end is accepted.
        if (uint64_t(byteStart) + byteSize > objectEnd)
            return false;
        // Objects are looked up by binary search: a table out of ascending order would hide some of them.
        if (!m_Objects.empty() && localID <= m_Objects.back().m_LocalID)
        {
            KORVA_ERROR("Invalid serialized file: the object table of \"%s\" is not in ascending order of local IDs "
                        "(%lld after %lld)",
                        GetPath().c_str(), static_cast<long long>(localID), static_cast<long long>(m_Objects.back().m_LocalID));
            return false;
        }
        // The test above also refuses an ID equal to the previous one, so local IDs in the table
        // are unique.
        m_Objects.push_back(SerializedObjectEntry{localID, byteStart, byteSize, typeIndex});
    }
    int64_t firstShared = 0;
    int64_t secondShared = 0;
    // Needs the complete table, because objects are ordered by local ID and not by position.
    if (!ObjectRangesAreDisjoint(m_Objects, &firstShared, &secondShared))
    {
        KORVA_ERROR("Invalid serialized file: the objects %lld and %lld of \"%s\" overlap in the file's data",
                    static_cast<long long>(firstShared), static_cast<long long>(secondShared), GetPath().c_str());
        return false;
    }

    // Without type trees the file does not describe how its objects are laid out, so it must come
    // from the matching engine version. Files without objects, files with type trees and built-in
    // resources skip the check.
    if (!m_Objects.empty() && !hasTypeTrees && (m_Options & kTransferBuiltinResource) == 0 && !CheckEngineVersion(engineVersion))
        return false;

    if (version >= 11)
    {
        const int32_t scriptTypeCount = cursor.Read<int32_t>();
        // An entry takes at least 8 bytes, a file index and a 32-bit local ID. With 64-bit IDs it
        // takes more, so this is only an upper bound for the reservation.
        if (cursor.Failed() || scriptTypeCount < 0 || static_cast<size_t>(scriptTypeCount) > cursor.Remaining() / 8)
            return false;
        m_ScriptTypes.reserve(m_ScriptTypes.size() + static_cast<size_t>(scriptTypeCount));
        for (int32_t i = 0; i < scriptTypeCount; ++i)
        {
            LocalFileReference script;
            script.m_FileID = cursor.Read<int32_t>();
            if (version >= 14)
            {
                cursor.Align();
                script.m_PathID = cursor.Read<int64_t>();
            }
            else
            {
                script.m_PathID = cursor.Read<int32_t>();
            }
            // A failed read needs no test here: the cursor stays failed and the check after the
            // external count rejects the file.
            m_ScriptTypes.push_back(script);
        }
    }

    const int32_t externalCount = cursor.Read<int32_t>();
    // The only part of an entry that every version has is the path, which takes at least its NUL,
    // so one byte per entry bounds the count.
    if (cursor.Failed() || externalCount < 0 || static_cast<size_t>(externalCount) > cursor.Remaining())
        return false;
    for (int32_t i = 0; i < externalCount; ++i)
    {
        ExternalFileReference reference;
        // The text is not used but must be read, as only its NUL tells where the next field
        // starts.
        if (version >= 6)
            cursor.ReadText();
        if (version >= 5)
        {
            cursor.ReadWords(reference.m_GUID.data);
            reference.m_Type = cursor.Read<int32_t>();
        }
        reference.m_Path.assign(cursor.ReadText());
        if (cursor.Failed())
            return false;
        // Reached only if the whole entry was read, so a cut-off path is never stored. The slot
        // gets its own copy of the path.
        AddExternalReference(reference);
    }

    if (version >= 5)
        cursor.ReadText();
    // Every byte must be used up. Bytes left over mean the fields were not where this version puts
    // them, and that counts as a failure like reading too far.
    return cursor.AtEnd();
}

// Fills one entry of the type table. The stored ID is handed out only before version 16; from then
// on the caller's value is left alone.
bool SerializedAssetFile::ReadType(SerializedType& entry, uint32_t version, bool hasTypeTrees, MetadataCursor& cursor,
                                   int32_t* outStoredID)
{
    int32_t classID = cursor.Read<int32_t>();
    if (version >= 16)
    {
        entry.m_IsStripped = cursor.Read<uint8_t>();
    }
    else
    {
        *outStoredID = classID;
        entry.m_IsStripped = 0;
        entry.m_ScriptIndex = -1;
        // The raw ID goes to the caller first, then negative ones are folded to -1. A stored -3
        // therefore stays the key -3 that objects refer to, while the entry itself has no class
        // until an object supplies one.
        if (classID < 0)
            classID = -1;
    }
    if (cursor.Failed())
        return false;
    entry.m_Type = GetTypeForClassID(classID);

    if (version >= 17)
        entry.m_ScriptIndex = cursor.Read<int16_t>();
    if (version >= 13)
    {
        // The script index must already be read here, because it helps decide whether the four
        // script ID words are present. Reading them for the wrong types would shift every field
        // that follows.
        if (classID == -1 || classID == kScriptBehaviourClassID || entry.m_ScriptIndex >= 0)
            cursor.ReadWords(entry.m_ScriptID);
        else if (classID == kAlwaysGuidedReadClassID)
            entry.m_ReadMode = kSerializedTypeReadGuided;
        cursor.ReadWords(entry.m_TypeHash);
    }
    if (cursor.Failed())
        return false;

    if (hasTypeTrees)
    {
        TypeTree* tree = KORVA_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
        // The tree reader moves the cursor itself and needs the file's version and byte order.
        // Until the entry takes the tree it belongs to this function, so a failed read has to
        // delete it.
        if (!tree->Read(cursor.Position(), cursor.End(), static_cast<int>(version), cursor.Swaps()))
        {
            KORVA_DELETE(tree, kMemTypeTree);
            return false;
        }
        entry.m_StoredTypeTree = tree;
    }
    return true;
}

bool SerializedAssetFile::ReadOldScriptReference(const SerializedType& entry, uint32_t byteStart, uint32_t objectEnd,
                                                 LocalFileReference* outScript)
{
    // Old files name a script behaviour's script only inside its data: add up the fixed sizes of the fields
    // before "m_Script", then read its file index and 32-bit local ID.
    int64_t offset = 0;
    TypeTreeIterator child = entry.m_StoredTypeTree->Root().FirstChild();
    for (; !child.IsNull(); child = child.Next())
    {
        if (std::strcmp(child.Name(), "m_Script") == 0)
            break;
        const TypeTreeNode& node = child.GetNode();
        // A negative size means the field has no fixed length, so the offset of what follows
        // cannot be added up.
        if (node.m_ByteSize < 0)
            return false;
        offset += node.m_ByteSize;
        // A flagged field is followed by padding: after fields of 12 and 1 bytes the offset is 13,
        // which alignment raises to 16.
        if ((node.m_MetaFlag & kAlignBytesMetaFlag) != 0)
            offset = (offset + 3) & ~int64_t(3);
    }
    // The 8 bytes are the file index and the local ID. This check is needed here because the
    // object's own range is tested only later in ReadMetadata.
    if (child.IsNull() || uint64_t(byteStart) + uint64_t(offset) + 8 > objectEnd)
        return false;

    uint8_t raw[8];
    // Object data is not in the metadata buffer, so it is read from the source, where the start
    // offset has to be added to the file position.
    m_Reader->ReadDirect(raw, uint64_t(m_StartOffset) + byteStart + uint64_t(offset), sizeof(raw));
    outScript->m_FileID = LoadValue<int32_t>(raw, m_IsBigEndian != 0);
    outScript->m_PathID = LoadValue<int32_t>(raw + 4, m_IsBigEndian != 0);
    return true;
}

bool SerializedAssetFile::CheckEngineVersion(const char* versionText) const
{
    // If the text has a line feed, only the part after it counts and must equal the compatibility
    // tag; the version before it may differ. Without a line feed the whole text must equal the
    // engine version.
    const char* lineFeed = std::strchr(versionText, '\n');
    const bool matches = lineFeed != nullptr ? std::strcmp(lineFeed + 1, kSerializedFileCompatibilityTag) == 0
                                             : std::strcmp(versionText, kSerializedFileEngineVersion) == 0;
    if (!matches)
        KORVA_ERROR("Invalid serialized file version. File: \"%s\". Expected version: %s. Actual version: %s.", GetPath().c_str(),
                    kSerializedFileEngineVersion, versionText);
    return matches;
}

// Returns the index of an entry with this class, stripped flag and script index, appending one if
// needed. A hint below 0 means there is no entry to take the type hash and tree from.
int32_t SerializedAssetFile::FindOrAddType(const Type* type, bool stripped, int16_t scriptIndex, int32_t hintIndex)
{
    const int32_t classID = type != nullptr ? type->persistentTypeID : -1;
    // If the hinted entry has another class, the search is skipped and a new entry is appended, so
    // the result carries this hint's type data and not that of an equal-looking entry.
    const bool hintMatches = hintIndex < 0 || m_Types[hintIndex].GetClassID() == classID;
    if (hintMatches)
    {
        for (size_t i = 0; i < m_Types.size(); ++i)
        {
            const SerializedType& entry = m_Types[i];
            if (entry.GetClassID() == classID && (entry.m_IsStripped != 0) == stripped && entry.m_ScriptIndex == scriptIndex)
                return static_cast<int32_t>(i);
        }
    }

    SerializedType added;
    added.m_Type = type;
    added.m_IsStripped = stripped ? 1 : 0;
    added.m_ScriptIndex = scriptIndex;
    // Appending may move the table and invalidate references into it, so callers get an index and
    // the copy below looks up both entries afterwards.
    m_Types.push_back(added);
    const int32_t index = static_cast<int32_t>(m_Types.size() - 1);
    if (hintIndex >= 0 && m_Types[hintIndex].HasTypeHash())
        CopyTypeTree(m_Types[hintIndex], m_Types[index]);
    return index;
}

void SerializedAssetFile::CopyTypeTree(const SerializedType& from, SerializedType& to)
{
    std::memcpy(to.m_TypeHash, from.m_TypeHash, sizeof(to.m_TypeHash));
    // A file without type trees still passes on the hash.
    if (from.m_StoredTypeTree == nullptr)
        return;
    // A separate tree is needed because every entry deletes its own in the destructor.
    to.m_StoredTypeTree = KORVA_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
    to.m_StoredTypeTree->CopyFrom(*from.m_StoredTypeTree);
}

void SerializedAssetFile::RemapObjectTypes()
{
    for (SerializedObjectEntry& object : m_Objects)
    {
        // The class ID and stripped flag are copied out, because the call at the end of the loop
        // may grow m_Types and leave this reference dangling.
        const SerializedType& type = m_Types[object.m_TypeIndex];
        const int32_t classID = type.GetClassID();
        const bool stripped = type.m_IsStripped != 0;
        int32_t newClassID = classID;
        if (classID == kScriptBehaviourClassID)
        {
            // Behaviours of the default resources' built-in script become objects of the built-in class.
            if (type.m_ScriptIndex < 0 || static_cast<size_t>(type.m_ScriptIndex) >= m_ScriptTypes.size())
                continue;
            // Two steps lead to the script: script index 2 picks m_ScriptTypes[2], and its file ID
            // 1 then picks external reference 0. File ID 0 has no external reference, so such
            // objects keep their type.
            const LocalFileReference& script = m_ScriptTypes[type.m_ScriptIndex];
            if (script.m_FileID < 1 || script.m_FileID > m_ExternalCount)
                continue;
            const ExternalFileReference& external = GetExternalReference(script.m_FileID - 1);
            const GUID builtinGUID = {
                {kDefaultResourcesGUID[0], kDefaultResourcesGUID[1], kDefaultResourcesGUID[2], kDefaultResourcesGUID[3]}};
            // The local ID must match, together with either the path or the GUID of the default
            // resources; one of the two is enough.
            if (script.m_PathID != kBuiltinScriptLocalID ||
                (std::strcmp(external.m_Path.c_str(), kDefaultResourcesPath) != 0 && !(external.m_GUID == builtinGUID)))
                continue;
            newClassID = kBuiltinScriptClassID;
        }
        else
        {
            newClassID = GetRedirectedClassID(classID);
            // Most often unchanged IDs end here, and so does class -1, which the redirect function
            // returns as -1.
            if (newClassID == classID)
                continue;
        }
        // The new entry has no script index but keeps the stripped flag. The old entry is the
        // hint, since the object's bytes are still laid out as its tree describes.
        object.m_TypeIndex = static_cast<uint32_t>(
            FindOrAddType(GetTypeForClassID(newClassID), stripped, -1, static_cast<int32_t>(object.m_TypeIndex)));
    }
}

void SerializedAssetFile::AddExternalReference(const ExternalFileReference& reference)
{
    // References live in fixed-size blocks, and a new block is allocated whenever the count
    // reaches a multiple of the block size. Growing never moves existing references, so those
    // returned by GetExternalReference stay valid until the file is destroyed.
    const int32_t slot = m_ExternalCount % kExternalReferenceBlockSize;
    if (slot == 0)
        m_ExternalBlocks.push_back(static_cast<ExternalFileReference*>(
            KORVA_MALLOC(m_Label, sizeof(ExternalFileReference) * kExternalReferenceBlockSize)));
    // The block is raw memory, so the slot is constructed in place. The count goes up only
    // afterwards, which keeps it equal to the number of constructed slots the destructor walks.
    new (m_ExternalBlocks.back() + slot) ExternalFileReference{
        core::string(reference.m_Path.c_str(), reference.m_Path.size(), m_Label), reference.m_Type, reference.m_GUID};
    ++m_ExternalCount;
}

const ExternalFileReference& SerializedAssetFile::GetExternalReference(int32_t index) const
{
    KORVA_ASSERT(index >= 0 && index < m_ExternalCount, "external reference %d of %d", index, m_ExternalCount);
    // The index is zero-based; a file ID from a reference must be reduced by 1 and range-checked
    // by the caller first.
    return m_ExternalBlocks[index / kExternalReferenceBlockSize][index % kExternalReferenceBlockSize];
}
