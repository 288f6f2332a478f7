// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// One opened serialized asset file: its type table, object table, script types and external references,
// and the reading of its objects into engine objects. The format is in SerializedFileFormat.h and in the
// notes of SerializedAssetFile.cpp; SerializedAssetFileWriter writes files this reader accepts.
//
// Lifetime: allocate with KORVA_NEW under the label given to the constructor; the last Release destroys the
// file and frees it under that label. No lock of its own: the persistent manager uses a file under its
// lock, only the reference count is atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/PersistentObjectStore.h"
#include "Runtime/Serialize/SerializedFile/SerializedType.h"
#include "Runtime/Serialize/Transfer/CacheStreamReader.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/StringFwd.h"

class FileCacherRead;
class Object;
class ResourceImage;
class TypeTree;
struct ExternalFileReference;

// One object of the table: where its data lies and which type entry describes it.
struct SerializedObjectEntry
{
    int64_t m_LocalID;
    uint32_t m_ByteStart; // from the file's start (the data offset already added)
    uint32_t m_ByteSize;
    uint32_t m_TypeIndex; // into the type table
};
static_assert(sizeof(SerializedObjectEntry) == 24);

class SerializedAssetFile
{
public:
    explicit SerializedAssetFile(MemLabelId label);
    ~SerializedAssetFile();
    SerializedAssetFile(const SerializedAssetFile&) = delete;
    SerializedAssetFile& operator=(const SerializedAssetFile&) = delete;

    /// Opens `path` and reads its header and metadata. Takes over the three resource images (each may be
    /// null; freed under kMemFile). `size` -1 reads up to the file's end. Returns a SerializedFileOpenResult:
    /// 0 opened, -1 invalid, 1 format version too new, 2 file too large (logged). After a failure nothing of
    /// the file is usable and the caller releases it. Under the persistent manager's lock.
    int Open(const core::string& path, ResourceImage* images[kResourceImageSlotCount], uint64_t cacheBlockSize, bool readAhead,
             TransferFlags options, uint32_t startOffset, int64_t size);

    /// Drops one reference; the last one destroys the file. Any thread.
    void Release();

    // Objects.
    /// Reads the stored object `localID` into `object` (created by the caller, usually unregistered). Mode 1
    /// marks a read on behalf of the loading thread. `outTree` receives the stored tree of the object's type
    /// (null without one) and `outGuidedRead` whether the type-tree-guided read ran. An unknown ID leaves
    /// everything untouched but the flag, which is cleared. Size mismatches are logged; the object keeps what
    /// was read.
    void ReadObject(int64_t localID, int mode, bool persistent, TypeTree** outTree, bool* outGuidedRead, Object& object);
    bool HasObject(int64_t localID) const { return FindObject(localID) != nullptr; }
    /// The class of the object's type entry; null for an unknown ID.
    const Type* GetTypeOfObject(int64_t localID) const;
    /// False for an unknown ID. Else the class, the script reference ({-1, 0} without a script) and the
    /// file's memory label.
    bool GetObjectInfo(int64_t localID, const Type** outType, LocalFileReference* outScript, MemLabelId* outLabel) const;
    /// Appends, in table order, the local IDs of the objects whose class can be created.
    void ListCreatableObjects(dynamic_array<int64_t>& out) const;
    /// The local ID of the last table entry, 0 for an empty table.
    int64_t GetHighestLocalID() const { return m_Objects.empty() ? 0 : m_Objects.back().m_LocalID; }

    // External references: file ID N (N >= 1) inside this file names external reference N - 1.
    /// Appends a copy; the new count is the file ID that names it. Entries never move.
    void AddExternalReference(const ExternalFileReference& reference);
    int32_t GetExternalReferenceCount() const { return m_ExternalCount; }
    const ExternalFileReference& GetExternalReference(int32_t index) const;

    // Tables, for the persistent manager and tests.
    const dynamic_array<SerializedType>& GetTypes() const { return m_Types; }
    const dynamic_array<SerializedObjectEntry>& GetObjects() const { return m_Objects; }
    const dynamic_array<LocalFileReference>& GetScriptTypes() const { return m_ScriptTypes; }
    MemLabelId GetMemoryLabel() const { return m_Label; }
    bool IsBigEndian() const { return m_IsBigEndian != 0; }
    bool HasTypeTrees() const { return m_HasTypeTrees != 0; }
    TransferFlags GetOptions() const { return m_Options; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    /// The path the reader was opened on (empty before Open).
    core::string GetPath() const;

    /// Appends a type entry for (class, stripped, script index), or returns an equal one. With a hint (an
    /// index >= 0) an existing entry counts only while the hinted entry has the searched class too, and a new
    /// entry takes the hinted entry's tree and type hash when that hash is set. Returns the entry's index.
    int32_t FindOrAddType(const Type* type, bool stripped, int16_t scriptIndex, int32_t hintIndex);

private:
    class MetadataCursor;

    int ReadHeader();
    bool ReadMetadataLittleEndian(uint32_t version, uint32_t dataOffset, const uint8_t* metadata, uint32_t metadataSize,
                                  uint32_t objectEnd);
    bool ReadMetadataBigEndian(uint32_t version, uint32_t dataOffset, const uint8_t* metadata, uint32_t metadataSize,
                               uint32_t objectEnd);
    bool ReadMetadata(MetadataCursor& cursor, uint32_t version, uint32_t dataOffset, uint32_t objectEnd);
    bool ReadType(SerializedType& entry, uint32_t version, bool hasTypeTrees, MetadataCursor& cursor, int32_t* outStoredID);
    bool ReadOldScriptReference(const SerializedType& entry, uint32_t byteStart, uint32_t objectEnd,
                                LocalFileReference* outScript);
    bool CheckEngineVersion(const char* versionText) const;
    void RemapObjectTypes();
    void CopyTypeTree(const SerializedType& from, SerializedType& to);

    const SerializedObjectEntry* FindObject(int64_t localID) const;
    void DecideReadMode(SerializedType& type, Object& object);
    void ReportSizeMismatch(Object& object, const SerializedType& type, uint64_t bytesRead, uint32_t expected) const;

    dynamic_array<SerializedType> m_Types;
    MemLabelId m_Label;
    uint32_t m_StartOffset = 0;
    uint64_t m_ReadableEnd = 0;
    dynamic_array<SerializedObjectEntry> m_Objects; // ascending local IDs
    uint8_t m_IsBigEndian = 0;
    TransferFlags m_Options = kNoTransferFlags;
    uint8_t m_HasTypeTrees = 0;
    int32_t m_TargetPlatform = -2;
    dynamic_array<LocalFileReference> m_ScriptTypes;
    dynamic_array<ExternalFileReference*> m_ExternalBlocks; // blocks of kExternalReferenceBlockSize entries
    int32_t m_ExternalCount = 0;
    FileCacherRead* m_Reader = nullptr; // owned, under m_Label
    CacheStreamReader m_ObjectStream;   // the binary object reads' stream over m_Reader, opened by the first of them
    ResourceImage* m_ResourceImages[kResourceImageSlotCount] = {}; // owned, under kMemFile
    std::atomic<int32_t> m_RefCount{1};
};

/// Replaces `tree` by a fresh root and builds the running layout of `object`'s class into it. Any thread
/// that may read the object.
void GenerateTypeTreeForObject(Object& object, TypeTree& tree, TransferFlags flags);

/// Installed by the scripting layer: the full class name ("Namespace.Class", or "Class" without a namespace)
/// of the script a script behaviour uses; false when its script reference is unset or the script is not found.
/// Called from the reading thread with the persistent manager's lock held.
using ScriptClassNameFunction = bool (*)(Object& behaviour, core::string& outName);
/// Null removes it; main thread, at scripting start-up and shutdown.
void SetScriptClassNameFunction(ScriptClassNameFunction function);
