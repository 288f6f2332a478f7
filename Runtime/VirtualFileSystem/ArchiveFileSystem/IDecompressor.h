// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The decoder behind an archive compression code. Decoders hold no data: every decode works in the
// caller's buffers or in a streaming state the caller owns, so one decoder serves many threads at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"

// Compression codes of archive blocks and block lists (the low six bits of their flags).
enum CompressionType : int
{
    kCompressionNone = 0,
    kCompressionLzma = 1,
    kCompressionLz4 = 2,
    kCompressionLz4HC = 3, // decoded exactly like kCompressionLz4
};
inline constexpr unsigned kCompressionTypeMask = 0x3F;

class IDecompressor
{
public:
    IDecompressor() = default;
    virtual ~IDecompressor() = default;
    IDecompressor(const IDecompressor&) = delete;
    IDecompressor& operator=(const IDecompressor&) = delete;

    /// The code this decoder stands for (kCompressionLz4 for both LZ4 codes).
    virtual int GetType() const = 0;
    /// Decodes one whole block. On entry the lengths are the input size and the output capacity; on
    /// success they are the bytes consumed and produced. False on any decoder error; any thread.
    virtual bool Decompress(const void* input, size_t& inputLength, void* output, size_t& outputLength) const = 0;
    /// Creates a streaming state into a null `state`, or resets an existing one for a new block.
    /// False when the decoder cannot stream. The state is freed only by DestroyStreamState.
    virtual bool CreateStreamState(void*& state) const = 0;
    /// Tells a fresh (or reset) state the uncompressed size of its block, so the decoder never sets up more
    /// than the block can need, whatever its stored properties announce. Decoders without such set-up ignore it.
    virtual void SetStreamBlockSize(void* /*state*/, size_t /*uncompressedSize*/) const {}
    /// Frees a state made by CreateStreamState; null is ignored.
    virtual void DestroyStreamState(void* state) const = 0;
    /// Decodes the next piece of a block whose stored bytes arrive in pieces. Lengths as for Decompress;
    /// `finish` tells that this is the last input. False on a decoder error; one thread per state.
    virtual bool DecompressStream(void* state, const void* input, size_t& inputLength, void* output, size_t& outputLength,
                                  bool finish) const = 0;
};

/// The decoder of a compression code, allocated under `label`: null without a message for
/// kCompressionNone (stored data needs none), null with an error for codes without a decoder. The caller
/// owns it and frees it with KORVA_DELETE under the same label. Any thread.
IDecompressor* CreateDecompressor(int code, MemLabelId label);

/// The most output `compressedSize` bytes can decode to under `code` (LZ4: 255 bytes per input byte, LZMA: a few
/// thousand; with room to spare): a stated size above it is damage, refused before allocating for it. No bound
/// (UINT64_MAX) for codes without a decoder.
uint64_t MaxDecodedSize(int code, uint64_t compressedSize);
