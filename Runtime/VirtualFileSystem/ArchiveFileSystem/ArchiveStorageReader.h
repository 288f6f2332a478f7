// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Recognises the layout of one archive file ("KorvaFS", "KorvaArchive", "KorvaRaw", "KorvaWeb"), reads
// its header, block list and directory, and builds the tables that map positions of the uncompressed
// data stream onto the stored blocks. Shared by reference count between the archive file system and its
// open entries; initialised once, then read-only apart from the file's user count. Every allocation uses
// the label given at construction (node paths: String).
#pragma once

#include <cstdint>

#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/SharedObject.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFormat.h"

class ArchiveFieldReader;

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
    /// Closes the file.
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
    /// With close-when-unused set, counts one user less and closes the file when none is left. Any thread.
    void CloseFileIfUnused();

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
    bool IsDirectoryComplete() const { return m_DirectoryComplete; }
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

    MemLabelId m_Label;
    ArchiveHeader m_Header;
    uint8_t m_DataHash[kArchiveDataHashSize]; // read and kept, never checked
    dynamic_array<ArchiveBlock> m_Blocks;
    dynamic_array<ArchiveNode> m_Nodes;
    dynamic_array<uint64_t> m_UncompressedOffsets;
    dynamic_array<uint64_t> m_CompressedOffsets;
    bool m_DirectoryComplete;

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
};
