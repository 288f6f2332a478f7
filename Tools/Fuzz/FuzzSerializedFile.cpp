// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: a damaged serialized asset file opened as the persistent manager opens one: header (every
// version and byte order), metadata, type entries with their stored type trees (compact and old recursive
// forms), the object table, script types and external references. The file lies in the memory file system
// of a memory-only file system. Objects' data, read through their stored trees, is fuzzed by
// fuzz_serialized_object (reading objects here would need the whole object model).
#include <cstdint>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFile.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileFormat.h"
#include "Runtime/Serialize/Transfer/ResourceImage.h"
#include "Tools/Fuzz/FuzzSupport.h"

namespace
{
constexpr char kFilePath[] = "mem:/fuzz/globalgamemanagers";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    FuzzUseMemoryOnlyFileSystem();
    // The file reader reads through the asynchronous read service and looks classes up in the type registry
    // (the object model's, which start-up may have made already: it holds only the base class, so every other
    // class ID of the file gets the registry's placeholder type).
    static const bool started = []
    {
        CreateAsyncReadManager();
        InitializeObjectModel();
        GetTypeRegistry().Initialize();
        return true;
    }();
    (void)started;
    {
        FileAccessor writer;
        uint64_t written = 0;
        if (!writer.OpenPath(kFilePath, kFileModeWrite, 0) || !writer.Write(size, data, written) || !writer.Close())
            __builtin_trap(); // the memory file system must take any bytes
    }
    for (const TransferFlags options : {kNoTransferFlags, kTransferBuiltinResource})
    {
        SerializedAssetFile* file = KORVA_NEW(SerializedAssetFile, kMemSerialization)(kMemSerialization);
        ResourceImage* images[kResourceImageSlotCount] = {};
        if (file->Open(core::string(kFilePath), images, kSerializedFileCacheBlockSize, false, options, 0, -1) ==
            kSerializedFileOpenOK)
        {
            file->GetHighestLocalID();
            file->GetTypes();
        }
        file->Release();
    }
    GetFileSystem()->GetMemoryFileSystem()->Delete(kFilePath, false);
    return 0;
}
