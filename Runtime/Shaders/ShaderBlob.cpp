// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Shaders/ShaderBlob.h"

#include <cstring>
#include <lz4.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/IDecompressor.h"

namespace
{
// Indexed by renderer kind, giving the compiler platform whose block that renderer loads. Kind 11
// gives 9; kinds 2 and 18 both give 4, so they share one block. 21 marks a kind without a
// platform. The size 24 is repeated as a literal in GetShaderCompilerPlatform's range check, so
// the two must change together.
constexpr uint32_t kPlatformOfRenderer[24] = {21, 21, 4,  21, 21, 21, 21, 21, 5,  21, 21, 9,
                                              10, 11, 12, 21, 14, 15, 4,  16, 21, 18, 19, 20};
// One below the largest signed 32-bit value, because LZ4's functions take sizes as int.
constexpr uint32_t kMaxDecompressedLength = 0x7FFFFFFEu;
// An LZ4 block inflates to at most about 255 times its size (one literal-length byte per 255 bytes of a match).
constexpr uint64_t kMaxLZ4Ratio = 255;

// Entries below this version are rejected outright. The three constants after it are exclusive
// bounds: an entry whose version equals the constant still has the older layout.
constexpr uint32_t kFirstAcceptedVersion = 201609011;
constexpr uint32_t kStructsAfterVersion = 201703279;
constexpr uint32_t kTextureFlagsAfterVersion = 201708219;
constexpr uint32_t kSamplerSlotAfterVersion = 201802149;
// Channel sources the vertex channel map knows.
constexpr int32_t kMaxChannelSource = 13;

// Copies instead of casting the pointer because entries lie back to back in the blob without
// alignment, so a word may start at any address. Words are in the machine's own byte order, as
// EntryWriter writes them.
uint32_t ReadWordAt(const uint8_t* bytes)
{
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

// Reads an entry front to back without owning its bytes, so the buffer must outlive it. Each read
// checks the remaining bytes first and answers false when they run out, which lets callers chain
// reads with || and stop at the first failure. The start must not lie after the end;
// ReadSubProgramBlobEntry checks that before making one.
class EntryCursor
{
public:
    EntryCursor(const uint8_t* start, const uint8_t* end) : m_Start(start), m_At(start), m_End(end) {}

    // On failure neither the position nor `out` changes.
    bool Word(uint32_t& out)
    {
        if (m_End - m_At < 4)
            return false;
        out = ReadWordAt(m_At);
        m_At += 4;
        return true;
    }
    // A length word, the characters, then padding to a multiple of 4: length 5 takes 4 + 8 bytes.
    // The padding must be present, unlike in Bytes.
    bool String(core::string& out)
    {
        uint32_t length;
        if (!Word(length))
            return false;
        // Rounded in 64 bits, since a length of 0xFFFFFFFF plus 3 would wrap to 2 in 32 bits and
        // pass the check below.
        const uint64_t padded = (static_cast<uint64_t>(length) + 3) & ~uint64_t{3};
        if (static_cast<uint64_t>(m_End - m_At) < padded)
            return false;
        out.assign(reinterpret_cast<const char*>(m_At), length);
        m_At += padded;
        return true;
    }
    // Hands out a pointer into the entry, not a copy. Only the bytes themselves must be present;
    // the padding may be cut off at the end of the entry.
    bool Bytes(uint32_t length, const uint8_t*& out)
    {
        const uint64_t padded = (static_cast<uint64_t>(length) + 3) & ~uint64_t{3};
        if (static_cast<uint64_t>(m_End - m_At) < length)
            return false;
        out = m_At;
        // Stops at the end when the padding is missing: with length 5 and 5 bytes left, the
        // position moves by 5, not 8.
        m_At += padded <= static_cast<uint64_t>(m_End - m_At) ? padded : static_cast<uint64_t>(m_End - m_At);
        return true;
    }
    uint32_t Offset() const { return static_cast<uint32_t>(m_At - m_Start); }

private:
    const uint8_t* m_Start;
    const uint8_t* m_At;
    const uint8_t* m_End;
};

// Reads a parameter in the field order of EntryWriter::Param. All words are read before anything
// is added, so a truncated parameter leaves the program unchanged. With a struct name, the member
// is recorded as "struct.member": "color" in "Light" becomes "Light.color".
bool ReadNumericParam(EntryCursor& cursor, SerializedSubProgram& program, const core::string* structName)
{
    core::string name;
    uint32_t type, rows, columns, isMatrix, arraySize, index;
    if (!cursor.String(name) || !cursor.Word(type) || !cursor.Word(rows) || !cursor.Word(columns) || !cursor.Word(isMatrix) ||
        !cursor.Word(arraySize) || !cursor.Word(index))
        return false;
    if (structName != nullptr)
        name = *structName + "." + name;
    // A matrix passes its row count on and a vector its column count; the other dimension is read
    // only to keep the cursor in step.
    if (isMatrix != 0)
        program.AddMatrixParam(name, static_cast<int32_t>(index), static_cast<int32_t>(arraySize), static_cast<int32_t>(type),
                               static_cast<int32_t>(rows));
    else
        program.AddVectorParam(name, static_cast<int32_t>(index), static_cast<int32_t>(arraySize), static_cast<int32_t>(type),
                               static_cast<int32_t>(columns));
    return true;
}

// The counterpart of EntryCursor. Every write ends on a multiple of 4 bytes, so the next one
// starts aligned within the entry.
class EntryWriter
{
public:
    void Word(uint32_t value)
    {
        uint8_t bytes[4];
        std::memcpy(bytes, &value, 4);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + 4);
    }
    void Bytes(const void* data, size_t length)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + length);
        // Padding by the total size equals padding by this field's length, because the buffer was
        // already a multiple of 4 before the call. The string "LIGHT" therefore takes 12 bytes:
        // the word 5, five characters and three zeros.
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
    }
    void String(const core::string& text)
    {
        Word(static_cast<uint32_t>(text.size()));
        Bytes(text.c_str(), text.size());
    }
    void Param(const ShaderBlobEntryParam& param)
    {
        String(param.name);
        Word(param.dataType);
        Word(param.rows);
        Word(param.columns);
        Word(param.isMatrix);
        Word(param.arraySize);
        Word(param.index);
    }
    // A mutable reference, so that WriteSubProgramBlobEntry can move the bytes out.
    std::vector<uint8_t>& Result() { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};
} // namespace

uint32_t GetShaderCompilerPlatform(int rendererKind)
{
    // Checked before the table is indexed, as the kind arrives as a plain int and may be negative.
    if (rendererKind < 0 || rendererKind >= 24)
        return kShaderCompilerPlatformNone;
    return kPlatformOfRenderer[rendererKind];
}

int GetShaderBlobRendererKind()
{
    // Without a device no programs are made: the null device's kind.
    return IsGfxDevice() ? static_cast<int>(GetRealGfxDevice().GetRenderer()) : static_cast<int>(kGfxRendererNull);
}

uint32_t SelectShaderBlobPlatform(const std::vector<uint32_t>& platforms, int rendererKind)
{
    // The null renderer needs no match, so it takes the first block without logging an error.
    if (rendererKind == kGfxRendererNull)
        return 0;
    const uint32_t platform = GetShaderCompilerPlatform(rendererKind);
    // If a platform is listed twice, the first block wins.
    for (size_t i = 0; i < platforms.size(); ++i)
    {
        if (platforms[i] == platform)
            return static_cast<uint32_t>(i);
    }
    KORVA_ERROR("Desired shader compiler platform %u is not available in shader blob", platform);
    // The fallback is an index even when the list is empty, so a caller must still check it
    // against its lists, as LoadShaderProgramBlob does.
    return 0;
}

// Checks run from cheapest to costliest, and nothing is allocated before the sizes are plausible.
// The end of the range is summed in 64 bits: offset 16 plus length 0xFFFFFFF8 would wrap to 8 in
// 32 bits. The ratio check lets 100 compressed bytes claim at most 255 * 100 + 16 = 25516 bytes.
bool DecompressShaderBlob(const IDecompressor& decompressor, const std::vector<uint8_t>& compressedBlob,
                          dynamic_array<uint8_t>& blob, uint32_t decompressedLength, uint32_t compressedLength, uint32_t offset)
{
    // Nothing to decode counts as success and leaves `blob` with whatever it held before, so a
    // true result alone does not mean that the blob was filled.
    if (compressedLength == 0 || decompressedLength == 0 || offset >= compressedBlob.size())
        return true;
    // A block running past the stored bytes, or too large to decode, is refused: the blob is left empty.
    if (static_cast<uint64_t>(offset) + compressedLength > compressedBlob.size() || decompressedLength > kMaxDecompressedLength)
    {
        KORVA_ERROR("Shader program block (%u bytes at %u) does not fit in the stored data", compressedLength, offset);
        blob.clear_dealloc();
        return false;
    }
    // A length no block of this size can decode to is refused before the blob is sized from it.
    if (decompressedLength > kMaxLZ4Ratio * compressedLength + 16)
    {
        KORVA_ERROR("Shader program block of %u bytes cannot hold the %u bytes it claims", compressedLength, decompressedLength);
        blob.clear_dealloc();
        return false;
    }
    // Reserving first turns a failed allocation into a logged error before the resize relies on
    // the memory.
    if (!blob.reserve(decompressedLength))
    {
        KORVA_ERROR("Out of memory for a shader program blob of %u bytes", decompressedLength);
        blob.clear_dealloc();
        return false;
    }
    // The bytes need no zero fill: the decoder must write exactly this many, or the blob is
    // emptied below.
    blob.resize_uninitialized(decompressedLength);
    // Local copies, because the decompressor reports the bytes it wrote through `outputLength`,
    // which is then compared with the expected length.
    size_t inputLength = compressedLength;
    size_t outputLength = decompressedLength;
    if (!decompressor.Decompress(compressedBlob.data() + offset, inputLength, blob.data(), outputLength) ||
        outputLength != decompressedLength)
    {
        // A partly written blob must not be used: every entry lookup fails instead.
        KORVA_ERROR("Failed to decompress shader program data");
        blob.clear_dealloc();
        return false;
    }
    return true;
}

// The entry point for loading: picks the block for the renderer, then inflates it so that
// GetShaderBlobEntry can find entries in it. It returns nothing, so failure shows only in the
// blob: emptied when a block is refused or fails to decode, unchanged when there was nothing to
// decode.
void LoadShaderProgramBlob(const ShaderBlobContainer& container, int rendererKind, dynamic_array<uint8_t>& blob)
{
    if (container.platforms.empty())
        return;
    IDecompressor* decompressor = CreateDecompressor(3, kMemTempAlloc);
    if (decompressor == nullptr)
        return;
    const uint32_t index = SelectShaderBlobPlatform(container.platforms, rendererKind);
    // The lists are parallel by construction; an index outside any of them decompresses nothing.
    if (index < container.decompressedLengths.size() && index < container.compressedLengths.size() &&
        index < container.offsets.size())
    {
        DecompressShaderBlob(*decompressor, container.compressedBlob, blob, container.decompressedLengths[index],
                             container.compressedLengths[index], container.offsets[index]);
    }
    // Must name the same memory label as the creation above.
    KORVA_DELETE(decompressor, kMemTempAlloc);
}

// The directory is a count followed by an offset and length pair per entry, so pair i starts at
// byte 4 + 8 * i. The returned pointer goes into the blob and is valid only while the blob is
// neither resized nor freed. The outputs are written only on success.
bool GetShaderBlobEntry(const dynamic_array<uint8_t>& blob, uint32_t index, const uint8_t** start, uint32_t* length)
{
    // Kept in 64 bits for the checks below: a count of 0x20000000 times 8 would wrap to 0 in 32
    // bits and make a huge directory seem to fit.
    const uint64_t size = blob.size();
    if (size < 4)
        return false;
    const uint32_t count = ReadWordAt(blob.data());
    if (index >= count || 4 + 8 * static_cast<uint64_t>(count) > size)
        return false;
    const uint32_t offset = ReadWordAt(blob.data() + 4 + 8 * static_cast<size_t>(index));
    const uint32_t entryLength = ReadWordAt(blob.data() + 8 + 8 * static_cast<size_t>(index));
    if (static_cast<uint64_t>(offset) + entryLength > size)
        return false;
    *start = blob.data() + offset;
    *length = entryLength;
    return true;
}

// Two entries of 10 and 6 bytes give a directory of 4 + 16 = 20 bytes, offsets 20 and 30, and 36
// bytes in total. No padding goes between entries.
std::vector<uint8_t> BuildShaderProgramBlob(const std::vector<std::vector<uint8_t>>& entries)
{
    const size_t count = entries.size();
    std::vector<uint8_t> blob(4 + 8 * count);
    const uint32_t count32 = static_cast<uint32_t>(count);
    std::memcpy(blob.data(), &count32, 4);
    for (size_t i = 0; i < count; ++i)
    {
        // Taken before the entry is appended, when the blob's size is exactly where the entry will
        // start.
        const uint32_t offset = static_cast<uint32_t>(blob.size());
        const uint32_t length = static_cast<uint32_t>(entries[i].size());
        // The address is taken from the blob afresh in each round, because the insert below may
        // move its storage.
        std::memcpy(blob.data() + 4 + 8 * i, &offset, 4);
        std::memcpy(blob.data() + 8 + 8 * i, &length, 4);
        blob.insert(blob.end(), entries[i].begin(), entries[i].end());
    }
    return blob;
}

// The lists are matched by index, so each call must add exactly one value to each of the four
// number lists.
void AddShaderBlobPlatform(ShaderBlobContainer& container, uint32_t platform, const std::vector<uint8_t>& programBlob)
{
    // The worst-case size, so that data that does not compress still fits.
    const int bound = LZ4_compressBound(static_cast<int>(programBlob.size()));
    std::vector<uint8_t> compressed(static_cast<size_t>(bound));
    const int written =
        LZ4_compress_default(reinterpret_cast<const char*>(programBlob.data()), reinterpret_cast<char*>(compressed.data()),
                             static_cast<int>(programBlob.size()), bound);
    // Comes before the first push_back, so the lists are still untouched when compression fails.
    KORVA_FAIL_COND(written <= 0 && !programBlob.empty(), "Failed to compress shader program data");
    container.platforms.push_back(platform);
    // Offsets count from the start of the joined bytes: with 100 bytes already stored, the new
    // block starts at 100. This must be read before the insert below.
    container.offsets.push_back(static_cast<uint32_t>(container.compressedBlob.size()));
    container.compressedLengths.push_back(static_cast<uint32_t>(written));
    container.decompressedLengths.push_back(static_cast<uint32_t>(programBlob.size()));
    container.compressedBlob.insert(container.compressedBlob.end(), compressed.begin(), compressed.begin() + written);
}

// The field order and version conditions must match ReadSubProgramBlobEntry exactly, since entries
// carry no field tags: one word too many or too few shifts everything after it.
std::vector<uint8_t> WriteSubProgramBlobEntry(const ShaderBlobEntry& entry)
{
    EntryWriter out;
    out.Word(entry.version);
    out.Word(entry.programType);
    // Four words whose values the reader skips; they must be there to keep the layout.
    for (int i = 0; i < 4; ++i)
        out.Word(0);
    out.Word(static_cast<uint32_t>(entry.keywords.size()));
    for (const core::string& keyword : entry.keywords)
        out.String(keyword);
    out.Word(static_cast<uint32_t>(entry.code.size()));
    out.Bytes(entry.code.data(), entry.code.size());
    out.Word(entry.sourceChannelMask);
    out.Word(static_cast<uint32_t>(entry.channels.size()));
    for (const auto& channel : entry.channels)
    {
        out.Word(channel.first);
        out.Word(channel.second);
    }
    out.Word(static_cast<uint32_t>(entry.constantBuffers.size()));
    for (const ShaderBlobEntryConstantBuffer& buffer : entry.constantBuffers)
    {
        out.String(buffer.name);
        out.Word(buffer.size);
        out.Word(static_cast<uint32_t>(buffer.params.size()));
        for (const ShaderBlobEntryParam& param : buffer.params)
            out.Param(param);
        // Versions up to and including the bound have no struct list, not even a zero count.
        if (entry.version > kStructsAfterVersion)
        {
            out.Word(static_cast<uint32_t>(buffer.structs.size()));
            for (const ShaderBlobEntryStruct& structBlock : buffer.structs)
            {
                out.String(structBlock.name);
                out.Word(structBlock.index);
                out.Word(structBlock.arraySize);
                out.Word(structBlock.structSize);
                out.Word(static_cast<uint32_t>(structBlock.members.size()));
                for (const ShaderBlobEntryParam& member : structBlock.members)
                    out.Param(member);
            }
        }
    }
    out.Word(static_cast<uint32_t>(entry.bindings.size()));
    for (const ShaderBlobEntryBinding& binding : entry.bindings)
    {
        out.String(binding.name);
        out.Word(binding.kind);
        out.Word(binding.index);
        out.Word(binding.extra);
        if (binding.kind == 0 && entry.version > kTextureFlagsAfterVersion)
            out.Word(binding.textureFlags);
    }
    // Result gives a reference, so without the move the whole entry would be copied.
    return std::move(out.Result());
}

// Peeks at the first two words, so the type is known without parsing the entry or building a
// sub-program.
uint32_t GetBlobEntryProgramType(const uint8_t* start, const uint8_t* end)
{
    if (start == nullptr || end - start < 8 || ReadWordAt(start) < kFirstAcceptedVersion)
        return 0;
    return ReadWordAt(start + 4);
}

// Parses in the order WriteSubProgramBlobEntry writes. Counts are not checked up front: each
// element takes at least one word, so an inflated count ends at the first read past the end. Any
// failed read returns null and drops the partly filled program.
std::unique_ptr<SerializedSubProgram> ReadSubProgramBlobEntry(const uint8_t* start, const uint8_t* end, uint32_t* codeOffset)
{
    if (start == nullptr || end < start)
        return nullptr;
    auto program = std::make_unique<SerializedSubProgram>();
    EntryCursor cursor(start, end);
    uint32_t version, programType, skipped;
    if (!cursor.Word(version) || version < kFirstAcceptedVersion || !cursor.Word(programType))
        return nullptr;
    program->m_GpuProgramType = static_cast<int32_t>(programType);
    for (int i = 0; i < 4; ++i)
    {
        if (!cursor.Word(skipped))
            return nullptr;
    }
    uint32_t keywordCount;
    if (!cursor.Word(keywordCount))
        return nullptr;
    program->m_KeywordSet.Clear();
    for (uint32_t i = 0; i < keywordCount; ++i)
    {
        core::string keyword;
        if (!cursor.String(keyword))
            return nullptr;
        program->m_KeywordSet.Enable(ShaderKeywordMap::Create(keyword.c_str()));
    }
    uint32_t codeLength;
    const uint8_t* code = nullptr;
    if (!cursor.Word(codeLength))
        return nullptr;
    // Taken after the length word and before the code is consumed. Without keywords, eight words
    // come first, so the code starts at 32; one keyword "FOG" adds 4 + 4 bytes and moves it to 40.
    const uint32_t codeStart = cursor.Offset();
    if (!cursor.Bytes(codeLength, code))
        return nullptr;
    // Set before the rest is parsed, so it may hold a value even when the result is null.
    if (codeOffset != nullptr)
        *codeOffset = codeStart;
    // Copied, so the program does not depend on the blob's memory.
    program->m_Code.assign(code, code + codeLength);

    uint32_t sourceMask, channelCount;
    if (!cursor.Word(sourceMask) || !cursor.Word(channelCount))
        return nullptr;
    for (uint32_t i = 0; i < channelCount; ++i)
    {
        uint32_t source, target;
        if (!cursor.Word(source) || !cursor.Word(target))
            return nullptr;
        // Sources index the vertex channel map: others are skipped rather than used as indices or shifts.
        const int32_t signedSource = static_cast<int32_t>(source);
        if (signedSource < 0 || signedSource > kMaxChannelSource)
            continue;
        program->m_Channels.Bind(signedSource, static_cast<int32_t>(target));
    }
    // Merged with OR, so bits already in the map stay set.
    program->m_Channels.m_SourceMap |= sourceMask;

    uint32_t bufferCount;
    if (!cursor.Word(bufferCount))
        return nullptr;
    for (uint32_t block = 0; block < bufferCount; ++block)
    {
        // Name and size are read for block 0 too, although they are then dropped, to bring the
        // cursor to its parameters.
        core::string name;
        uint32_t size, paramCount;
        if (!cursor.String(name) || !cursor.Word(size))
            return nullptr;
        // Block 0 holds the loose parameters and makes no record.
        if (block >= 1)
            program->AddConstantBuffer(name, static_cast<int32_t>(size));
        if (!cursor.Word(paramCount))
            return nullptr;
        for (uint32_t i = 0; i < paramCount; ++i)
        {
            if (!ReadNumericParam(cursor, *program, nullptr))
                return nullptr;
        }
        if (version > kStructsAfterVersion)
        {
            uint32_t structCount;
            if (!cursor.Word(structCount))
                return nullptr;
            for (uint32_t s = 0; s < structCount; ++s)
            {
                core::string structName;
                uint32_t index, arraySize, structSize, memberCount;
                if (!cursor.String(structName) || !cursor.Word(index) || !cursor.Word(arraySize) || !cursor.Word(structSize) ||
                    !cursor.Word(memberCount))
                    return nullptr;
                program->AddStructParam(structName, static_cast<int32_t>(index), static_cast<int32_t>(arraySize),
                                        static_cast<int32_t>(structSize));
                for (uint32_t m = 0; m < memberCount; ++m)
                {
                    if (!ReadNumericParam(cursor, *program, &structName))
                        return nullptr;
                }
            }
        }
    }

    uint32_t bindingCount;
    if (!cursor.Word(bindingCount))
        return nullptr;
    for (uint32_t i = 0; i < bindingCount; ++i)
    {
        core::string name;
        uint32_t kind, index, extra, flags = 0;
        if (!cursor.String(name) || !cursor.Word(kind) || !cursor.Word(index) || !cursor.Word(extra))
            return nullptr;
        // Only textures carry this word. Reading it for another kind, or for an older version,
        // would take the first word of the next binding's name.
        if (kind == 0 && version > kTextureFlagsAfterVersion && !cursor.Word(flags))
            return nullptr;
        switch (kind)
        {
        case 0:
            // Above this bound, `extra` is passed on whole and the flags word is split: bit 0 is
            // the boolean and the next seven bits the last argument, so flags 5 gives true and 2.
            // Up to the bound, the last argument comes from the low byte of `extra`, and the
            // boolean is true for any nonzero flags word, or false where the version has none.
            if (version > kSamplerSlotAfterVersion)
                program->AddTextureParam(name, static_cast<int32_t>(index), static_cast<int32_t>(extra), (flags & 1) != 0,
                                         static_cast<int32_t>((flags >> 1) & 0x7F));
            else
                program->AddTextureParam(name, static_cast<int32_t>(index), 0, version > kTextureFlagsAfterVersion && flags != 0,
                                         static_cast<int32_t>(extra & 0xFF));
            break;
        case 1:
            program->AddConstantBufferBinding(name, static_cast<int32_t>(index));
            break;
        case 2:
            program->AddBufferParam(name, static_cast<int32_t>(index));
            break;
        case 3:
            program->AddUAVParam(name, static_cast<int32_t>(index), static_cast<int32_t>(extra));
            break;
        case 4:
            // Here `extra` goes first and `index` second, and the name is read but not used.
            program->AddSamplerParam(extra, static_cast<int32_t>(index));
            break;
        default:
            // An unknown kind is skipped without failing the entry; its words are already
            // consumed, so the next binding still lines up.
            break;
        }
    }
    return program;
}
