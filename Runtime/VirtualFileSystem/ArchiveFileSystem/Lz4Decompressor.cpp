// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Lz4Decompressor.h"

#include <lz4.h>

bool Lz4Decompressor::Decompress(const void* input, size_t& inputLength, void* output, size_t& outputLength) const
{
    if (inputLength > kMaxLength || outputLength > kMaxLength)
        return false;
    // The bounds-checked decoder: corrupt input never reads past `input` nor writes past the capacity.
    int result = LZ4_decompress_safe(static_cast<const char*>(input), static_cast<char*>(output), static_cast<int>(inputLength),
                                     static_cast<int>(outputLength));
    outputLength = result > 0 ? static_cast<size_t>(result) : 0;
    return result > 0;
}

bool Lz4Decompressor::CreateStreamState(void*& /*state*/) const
{
    return false;
}

void Lz4Decompressor::DestroyStreamState(void* /*state*/) const {}

bool Lz4Decompressor::DecompressStream(void* /*state*/, const void* /*input*/, size_t& /*inputLength*/, void* /*output*/,
                                       size_t& /*outputLength*/, bool /*finish*/) const
{
    return false;
}
