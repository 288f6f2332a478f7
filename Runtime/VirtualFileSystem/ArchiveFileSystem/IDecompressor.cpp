// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/IDecompressor.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Lz4Decompressor.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/LzmaDecompressor.h"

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
