// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: the archive file system on a damaged archive of any layout (header, block table, directory,
// stored, LZ4 and LZMA blocks, streamed blocks). The archive lies in the memory file system of a memory-only
// file system, is mounted, listed, and every entry it lists is read whole, in pieces and at its end.
#include <cstdint>
#include <vector>

#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileEntryInfo.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"
#include "Tools/Fuzz/FuzzSupport.h"

namespace
{
constexpr char kArchivePath[] = "mem:/fuzz/input.korva3d";
constexpr char kMountPoint[] = "mem:/fuzz/mounted";
// Entries larger than this are read only at their start and end, to keep each run short.
constexpr uint64_t kWholeReadLimit = 1 << 20;

void ReadEntry(const char* path)
{
    FileAccessor file;
    if (!file.OpenPath(path, kFileModeRead, 0))
        return;
    const uint64_t size = file.Size();
    std::vector<uint8_t> buffer(4096);
    uint64_t read = 0;
    for (uint64_t done = 0; done < size && done < kWholeReadLimit; done += read)
    {
        if (!file.Read(buffer.size(), buffer.data(), read) || read == 0)
            break;
    }
    // The last bytes, and a read that runs to (and past) the end.
    if (size > 7)
        file.ReadAt(size - 7, 7, buffer.data(), read);
    file.ReadAt(size, 16, buffer.data(), read);
    file.Close();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    FuzzUseMemoryOnlyFileSystem();
    {
        FileAccessor writer;
        uint64_t written = 0;
        if (!writer.OpenPath(kArchivePath, kFileModeWrite, 0) || !writer.Write(size, data, written) || !writer.Close())
            __builtin_trap(); // the memory file system must take any bytes
    }
    {
        ArchiveFileSystem archive(kMemFile, kMountPoint);
        if (archive.Mount(kArchivePath, nullptr) && GetFileSystem()->Mount(&archive))
        {
            FileEntryInfoArray list;
            GetFileSystem()->Enumerate(kMountPoint, list, true, 0);
            for (size_t i = 0; i < list.size() && i < 64; ++i)
            {
                if (!list[i].isDirectory)
                    ReadEntry(list[i].path);
            }
            GetFileSystem()->Unmount(&archive);
        }
    }
    GetFileSystem()->GetMemoryFileSystem()->Delete(kArchivePath, false);
    return 0;
}
