// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/IDecompressor.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Lz4Decompressor.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/LzmaDecompressor.h"

// Maps a compression code to a new decoder object and bounds how far stored bytes can expand under
// that code. Codes the second function does not know get no bound, so a decoder added to the first
// needs its own limit there.
IDecompressor* CreateDecompressor(int code, MemLabelId label)
{
    switch (code)
    {
    case kCompressionNone:
        return nullptr;
    case kCompressionLzma:
        return KORVA_NEW(LzmaDecompressor, label)();
    case kCompressionLz4:
    case kCompressionLz4HC:
        return KORVA_NEW(Lz4Decompressor, label)();
    default:
        KORVA_ERROR("Decompressing this format (%d) is not supported on this platform.", code);
        return nullptr;
    }
}

uint64_t MaxDecodedSize(int code, uint64_t compressedSize)
{
    // 600 stored bytes give 600 * 255 + 64 = 153064; the 64-bit product cannot overflow for 32-bit
    // sizes.
    if (code == kCompressionLz4 || code == kCompressionLz4HC)
        return compressedSize * 255 + 64;
    if (code == kCompressionLzma)
        return compressedSize * 8192 + 4096;
    // Other codes have no decoder: their blocks fail when decoded, whatever size they state.
    return UINT64_MAX;
}
