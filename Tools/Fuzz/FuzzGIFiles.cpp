// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: the GI data file readers over the paged file stream, on the memory-only file system. The input
// names one of the eight file kinds and is the file's content; the reader of that kind must refuse damaged files
// (truncated headers, wrong magic, negative or huge lengths) without reading outside its buffers or allocating
// more than the file holds, and free everything it built. A second mode drives the stream itself: seeks and reads
// of fuzzer-chosen sizes, checked against the file's bytes.
//
// Input: one byte (kind in bits 0-2, stream mode in bit 3), then the file content. In stream mode the content is
// a byte count n (uint16) of file bytes, those bytes, then operations of 6 bytes: a seek target (int32) and a read
// size (uint16).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/GIGeoStream.h"
#include "Tools/Fuzz/FuzzSupport.h"

namespace
{
constexpr const char* kGIFuzzFolder = "mem:/GI/Fuzz";

void WriteGIFuzzFile(const char* path, const std::string& content)
{
    FileAccessor file;
    uint64_t written = 0;
    if (file.OpenPath(path, kFileModeWrite, 0))
        file.Write(content.size(), content.data(), written);
    file.Close();
}

void FuzzGIReaders(int kind, const std::string& content)
{
    static const char* const kExtensions[] = {"iws.neo", "vis", "caw", "rsc.neo", "rgb", "ecm", "rpc.neo", "pos"};
    Hash128 hash;
    hash.u64[0] = 0x5aa5;
    const core::string relative = BuildGIFileRelativePath(hash, core::string(kExtensions[kind]));
    FilePathEntry((core::string(kGIFuzzFolder) + "/" + relative.substr(0, 2)).c_str()).CreateDirectory();
    WriteGIFuzzFile((core::string(kGIFuzzFolder) + "/" + relative).c_str(), content);
    const core::string folder(kGIFuzzFolder);
    switch (kind)
    {
    case 0:
    case 2:
    case 3:
    case 6:
    {
        GIFramedObject* object = nullptr;
        if (kind == 0)
            ReadGIInputWorkspace(object, folder, hash, -1, false);
        else if (kind == 2)
            ReadGIMaterialData(object, folder, hash, false);
        else if (kind == 3)
            ReadGIRadSystemCore(object, folder, hash, -1, false);
        else
            ReadGIRadProbeSetCore(object, folder, hash, -1, false);
        if (object != nullptr)
            for (int i = 0; i < object->blockCount; ++i)
                if (object->blocks[i].data != nullptr)
                    std::memset(object->blocks[i].data, 0, static_cast<size_t>(object->blocks[i].length));
        ReleaseGIFramedObject(object);
        break;
    }
    case 1:
    {
        GIVisibilityData* data = nullptr;
        ReadGIVisibilityData(data, folder, hash, false);
        ReleaseGIVisibilityData(data);
        break;
    }
    case 4:
    {
        GIRGBXTexture* texture = nullptr;
        if (ReadGIRGBXTexture(texture, folder, hash, true) && texture != nullptr &&
            texture->texels.size() != static_cast<size_t>(texture->width) * static_cast<size_t>(texture->height))
            std::abort();
        ReleaseGIRGBXTexture(texture);
        break;
    }
    case 5:
    {
        GITexelMap* map = nullptr;
        if (ReadGITexelMap(map, folder, hash, false) && map != nullptr && map->values != nullptr)
            std::memset(map->values, 0, static_cast<size_t>(map->width) * static_cast<size_t>(map->height) * 4);
        ReleaseGITexelMap(map);
        break;
    }
    default:
    {
        ProbeSetPositions* positions = nullptr;
        ReadGIProbeSetPositions(positions, folder, hash, false);
        ReleaseProbeSetPositions(positions);
        break;
    }
    }
}

void FuzzGIStream(FuzzInput& input)
{
    const std::string content = input.TakeText(input.Take<uint16_t>());
    WriteGIFuzzFile("mem:/GI/Fuzz/stream", content);
    FileAccessor file;
    if (!file.OpenPath("mem:/GI/Fuzz/stream", kFileModeRead, 0))
        return;
    KorvaGeoStream stream(file);
    uint8_t buffer[0x10000];
    for (int i = 0; i < 64 && !input.Empty(); ++i)
    {
        const int32_t target = input.Take<int32_t>();
        const uint16_t size = input.Take<uint16_t>();
        stream.Seek(target);
        const bool wasOk = stream.IsOk();
        if (stream.Read(buffer, 1, size) == size && size != 0)
        {
            // A read that succeeds returns exactly the file's bytes at the target.
            if (target < 0 || static_cast<size_t>(target) + size > content.size() ||
                std::memcmp(buffer, content.data() + target, size) != 0)
                std::abort();
        }
        if (!wasOk && stream.IsOk())
            std::abort();
    }
    file.Close();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    FuzzUseMemoryOnlyFileSystem();
    FilePathEntry("mem:/GI").CreateDirectory();
    FilePathEntry(kGIFuzzFolder).CreateDirectory();
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    if ((mode & 8) != 0)
        FuzzGIStream(input);
    else
        FuzzGIReaders(mode & 7, input.TakeRest());
    FilePathEntry("mem:/GI").Delete(true);
    return 0;
}
