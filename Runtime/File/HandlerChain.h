// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A handler made of handlers, used only as the file system's default handler. Members are asked
// from the last added to the first; a successful open binds the entry to the member that opened it,
// so later open-file calls go straight to that member.
#pragma once

#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/StringFwd.h"

class HandlerChain : public FileSystemHandler
{
public:
    explicit HandlerChain(MemLabelId label);
    /// Frees the member list, not the members.
    ~HandlerChain() override;

    /// Appends a member (not owned); later members are asked first.
    void Add(FileSystemHandler* handler);

    bool Open(FilePathEntry& entry, int mode, int flags) override;
    bool ReadAt(FilePathEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& outRead) override;
    bool Read(FilePathEntry& entry, uint64_t size, void* buffer, uint64_t& outRead) override;
    bool WriteAt(FilePathEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t& outWritten) override;
    bool Write(FilePathEntry& entry, uint64_t size, const void* data, uint64_t& outWritten) override;
    bool Close(FilePathEntry& entry) override;
    bool Seek(FilePathEntry& entry, uint64_t offset, int origin) override;
    uint64_t Position(FilePathEntry& entry) override;
    bool Truncate(FilePathEntry& entry, uint64_t size) override;
    uint64_t Size(FilePathEntry& entry) override;

    bool ClaimsPath(const char* path) override;
    core::string ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override;
    const char* GetName() override { return "Chain"; }
    bool GetParent(const char* path, core::string& out) override;
    const char* GetLastComponent(const char* path) override;
    bool IsDirectory(const char* path) override;
    bool HasFlag4(FilePathEntry& entry) override;
    bool IsSymLink(const char* path) override;
    uint64_t GetLastModified(FilePathEntry& entry) override;
    bool IsLocked(FilePathEntry& entry) override;
    bool Reserved26(const char* path, int value) override;
    bool SetFileFlags(const char* path, uint32_t mask, uint32_t value) override;
    bool CreateFile(const char* path) override;
    bool CreateDirectory(FilePathEntry& entry) override;
    bool Delete(const char* path, bool recursive) override;
    bool ResolveSymLinks(const char* path, FilePathEntry& outEntry) override;
    bool Lock(FilePathEntry& entry, int operation) override;
    bool Copy(const char* from, const char* to) override;
    bool Move(FilePathEntry& from, const char* to) override;
    FileReserved128 Reserved37(const char* path) override;
    bool ExistsIfFlagClear(const char* path, int flags) override;
    bool GetUnderlyingFile(const char* path, core::string& outRealPath, uint64_t& outOffset, uint64_t& outSize) override;
    bool Enumerate(const char* path, FileEntryInfoArray& out, bool recursive, uint64_t*& byteCounter, int flags) override;
    bool Touch(const char* path) override;
    bool Exists(const char* path) override;

private:
    // The first member, asking from the last added, for which Exists(path) is true; null when none.
    FileSystemHandler* FirstExisting(const char* path);

    template <typename Call> bool Any(Call call);

    dynamic_array<FileSystemHandler*> m_Handlers;
};
