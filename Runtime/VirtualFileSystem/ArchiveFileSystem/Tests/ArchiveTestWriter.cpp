// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestWriter.h"

#include <lz4.h>
#include <lz4hc.h>
#include <lzma.h>

#include <gtest/gtest.h>

#include <random>

namespace ArchiveTest
{
// Builds archive images in memory as byte strings, so tests can hand a reader exact, known
// layouts. Numbers go through ByteWriter down to U8, high byte first, and the archive builders
// append header, tables and data in file order. Compress turns the low six flag bits into a choice
// of encoder. It runs once to record a block's stored size and again in BlockData to emit the
// bytes, so both runs must give the same output or the recorded sizes no longer match. LZMA errors
// and unknown codes are reported as gtest failures and yield an empty string.
ByteWriter& ByteWriter::U8(uint8_t value)
{
    m_Bytes.push_back(static_cast<char>(value));
    return *this;
}

ByteWriter& ByteWriter::U16(uint16_t value)
{
    // 0x1234 appends 12, then 34. U32 and U64 split into halves and end up here, so this line sets
    // the byte order of the wider writers too.
    return U8(static_cast<uint8_t>(value >> 8)).U8(static_cast<uint8_t>(value));
}

ByteWriter& ByteWriter::U32(uint32_t value)
{
    return U16(static_cast<uint16_t>(value >> 16)).U16(static_cast<uint16_t>(value));
}

ByteWriter& ByteWriter::U64(uint64_t value)
{
    return U32(static_cast<uint32_t>(value >> 32)).U32(static_cast<uint32_t>(value));
}

ByteWriter& ByteWriter::String(const std::string& text)
{
    m_Bytes += text;
    // The NUL is added even for empty text, so a string field takes size() + 1 bytes. The header
    // size sums below count on that.
    m_Bytes.push_back('\0');
    return *this;
}

ByteWriter& ByteWriter::Bytes(const std::string& bytes)
{
    m_Bytes += bytes;
    return *this;
}

std::string MakePayload(size_t size, uint32_t seed)
{
    // Words from a small vocabulary: compresses well, yet every position differs from its neighbours.
    static const char* const kWords[] = {"korva ", "archive ", "block ", "stream ", "level0 ", "shared ", "assets "};
    // The standard fixes the output sequence of mt19937, so the same size and seed give the same
    // bytes with any standard library.
    std::mt19937 rng(seed);
    std::string text;
    while (text.size() < size)
        text += kWords[rng() % (sizeof(kWords) / sizeof(kWords[0]))];
    // The loop may overshoot by part of a word; cutting here gives exactly the requested size.
    text.resize(size);
    return text;
}

std::string CompressLz4(const std::string& data)
{
    // LZ4_compressBound is the worst-case size, so input that does not compress still fits. The
    // result is a bare LZ4 block without a length in front, so the uncompressed size has to be
    // recorded elsewhere.
    std::string out(static_cast<size_t>(LZ4_compressBound(static_cast<int>(data.size()))), '\0');
    int size = LZ4_compress_default(data.data(), out.data(), static_cast<int>(data.size()), static_cast<int>(out.size()));
    out.resize(static_cast<size_t>(size));
    return out;
}

std::string CompressLz4HC(const std::string& data)
{
    std::string out(static_cast<size_t>(LZ4_compressBound(static_cast<int>(data.size()))), '\0');
    // Level 9 searches longer for matches but writes the same block format as CompressLz4.
    int size = LZ4_compress_HC(data.data(), out.data(), static_cast<int>(data.size()), static_cast<int>(out.size()), 9);
    out.resize(static_cast<size_t>(size));
    return out;
}

std::string CompressLzma(const std::string& data, bool endMark)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    // Has to follow lzma_lzma_preset, which fills in the options and would overwrite this. The
    // value also lands in the property bytes: with the preset's lc 3, lp 0 and pb 2 they are 5D 00
    // 00 01 00.
    options.dict_size = 1u << 16;
    options.ext_flags = endMark ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    // The plain LZMA1 raw encoder ends its stream with an end mark; the EXT variant lets ext_flags
    // leave it out. A reader of such a stream must know the uncompressed size.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    std::string out(5, '\0');
    lzma_filter propertiesFilter = {LZMA_FILTER_LZMA1, &options};
    if (lzma_properties_encode(&propertiesFilter, reinterpret_cast<uint8_t*>(out.data())) != LZMA_OK)
    {
        ADD_FAILURE() << "lzma properties";
        return {};
    }
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
    {
        ADD_FAILURE() << "lzma encoder";
        return {};
    }
    std::string body(data.size() + data.size() / 2 + 1024, '\0');
    stream.next_in = reinterpret_cast<const uint8_t*>(data.data());
    stream.avail_in = data.size();
    stream.next_out = reinterpret_cast<uint8_t*>(body.data());
    stream.avail_out = body.size();
    // All input and output space is supplied up front, so one call finishes the stream. If body
    // filled up first, the result would not be LZMA_STREAM_END and the check below would fail the
    // test.
    lzma_ret result = lzma_code(&stream, LZMA_FINISH);
    size_t written = body.size() - stream.avail_out;
    // Comes before the result check so the encoder's memory is released on the failure path too.
    lzma_end(&stream);
    if (result != LZMA_STREAM_END)
    {
        ADD_FAILURE() << "lzma encode";
        return {};
    }
    body.resize(written);
    return out + body;
}

std::string Compress(int code, const std::string& data)
{
    switch (code)
    {
    case 0:
        return data;
    case 1:
        return CompressLzma(data);
    case 2:
        return CompressLz4(data);
    case 3:
        return CompressLz4HC(data);
    default:
    {
        ADD_FAILURE() << "no encoder for this code";
        return {};
    }
    }
}

std::string BlocksInfo(const std::vector<Block>& blocks, const std::vector<Node>& nodes, bool withDirectory)
{
    ByteWriter writer;
    for (uint8_t i = 0; i < 16; ++i)
        writer.U8(i);
    writer.U32(static_cast<uint32_t>(blocks.size()));
    for (const Block& block : blocks)
    {
        // The mask affects just the choice of encoder; the record keeps the full flags. Flags 0x42
        // compress with code 2 and are written as 0x42.
        std::string stored = Compress(block.flags & 0x3F, block.data);
        writer.U32(static_cast<uint32_t>(block.data.size())).U32(static_cast<uint32_t>(stored.size())).U16(block.flags);
    }
    if (withDirectory)
    {
        writer.U32(static_cast<uint32_t>(nodes.size()));
        for (const Node& node : nodes)
            writer.U64(node.offset).U64(node.size).U32(node.flags).String(node.path);
    }
    return writer.m_Bytes;
}

std::string BlockData(const std::vector<Block>& blocks)
{
    std::string data;
    for (const Block& block : blocks)
        data += Compress(block.flags & 0x3F, block.data);
    return data;
}

size_t FSHeaderSize(const FSOptions& options)
{
    // Terms follow the write order in FSArchiveWithInfo, and each + 1 is a string's NUL. The
    // default options give 8 + 4 + 6 + 9 + 8 + 4 + 4 + 4 = 47. A field added there must be added
    // here, or the total size is wrong.
    return options.signature.size() + 1 + 4 + options.playerVersion.size() + 1 + options.engineVersion.size() + 1 + 8 + 4 + 4 + 4;
}

std::string FSArchiveWithInfo(const std::string& info, const std::string& data, const FSOptions& options)
{
    std::string storedInfo = Compress(static_cast<int>(options.flags & 0x3F), info);
    bool atEnd = (options.flags & 0x80) != 0;
    uint64_t totalSize = FSHeaderSize(options) + storedInfo.size() + data.size();

    ByteWriter writer;
    writer.String(options.signature).U32(options.version).String(options.playerVersion).String(options.engineVersion);
    writer.U64(totalSize)
        .U32(static_cast<uint32_t>(storedInfo.size()))
        .U32(static_cast<uint32_t>(info.size()))
        .U32(options.flags);
    if (atEnd)
        writer.Bytes(data).Bytes(storedInfo);
    else
        writer.Bytes(storedInfo).Bytes(data);
    return writer.m_Bytes;
}

std::string FSArchive(const std::vector<Block>& blocks, const std::vector<Node>& nodes, const FSOptions& options)
{
    // Flag 0x40 decides whether the node directory is part of the blocks info; without it, nodes
    // is ignored.
    return FSArchiveWithInfo(BlocksInfo(blocks, nodes, (options.flags & 0x40) != 0), BlockData(blocks), options);
}

std::string LayoutArchive(const std::vector<Block>& blocks, const std::vector<Node>& nodes, uint32_t version)
{
    constexpr uint64_t kHeaderPosition = 64;
    constexpr uint32_t kDirectoryPosition = 64; // relative to the header position; padding before it
    ByteWriter table;
    ByteWriter directory;
    directory.U32(static_cast<uint32_t>(nodes.size()));
    for (const Node& node : nodes)
        directory.U64(node.offset).U64(node.size).U32(node.flags).String(node.path);
    directory.U32(static_cast<uint32_t>(blocks.size()));
    if (!blocks.empty())
    {
        uint64_t uncompressed = 0;
        // Uncompressed offsets take one entry more than there are blocks: sizes 100 and 50 give 0,
        // 100, 150. With no blocks, both offset tables are left out entirely.
        directory.U64(0);
        for (const Block& block : blocks)
            directory.U64(uncompressed += block.data.size());
        uint64_t compressed = 0;
        for (const Block& block : blocks)
        {
            // Written before the sum grows, so the entry holds the block's start. The extra entry
            // after the loop holds the end of the last block.
            directory.U64(compressed).U32(block.flags & 0x3F).U32((block.flags & 0x40) != 0 ? 1 : 0);
            compressed += Compress(block.flags & 0x3F, block.data).size();
        }
        directory.U64(compressed).U32(0x3F).U32(1); // last code and streamed fields are not used
    }
    // Counted from the start of the file: 64 + 64 + 4 for this field itself + the directory, which
    // is where BlockData lands.
    uint32_t dataOffset = static_cast<uint32_t>(kHeaderPosition + kDirectoryPosition + 4 + directory.m_Bytes.size());
    table.U32(dataOffset).Bytes(directory.m_Bytes);

    ByteWriter writer;
    writer.String("KorvaArchive").U64(kHeaderPosition);
    writer.m_Bytes.resize(kHeaderPosition, '\xEE');
    writer.U32(version).String("5.x.x").String("7.2.11f1");
    for (uint8_t i = 0; i < 16; ++i)
        writer.U8(static_cast<uint8_t>(0xA0 + i));
    writer.U32(11).U32(22).U32(kDirectoryPosition);
    // The header fields end at 64 + 47 = 111, and padding fills up to 128. Longer fields would be
    // cut off by this resize instead of moving the table.
    writer.m_Bytes.resize(kHeaderPosition + kDirectoryPosition, '\xEE');
    writer.Bytes(table.m_Bytes).Bytes(BlockData(blocks));
    return writer.m_Bytes;
}

std::string LegacyDirectory(const std::vector<Node>& nodes)
{
    ByteWriter writer;
    writer.U32(static_cast<uint32_t>(nodes.size()));
    for (const Node& node : nodes)
        writer.String(node.path).U32(static_cast<uint32_t>(node.offset)).U32(static_cast<uint32_t>(node.size));
    return writer.m_Bytes;
}

std::string LegacyArchive(const std::string& signature, uint32_t version, uint32_t compressedSize, uint32_t uncompressedSize,
                          const std::string& data, uint32_t levelCount, uint32_t levelTableSize)
{
    ByteWriter fields;
    fields.U32(version).String("5.x.x").String("7.2.11f1");
    if (version >= 4)
    {
        for (uint8_t i = 0; i < 16; ++i)
            fields.U8(static_cast<uint8_t>(0x30 + i));
        fields.U32(7);
    }
    fields.U32(9);
    ByteWriter tail;
    tail.U32(levelCount).U32(levelTableSize);
    // Earlier entries get the dummy sizes 1 and 2, so a reader that picks the wrong entry sees
    // wrong sizes.
    for (uint32_t i = 0; i < levelTableSize; ++i) // only the last entry counts
        tail.U32(i + 1 == levelTableSize ? compressedSize : 1).U32(i + 1 == levelTableSize ? uncompressedSize : 2);
    if (version >= 2)
        tail.U32(0); // complete file size, patched below
    if (version >= 3)
        tail.U32(5);
    // The + 4 is the header size field itself. For "KorvaRaw", version 3 and one entry: 9 + 23 + 4
    // + 24 = 60.
    uint32_t headerSize = static_cast<uint32_t>(signature.size() + 1 + fields.m_Bytes.size() + 4 + tail.m_Bytes.size());
    ByteWriter writer;
    writer.String(signature).Bytes(fields.m_Bytes).U32(headerSize).Bytes(tail.m_Bytes).Bytes(data);
    if (version >= 2)
    {
        ByteWriter size;
        size.U32(static_cast<uint32_t>(writer.m_Bytes.size()));
        // The file size is the last header field in version 2 and is followed by one more u32 from
        // version 3 on. In the 60-byte example it sits at 52. Four bytes replace four, so the
        // length just measured stays true.
        writer.m_Bytes.replace(headerSize - (version >= 3 ? 8 : 4), 4, size.m_Bytes);
    }
    return writer.m_Bytes;
}
} // namespace ArchiveTest
