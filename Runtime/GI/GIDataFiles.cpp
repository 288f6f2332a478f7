// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GI/GIDataFiles.h"

#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/GI/GIGeoStream.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
// A block of a framed file: loaded always, or only when its section bit is in the read's mask.
constexpr uint32_t kGIBlockAlways = 0;

// How one framed kind is laid out on disk. ReadGIFramedObject is driven by this table alone, so a
// new kind needs an entry here and no new parsing code. headerSize may not exceed
// GIFramedObject::kMaxHeader and blockCount may not exceed kMaxBlocks, because both index fixed
// arrays in the object.
struct GIFramedLayout
{
    // Used only as the prefix of the log messages.
    const char* readerName;
    uint32_t version;
    int32_t headerSize;
    int32_t blockCount;
    // One entry per block in file order: kGIBlockAlways, or the bit that the caller's section mask
    // must contain for the block to be loaded.
    uint32_t sections[GIFramedObject::kMaxBlocks];
    // Whether the stream's overall state is tested after the last block, and whether a failure is
    // logged here as corrupt data.
    bool checksHealth;
};

// Indexed by GIFramedKind, so the entries must stay in the order of that enum.
const GIFramedLayout kGIFramedLayouts[] = {
    {"ReadInputWorkspace", 17, 16, 4, {kGIBlockAlways, 2, 8, 16}, true},
    {"ReadClusterAlbedoWorkspaceMaterialData", 12, 16, 2, {kGIBlockAlways, kGIBlockAlways}, false},
    {"ReadRadSystemCore", 37, 48, 4, {kGIBlockAlways, 8, 4, 1}, true},
    {"ReadRadProbeSetCore", 40, 192, 5, {1, 8, 2, 4, 16}, true},
};

// Sections each reader of the data store asks for.
constexpr uint32_t kGIAllSections = 0xFFFFFFFF;
// For a system core this mask loads block 0 (always) and block 2 (section 4). Blocks 1 and 3
// (sections 8 and 1) are skipped and keep only their type, word and length.
constexpr uint32_t kGISystemCoreSections = 4;

// Gives 16-byte aligned memory under the GI label, uninitialised. Everything taken from here has
// to go back through KORVA_FREE with the same label.
void* GIDataAllocate(uint64_t size)
{
    return KORVA_MALLOC_ALIGNED(kMemGI, static_cast<size_t>(size), 16);
}

// Copies the raw bytes over the value, so T has to be a plain type whose size equals its size in
// the file.
template <class T> bool GIReadValue(KorvaGeoStream& stream, T& value)
{
    return stream.Read(&value, sizeof(T), 1) == 1;
}

// A length read from the file, refused when negative or beyond what the file still holds.
bool GILengthFits(KorvaGeoStream& stream, int64_t length)
{
    return length >= 0 && static_cast<uint64_t>(length) <= stream.GetRemainingBytes();
}

// Reads the 8 bytes before a block (type, word, length) and then its data or a skip over it. On a
// failed read the buffer stays in block.data, where ReleaseGIFramedObject finds and frees it.
bool GIReadBlock(KorvaGeoStream& stream, GIDataBlock& block, bool load)
{
    if (!GIReadValue(stream, block.type) || !GIReadValue(stream, block.word) || !GIReadValue(stream, block.length))
        return false;
    // Has to come before both the seek and the allocation, since either would otherwise act on an
    // unchecked length.
    if (!GILengthFits(stream, block.length))
        return false;
    // The length stays recorded although no buffer exists, so a null data pointer does not mean
    // the block is empty in the file.
    if (!load)
        return stream.Seek(stream.Tell() + block.length);
    if (block.length == 0)
        return true;
    block.data = GIDataAllocate(static_cast<uint64_t>(block.length));
    return block.data != nullptr &&
           stream.Read(block.data, 1, static_cast<size_t>(block.length)) == static_cast<size_t>(block.length);
}

// The path shared by all the ReadGI... readers: build the name, open, parse, close, report.
// `parse` returns a new object that the caller then owns, or null. A file that does not open
// leaves `out` as it was, while one that does not parse sets it to null.
template <class T, class Parse>
bool ReadGIFile(T*& out, const char* extension, const core::string& folder, const Hash128& hash, bool silent, Parse parse)
{
    const core::string relative = BuildGIFileRelativePath(hash, core::string(extension));
    FileAccessor file;
    if (!OpenGIFile(file, folder, relative, silent))
        return false;
    KorvaGeoStream stream(file);
    out = parse(stream);
    // Closed only after parsing, because the stream reads through this accessor. The parsed object
    // keeps its own copies of the data and does not need the file.
    file.Close();
    // A silent caller gets true even for a file that did not parse, so it has to test `out` as
    // well as the result.
    if (out != nullptr || silent)
        return true;
    KORVA_ERROR("Failed reading from: '%s'.\n", relative.c_str());
    return false;
}

// Kinds that differ by platform carry its name in the extension: "iws" with platform -1 gives
// "iws.neo", so the file name is the hash followed by ".iws.neo".
core::string GIPlatformExtension(const char* kind, int platform)
{
    return core::string(kind) + "." + GetGIPlatformName(platform);
}

// Constructs the record in GI memory with placement new. It must therefore be destroyed by
// GIDeleteRecord and not by delete.
template <class T> T* GINewRecord()
{
    void* memory = GIDataAllocate(sizeof(T));
    return memory != nullptr ? new (memory) T() : nullptr;
}

// Runs the destructor by hand before freeing, which lets members such as dynamic arrays give up
// their storage. Buffers held by raw pointers are not covered; the Release functions free those
// first.
template <class T> void GIDeleteRecord(T* record)
{
    if (record == nullptr)
        return;
    record->~T();
    KORVA_FREE(kMemGI, record);
}

// A new record parsed by `parse` (its Read or Load), freed again when that fails.
template <class T, class Parse> T* GIParseRecord(KorvaGeoStream& stream, Parse parse, void (*release)(T*))
{
    T* record = GINewRecord<T>();
    if (record != nullptr && !parse(*record, stream))
    {
        // A parse may fail after it has allocated, for example when the texel values are cut
        // short, so the kind's own release is used to free the partial buffers too.
        release(record);
        record = nullptr;
    }
    return record;
}
} // namespace

const char* GetGIPlatformName(int platform)
{
    switch (platform)
    {
    case -1:
    case 5:
        return "neo";
    case 0:
        return "ref";
    case 1:
        return "sse";
    default:
        return "nil";
    }
}

// The two digits of the folder are repeated in the file name: a hash starting with 3f lies in
// "3f/3f...".
core::string BuildGIFileRelativePath(const Hash128& hash, const core::string& extension)
{
    const core::string name = Hash128ToString(hash);
    return name.substr(0, 2) + "/" + name + "." + extension;
}

core::string ResolveGIFilePath(const core::string& folder, const core::string& relative)
{
    const core::string joined = JoinPath(folder, relative);
    FileSystem* fileSystem = GetFileSystem();
    // Without a file system the joined path is used as it is, even when it is relative.
    if (fileSystem == nullptr || fileSystem->IsAbsolute(folder.c_str()))
        return joined;
    return fileSystem->ToAbsolute(joined.c_str());
}

bool OpenGIFile(FileAccessor& file, const core::string& folder, const core::string& relative, bool silent)
{
    const core::string path = ResolveGIFilePath(folder, relative);
    if (file.OpenPath(path.c_str(), kFileModeRead, 0))
        return true;
    if (!silent)
        KORVA_ERROR("Failed opening GI file at relative path: '%s'. Absolute path: '%s'.\n", relative.c_str(), path.c_str());
    return false;
}

void ReleaseGIFramedObject(GIFramedObject* object)
{
    if (object == nullptr)
        return;
    // Walks all kMaxBlocks slots and not just blockCount. Slots that were never reached or never
    // loaded hold null, so an object abandoned halfway through reading is freed correctly.
    for (GIDataBlock& block : object->blocks)
        if (block.data != nullptr)
            KORVA_FREE(kMemGI, block.data);
    GIDeleteRecord(object);
}

// Checks magic and version before allocating, then reads the header and the blocks in file order.
// Blocks outside `sectionMask` are stepped over, as the next block starts where the previous one
// ends.
GIFramedObject* ReadGIFramedObject(KorvaGeoStream& stream, GIFramedKind kind, uint32_t sectionMask)
{
    const GIFramedLayout& layout = kGIFramedLayouts[kind];
    uint32_t magic = 0;
    uint32_t version = 0;
    GIReadValue(stream, magic);
    GIReadValue(stream, version);
    if (magic != kGIFileMagic)
    {
        KORVA_ERROR("%s failed : invalid data format", layout.readerName);
        return nullptr;
    }
    // Returns without a message of its own; ReadGIFile still reports the path unless the read is
    // silent.
    if (version != layout.version)
        return nullptr;
    GIFramedObject* object = GINewRecord<GIFramedObject>();
    if (object == nullptr)
        return nullptr;
    object->kind = kind;
    object->headerSize = layout.headerSize;
    object->blockCount = layout.blockCount;
    bool complete =
        stream.Read(object->header, 1, static_cast<size_t>(layout.headerSize)) == static_cast<size_t>(layout.headerSize);
    // `complete` ends the loop at the first failing block, since the position of the blocks after
    // it is then unknown.
    for (int i = 0; complete && i < layout.blockCount; ++i)
    {
        const uint32_t section = layout.sections[i];
        complete = GIReadBlock(stream, object->blocks[i], section == kGIBlockAlways || (section & sectionMask) != 0);
    }
    // The material data's reader judges only its blocks' own reads; the others judge the stream as a whole.
    if (complete && (!layout.checksHealth || stream.IsOk()))
        return object;
    if (layout.checksHealth)
        KORVA_ERROR("%s failed : corrupt data", layout.readerName);
    ReleaseGIFramedObject(object);
    return nullptr;
}

// The file is a bare 4-byte length followed by that many bytes, with no magic or version to test.
// A length of 0 is valid and gives an object without a buffer.
GIVisibilityData* ReadVisibilityData(KorvaGeoStream& stream)
{
    int32_t length = 0;
    if (!GIReadValue(stream, length) || !GILengthFits(stream, length))
        return nullptr;
    GIVisibilityData* data = GINewRecord<GIVisibilityData>();
    if (data == nullptr)
        return nullptr;
    data->length = length;
    if (length > 0)
    {
        data->data = GIDataAllocate(static_cast<uint64_t>(length));
        if (data->data == nullptr || stream.Read(data->data, 1, static_cast<size_t>(length)) != static_cast<size_t>(length))
        {
            ReleaseGIVisibilityData(data);
            return nullptr;
        }
    }
    if (stream.IsOk())
        return data;
    ReleaseGIVisibilityData(data);
    return nullptr;
}

void ReleaseGIVisibilityData(GIVisibilityData* data)
{
    if (data != nullptr && data->data != nullptr)
        KORVA_FREE(kMemGI, data->data);
    GIDeleteRecord(data);
}

// Reads width and height and then the values row data in one go. On failure the buffer may already
// be set; GIParseRecord hands the map to ReleaseGITexelMap, which frees it.
bool GITexelMap::Read(KorvaGeoStream& stream)
{
    if (!GIReadValue(stream, width) || !GIReadValue(stream, height))
        return false;
    // Multiplied in 64 bits: 65536 by 65536 is 2^32, which would wrap to 0 in 32 bits and pass as
    // an empty map.
    const int64_t count = static_cast<int64_t>(width) * height;
    if (count <= 0)
        return true;
    // Dividing the remaining bytes keeps the comparison free of overflow. With 100 bytes left, at
    // most 25 values pass.
    if (static_cast<uint64_t>(count) > stream.GetRemainingBytes() / 4)
        return false;
    values = GIDataAllocate(static_cast<uint64_t>(count) * 4);
    return values != nullptr && stream.Read(values, 4, static_cast<size_t>(count)) == static_cast<size_t>(count);
}

void ReleaseGITexelMap(GITexelMap* map)
{
    if (map != nullptr && map->values != nullptr)
        KORVA_FREE(kMemGI, map->values);
    GIDeleteRecord(map);
}

// A 32-bit count followed by 16 bytes per position. The product is taken in 64 bits, so the
// largest count cannot wrap past the length check, and a count of 0 succeeds with an empty array.
bool ProbeSetPositions::Read(KorvaGeoStream& stream)
{
    uint32_t count = 0;
    if (!GIReadValue(stream, count) || !GILengthFits(stream, static_cast<int64_t>(count) * 16))
        return false;
    positions.resize_uninitialized(count);
    return count == 0 || stream.Read(positions.data(), sizeof(GIProbePosition), count) == count;
}

void ReleaseProbeSetPositions(ProbeSetPositions* positions)
{
    GIDeleteRecord(positions);
}

// Walks a chunked container. After "FORM", its size and "RTEX" come chunks of a 4-byte tag, a
// 4-byte size and the data, padded to an even length. The first must be "VERS", whose contents are
// skipped; "BODY" fills the texture, and other chunks are logged and passed over. A container with
// only "VERS" succeeds and leaves the texture empty.
bool GIRGBXTexture::Load(KorvaGeoStream& stream)
{
    char tag[4];
    uint32_t formSize = 0;
    char formType[4];
    if (stream.Read(tag, 1, 4) != 4 || std::memcmp(tag, "FORM", 4) != 0 || !GIReadValue(stream, formSize) ||
        stream.Read(formType, 1, 4) != 4)
        return false;
    if (std::memcmp(formType, "RTEX", 4) != 0)
    {
        KORVA_ERROR("Stream is not a GeoRGBXTexture object");
        return false;
    }
    // The form size includes the 4 bytes of the form type just read, hence the subtraction. A size
    // below 4 becomes negative and is refused.
    if (!GILengthFits(stream, static_cast<int64_t>(formSize) - 4))
        return false;
    // Bytes of the form not yet claimed by a chunk. With a form size of 64, a "VERS" of 4 bytes
    // and a "BODY" of 40, it goes from 60 to 48 (8 + 4) and then to 0 (8 + 40).
    int64_t left = static_cast<int64_t>(formSize) - 4;
    bool first = true;
    while (left > 0)
    {
        uint32_t size = 0;
        if (stream.Read(tag, 1, 4) != 4 || !GIReadValue(stream, size))
            return false;
        // Odd sizes are followed by one pad byte that the size does not count: 5 takes up 6 bytes.
        const int64_t padded = static_cast<int64_t>(size) + (size & 1);
        left -= 8 + padded;
        // A chunk has to fit both the form and the file.
        if (left < 0 || !GILengthFits(stream, padded))
            return false;
        // Taken before the body is read, so the seek below lands on the next chunk however much of
        // this one was consumed.
        const int64_t next = stream.Tell() + padded;
        if (first && std::memcmp(tag, "VERS", 4) != 0)
            return false;
        if (!first && std::memcmp(tag, "BODY", 4) == 0)
        {
            int32_t header[4];
            if (size < sizeof(header) || stream.Read(header, sizeof(int32_t), 4) != 4)
                return false;
            const int64_t count = static_cast<int64_t>(header[0]) * header[1];
            // The body is a 16-byte header plus 4 bytes per texel and must match exactly: 2 by 3
            // texels need a size of 40, as (40 - 16) / 4 is 6. This also bounds the resize below
            // by the chunk's size.
            if (header[0] < 0 || header[1] < 0 || count != (static_cast<int64_t>(size) - 16) / 4 || size % 4 != 0)
                return false;
            width = header[0];
            height = header[1];
            extra[0] = header[2];
            extra[1] = header[3];
            texels.resize_uninitialized(static_cast<size_t>(count));
            if (count > 0 && stream.Read(texels.data(), 4, static_cast<size_t>(count)) != static_cast<size_t>(count))
                return false;
        }
        else if (!first)
        {
            PrintConsole("Unknown block : %c%c%c%c\n", tag[0], tag[1], tag[2], tag[3]);
        }
        first = false;
        stream.Seek(next);
    }
    // `first` is still true when the form held no chunk at all, which counts as a failure.
    return !first && stream.IsOk();
}

void ReleaseGIRGBXTexture(GIRGBXTexture* texture)
{
    GIDeleteRecord(texture);
}

bool ReadGIInputWorkspace(GIFramedObject*& out, const core::string& folder, const Hash128& hash, int platform, bool silent)
{
    return ReadGIFile(out, GIPlatformExtension("iws", platform).c_str(), folder, hash, silent,
                      [](KorvaGeoStream& stream) { return ReadGIFramedObject(stream, kGIFramedInputWorkspace, kGIAllSections); });
}

bool ReadGIVisibilityData(GIVisibilityData*& out, const core::string& folder, const Hash128& hash, bool silent)
{
    return ReadGIFile(out, "vis", folder, hash, silent, [](KorvaGeoStream& stream) { return ReadVisibilityData(stream); });
}

bool ReadGIMaterialData(GIFramedObject*& out, const core::string& folder, const Hash128& hash, bool silent)
{
    // Mask 0 is enough here, as both blocks of this kind are marked to load always.
    return ReadGIFile(out, "caw", folder, hash, silent,
                      [](KorvaGeoStream& stream) { return ReadGIFramedObject(stream, kGIFramedMaterialData, 0); });
}

bool ReadGIRadSystemCore(GIFramedObject*& out, const core::string& folder, const Hash128& hash, int platform, bool silent)
{
    return ReadGIFile(out, GIPlatformExtension("rsc", platform).c_str(), folder, hash, silent,
                      [](KorvaGeoStream& stream)
                      { return ReadGIFramedObject(stream, kGIFramedRadSystemCore, kGISystemCoreSections); });
}

bool ReadGIRGBXTexture(GIRGBXTexture*& out, const core::string& folder, const Hash128& hash, bool silent)
{
    return ReadGIFile(out, "rgb", folder, hash, silent,
                      [](KorvaGeoStream& stream)
                      {
                          return GIParseRecord<GIRGBXTexture>(
                              stream, [](GIRGBXTexture& texture, KorvaGeoStream& in) { return texture.Load(in); },
                              &ReleaseGIRGBXTexture);
                      });
}

bool ReadGITexelMap(GITexelMap*& out, const core::string& folder, const Hash128& hash, bool silent)
{
    return ReadGIFile(out, "ecm", folder, hash, silent,
                      [](KorvaGeoStream& stream)
                      {
                          return GIParseRecord<GITexelMap>(
                              stream, [](GITexelMap& map, KorvaGeoStream& in) { return map.Read(in); }, &ReleaseGITexelMap);
                      });
}

bool ReadGIRadProbeSetCore(GIFramedObject*& out, const core::string& folder, const Hash128& hash, int platform, bool silent)
{
    return ReadGIFile(out, GIPlatformExtension("rpc", platform).c_str(), folder, hash, silent,
                      [](KorvaGeoStream& stream)
                      { return ReadGIFramedObject(stream, kGIFramedRadProbeSetCore, kGIAllSections); });
}

bool ReadGIProbeSetPositions(ProbeSetPositions*& out, const core::string& folder, const Hash128& hash, bool silent)
{
    return ReadGIFile(out, "pos", folder, hash, silent,
                      [](KorvaGeoStream& stream)
                      {
                          return GIParseRecord<ProbeSetPositions>(
                              stream, [](ProbeSetPositions& positions, KorvaGeoStream& in) { return positions.Read(in); },
                              &ReleaseProbeSetPositions);
                      });
}
