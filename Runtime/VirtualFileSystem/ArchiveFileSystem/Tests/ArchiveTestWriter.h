// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Test helpers: big-endian byte writing, compression with the real LZ4 and LZMA encoders, and small
// archives of every layout built from their documented byte layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ArchiveTest
{
class ByteWriter
{
public:
    ByteWriter& U8(uint8_t value);
    ByteWriter& U16(uint16_t value);
    ByteWriter& U32(uint32_t value);
    ByteWriter& U64(uint64_t value);
    /// The text and its NUL.
    ByteWriter& String(const std::string& text);
    ByteWriter& Bytes(const std::string& bytes);

    std::string m_Bytes;
};

/// Deterministic, compressible bytes.
std::string MakePayload(size_t size, uint32_t seed);

std::string CompressLz4(const std::string& data);
std::string CompressLz4HC(const std::string& data);
/// 5 property bytes and the raw LZMA1 stream, with or without an end mark.
std::string CompressLzma(const std::string& data, bool endMark = false);
/// The stored bytes of a block or block list with this compression code (0 to 3).
std::string Compress(int code, const std::string& data);

struct Node
{
    uint64_t offset;
    uint64_t size;
    uint32_t flags;
    std::string path;
};

struct Block
{
    std::string data; // uncompressed
    uint16_t flags;   // compression code and streamed bit
};

/// Blocks info: 16-byte hash (bytes 0..15), block records, then the directory when asked.
std::string BlocksInfo(const std::vector<Block>& blocks, const std::vector<Node>& nodes, bool withDirectory);
/// The stored bytes of the blocks, back to back.
std::string BlockData(const std::vector<Block>& blocks);

struct FSOptions
{
    std::string signature = "KorvaFS";
    uint32_t version = 6;
    std::string playerVersion = "5.x.x";
    std::string engineVersion = "7.2.11f1";
    uint32_t flags = 0x40; // written as they are; bits 0-5 also choose the blocks-info compression
};

/// An FS archive around given blocks-info bytes (stored with the code of flag bits 0-5) and block data.
std::string FSArchiveWithInfo(const std::string& info, const std::string& data, const FSOptions& options = {});
/// A whole FS archive. With flag 0x80 the blocks info goes to the end and the total size is the file size.
std::string FSArchive(const std::vector<Block>& blocks, const std::vector<Node>& nodes, const FSOptions& options = {});
/// Length of the FS header for these options (the signature field is its text and NUL).
size_t FSHeaderSize(const FSOptions& options);

/// A "KorvaArchive" file: header at 64, directory table 64 bytes further, data after it.
std::string LayoutArchive(const std::vector<Block>& blocks, const std::vector<Node>& nodes, uint32_t version = 5);

/// A legacy directory: count, then path, u32 offset, u32 size per entry.
std::string LegacyDirectory(const std::vector<Node>& nodes);
/// A legacy header (signature "KorvaRaw" or "KorvaWeb") for one block of the given sizes, followed by
/// `data` at the header size.
std::string LegacyArchive(const std::string& signature, uint32_t version, uint32_t compressedSize, uint32_t uncompressedSize,
                          const std::string& data, uint32_t levelCount = 1, uint32_t levelTableSize = 1);
} // namespace ArchiveTest
