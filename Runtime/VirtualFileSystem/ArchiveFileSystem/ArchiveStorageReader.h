// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Recognises the layout of one archive file ("KorvaFS", "KorvaArchive", "KorvaRaw", "KorvaWeb"), reads
// its header, block list and directory, and builds the tables that map positions of the uncompressed
// data stream onto the stored blocks. Shared by reference count between the archive file system and its
// open entries; initialised once, then read-only apart from the file's user count. Every allocation uses
// the label given at construction (node paths: String).
//
// Entry data is read through Read, which decodes blocks into a block cache of CachedBlock records
// shared by every open entry of the archive (ArchiveBlockCache.cpp). Locks: the file mutex guards the
// file's user count, its opening and closing and every read through the file; the cache mutex guards
// the record array, victim choice, binding and the decoder table. The two are never held together.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/SharedObject.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFormat.h"

class ArchiveFieldReader;
class IDecompressor;
class MultiBlocksMemoryFileData;
struct CachedBlock;

// Results of Initialize and ReadHeader.
enum ArchiveReadResult : int
{
    kArchiveReadUnsupported = -1, // not an archive, an unsupported version or compression, or the file cannot be opened
    kArchiveReadSuccess = 0,
    kArchiveReadFailed = 1, // a field, a seek or the block list could not be read or decoded
};

class ArchiveStorageReader : public ThreadSharedObject<ArchiveStorageReader>
{
public:
    /// Empty tables, a new header, user count 0, close-when-unused set.
    explicit ArchiveStorageReader(MemLabelId label);
    /// Frees the legacy directory file, every cache record with its decoder state and every decoder,
    /// and closes the file.
    ~ArchiveStorageReader() override;

    /// Opens the file of `path`, reads the header found at `startOffset` and builds the offset tables.
    /// Returns an ArchiveReadResult; errors are logged. On failure the file's user count is given back
    /// (when close-when-unused is set) and the reader should be released. Once, before any other use.
    int Initialize(const FilePathEntry& path, uint64_t startOffset, bool closeWhenUnused);
    /// Reads header, block list and directory of the archive at `startOffset` of the open file. Logs
    /// "Unable to read header from archive file: %s" for kArchiveReadUnsupported.
    int ReadHeader(uint64_t startOffset);

    /// Counts one more user of the file and opens it for the first. False (logged) when the file could
    /// not be opened; the user is counted all the same. Any thread.
    bool OpenFile();
    /// With close-when-unused set, counts one user less; when none is left closes the file and frees
    /// the cache records (records another thread is using meanwhile stay). Any thread.
    void CloseFileIfUnused();

    /// Copies up to `size` bytes of the uncompressed data stream from `offset`, decoding blocks as
    /// needed; `outCount` is what was copied (fewer when stored data ends early). False with no blocks,
    /// an offset at or beyond the end of the data, a read failure of the file, a decode failure or a
    /// compression code without decoder. The file must be open (OpenFile). Any thread.
    bool Read(uint64_t offset, uint64_t size, void* buffer, uint64_t* outCount);
    /// Reads stored bytes at `position` relative to the data start (shifted past the 8-byte size of a
    /// legacy LZMA stream, see HasLegacyShift). False when a read of the file fails. Any thread.
    bool ReadRaw(uint64_t position, uint64_t size, void* buffer, uint64_t* outCount);
    /// Collects decoded bytes that begin at `position` of the uncompressed stream until the legacy
    /// directory at its start can be read. Does nothing once the directory is complete. Any thread.
    void FeedLegacyDirectory(uint64_t position, const void* bytes, uint64_t count);
    /// The block holding `offset` of the uncompressed stream; false at or beyond its end.
    bool FindBlock(uint64_t offset, uint32_t* outBlock) const;
    /// Records of the block cache; for inspection. Any thread.
    size_t GetCachedBlockCount();

    /// Reads a legacy directory (u32 count; per entry: path, u32 offset, u32 size) from `reader`'s
    /// position. On success it replaces the node list and the directory is complete; on failure nothing
    /// changes. For the directory at the start of a legacy archive's uncompressed data.
    bool ReadLegacyDirectory(ArchiveFieldReader& reader);

    const ArchiveHeader& GetHeader() const { return m_Header; }
    const uint8_t* GetDataHash() const { return m_DataHash; }
    const dynamic_array<ArchiveBlock>& GetBlocks() const { return m_Blocks; }
    const dynamic_array<ArchiveNode>& GetNodes() const { return m_Nodes; }
    /// Block count + 1 entries: entry i is where block i starts in the uncompressed data stream, the last
    /// entry its total size.
    const dynamic_array<uint64_t>& GetUncompressedOffsets() const { return m_UncompressedOffsets; }
    /// The same for the stored bytes, relative to the data start.
    const dynamic_array<uint64_t>& GetCompressedOffsets() const { return m_CompressedOffsets; }
    /// File position of the first stored byte of block 0.
    uint64_t GetDataStart() const { return m_DataStart; }
    /// False for a "KorvaWeb" legacy archive until its directory is gathered from the decoded data.
    bool IsDirectoryComplete() const { return m_DirectoryComplete.load(std::memory_order_acquire); }
    /// Set for a "KorvaWeb" legacy archive whose stored LZMA data carries an 8-byte size after its
    /// 5 property bytes: stored positions of 5 and more are read 8 bytes further on.
    bool HasLegacyShift() const { return m_LegacyShift; }

    const FilePathEntry& GetPathEntry() const { return m_PathEntry; }
    /// The open file; reads through it hold GetFileMutex().
    FileAccessor& GetFile() { return m_File; }
    Mutex& GetFileMutex() { return m_FileMutex; }

    /// Prepended to node paths by the archive file system; empty for the player data archive.
    const core::string& GetMountPrefix() const { return m_MountPrefix; }
    void SetMountPrefix(const char* prefix) { m_MountPrefix = prefix; }
    /// The folder that holds the archive file.
    const core::string& GetParentFolder() const { return m_ParentFolder; }
    void SetParentFolder(const core::string& folder) { m_ParentFolder = folder; }

private:
    enum Layout
    {
        kLayoutFS,
        kLayoutArchive,
        kLayoutRaw,
        kLayoutWeb,
    };

    int ReadHeaderFields(uint64_t startOffset);
    int RecogniseSignature(ArchiveFieldReader& reader, Layout* outLayout);
    int ReadFSLayout(ArchiveFieldReader& reader, uint64_t startOffset, bool longSignature, uint64_t* outDataOffset);
    int ReadBlocksInfo(ArchiveFieldReader& reader, uint64_t startOffset, uint64_t blocksInfoPosition);
    int ReadArchiveLayout(ArchiveFieldReader& reader, uint64_t startOffset, uint64_t* outDataOffset);
    int ReadLegacyLayout(ArchiveFieldReader& reader, uint64_t startOffset, Layout layout, uint64_t* outDataOffset);
    bool ReadBlockList(ArchiveFieldReader& reader, bool withDirectory);
    bool ReadDirectory(ArchiveFieldReader& reader);
    void BuildCumulativeOffsets();

    // Block cache (ArchiveBlockCache.cpp). Decode results: 0 done, 1 data ended or the decoder made no
    // progress, -1 decode failure or no decoder, -2 read failure of the file.
    bool ReadWholeBlock(uint32_t block, void* buffer, uint64_t* outCount);
    bool ReadPartialBlock(uint32_t block, uint32_t start, uint32_t length, void* buffer, uint64_t* outCount);
    CachedBlock* FindCachedBlock(uint32_t block, uint32_t start);
    CachedBlock* AcquireCachedBlock(uint32_t block, int* outResult);
    void BindCachedBlock(CachedBlock& record, uint32_t block);
    void ReleaseCachedBlock(CachedBlock& record);
    int DecodeWholeBlock(CachedBlock& record);
    int DecodeStreamStep(CachedBlock& record, uint32_t step);
    // The decoder of a block code, created on first use; null for codes without one (logged for 1..4).
    IDecompressor* GetDecoder(int code);
    // Frees the records nobody uses; with `all` every record (the reader is going away).
    void FreeCachedBlocks(bool all);
    void DestroyCachedBlock(CachedBlock* record);
    MemLabelId m_Label;
    ArchiveHeader m_Header;
    uint8_t m_DataHash[kArchiveDataHashSize]; // read and kept, never checked
    dynamic_array<ArchiveBlock> m_Blocks;
    dynamic_array<ArchiveNode> m_Nodes;
    dynamic_array<uint64_t> m_UncompressedOffsets;
    dynamic_array<uint64_t> m_CompressedOffsets;
    std::atomic<bool> m_DirectoryComplete;

    FilePathEntry m_PathEntry;
    FileAccessor m_File;
    bool m_CloseWhenUnused;
    uint64_t m_DataStart;
    // Guards the user count, opening and closing the file, and every read through m_File.
    Mutex m_FileMutex;
    int m_FileUserCount;
    bool m_FileOpen; // the last open succeeded and the file has not been closed since

    core::string m_MountPrefix;
    core::string m_ParentFolder;
    bool m_LegacyShift;

    // Guards m_CachedBlocks, victim choice, binding, m_StampCounter, m_Decoders and the legacy
    // directory gathering. Never held while the file is read or a block decoded.
    Mutex m_CacheMutex;
    dynamic_array<CachedBlock*> m_CachedBlocks; // owned; grows when no record is free
    uint32_t m_StampCounter;
    static constexpr int kDecoderTableSize = 5;   // compression codes 0 to 4; 5 and above have no slot
    IDecompressor* m_Decoders[kDecoderTableSize]; // owned; created on first use
    MultiBlocksMemoryFileData* m_LegacyDirectory; // one reference; only while gathering the legacy directory
};
