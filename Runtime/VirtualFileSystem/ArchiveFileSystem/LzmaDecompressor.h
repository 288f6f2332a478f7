// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Decodes LZMA blocks (code 1): 5 bytes of LZMA properties followed by the raw LZMA stream, without a
// size field and with or without an end mark. Whole blocks in one call, or in pieces through a
// streaming state. The decoder's tables and dictionary are allocated under the File label.
#pragma once

#include "Runtime/VirtualFileSystem/ArchiveFileSystem/IDecompressor.h"

class LzmaDecompressor : public IDecompressor
{
public:
    /// Bytes of LZMA properties that start every block.
    static constexpr size_t kPropertiesSize = 5;

    int GetType() const override { return kCompressionLzma; }
    /// Decodes as far as the data goes, up to the capacity; the input length becomes the stream bytes
    /// consumed + 5. False for fewer than 5 bytes, bad properties or corrupt data; the caller checks
    /// whether the output was filled. The dictionary is limited to the output capacity (at least 4 KiB):
    /// a block never refers back further than its own output, whatever size its properties announce.
    bool Decompress(const void* input, size_t& inputLength, void* output, size_t& outputLength) const override;
    /// Allocates a state (File label) or resets an existing one; true.
    bool CreateStreamState(void*& state) const override;
    /// The dictionary of the block's decoder is limited to this size (see Decompress).
    void SetStreamBlockSize(void* state, size_t uncompressedSize) const override;
    void DestroyStreamState(void* state) const override;
    /// The first call of a block must bring at least the 5 property bytes (counted as consumed). Stops
    /// when the output is full, the input is used up or the end mark is met. `finish` changes nothing:
    /// the output capacity and the input given bound the decoding.
    bool DecompressStream(void* state, const void* input, size_t& inputLength, void* output, size_t& outputLength,
                          bool finish) const override;
};
