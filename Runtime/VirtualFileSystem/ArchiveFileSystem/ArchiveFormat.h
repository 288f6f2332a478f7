// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Records and constants of the archive layouts. On disk every integer is unsigned big-endian, strings
// end with a NUL that belongs to the field, and no field is padded or aligned.
//
// FS layout ("KorvaFS"), p and e the lengths of the two version texts without their NUL:
//   0        signature "KorvaFS\0"         8 bytes (9 with kArchiveLongSignature: "KorvaWeb\0")
//   8        format version               u32, at most 6
//   12       player version               string
//   13+p     engine version               string
//   14+p+e   total size                   u64
//   22+p+e   blocks-info compressed size  u32
//   26+p+e   blocks-info uncompressed size u32 (never below the compressed size)
//   30+p+e   flags                        u32 (ArchiveHeaderFlags)
// Blocks info: 16-byte data hash, u32 block count, 10-byte block records, then the directory when
// kArchiveHasDirectory is set: u32 node count and node records {u64 offset, u64 size, u32 flags, path}.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/BasicString.h"

inline constexpr char kArchiveSignatureFS[] = "KorvaFS";
inline constexpr char kArchiveSignatureArchive[] = "KorvaArchive";
inline constexpr char kArchiveSignatureRaw[] = "KorvaRaw";
inline constexpr char kArchiveSignatureWeb[] = "KorvaWeb";

// Highest FS format version read; also the version of a new header. "KorvaWeb" with this version is an FS file.
inline constexpr uint32_t kArchiveFSFormatVersion = 6;
// The only format version of the "KorvaArchive" layout.
inline constexpr uint32_t kArchiveLayoutFormatVersion = 5;

inline constexpr size_t kArchiveDataHashSize = 16;
inline constexpr size_t kArchiveBlockRecordSize = 10;     // u32 uncompressed, u32 compressed, u16 flags
inline constexpr size_t kArchiveNodeRecordFixedSize = 20; // u64 offset, u64 size, u32 flags, then the path
static_assert(kArchiveBlockRecordSize == sizeof(uint32_t) * 2 + sizeof(uint16_t));
static_assert(kArchiveNodeRecordFixedSize == sizeof(uint64_t) * 2 + sizeof(uint32_t));

enum ArchiveHeaderFlags : uint32_t
{
    kArchiveBlocksInfoCompressionMask = 0x3F, // CompressionType of the blocks info
    kArchiveHasDirectory = 0x40,              // the directory follows the block list in the blocks info
    kArchiveBlocksInfoAtEnd = 0x80,           // blocks info at total size - compressed size, not after the header
    kArchiveLongSignature = 0x100,            // the signature field is 9 bytes ("KorvaWeb\0")
};

enum ArchiveBlockFlags : uint16_t
{
    kArchiveBlockCompressionMask = 0x3F, // CompressionType of the block
    kArchiveBlockStreamed = 0x40,        // decoded progressively rather than whole
};

enum ArchiveNodeFlags : uint32_t
{
    kArchiveNodeDirectory = 1,
    kArchiveNodeSerializedFile = 4,
};

// The header of any layout, held in the FS form.
struct ArchiveHeader
{
    explicit ArchiveHeader(MemLabelId label)
        : m_Signature(kArchiveSignatureFS, label), m_PlayerVersion("5.x.x", label), m_EngineVersion("7.2.11f1", label)
    {
    }

    core::string m_Signature;
    uint32_t m_FormatVersion = kArchiveFSFormatVersion;
    core::string m_PlayerVersion;
    core::string m_EngineVersion;
    uint64_t m_TotalSize = 0;
    uint32_t m_BlocksInfoCompressedSize = 0;
    uint32_t m_BlocksInfoUncompressedSize = 0;
    uint32_t m_Flags = 0; // ArchiveHeaderFlags
};

// One stored block; blocks follow one another in the file and in the uncompressed data stream.
struct ArchiveBlock
{
    uint32_t m_UncompressedSize = 0;
    uint32_t m_CompressedSize = 0;
    uint16_t m_Flags = 0; // ArchiveBlockFlags

    int GetCompression() const { return m_Flags & kArchiveBlockCompressionMask; }
    bool IsStreamed() const { return (m_Flags & kArchiveBlockStreamed) != 0; }
};

// One entry of the directory: a byte range of the uncompressed data stream.
struct ArchiveNode
{
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;
    uint32_t m_Flags = 0; // ArchiveNodeFlags
    core::string m_Path;  // "/" separated, no leading "/"; String label
};
