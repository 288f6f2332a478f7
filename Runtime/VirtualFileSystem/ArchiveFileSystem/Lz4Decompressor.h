// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Decodes raw LZ4 blocks (codes 2 and 3) in one call. LZ4 blocks cannot be decoded in pieces.
#pragma once

#include "Runtime/VirtualFileSystem/ArchiveFileSystem/IDecompressor.h"

class Lz4Decompressor : public IDecompressor
{
public:
    /// The LZ4 decoder takes int sizes; larger inputs or capacities are refused.
    static constexpr size_t kMaxLength = 0x7FFFFFFE;

    int GetType() const override { return kCompressionLz4; }
    /// False when a length exceeds kMaxLength or the block is corrupt or does not fit; never writes
    /// beyond the output capacity.
    bool Decompress(const void* input, size_t& inputLength, void* output, size_t& outputLength) const override;
    /// False: streamed LZ4 blocks cannot be read.
    bool CreateStreamState(void*& state) const override;
    void DestroyStreamState(void* state) const override;
    /// False.
    bool DecompressStream(void* state, const void* input, size_t& inputLength, void* output, size_t& outputLength,
                          bool finish) const override;
};
