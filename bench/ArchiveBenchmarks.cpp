// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Decoding one archive block through the engine's decompressors against liblz4 and liblzma called directly.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <lz4.h>
#include <lzma.h>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/IDecompressor.h"
#include "bench/BenchmarkCases.h"

namespace
{
constexpr size_t kBlockSize = 128 * 1024; // the block size archives are written with
constexpr size_t kLzmaPropertiesSize = 5;

// Deterministic bytes that compress about as well as serialized data: runs of words with small variations.
std::vector<uint8_t> MakeBlock()
{
    std::vector<uint8_t> bytes(kBlockSize);
    uint32_t state = 12345;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        state = state * 1664525u + 1013904223u;
        bytes[i] = (i % 16 < 12) ? static_cast<uint8_t>("m_LocalPosition\0"[i % 16]) : static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

std::vector<uint8_t> CompressLz4(const std::vector<uint8_t>& data)
{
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
    options.dict_size = 1u << 16;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::vector<uint8_t> out(kLzmaPropertiesSize + data.size() + data.size() / 2 + 1024);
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
    if (result != LZMA_STREAM_END)
        return {};
    out.resize(kLzmaPropertiesSize + written);
    return out;
}

struct Block
{
    std::vector<uint8_t> plain = MakeBlock();
    std::vector<uint8_t> lz4 = CompressLz4(plain);
    std::vector<uint8_t> lzma = CompressLzma(plain);
    std::vector<uint8_t> output = std::vector<uint8_t>(kBlockSize);
};

Block& TheBlock()
{
    static Block block;
    return block;
}

void EngineDecode(benchmark::State& state, int code)
{
    Block& block = TheBlock();
    const std::vector<uint8_t>& input = code == kCompressionLz4 ? block.lz4 : block.lzma;
    IDecompressor* decompressor = CreateDecompressor(code, kMemFile);
    for (auto _ : state)
    {
        size_t inputLength = input.size();
        size_t outputLength = block.output.size();
        if (!decompressor->Decompress(input.data(), inputLength, block.output.data(), outputLength) ||
            outputLength != kBlockSize)
        {
            state.SkipWithError("the engine's decoder failed");
            break;
        }
        benchmark::DoNotOptimize(block.output.data());
    }
    KORVA_DELETE(decompressor, kMemFile);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlockSize));
}

void Lz4Decode(benchmark::State& state)
{
    Block& block = TheBlock();
    for (auto _ : state)
    {
        const int produced = LZ4_decompress_safe(reinterpret_cast<const char*>(block.lz4.data()),
                                                 reinterpret_cast<char*>(block.output.data()), static_cast<int>(block.lz4.size()),
                                                 static_cast<int>(block.output.size()));
        if (produced != static_cast<int>(kBlockSize))
        {
            state.SkipWithError("liblz4 failed");
            break;
        }
        benchmark::DoNotOptimize(block.output.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlockSize));
}

void LzmaDecode(benchmark::State& state)
{
    Block& block = TheBlock();
    for (auto _ : state)
    {
        lzma_filter filter = {LZMA_FILTER_LZMA1, nullptr};
        lzma_stream stream = LZMA_STREAM_INIT;
        bool ok = lzma_properties_decode(&filter, nullptr, block.lzma.data(), kLzmaPropertiesSize) == LZMA_OK;
        lzma_filter filters[2] = {filter, {LZMA_VLI_UNKNOWN, nullptr}};
        ok = ok && lzma_raw_decoder(&stream, filters) == LZMA_OK;
        free(filter.options);
        stream.next_in = block.lzma.data() + kLzmaPropertiesSize;
        stream.avail_in = block.lzma.size() - kLzmaPropertiesSize;
        stream.next_out = block.output.data();
        stream.avail_out = block.output.size();
        const lzma_ret result = ok ? lzma_code(&stream, LZMA_RUN) : LZMA_PROG_ERROR;
        lzma_end(&stream);
        if ((result != LZMA_OK && result != LZMA_STREAM_END) || stream.avail_out != 0)
        {
            state.SkipWithError("liblzma failed");
            break;
        }
        benchmark::DoNotOptimize(block.output.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlockSize));
}
} // namespace

void RegisterArchiveBenchmarks()
{
    benchmark::RegisterBenchmark("lz4_block_128KiB/korva", &EngineDecode, int(kCompressionLz4))->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("lz4_block_128KiB/liblz4", &Lz4Decode)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("lzma_block_128KiB/korva", &EngineDecode, int(kCompressionLzma))->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("lzma_block_128KiB/liblzma", &LzmaDecode)->Unit(benchmark::kMicrosecond);
}
