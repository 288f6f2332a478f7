// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Makes the application's data assets (Platform/iOS DataAssets) readable, read-only, as files under one root:
// "res:" followed by an asset name, with or without "/" between them, opens that asset. The player mounts one
// handler with the root "res:" at start-up and unmounts it at shutdown. Each open entry holds the asset's bytes
// while it is open; the handler itself keeps no shared state, so any thread may use it.
#pragma once

#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/Utilities/BasicString.h"

class AssetCatalogFileSystemHandler : public FileSystemHandler
{
public:
    explicit AssetCatalogFileSystemHandler(const char* root);

    /// The root as given ("res:").
    const core::string& GetRoot() const { return m_Root; }
    /// The asset name of `path`: past the longest common prefix of path and root, past every "/" after it.
    core::string AssetNameOf(const char* path) const;

    /// Mode 0 only, and only for an existing asset.
    bool Open(FilePathEntry& entry, int mode, int flags) override;
    bool ReadAt(FilePathEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& outRead) override;
    bool Read(FilePathEntry& entry, uint64_t size, void* buffer, uint64_t& outRead) override;
    bool WriteAt(FilePathEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t& outWritten) override;
    bool Write(FilePathEntry& entry, uint64_t size, const void* data, uint64_t& outWritten) override;
    bool Truncate(FilePathEntry& entry, uint64_t size) override;
    /// False when the entry is not open.
    bool Close(FilePathEntry& entry) override;
    /// Origin 1 from the start, 2 from the position, 3 back from the end; another origin goes to 0. False past
    /// the end.
    bool Seek(FilePathEntry& entry, uint64_t offset, int origin) override;
    uint64_t Position(FilePathEntry& entry) override;
    /// The open asset's length, else the length of the asset at the path (0 when there is none).
    uint64_t Size(FilePathEntry& entry) override;

    bool ClaimsPath(const char* path) override;
    bool IsAbsolute(const char* path) override;
    core::string ToAbsolute(const char* path) override;
    const char* GetName() override { return "AssetCatalog"; }
    bool IsDirectory(const char* path) override;
    bool IsSymLink(const char* path) override;
    bool ResolveSymLinks(const char* path, FilePathEntry& outEntry) override;
    bool Copy(const char* from, const char* to) override;
    bool ExistsIfFlagClear(const char* path, int flags) override;
    bool GetUnderlyingFile(const char* path, core::string& outRealPath, uint64_t& outOffset, uint64_t& outSize) override;
    bool Touch(const char* path) override;
    /// Nothing to lock: always true.
    bool Lock(FilePathEntry& entry, int operation) override;
    bool Exists(const char* path) override;

private:
    core::string m_Root;
};
