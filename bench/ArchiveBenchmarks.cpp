// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Archive data through the engine against liblz4 and liblzma called directly: one block through the engine's
// decompressors, and a whole entry of an archive file read through the file system (open, read, close: every block
// read from the file and decoded) against reading the same file and decoding its blocks with the libraries.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <lz4.h>
#include <lzma.h>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/IDecompressor.h"
#include "bench/BenchmarkCases.h"

namespace
{
constexpr size_t kBlockSize = 128 * 1024; // the block size archives are written with
// Both encoding and decoding step over this many bytes to get from the properties to the raw
// stream.
constexpr size_t kLzmaPropertiesSize = 5;

// Deterministic bytes that compress about as well as serialized data: runs of words with small variations.
std::vector<uint8_t> MakeBlock()
{
    // The first 12 of every 16 bytes are the text "m_LocalPosit" and the other 4 are
    // pseudo-random, so a quarter of the block resists compression. The seed is fixed, so every
    // run and both sides of a comparison get the same input.
    std::vector<uint8_t> bytes(kBlockSize);
    uint32_t state = 12345;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        // Advances for every byte, including those taken from the text. The unsigned product wraps
        // by definition, and the top byte is used because the low bits of such a generator repeat
        // quickly.
        state = state * 1664525u + 1013904223u;
        bytes[i] = (i % 16 < 12) ? static_cast<uint8_t>("m_LocalPosition\0"[i % 16]) : static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

// Gives an empty vector when compression fails; the decoders then miss the expected size and
// report an error instead of timing nothing.
std::vector<uint8_t> CompressLz4(const std::vector<uint8_t>& data)
{
    // The bound is the largest size LZ4 can produce for this input, so the output cannot run out
    // of room.
    std::vector<uint8_t> out(LZ4_compressBound(static_cast<int>(data.size())));
    const int size = LZ4_compress_default(reinterpret_cast<const char*>(data.data()), reinterpret_cast<char*>(out.data()),
                                          static_cast<int>(data.size()), static_cast<int>(out.size()));
    out.resize(size > 0 ? static_cast<size_t>(size) : 0);
    return out;
}

// The archive form of an LZMA block: 5 property bytes, then the raw LZMA1 stream.
std::vector<uint8_t> CompressLzma(const std::vector<uint8_t>& data)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    // Set before the properties are encoded, since the dictionary size is part of them and the
    // decoder takes it from there.
    options.dict_size = 1u << 16;
    // liblzma reads the filter list up to the LZMA_VLI_UNKNOWN entry, so that entry must stay
    // last.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // Room for data that grows: for 131072 bytes this is 5 + 131072 + 65536 + 1024 = 197637. It
    // lets the single lzma_code call below finish the stream.
    std::vector<uint8_t> out(kLzmaPropertiesSize + data.size() + data.size() / 2 + 1024);
    // A raw encoder writes no header, so the properties are stored by hand in front of its output.
    if (lzma_properties_encode(&filters[0], out.data()) != LZMA_OK)
        return {};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        return {};
    stream.next_in = data.data();
    stream.avail_in = data.size();
    stream.next_out = out.data() + kLzmaPropertiesSize;
    stream.avail_out = out.size() - kLzmaPropertiesSize;
    const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
    const size_t written = out.size() - kLzmaPropertiesSize - stream.avail_out;
    lzma_end(&stream);
    // Anything but the end of the stream means it is incomplete, and a truncated block is not
    // returned.
    if (result != LZMA_STREAM_END)
        return {};
    out.resize(kLzmaPropertiesSize + written);
    return out;
}

// The members are initialized in the order of declaration, and both compressed forms read plain,
// so plain must stay first.
struct Block
{
    std::vector<uint8_t> plain = MakeBlock();
    std::vector<uint8_t> lz4 = CompressLz4(plain);
    std::vector<uint8_t> lzma = CompressLzma(plain);
    // Shared target of the single-block decoders, sized for exactly one block.
    std::vector<uint8_t> output = std::vector<uint8_t>(kBlockSize);
};

// Built on the first call and kept for the rest of the process. The decode functions call it ahead
// of their loops, so compressing the block is not part of the measured time.
Block& TheBlock()
{
    static Block block;
    return block;
}

// Any code other than LZ4 takes the LZMA input. The decompressor is created once and reused for
// every iteration, so its creation is not timed.
void EngineDecode(benchmark::State& state, int code)
{
    Block& block = TheBlock();
    const std::vector<uint8_t>& input = code == kCompressionLz4 ? block.lz4 : block.lzma;
    IDecompressor* decompressor = CreateDecompressor(code, kMemFile);
    for (auto _ : state)
    {
        // Both lengths are set again on each pass. The output length goes in as the capacity and
        // is read back as the number of bytes produced, which must be a whole block.
        size_t inputLength = input.size();
        size_t outputLength = block.output.size();
        if (!decompressor->Decompress(input.data(), inputLength, block.output.data(), outputLength) || outputLength != kBlockSize)
        {
            state.SkipWithError("the engine's decoder failed");
            // SkipWithError does not leave the loop by itself, so the break is needed.
            break;
        }
        benchmark::DoNotOptimize(block.output.data());
    }
    KORVA_DELETE(decompressor, kMemFile);
    // Counts decompressed bytes, as its library peers do, so the reported rates can be compared
    // directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlockSize));
}

void Lz4Decode(benchmark::State& state)
{
    Block& block = TheBlock();
    for (auto _ : state)
    {
        // The result is negative for malformed input and otherwise the decoded size, so a single
        // comparison with the block size catches both failure and short output.
        const int produced =
            LZ4_decompress_safe(reinterpret_cast<const char*>(block.lz4.data()), reinterpret_cast<char*>(block.output.data()),
                                static_cast<int>(block.lz4.size()), static_cast<int>(block.output.size()));
        if (produced != static_cast<int>(kBlockSize))
        {
            state.SkipWithError("liblz4 failed");
            break;
        }
        benchmark::DoNotOptimize(block.output.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlockSize));
}

// Sets up and ends the liblzma stream in every iteration, so this cost is part of the measured
// time.
void LzmaDecode(benchmark::State& state)
{
    Block& block = TheBlock();
    for (auto _ : state)
    {
        lzma_filter filter = {LZMA_FILTER_LZMA1, nullptr};
        lzma_stream stream = LZMA_STREAM_INIT;
        // Allocates the options structure and stores its pointer in filter, so the filter list can
        // only be built after this call.
        bool ok = lzma_properties_decode(&filter, nullptr, block.lzma.data(), kLzmaPropertiesSize) == LZMA_OK;
        lzma_filter filters[2] = {filter, {LZMA_VLI_UNKNOWN, nullptr}};
        ok = ok && lzma_raw_decoder(&stream, filters) == LZMA_OK;
        // With a null allocator the options come from malloc, and the initialized decoder no
        // longer needs them. If decoding the properties failed, the pointer is null and free does
        // nothing.
        free(filter.options);
        stream.next_in = block.lzma.data() + kLzmaPropertiesSize;
        stream.avail_in = block.lzma.size() - kLzmaPropertiesSize;
        stream.next_out = block.output.data();
        stream.avail_out = block.output.size();
        const lzma_ret result = ok ? lzma_code(&stream, LZMA_RUN) : LZMA_PROG_ERROR;
        lzma_end(&stream);
        // A full output buffer decides the result. LZMA_OK is accepted beside LZMA_STREAM_END,
        // because the decoder can fill the buffer before it has seen an end of stream.
        if ((result != LZMA_OK && result != LZMA_STREAM_END) || stream.avail_out != 0)
        {
            state.SkipWithError("liblzma failed");
            break;
        }
        benchmark::DoNotOptimize(block.output.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlockSize));
}

constexpr int kArchiveBlockCount = 8;
// 8 * 131072 = 1048576 bytes, the 1 MiB in the benchmark names.
constexpr size_t kEntrySize = kArchiveBlockCount * kBlockSize;

// Big-endian fields, as archives store them.
struct BigEndianWriter
{
    std::vector<uint8_t> bytes;
    // Writes the lowest width bytes of value, highest first: Put(6, 4) gives 00 00 00 06. Higher
    // bytes are dropped, so width must fit the value.
    void Put(uint64_t value, int width)
    {
        for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
    void Text(const char* text)
    {
        // The test follows the write, so the terminating zero is stored too: "KorvaFS" takes 8
        // bytes and an empty text takes one.
        do
            bytes.push_back(static_cast<uint8_t>(*text));
        while (*text++ != '\0');
    }
    void Append(const std::vector<uint8_t>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
};

// An archive file in the "KorvaFS" layout (version 6, blocks info stored plainly after the header, with the
// directory): eight blocks of one compression code holding one entry "data" of all their bytes. Each block has
// its own deterministic contents.
struct ArchiveFile
{
    std::string folder;
    std::string path;
    // Where the first stored block begins in the file. LibraryArchiveRead seeks here instead of
    // parsing the header.
    uint64_t dataOffset = 0;
    std::vector<std::vector<uint8_t>> stored; // the blocks as stored
    std::vector<uint8_t> expected;            // the entry's bytes

    explicit ArchiveFile(int code)
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/korva-bench-XXXXXX";
        folder = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
        path = folder + "/data.korva3d";
        const std::vector<uint8_t> plain = MakeBlock();
        BigEndianWriter info;
        for (int i = 0; i < 16; ++i)
            info.Put(static_cast<uint64_t>(i), 1);
        info.Put(kArchiveBlockCount, 4);
        for (int b = 0; b < kArchiveBlockCount; ++b)
        {
            std::vector<uint8_t> block = plain;
            // The first byte becomes 0 to 7, so blocks decoded in the wrong order no longer match
            // expected.
            block[0] = static_cast<uint8_t>(b); // blocks differ
            expected.insert(expected.end(), block.begin(), block.end());
            stored.push_back(code == kCompressionLz4 ? CompressLz4(block) : CompressLzma(block));
            // Ten bytes per block: the plain size, the stored size and the compression code. The
            // stored size is known only once the block has been compressed.
            info.Put(kBlockSize, 4);
            info.Put(stored.back().size(), 4);
            info.Put(static_cast<uint64_t>(code), 2);
        }
        // One entry: offset 0, the size of all blocks together, a zero field and the name. The
        // info comes to 16 + 4 + 80 + 29 = 129 bytes.
        info.Put(1, 4);
        info.Put(0, 8);
        info.Put(kEntrySize, 8);
        info.Put(0, 4);
        info.Text("data");

        BigEndianWriter file;
        file.Text("KorvaFS");
        file.Put(6, 4);
        file.Text("5.x.x");
        file.Text("7.2.11f1");
        const size_t sizeFieldsAt = file.bytes.size();
        file.Put(0, 8); // total size, set below
        // The same size goes in twice, since the info is not compressed and its stored and plain
        // lengths are equal.
        file.Put(info.bytes.size(), 4);
        file.Put(info.bytes.size(), 4);
        file.Put(0x40, 4);
        file.Append(info.bytes);
        // The header takes 47 bytes and the info 129, so the blocks begin at 176. They follow one
        // another without gaps, which the sequential reads of the peer depend on.
        dataOffset = file.bytes.size();
        for (const std::vector<uint8_t>& block : stored)
            file.Append(block);
        // The total is known only after the last block is appended, so its 8 bytes are written
        // over the zeros reserved at offset 27.
        BigEndianWriter total;
        total.Put(file.bytes.size(), 8);
        std::copy(total.bytes.begin(), total.bytes.end(), file.bytes.begin() + static_cast<ptrdiff_t>(sizeFieldsAt));
        // The stream closes at the end of the constructor, so the file is complete before a
        // benchmark opens it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
    }
    ~ArchiveFile()
    {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
};

// The engine: the archive mounted on the file system, its entry opened, read whole and closed each time (the block
// cache lives only while the entry is open, so every block is read and decoded).
void EngineArchiveRead(benchmark::State& state, int code)
{
    // Declared first and therefore destroyed last: the file stays on disk until the handler that
    // reads it has been unmounted and deleted.
    ArchiveFile archive(code);
    // Remembers whether the file system was created here, so that one already in use is neither
    // replaced nor destroyed.
    const bool ownFileSystem = GetFileSystem() == nullptr;
    if (ownFileSystem)
        CreateFileSystem();
    // The handler gets the folder with a trailing slash as its root, so the entry "data" opens
    // under the path built on the next line.
    ArchiveFileSystem* handler = KORVA_NEW(ArchiveFileSystem, kMemFile)(kMemFile, (archive.folder + "/").c_str());
    const std::string entryPath = archive.folder + "/data";
    std::vector<uint8_t> output(kEntrySize);
    // The archive goes into the handler first, then the handler into the file system. If either
    // fails, the loop does not run its body, and the cleanup below still takes place.
    if (!handler->Mount(archive.path.c_str(), nullptr) || !GetFileSystem()->Mount(handler))
        state.SkipWithError("the archive could not be mounted");
    for (auto _ : state)
    {
        FileAccessor file;
        uint64_t read = 0;
        if (!file.OpenPath(entryPath.c_str(), kFileModeRead, 0) || !file.Read(kEntrySize, output.data(), read) ||
            read != kEntrySize)
        {
            state.SkipWithError("the engine's archive read failed");
            break;
        }
        file.Close();
        benchmark::DoNotOptimize(output.data());
    }
    // Compared once after the loop, outside the measured time, so it checks the last read. The
    // iteration test keeps a run that read nothing from reporting a mismatch over its first error.
    if (output != archive.expected && state.iterations() > 0)
        state.SkipWithError("the engine read other bytes");
    // Unmounted before it is deleted, so the file system does not keep a pointer to a dead
    // handler, and before the file system itself goes.
    GetFileSystem()->Unmount(handler);
    KORVA_DELETE(handler, kMemFile);
    if (ownFileSystem)
        DestroyFileSystem();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kEntrySize));
}

// True only when exactly one full block was produced; output must have room for kBlockSize bytes.
bool DecodeLz4(const std::vector<uint8_t>& stored, uint8_t* output)
{
    return LZ4_decompress_safe(reinterpret_cast<const char*>(stored.data()), reinterpret_cast<char*>(output),
                               static_cast<int>(stored.size()), static_cast<int>(kBlockSize)) == static_cast<int>(kBlockSize);
}

// Goes through the same steps as LzmaDecode but writes to a given place in the entry and returns
// the result, so the caller can stop at the first bad block. output needs kBlockSize bytes of
// room.
bool DecodeLzma(const std::vector<uint8_t>& stored, uint8_t* output)
{
    lzma_filter filter = {LZMA_FILTER_LZMA1, nullptr};
    lzma_stream stream = LZMA_STREAM_INIT;
    bool ok = lzma_properties_decode(&filter, nullptr, stored.data(), kLzmaPropertiesSize) == LZMA_OK;
    lzma_filter filters[2] = {filter, {LZMA_VLI_UNKNOWN, nullptr}};
    ok = ok && lzma_raw_decoder(&stream, filters) == LZMA_OK;
    free(filter.options);
    stream.next_in = stored.data() + kLzmaPropertiesSize;
    stream.avail_in = stored.size() - kLzmaPropertiesSize;
    stream.next_out = output;
    stream.avail_out = kBlockSize;
    const lzma_ret result = ok ? lzma_code(&stream, LZMA_RUN) : LZMA_PROG_ERROR;
    lzma_end(&stream);
    return (result == LZMA_OK || result == LZMA_STREAM_END) && stream.avail_out == 0;
}

// The peer: the same file opened, each block's stored bytes read and decoded by the library alone.
void LibraryArchiveRead(benchmark::State& state, int code)
{
    ArchiveFile archive(code);
    std::vector<uint8_t> output(kEntrySize);
    std::vector<uint8_t> stored;
    for (auto _ : state)
    {
        FILE* file = std::fopen(archive.path.c_str(), "rb");
        // The null test comes first, so a file that did not open is never passed to fseek; ok then
        // also keeps the block loop from starting.
        bool ok = file != nullptr && std::fseek(file, static_cast<long>(archive.dataOffset), SEEK_SET) == 0;
        for (int b = 0; ok && b < kArchiveBlockCount; ++b)
        {
            // The sizes come from the blocks kept in memory. The buffer is reused between blocks
            // and iterations, so it soon stops allocating.
            stored.resize(archive.stored[b].size());
            // Each read starts where the previous one ended. Block b lands at b * 131072 in the
            // output, block 3 at 393216 for example, and is decoded only if its read was complete.
            ok = std::fread(stored.data(), 1, stored.size(), file) == stored.size() &&
                 (code == kCompressionLz4 ? DecodeLz4(stored, output.data() + b * kBlockSize)
                                          : DecodeLzma(stored, output.data() + b * kBlockSize));
        }
        // Runs on failure as well, before the loop is left, so an iteration never leaves its file
        // open.
        if (file != nullptr)
            std::fclose(file);
        if (!ok)
        {
            state.SkipWithError("the library read failed");
            break;
        }
        benchmark::DoNotOptimize(output.data());
    }
    if (output != archive.expected && state.iterations() > 0)
        state.SkipWithError("the library read other bytes");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kEntrySize));
}
} // namespace

// Names are case/implementation, and each engine case is followed by its library peer on the same
// data, so the results line up in pairs.
void RegisterArchiveBenchmarks()
{
    // The argument after the function is passed to it on every run; the cast gives it the int type
    // that EngineDecode takes.
    benchmark::RegisterBenchmark("lz4_block_128KiB/korva", &EngineDecode, int(kCompressionLz4))->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("lz4_block_128KiB/liblz4", &Lz4Decode)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("lzma_block_128KiB/korva", &EngineDecode, int(kCompressionLzma))->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("lzma_block_128KiB/liblzma", &LzmaDecode)->Unit(benchmark::kMicrosecond);
    // From here on the cases include opening, reading and closing a file, unlike the single-block
    // cases above, which work in memory only.
    benchmark::RegisterBenchmark("archive_read_lz4_1MiB/korva", &EngineArchiveRead, int(kCompressionLz4))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("archive_read_lz4_1MiB/liblz4", &LibraryArchiveRead, int(kCompressionLz4))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("archive_read_lzma_1MiB/korva", &EngineArchiveRead, int(kCompressionLzma))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("archive_read_lzma_1MiB/liblzma", &LibraryArchiveRead, int(kCompressionLzma))
        ->Unit(benchmark::kMicrosecond);
}
