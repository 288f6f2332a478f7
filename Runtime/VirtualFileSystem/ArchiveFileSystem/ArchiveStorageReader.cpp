// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/TempBufferScope.h"
#include "Runtime/File/MultiBlocksMemoryFileData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFieldReader.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/IDecompressor.h"

namespace
{
// Bytes of an FS header besides the signature text and the two version texts: the signature's NUL,
// format version, the two version NULs, total size, both blocks-info sizes and the flags.
constexpr uint64_t kFSHeaderFixedBytes = 1 + 4 + 1 + 1 + 8 + 4 + 4 + 4;
static_assert(kFSHeaderFixedBytes == 27);
// The 9-byte signature field of kArchiveLongSignature, counted without its NUL.
constexpr uint64_t kLongSignatureLength = sizeof(kArchiveSignatureWeb) - 1;
// A "KorvaWeb" legacy LZMA stream carries an 8-byte uncompressed size after its 5 property bytes.
constexpr uint32_t kLegacyLzmaSizeFieldBytes = 8;

// Frees the decoder of the block list on every path out of the read.
struct ScopedDecompressor
{
    // Takes ownership of `decompressor`. It may be null: ReadBlocksInfo wraps the result of
    // CreateDecompressor before testing it, so the destructor also runs for a compression code
    // without a decoder.
    ScopedDecompressor(IDecompressor* decompressor, MemLabelId label) : m_Decompressor(decompressor), m_Label(label) {}
    ~ScopedDecompressor() { KORVA_DELETE(m_Decompressor, m_Label); }
    // Not copyable, since two copies would each delete the same decoder.
    ScopedDecompressor(const ScopedDecompressor&) = delete;
    ScopedDecompressor& operator=(const ScopedDecompressor&) = delete;

    IDecompressor* m_Decompressor;
    MemLabelId m_Label;
};

// Reads the fields in their stored order and stops at the first failure, which leaves `outNode`
// partly filled.
bool ReadNode(ArchiveFieldReader& reader, ArchiveNode* outNode)
{
    return reader.ReadU64(&outNode->m_Offset) && reader.ReadU64(&outNode->m_Size) && reader.ReadU32(&outNode->m_Flags) &&
           reader.ReadString(&outNode->m_Path);
}

// Legacy entries carry no flags: names without an extension, ".assets" and ".sharedAssets" are
// serialized files. The extension is the text after the last "." of the last path component.
uint32_t LegacyNodeFlags(const core::string& path)
{
    // The directory part is cut off first so that a dot in a folder name is not taken for an
    // extension: "v1.2/level0" is judged as "level0", has no dot and counts as serialized.
    const char* name = path.c_str();
    if (const char* slash = std::strrchr(name, '/'))
        name = slash + 1;
    const char* dot = std::strrchr(name, '.');
    const char* extension = dot != nullptr ? dot + 1 : "";
    // The comparison is case-sensitive. A name that ends in a dot also has an empty extension and
    // counts as serialized, while "a.resource" gets flags 0.
    bool serialized = *extension == '\0' || std::strcmp(extension, "assets") == 0 || std::strcmp(extension, "sharedAssets") == 0;
    return serialized ? static_cast<uint32_t>(kArchiveNodeSerializedFile) : 0u;
}
} // namespace

// The data hash starts zeroed because a legacy header below format version 4 has none to fill it
// with.
ArchiveStorageReader::ArchiveStorageReader(MemLabelId label)
    : ThreadSharedObject<ArchiveStorageReader>(label), m_Label(label), m_Header(label), m_DataHash{}, m_Blocks(label),
      m_Nodes(label), m_UncompressedOffsets(label), m_CompressedOffsets(label), m_DirectoryComplete(false),
      m_CloseWhenUnused(true), m_DataStart(0), m_FileUserCount(0), m_FileOpen(false), m_MountPrefix(label), m_ParentFolder(label),
      m_LegacyShift(false), m_CachedBlocks(label), m_StampCounter(0), m_Decoders{}, m_LegacyDirectory(nullptr)
{
}

// Takes no file lock, so it relies on no other thread still using the reader. The file is closed
// here whatever m_CloseWhenUnused says; with that unset, this is the place where it gets closed.
ArchiveStorageReader::~ArchiveStorageReader()
{
    FreeCachedBlocks(true);
    for (IDecompressor*& decoder : m_Decoders)
    {
        KORVA_DELETE(decoder, m_Label);
        decoder = nullptr;
    }
    if (m_LegacyDirectory != nullptr)
        m_LegacyDirectory->Release();
    if (m_FileOpen)
        m_File.Close();
}

// On success the user counted by OpenFile is kept, so the file stays open after the call and one
// CloseFileIfUnused is still owed for it.
int ArchiveStorageReader::Initialize(const FilePathEntry& path, uint64_t startOffset, bool closeWhenUnused)
{
    m_PathEntry = path;
    m_CloseWhenUnused = closeWhenUnused;
    // OpenFile counts the user even when it fails, so this path has to give it back just like the
    // header failure below.
    if (!OpenFile())
    {
        CloseFileIfUnused();
        return kArchiveReadUnsupported;
    }
    int result = ReadHeader(startOffset);
    if (result != kArchiveReadSuccess)
    {
        CloseFileIfUnused();
        return result;
    }
    // Has to follow ReadHeader, which may still shorten block 0 for the legacy LZMA layout.
    // ReadHeader called alone leaves the offset tables as they were.
    BuildCumulativeOffsets();
    return kArchiveReadSuccess;
}

bool ArchiveStorageReader::OpenFile()
{
    Mutex::ScopedLock lock(m_FileMutex);
    // Only the step from 0 to 1 tries to open. After a failed open, further users get false
    // without a new attempt until the count has dropped back to 0.
    if (m_FileUserCount++ == 0)
    {
        m_FileOpen = m_File.Open(m_PathEntry, kFileModeRead, 0);
        if (!m_FileOpen)
            KORVA_ERROR("Unable to open archive file: %s", m_PathEntry.GetPath());
    }
    return m_FileOpen;
}

void ArchiveStorageReader::CloseFileIfUnused()
{
    // Without close-when-unused the count is not lowered either, so it never returns to 0 and the
    // file and cache records are kept.
    if (!m_CloseWhenUnused)
        return;
    {
        // The inner scope ends the file lock before FreeCachedBlocks is reached.
        Mutex::ScopedLock lock(m_FileMutex);
        KORVA_ASSERT(m_FileUserCount > 0, "archive file closed more often than opened");
        // Repeats the asserted condition so that an unmatched call leaves the count at 0 instead
        // of making it negative. With two users the count becomes 1 and the call returns; with one
        // it becomes 0 and closing goes on.
        if (m_FileUserCount <= 0 || --m_FileUserCount != 0)
            return;
        // False when the open had failed: the user was counted, but there is nothing to close.
        if (m_FileOpen)
        {
            m_File.Close();
            m_FileOpen = false;
        }
    }
    // The cache mutex is never taken under the file mutex. A reader that reopened the file meanwhile
    // keeps the records it holds.
    FreeCachedBlocks(false);
}

int ArchiveStorageReader::ReadHeader(uint64_t startOffset)
{
    // Held for the whole parse, so the layout methods called from here use m_File without locking
    // it themselves.
    Mutex::ScopedLock lock(m_FileMutex); // every read through the file holds it
    int result = ReadHeaderFields(startOffset);
    // kArchiveReadFailed is passed on without a message here.
    if (result == kArchiveReadUnsupported)
        KORVA_ERROR("Unable to read header from archive file: %s", m_PathEntry.GetPath());
    return result;
}

int ArchiveStorageReader::ReadHeaderFields(uint64_t startOffset)
{
    // ReadBlockList and ReadDirectory append, so entries left from an earlier call would otherwise
    // stay in front of the new ones.
    m_Blocks.clear();
    m_Nodes.clear();
    m_DirectoryComplete = false;
    m_LegacyShift = false;

    ArchiveFieldReader reader(m_File);
    if (!reader.Seek(startOffset))
        return kArchiveReadFailed;
    Layout layout = kLayoutFS;
    int result = RecogniseSignature(reader, &layout);
    if (result != kArchiveReadSuccess)
        return result;

    uint64_t dataOffset = 0;
    switch (layout)
    {
    case kLayoutArchive:
        result = ReadArchiveLayout(reader, startOffset, &dataOffset);
        break;
    case kLayoutRaw:
    case kLayoutWeb:
        result = ReadLegacyLayout(reader, startOffset, layout, &dataOffset);
        break;
    case kLayoutFS:
        // The long-signature flag is picked up here, before ReadFSLayout overwrites the flag word
        // with the stored one.
        result = ReadFSLayout(reader, startOffset, (m_Header.m_Flags & kArchiveLongSignature) != 0, &dataOffset);
        break;
    }
    if (result != kArchiveReadSuccess)
        return result;

    // The layouts report the data offset relative to the archive's start; m_DataStart is a
    // position in the file, which matters when the archive does not begin at 0.
    m_DataStart = startOffset + dataOffset;
    if (!reader.Seek(m_DataStart))
        return kArchiveReadFailed;

    // With 1000 stored bytes the block becomes 992: bytes 0 to 4 are read in place and 5 to 991
    // come from 13 to 999. A block of 8 bytes or less is left alone, as the subtraction would give
    // 0 or wrap around.
    if (layout == kLayoutWeb && !m_Blocks.empty() && m_Blocks[0].m_CompressedSize > kLegacyLzmaSizeFieldBytes)
    {
        m_Blocks[0].m_CompressedSize -= kLegacyLzmaSizeFieldBytes;
        m_LegacyShift = true;
    }
    return kArchiveReadSuccess;
}

int ArchiveStorageReader::RecogniseSignature(ArchiveFieldReader& reader, Layout* outLayout)
{
    core::string& signature = m_Header.m_Signature;
    if (!reader.ReadString(&signature))
        signature.clear(); // nothing readable: not an archive

    if (signature == kArchiveSignatureFS)
    {
        *outLayout = kLayoutFS;
    }
    else if (signature == kArchiveSignatureArchive || signature == kArchiveSignatureRaw)
    {
        // An interim value: ReadArchiveLayout and ReadLegacyLayout both set the whole flag word
        // once their fields have been read.
        m_Header.m_Flags = (m_Header.m_Flags & ~0x7Fu) | kArchiveHasDirectory;
        *outLayout = signature == kArchiveSignatureArchive ? kLayoutArchive : kLayoutRaw;
    }
    else if (signature == kArchiveSignatureWeb)
    {
        // Format version 6 under this signature is an FS file with a 9-byte signature field.
        *outLayout = kLayoutWeb;
        // The version is only peeked at. ReadFSLayout and ReadLegacyLayout each read it again as
        // their first field, so the position has to be restored.
        uint64_t versionPosition = reader.Position();
        if (reader.ReadU32(&m_Header.m_FormatVersion) && m_Header.m_FormatVersion == kArchiveFSFormatVersion)
        {
            // The text is replaced by the FS one, so its length no longer matches the field in the
            // file; the flag set next preserves that fact for the header size.
            signature = kArchiveSignatureFS;
            m_Header.m_Flags |= kArchiveLongSignature;
            *outLayout = kLayoutFS;
        }
        if (!reader.Seek(versionPosition))
            return kArchiveReadFailed;
        // Runs after kArchiveLongSignature was set, so that flag has to lie above bit 6 to
        // survive.
        m_Header.m_Flags &= ~0x7Fu;
    }
    else
    {
        return kArchiveReadUnsupported;
    }
    return kArchiveReadSuccess;
}

int ArchiveStorageReader::ReadFSLayout(ArchiveFieldReader& reader, uint64_t startOffset, bool longSignature,
                                       uint64_t* outDataOffset)
{
    ArchiveHeader& header = m_Header;
    if (!reader.ReadU32(&header.m_FormatVersion))
        return kArchiveReadFailed;
    // Lower versions are accepted and read with the same field order.
    if (header.m_FormatVersion > kArchiveFSFormatVersion)
        return kArchiveReadUnsupported;
    if (!reader.ReadString(&header.m_PlayerVersion) || !reader.ReadString(&header.m_EngineVersion) ||
        !reader.ReadU64(&header.m_TotalSize) || !reader.ReadU32(&header.m_BlocksInfoCompressedSize) ||
        !reader.ReadU32(&header.m_BlocksInfoUncompressedSize) || !reader.ReadU32(&header.m_Flags))
        return kArchiveReadFailed;
    // Equal sizes pass, as for a block list stored without compression.
    if (header.m_BlocksInfoCompressedSize > header.m_BlocksInfoUncompressedSize)
        return kArchiveReadUnsupported;
    // The stored flags replace the word, but a "KorvaWeb" version 6 file has the 9-byte signature field
    // whatever they say: keep the flag so that the header size matches the bytes in the file.
    if (longSignature)
        header.m_Flags |= kArchiveLongSignature;

    // The NUL is part of kFSHeaderFixedBytes, so both lengths leave it out. With the 8-letter
    // signature and version texts of 5 and 10 characters the header takes 8 + 5 + 10 + 27 = 50
    // bytes.
    uint64_t signatureLength = (header.m_Flags & kArchiveLongSignature) != 0 ? kLongSignatureLength : header.m_Signature.size();
    uint64_t headerSize = signatureLength + header.m_PlayerVersion.size() + header.m_EngineVersion.size() + kFSHeaderFixedBytes;

    uint64_t blocksInfoPosition = headerSize;
    if ((header.m_Flags & kArchiveBlocksInfoAtEnd) != 0)
    {
        // Also keeps the unsigned subtraction below from wrapping. A total size of 1000 with 120
        // bytes of blocks info gives position 880, counted from the archive's start.
        if (header.m_TotalSize == 0 || header.m_TotalSize < header.m_BlocksInfoCompressedSize)
            return kArchiveReadFailed; // no valid position
        blocksInfoPosition = header.m_TotalSize - header.m_BlocksInfoCompressedSize;
    }
    int result = ReadBlocksInfo(reader, startOffset, blocksInfoPosition);
    if (result != kArchiveReadSuccess)
        return result;
    // Set even when the flags announce no directory; the node list is then empty and nothing more
    // is expected.
    m_DirectoryComplete = true;

    *outDataOffset = headerSize;
    // Blocks info behind the header pushes the data back: a 50-byte header and 120 bytes of info
    // put the data at 170. With the info at the end, the data starts at 50.
    if ((header.m_Flags & kArchiveBlocksInfoAtEnd) == 0)
        *outDataOffset += header.m_BlocksInfoCompressedSize;
    return kArchiveReadSuccess;
}

int ArchiveStorageReader::ReadBlocksInfo(ArchiveFieldReader& reader, uint64_t startOffset, uint64_t blocksInfoPosition)
{
    const ArchiveHeader& header = m_Header;
    bool withDirectory = (header.m_Flags & kArchiveHasDirectory) != 0;
    uint64_t position = startOffset + blocksInfoPosition;
    if (!reader.Seek(position))
        return kArchiveReadFailed;

    int compression = static_cast<int>(header.m_Flags & kArchiveBlocksInfoCompressionMask);
    // An uncompressed list is parsed straight from the file. The two size fields are not
    // consulted; a list that is cut short shows up as a failed field read.
    if (compression == kCompressionNone)
        return ReadBlockList(reader, withDirectory) ? kArchiveReadSuccess : kArchiveReadFailed;

    // A decoder of its own rather than one from m_Decoders: that table belongs to the cache mutex,
    // which must not be taken while the file mutex is held, as it is here.
    ScopedDecompressor decompressor(CreateDecompressor(compression, m_Label), m_Label);
    if (decompressor.m_Decompressor == nullptr)
        return kArchiveReadUnsupported;

    // A compressed size beyond the end of the file cannot be read: refuse it before allocating for it.
    size_t compressedSize = header.m_BlocksInfoCompressedSize;
    size_t uncompressedSize = header.m_BlocksInfoUncompressedSize;
    uint64_t fileSize = m_File.Size();
    // The position is compared first so that the subtraction cannot wrap. In a file of 1000 bytes,
    // position 900 leaves 100, so a compressed size of 120 is refused.
    if (position > fileSize || fileSize - position < compressedSize)
        return kArchiveReadFailed;
    // Nor can the compressed bytes decode to more than their code allows.
    if (uncompressedSize > MaxDecodedSize(compression, compressedSize))
        return kArchiveReadFailed;

    // Both scopes sit at function level because the decoded bytes are still being parsed in the
    // last statement.
    TempBufferScope compressedScope;
    TempBufferScope uncompressedScope;
    void* compressed = KORVA_ALLOC_TEMP_BUFFER(compressedScope, compressedSize, 16);
    void* uncompressed = KORVA_ALLOC_TEMP_BUFFER(uncompressedScope, uncompressedSize, 16);
    // A null buffer counts as a failure only when bytes were asked for.
    if ((compressed == nullptr && compressedSize != 0) || (uncompressed == nullptr && uncompressedSize != 0))
        return kArchiveReadFailed;
    if (!reader.ReadBytes(compressed, compressedSize))
        return kArchiveReadFailed;

    // Copies, because the output length is compared after the call with the size the header
    // promised; a decode that ends short is a failure.
    size_t inputLength = compressedSize;
    size_t outputLength = uncompressedSize;
    if (!decompressor.m_Decompressor->Decompress(compressed, inputLength, uncompressed, outputLength) ||
        outputLength != uncompressedSize)
        return kArchiveReadFailed;

    ArchiveFieldReader decoded(uncompressed, uncompressedSize);
    return ReadBlockList(decoded, withDirectory) ? kArchiveReadSuccess : kArchiveReadFailed;
}

bool ArchiveStorageReader::ReadBlockList(ArchiveFieldReader& reader, bool withDirectory)
{
    uint32_t blockCount = 0;
    // The hash comes first in the list, and its bytes are only stored.
    if (!reader.ReadBytes(m_DataHash, sizeof(m_DataHash)) || !reader.ReadU32(&blockCount))
        return false;
    // The count comes from the file: grow as records arrive rather than reserving it up front.
    for (uint32_t i = 0; i < blockCount; ++i)
    {
        ArchiveBlock block;
        if (!reader.ReadU32(&block.m_UncompressedSize) || !reader.ReadU32(&block.m_CompressedSize) ||
            !reader.ReadU16(&block.m_Flags))
            return false;
        m_Blocks.push_back(block);
    }
    // The directory follows the last block record directly, so the same reader simply continues.
    return !withDirectory || ReadDirectory(reader);
}

bool ArchiveStorageReader::ReadDirectory(ArchiveFieldReader& reader)
{
    uint32_t nodeCount = 0;
    if (!reader.ReadU32(&nodeCount))
        return false;
    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        // Filled in place: a failed read leaves a partial entry in m_Nodes, so the list is valid
        // only when the whole header read succeeds.
        ArchiveNode& node = m_Nodes.emplace_back();
        if (!ReadNode(reader, &node))
            return false;
    }
    return true;
}

int ArchiveStorageReader::ReadArchiveLayout(ArchiveFieldReader& reader, uint64_t startOffset, uint64_t* outDataOffset)
{
    ArchiveHeader& header = m_Header;
    uint64_t headerPosition = 0;
    if (!reader.ReadU64(&headerPosition) || !reader.Seek(startOffset + headerPosition) ||
        !reader.ReadU32(&header.m_FormatVersion))
        return kArchiveReadFailed;
    if (header.m_FormatVersion != kArchiveLayoutFormatVersion)
        return kArchiveReadUnsupported;

    // Read only to move past two stored fields.
    uint32_t unused[2];
    uint32_t directoryPosition = 0;
    uint32_t dataOffset = 0;
    uint32_t blockCount = 0;
    // The order of the terms is the order in the file. The directory position counts from the
    // header, not from the archive's start: a header at 5000 and a directory position of 64 lead
    // to 5064.
    if (!reader.ReadString(&header.m_PlayerVersion) || !reader.ReadString(&header.m_EngineVersion) ||
        !reader.ReadBytes(m_DataHash, sizeof(m_DataHash)) || !reader.ReadU32(&unused[0]) || !reader.ReadU32(&unused[1]) ||
        !reader.ReadU32(&directoryPosition) || !reader.Seek(startOffset + headerPosition + directoryPosition) ||
        !reader.ReadU32(&dataOffset) || !ReadDirectory(reader) || !reader.ReadU32(&blockCount))
        return kArchiveReadFailed;

    if (blockCount > 0)
    {
        // N + 1 cumulative uncompressed offsets, then N + 1 {compressed offset, code, streamed}; the sizes
        // are the differences, taken in 32 bits; the last code and streamed fields are not used.
        dynamic_array<uint64_t> uncompressedOffsets(kMemTempAlloc);
        // A 64-bit counter, because with the largest 32-bit block count `i <= blockCount` would
        // hold for every 32-bit value and the loop would not end on its own.
        for (uint64_t i = 0; i <= blockCount; ++i)
        {
            uint64_t offset = 0;
            if (!reader.ReadU64(&offset))
                return kArchiveReadFailed;
            uncompressedOffsets.push_back(offset);
        }
        uint64_t previousOffset = 0;
        uint32_t previousCode = 0;
        uint32_t previousStreamed = 0;
        for (uint64_t i = 0; i <= blockCount; ++i)
        {
            uint64_t offset = 0;
            uint32_t code = 0;
            uint32_t streamed = 0;
            if (!reader.ReadU64(&offset) || !reader.ReadU32(&code) || !reader.ReadU32(&streamed))
                return kArchiveReadFailed;
            // Entry i closes block i - 1, so a block takes its code and streamed mark from the
            // previous entry. Uncompressed offsets 0, 131072, 200000 with compressed offsets 0,
            // 50000, 90000 give blocks of 131072 from 50000 bytes and 68928 from 40000.
            if (i > 0)
            {
                ArchiveBlock block;
                block.m_UncompressedSize = static_cast<uint32_t>(uncompressedOffsets[i] - uncompressedOffsets[i - 1]);
                block.m_CompressedSize = static_cast<uint32_t>(offset - previousOffset);
                // Packs two 32-bit fields into one flag word: the masked code, and the lowest bit
                // of the streamed field moved to bit 6.
                block.m_Flags =
                    static_cast<uint16_t>((previousCode & kArchiveBlockCompressionMask) | ((previousStreamed & 1u) << 6));
                m_Blocks.push_back(block);
            }
            previousOffset = offset;
            previousCode = code;
            previousStreamed = streamed;
        }
    }

    header.m_Flags = kArchiveHasDirectory;
    // This layout has no separate blocks info, so both sizes are filled with the data offset.
    header.m_BlocksInfoCompressedSize = dataOffset;
    header.m_BlocksInfoUncompressedSize = dataOffset;
    m_DirectoryComplete = true;
    *outDataOffset = dataOffset;
    return kArchiveReadSuccess;
}

int ArchiveStorageReader::ReadLegacyLayout(ArchiveFieldReader& reader, uint64_t startOffset, Layout layout,
                                           uint64_t* outDataOffset)
{
    ArchiveHeader& header = m_Header;
    uint32_t unused = 0;
    uint32_t headerSize = 0;
    uint32_t levelCount = 0;
    uint32_t levelTableSize = 0;
    if (!reader.ReadU32(&header.m_FormatVersion) || !reader.ReadString(&header.m_PlayerVersion) ||
        !reader.ReadString(&header.m_EngineVersion))
        return kArchiveReadFailed;
    // The format version decides which fields exist. Skipping or adding one would shift every
    // later read.
    if (header.m_FormatVersion >= 4 && (!reader.ReadBytes(m_DataHash, sizeof(m_DataHash)) || !reader.ReadU32(&unused)))
        return kArchiveReadFailed;
    if (!reader.ReadU32(&unused) || !reader.ReadU32(&headerSize) || !reader.ReadU32(&levelCount) ||
        !reader.ReadU32(&levelTableSize))
        return kArchiveReadFailed;
    // The single block's sizes come from the last level entry: without one the header is incomplete.
    if (levelCount > levelTableSize || levelTableSize == 0)
        return kArchiveReadFailed;

    // Declared outside the loop because each entry overwrites the one before and the last remains.
    // Entries (400, 1000) and (900, 2500) leave a block of 900 stored and 2500 uncompressed bytes.
    ArchiveBlock block;
    for (uint32_t i = 0; i < levelTableSize; ++i)
    {
        // The compressed size comes first here, the reverse of the order in ReadBlockList.
        if (!reader.ReadU32(&block.m_CompressedSize) || !reader.ReadU32(&block.m_UncompressedSize))
            return kArchiveReadFailed;
    }
    header.m_TotalSize = 0;
    if (header.m_FormatVersion >= 2)
    {
        uint32_t completeFileSize = 0;
        if (!reader.ReadU32(&completeFileSize))
            return kArchiveReadFailed;
        header.m_TotalSize = completeFileSize;
    }
    if (header.m_FormatVersion >= 3 && !reader.ReadU32(&unused))
        return kArchiveReadFailed;

    // The compression follows from the signature alone; this header stores no code for it.
    int compression = layout == kLayoutWeb ? kCompressionLzma : kCompressionNone;
    block.m_Flags = static_cast<uint16_t>(kArchiveBlockStreamed | compression);
    m_Blocks.push_back(block);
    header.m_Flags = 0;

    // A "KorvaRaw" block is stored: its directory can be read from the file right away. A "KorvaWeb"
    // directory is gathered later from the decoded data.
    if (layout == kLayoutRaw && (!reader.Seek(startOffset + headerSize) || !ReadLegacyDirectory(reader)))
        return kArchiveReadFailed;
    *outDataOffset = headerSize;
    // For the LZMA layout m_DirectoryComplete is still false here and the node list empty,
    // although the header read succeeded.
    return kArchiveReadSuccess;
}

bool ArchiveStorageReader::ReadLegacyDirectory(ArchiveFieldReader& reader)
{
    uint32_t entryCount = 0;
    if (!reader.ReadU32(&entryCount))
        return false;
    // Built aside so that an attempt on too few decoded bytes leaves m_Nodes untouched and can be
    // repeated with more.
    dynamic_array<ArchiveNode> nodes(m_Label);
    for (uint32_t i = 0; i < entryCount; ++i)
    {
        ArchiveNode& node = nodes.emplace_back();
        uint32_t offset = 0;
        uint32_t size = 0;
        if (!reader.ReadString(&node.m_Path) || !reader.ReadU32(&offset) || !reader.ReadU32(&size))
            return false;
        node.m_Offset = offset;
        node.m_Size = size;
        node.m_Flags = LegacyNodeFlags(node.m_Path);
    }
    // The list has to be in place before the flag is set: IsDirectoryComplete loads the flag with
    // acquire order, so a thread that sees true also sees the finished nodes.
    m_Nodes = std::move(nodes);
    m_DirectoryComplete = true;
    return true;
}

void ArchiveStorageReader::BuildCumulativeOffsets()
{
    size_t blockCount = m_Blocks.size();
    // One entry more than there are blocks, so an archive without blocks still gets the single
    // entry 0. The memory is uninitialized; entry 0 is set by hand and the loop writes the rest.
    m_UncompressedOffsets.resize_uninitialized(blockCount + 1);
    m_CompressedOffsets.resize_uninitialized(blockCount + 1);
    m_UncompressedOffsets[0] = 0;
    m_CompressedOffsets[0] = 0;
    for (size_t i = 0; i < blockCount; ++i)
    {
        // The sum is taken in 64 bits, so the total may exceed what a single 32-bit block size can
        // hold. Sizes 100 and 50 give 0, 100, 150, which places offset 120 in block 1.
        m_UncompressedOffsets[i + 1] = m_UncompressedOffsets[i] + m_Blocks[i].m_UncompressedSize;
        m_CompressedOffsets[i + 1] = m_CompressedOffsets[i] + m_Blocks[i].m_CompressedSize;
    }
}
