// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Raw LZMA1 through liblzma. The decoder runs with an unknown uncompressed size, so a stream without an
// end mark is decoded as far as its input and the output capacity go, and one with an end mark stops there.
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/LzmaDecompressor.h"

#include <lzma.h>

#include <cstdint>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
void* LzmaAllocate(void* /*opaque*/, size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    return KORVA_MALLOC_ALIGNED(kMemFile, count * size, 16);
}

void LzmaFree(void* /*opaque*/, void* pointer)
{
    KORVA_FREE(kMemFile, pointer);
}

const lzma_allocator kLzmaFileAllocator = {LzmaAllocate, LzmaFree, nullptr};

struct LzmaStreamState
{
    lzma_stream stream;
    bool initialized;
    size_t blockSize; // uncompressed size of the block, SIZE_MAX while unknown
};

// Starts a raw LZMA1 decoder for the 5 property bytes; false for properties liblzma refuses. The dictionary
// the properties announce (up to 4 GiB from five bytes) is cut to what `blockSize` output bytes can need.
bool StartDecoder(lzma_stream& stream, const uint8_t* properties, size_t blockSize)
{
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], &kLzmaFileAllocator, properties, LzmaDecompressor::kPropertiesSize) != LZMA_OK)
        return false;
    lzma_options_lzma* options = static_cast<lzma_options_lzma*>(filters[0].options);
    const size_t limit = blockSize > LZMA_DICT_SIZE_MIN ? blockSize : LZMA_DICT_SIZE_MIN;
    if (options->dict_size > limit)
        options->dict_size = static_cast<uint32_t>(limit);
    stream = LZMA_STREAM_INIT;
    stream.allocator = &kLzmaFileAllocator;
    lzma_ret result = lzma_raw_decoder(&stream, filters);
    LzmaFree(nullptr, filters[0].options);
    if (result != LZMA_OK)
    {
        lzma_end(&stream);
        return false;
    }
    return true;
}

// Decodes from `input` into `output` until the output is full, the input is used up or the end mark is
// met; adds the bytes consumed and produced. False on a decoder error.
bool RunDecoder(lzma_stream& stream, const uint8_t* input, size_t inputLength, uint8_t* output, size_t outputLength,
                size_t& consumed, size_t& produced)
{
    while (produced < outputLength)
    {
        stream.next_in = input + consumed;
        stream.avail_in = inputLength - consumed;
        stream.next_out = output + produced;
        stream.avail_out = outputLength - produced;
        // Always LZMA_RUN: liblzma requires the same input for every LZMA_FINISH call, and pieces differ.
        lzma_ret result = lzma_code(&stream, LZMA_RUN);
        size_t used = (inputLength - consumed) - stream.avail_in;
        size_t made = (outputLength - produced) - stream.avail_out;
        consumed += used;
        produced += made;
        if (result == LZMA_STREAM_END)
            break;
        if (result != LZMA_OK)
            return false;
        if (consumed == inputLength || (used == 0 && made == 0))
            break; // needs more input
    }
    return true;
}
} // namespace

bool LzmaDecompressor::Decompress(const void* input, size_t& inputLength, void* output, size_t& outputLength) const
{
    if (inputLength < kPropertiesSize)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(input);
    lzma_stream stream;
    if (!StartDecoder(stream, bytes, outputLength))
        return false;
    size_t consumed = 0;
    size_t produced = 0;
    bool decoded = RunDecoder(stream, bytes + kPropertiesSize, inputLength - kPropertiesSize, static_cast<uint8_t*>(output),
                              outputLength, consumed, produced);
    lzma_end(&stream);
    if (!decoded)
        return false;
    inputLength = consumed + kPropertiesSize;
    outputLength = produced;
    return true;
}

bool LzmaDecompressor::CreateStreamState(void*& state) const
{
    LzmaStreamState* streamState = static_cast<LzmaStreamState*>(state);
    if (streamState == nullptr)
    {
        streamState = new (KORVA_MALLOC_ALIGNED(kMemFile, sizeof(LzmaStreamState), 16)) LzmaStreamState;
        state = streamState;
    }
    else if (streamState->initialized)
    {
        lzma_end(&streamState->stream); // frees the probability tables and the dictionary
    }
    streamState->stream = LZMA_STREAM_INIT;
    streamState->initialized = false;
    streamState->blockSize = SIZE_MAX;
    return true;
}

void LzmaDecompressor::SetStreamBlockSize(void* state, size_t uncompressedSize) const
{
    if (LzmaStreamState* streamState = static_cast<LzmaStreamState*>(state))
        streamState->blockSize = uncompressedSize;
}

void LzmaDecompressor::DestroyStreamState(void* state) const
{
    LzmaStreamState* streamState = static_cast<LzmaStreamState*>(state);
    if (streamState == nullptr)
        return;
    if (streamState->initialized)
        lzma_end(&streamState->stream);
    KORVA_FREE(kMemFile, streamState);
}

bool LzmaDecompressor::DecompressStream(void* state, const void* input, size_t& inputLength, void* output, size_t& outputLength,
                                        bool /*finish*/) const
{
    LzmaStreamState* streamState = static_cast<LzmaStreamState*>(state);
    if (streamState == nullptr)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(input);
    size_t consumed = 0;
    if (!streamState->initialized)
    {
        if (inputLength < kPropertiesSize || !StartDecoder(streamState->stream, bytes, streamState->blockSize))
            return false;
        streamState->initialized = true;
        consumed = kPropertiesSize;
    }
    size_t produced = 0;
    if (!RunDecoder(streamState->stream, bytes, inputLength, static_cast<uint8_t*>(output), outputLength, consumed, produced))
        return false;
    inputLength = consumed;
    outputLength = produced;
    return true;
}
