// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: fuzzer-made paths and operations on the file system in its memory-only form (the memory
// handler is the only handler, so no path, however it is spelled, reaches the disk): writes, reads, folders,
// deletes, moves, copies, listings, locks and files held open across the other operations.
//
// Input: up to 64 operations, each one byte (the operation) followed by a NUL-ended path; moves and copies
// take a second path, writes a length byte and that many content bytes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileEntryInfo.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Tools/Fuzz/FuzzSupport.h"

namespace
{
constexpr int kMaxOperations = 64;
constexpr size_t kMaxHeld = 4;

void ReadAll(const std::string& path)
{
    FileAccessor file;
    if (!file.OpenPath(path.c_str(), kFileModeRead, 0))
        return;
    char buffer[256];
    uint64_t read = 0;
    while (file.Read(sizeof(buffer), buffer, read) && read != 0)
    {
    }
    file.Close();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    FuzzUseMemoryOnlyFileSystem();
    MemoryFileSystem* memory = GetFileSystem()->GetMemoryFileSystem();
    std::vector<std::unique_ptr<FileAccessor>> held;
    FuzzInput input(data, size);
    for (int i = 0; i < kMaxOperations && !input.Empty(); ++i)
    {
        const uint8_t operation = input.Take<uint8_t>();
        const std::string path = input.TakeUntil('\0');
        FilePathEntry entry(path.c_str());
        switch (operation % 12)
        {
        case 0:
        {
            const std::string content = input.TakeText(input.Take<uint8_t>());
            FileAccessor file;
            uint64_t written = 0;
            if (file.OpenPath(path.c_str(), (operation & 0x10) != 0 ? kFileModeAppend : kFileModeWrite, 0))
                file.Write(content.size(), content.data(), written);
            file.Close();
            break;
        }
        case 1:
            ReadAll(path);
            break;
        case 2:
            entry.CreateDirectory();
            break;
        case 3:
            entry.Delete((operation & 0x10) != 0);
            break;
        case 4:
        {
            const std::string target = input.TakeUntil('\0');
            memory->Move(entry, target.c_str());
            break;
        }
        case 5:
        {
            const std::string target = input.TakeUntil('\0');
            memory->Copy(path.c_str(), target.c_str());
            break;
        }
        case 6:
        {
            FileEntryInfoArray list;
            GetFileSystem()->Enumerate(path.c_str(), list, (operation & 0x10) != 0, operation >> 5);
            break;
        }
        case 7:
        {
            entry.Exists();
            entry.IsDirectory();
            entry.Size();
            core::string parent;
            memory->GetParent(path.c_str(), parent);
            memory->GetLastComponent(path.c_str());
            GetFileSystem()->ToAbsolute(path.c_str());
            break;
        }
        case 8:
            if (held.size() < kMaxHeld)
            {
                auto file = std::make_unique<FileAccessor>();
                const int mode = (operation & 0x10) != 0 ? kFileModeReadWrite : kFileModeRead;
                if (file->OpenPath(path.c_str(), mode, 0))
                    held.push_back(std::move(file));
            }
            break;
        case 9:
            if (!held.empty())
            {
                held.back()->Close();
                held.pop_back();
            }
            break;
        case 10:
            entry.Lock((operation & 0x10) != 0 ? kFileLockShared : kFileLockExclusive, nullptr);
            entry.IsLocked();
            break;
        default:
            entry.CreateFile();
            entry.SetFileFlags(operation, operation >> 4);
            break;
        }
    }
    for (auto& file : held)
        file->Close();
    held.clear();
    // The next input starts from an empty tree.
    FileEntryInfoArray list;
    GetFileSystem()->Enumerate("mem:/", list, true, 0);
    for (size_t i = 0; i < list.size(); ++i)
        memory->Delete(list[i].path, true);
    return 0;
}
