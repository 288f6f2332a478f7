// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: the analytics event archive as the dispatcher reads it back at start-up: a container's folder below
// the archive root, with its session header "s", group key "g" and events "e" (one event a line, "(flags)" in
// front of flagged ones), read through the dispatcher's fixed buffer in pieces. The files live on the memory-only
// file system. A container that loads is written back and read once more, as a dispatch that fails does.
//
// Input: the read buffer's size (uint16, 0 taken as 1), the folder name up to a NUL byte, then the three files'
// contents, each up to a NUL byte ("e" takes the rest).
#include <cstdint>
#include <string>
#include <vector>

#include "Modules/CloudWebServices/Public/SessionContainer.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FilePathEntry.h"
#include "Tools/Fuzz/FuzzSupport.h"

namespace
{
constexpr const char* kArchiveFuzzRoot = "mem:/ArchivedEvents";

void WriteArchiveFuzzFile(const core::string& path, const std::string& content)
{
    if (content.empty())
        return;
    FileAccessor file;
    uint64_t written = 0;
    if (file.OpenPath(path.c_str(), kFileModeWrite, 0))
        file.Write(content.size(), content.data(), written);
    file.Close();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    FuzzUseMemoryOnlyFileSystem();
    FuzzInput input(data, size);
    const uint16_t bufferSize = input.Take<uint16_t>();
    std::string name = input.TakeUntil('\0');
    // A folder of the archive root, as the dispatcher lists them: no separators or dot names.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        name = "1";
    const std::string header = input.TakeUntil('\0');
    const std::string groupKey = input.TakeUntil('\0');
    const std::string events = input.TakeRest();

    FilePathEntry(kArchiveFuzzRoot).CreateDirectory();
    const core::string folder = core::string(kArchiveFuzzRoot) + "/" + name.c_str();
    FilePathEntry(folder.c_str()).CreateDirectory();
    WriteArchiveFuzzFile(folder + "/s", header);
    WriteArchiveFuzzFile(folder + "/g", groupKey);
    WriteArchiveFuzzFile(folder + "/e", events);

    std::vector<char> buffer(bufferSize == 0 ? 1 : bufferSize);
    CloudWebService::SessionContainer container;
    container.archiveRoot = kArchiveFuzzRoot;
    if (container.LoadFromArchive(name.c_str(), buffer.data(), buffer.size()))
    {
        container.eventsDirty = true;
        container.headerDirty = true;
        container.Archive();
        container.Reset();
        container.LoadFromArchive(name.c_str(), buffer.data(), buffer.size());
    }
    container.Reset();
    container.DeleteArchive(name.c_str());
    FilePathEntry(kArchiveFuzzRoot).Delete(true);
    return 0;
}
