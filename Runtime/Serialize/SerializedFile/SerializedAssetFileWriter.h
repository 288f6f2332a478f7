// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Writes serialized asset files in the current format version, in either byte order: the header, the
// metadata (type table with compact type trees, object table, script types, external references) and the
// object data. The data-building tool writes the game's data with it; the player only reads.
//
// Layout written: the 20-byte header, the metadata at offset 20, zero padding up to the data offset (a
// multiple of kSerializedObjectAlignment), then each object's data at a multiple of that alignment.
// Object data is stored as given: the caller provides the bytes in the file's byte order (AddObject writes
// little-endian data through the binary write transfer).
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/PersistentObjectStore.h"
#include "Runtime/Serialize/SerializedFile/SerializedType.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/StringFwd.h"

class Object;
struct ExternalFileReference;

// Object data starts at multiples of this many bytes, so that data of 8-byte fields stays aligned in memory.
inline constexpr uint32_t kSerializedObjectAlignment = 16;

class SerializedAssetFileWriter
{
public:
    /// Everything the writer collects lives under `label`. One thread at a time.
    explicit SerializedAssetFileWriter(MemLabelId label);
    ~SerializedAssetFileWriter();
    SerializedAssetFileWriter(const SerializedAssetFileWriter&) = delete;
    SerializedAssetFileWriter& operator=(const SerializedAssetFileWriter&) = delete;

    /// Big-endian files are read back only through the type-tree-guided read; they need type trees.
    void SetBigEndian(bool bigEndian) { m_BigEndian = bigEndian; }
    void SetHasTypeTrees(bool hasTypeTrees) { m_HasTypeTrees = hasTypeTrees; }

    /// Adds a type entry: class (null for -1), stripped flag, script index, script ID, type hash and, when the
    /// file carries type trees, a copy of the stored tree (an entry without one gets an empty root). Returns
    /// the index objects name it by.
    int32_t AddType(const SerializedType& type);
    /// The index of the entry of `object`'s class without script, added with the class's running layout on
    /// first use.
    int32_t FindOrAddTypeOfObject(Object& object);
    /// Adds the data of one object. Local IDs must ascend and the type index must exist: false (logged)
    /// otherwise, and nothing is added.
    bool AddObjectData(int64_t localID, int32_t typeIndex, const void* data, uint32_t size);
    /// Writes `object` with the binary write transfer (references as file references) and adds it under
    /// its class's entry. False (logged) as AddObjectData, or for a big-endian file.
    bool AddObject(int64_t localID, Object& object);
    /// Returns the index scripted type entries name it by: the existing row of an equal reference, else a new
    /// one; -1 (logged) once the file's 32 768 rows are taken.
    int16_t AddScriptType(const LocalFileReference& script);
    /// Returns the file ID (count after adding) that names the reference inside this file.
    int32_t AddExternalReference(const ExternalFileReference& reference);

    /// The whole file. False (logged) when it would exceed the format's 4 GB limit; `out` is then empty.
    bool Write(dynamic_array<uint8_t>& out) const;
    /// Writes the whole file to `path`; false (logged) when it cannot be built or written.
    bool WriteToFile(const core::string& path) const;

private:
    struct ObjectRecord
    {
        int64_t localID;
        uint32_t typeIndex;
        uint32_t dataStart; // into m_ObjectData
        uint32_t size;
    };
    struct ExternalRecord
    {
        size_t pathStart; // into m_Strings
        int32_t type;
        uint32_t guid[4];
    };

    void WriteMetadata(dynamic_array<uint8_t>& out, const dynamic_array<uint32_t>& objectStarts) const;

    MemLabelId m_Label;
    bool m_BigEndian = false;
    bool m_HasTypeTrees = true;
    dynamic_array<SerializedType> m_Types; // the stored trees are owned copies
    dynamic_array<ObjectRecord> m_Objects;
    dynamic_array<uint8_t> m_ObjectData;
    dynamic_array<LocalFileReference> m_ScriptTypes;
    std::map<std::pair<int32_t, int64_t>, int16_t> m_ScriptRows; // file ID and path ID -> row of m_ScriptTypes
    dynamic_array<ExternalRecord> m_Externals;
    dynamic_array<char> m_Strings; // NUL-terminated external paths
};
