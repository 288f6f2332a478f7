// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Constants of the serialized asset file format: versions, the header, the open results and the texts a
// file is checked against. The values are part of the format and never change.
#pragma once

#include <cstdint>

// Format versions: 1 is refused, 2 to 17 are read, newer ones are refused as too new. The writer writes 17.
inline constexpr uint32_t kSerializedFileMaxVersion = 17;
inline constexpr uint32_t kSerializedFileWriteVersion = kSerializedFileMaxVersion;

// Results of SerializedAssetFile::Open.
enum SerializedFileOpenResult : int32_t
{
    kSerializedFileOpenInvalid = -1,
    kSerializedFileOpenOK = 0,
    kSerializedFileOpenTooNew = 1,
    kSerializedFileOpenTooLarge = 2,
};

// The header, always big-endian:
//
//   0               4            8          12            16      17        20
//   +---------------+------------+----------+-------------+-------+---------+
//   | metadata size | file size  | version  | data offset | endian| reserved|
//   | u32           | u32        | u32      | u32         | u8    | 3 bytes |
//   +---------------+------------+----------+-------------+-------+---------+
//
// From version 9 the metadata follows at offset 20; before, it sits at the end of the file behind one
// endianness byte, and bytes 12 to 19 are unused.
struct SerializedFileHeader
{
    uint32_t m_MetadataSize;
    uint32_t m_FileSize;
    uint32_t m_Version;
    uint32_t m_DataOffset;
    uint8_t m_Endianness; // 0 little, 1 big: the byte order of the metadata and the object data
    uint8_t m_Reserved[3];
};
static_assert(sizeof(SerializedFileHeader) == 20);
inline constexpr uint32_t kSerializedFileHeaderSize = sizeof(SerializedFileHeader);

// The largest file the 32-bit offsets of the format can address.
inline constexpr uint64_t kSerializedFileMaxSize = 0xFFFFFFFFull;

// The build target every file must have been made for.
inline constexpr uint32_t kSerializedFileTargetPlatform = 9;

// A file without type trees must come from this engine version, or carry this compatibility tag after a line
// feed in its version text.
inline constexpr char kSerializedFileEngineVersion[] = "7.2.11f1";
inline constexpr char kSerializedFileCompatibilityTag[] = "2";

// Class IDs the format treats specially.
inline constexpr int32_t kScriptBehaviourClassID = 114;
inline constexpr int32_t kBuiltinScriptClassID = 218;
// A class whose stored entry carries no script ID and whose objects always take the guided read.
inline constexpr int32_t kAlwaysGuidedReadClassID = 2089858483;

// The built-in script of the default resources: objects of script behaviours using it become class 218.
inline constexpr char kDefaultResourcesPath[] = "library/korva default resources";
inline constexpr int64_t kBuiltinScriptLocalID = 12000;
inline constexpr uint32_t kDefaultResourcesGUID[4] = {0, 0, 14, 0};

// External references are kept in blocks of this many entries, so that entries never move.
inline constexpr int32_t kExternalReferenceBlockSize = 1024;

// Cache block size and read-ahead the persistent manager opens files with.
inline constexpr uint64_t kSerializedFileCacheBlockSize = 7168;
