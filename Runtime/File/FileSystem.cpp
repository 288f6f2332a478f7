// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/File/FileSystem.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileEntryInfo.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/File/FileSystemTypes.h"
#include "Runtime/File/HandlerChain.h"
#include "Runtime/File/LocalFileSystemiPhone.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// Routes paths to handlers: mounted handlers are asked from newest to oldest, and the default
// handler takes what none of them claims. Installing the player data archive replaces that default
// with a chain, so later lookups can reach the archive. A reader-writer lock guards the mounted
// list and the default handler, while the current directory has its own mutex and is shared by the
// whole process. One global instance is created and destroyed by explicit calls.
FileSystem* gFileSystem = nullptr;

// The current directory is process-wide, not per file system; readers get a copy.
struct CurrentDirectory
{
    Mutex mutex;
    char path[kFilePathBufferSize] = {};
};

CurrentDirectory& GetCurrentDirectoryStorage()
{
    // Built on first use, which the language makes thread-safe, so the current directory works
    // before a file system is created and outlives its destruction.
    static CurrentDirectory storage;
    return storage;
}
} // namespace

FileSystem::FileSystem(MemLabelId label)
    : m_DefaultHandler(nullptr), m_LocalHandler(nullptr), m_PlayerDataArchive(nullptr), m_PlayerDataChain(nullptr),
      m_MemoryHandler(nullptr), m_Mounted(label), m_Label(label)
{
    m_LocalHandler = KORVA_NEW(LocalFileSystemiPhone, label)();
    m_DefaultHandler = m_LocalHandler;
    m_MemoryHandler = KORVA_NEW(MemoryFileSystem, label)("mem:/");
}

FileSystem::FileSystem(MemLabelId label, MemoryOnly)
    : m_DefaultHandler(nullptr), m_LocalHandler(nullptr), m_PlayerDataArchive(nullptr), m_PlayerDataChain(nullptr),
      m_MemoryHandler(nullptr), m_Mounted(label), m_Label(label)
{
    m_MemoryHandler = KORVA_NEW(MemoryFileSystem, label)("mem:/");
    m_DefaultHandler = m_MemoryHandler;
    m_Mounted.push_back(m_MemoryHandler);
}

FileSystem::~FileSystem()
{
    KORVA_DELETE(m_MemoryHandler, m_Label);
    // The archive first: entries it keeps (its archive files') may be bound to the chain.
    KORVA_DELETE(m_PlayerDataArchive, m_Label);
    KORVA_DELETE(m_PlayerDataChain, m_Label);
    KORVA_DELETE(m_LocalHandler, m_Label);
}

FileSystemHandler* FileSystem::FindHandler(const char* path)
{
    // Covers the search only. The caller uses the returned pointer after the lock is released, so
    // a handler must stay alive while entries are bound to it.
    ReadWriteLock::AutoReadLock lock(m_Lock);
    // The test comes before the decrement: three mounts are visited as 2, 1, 0, and with none the
    // body never runs.
    for (size_t i = m_Mounted.size(); i-- > 0;)
    {
        if (m_Mounted[i]->ClaimsPath(path))
            return m_Mounted[i];
    }
    return m_DefaultHandler;
}

bool FileSystem::Mount(FileSystemHandler* handler)
{
    if (handler == nullptr)
        return false;
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    for (FileSystemHandler* mounted : m_Mounted)
    {
        // Keeps each handler in the list at most once, which lets Unmount stop at its first match.
        if (mounted == handler)
            return false;
    }
    m_Mounted.push_back(handler);
    return true;
}

bool FileSystem::Unmount(FileSystemHandler* handler)
{
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    for (size_t i = 0; i < m_Mounted.size(); ++i)
    {
        if (m_Mounted[i] != handler)
            continue;
        m_Mounted.erase(m_Mounted.begin() + i);
        return true;
    }
    return false;
}

FileSystemHandler* FileSystem::InstallPlayerDataArchiveHandler(const char* dataFolder, const char* archivePath,
                                                               PlayerDataArchiveFactory createArchive)
{
    // Binding this entry calls FindHandler on the global file system, which takes the read lock,
    // so the entry must be built before the write lock is requested below.
    FilePathEntry archive(archivePath);
    if (archive.m_Handler == nullptr || !archive.Exists())
        return nullptr;
    PrintConsole("Loading player data from %s\n", archivePath);

    ReadWriteLock::AutoWriteLock lock(m_Lock);
    // Tested under the write lock, so two threads installing at once still make one handler. Later
    // calls get that same handler back, and their data folder is ignored.
    if (m_PlayerDataArchive == nullptr)
    {
        m_PlayerDataArchive = createArchive(m_Label, dataFolder);
        // Leaves the member null and the default handler unchanged, so a later call tries the
        // factory again.
        KORVA_FAIL_COND_V(m_PlayerDataArchive == nullptr, nullptr, "No player data archive handler for '%s'", archivePath);
        m_PlayerDataChain = KORVA_NEW(HandlerChain, m_Label)(m_Label);
        // The chain asks the archive, added after this handler, first. In the memory-only form the
        // memory handler takes the local one's place; the cast gives both arms a common type.
        m_PlayerDataChain->Add(m_LocalHandler != nullptr ? static_cast<FileSystemHandler*>(m_LocalHandler) : m_MemoryHandler);
        m_PlayerDataChain->Add(m_PlayerDataArchive);
        // Changes lookups from here on; an entry bound earlier still points to the handler it
        // found then.
        m_DefaultHandler = m_PlayerDataChain;
    }
    return m_PlayerDataArchive;
}

FileSystemHandler* FileSystem::GetPlayerDataArchiveHandler()
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    return m_PlayerDataArchive;
}

core::string FileSystem::ToAbsolute(const char* path)
{
    {
        // Needed for the mounted list only. The two fallback handlers are set at construction and
        // not replaced, so the last line runs without the lock.
        ReadWriteLock::AutoReadLock lock(m_Lock);
        for (size_t i = m_Mounted.size(); i-- > 0;)
        {
            // Both questions go to one handler before the next is asked, so a newer mount that can
            // convert the path wins over an older one that already calls it absolute.
            if (m_Mounted[i]->IsAbsolute(path))
                return core::string(path);
            if (m_Mounted[i]->CanMakeAbsolute(path))
                return m_Mounted[i]->ToAbsolute(path);
        }
    }
    return m_LocalHandler != nullptr ? m_LocalHandler->ToAbsolute(path) : m_MemoryHandler->ToAbsolute(path);
}

bool FileSystem::IsAbsolute(const char* path)
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    for (size_t i = m_Mounted.size(); i-- > 0;)
    {
        if (m_Mounted[i]->IsAbsolute(path))
            return true;
    }
    return m_LocalHandler != nullptr ? m_LocalHandler->IsAbsolute(path) : m_MemoryHandler->IsAbsolute(path);
}

bool FileSystem::Enumerate(const char* path, FileEntryInfoArray& out, bool recursive, int flags)
{
    // The entry holds the text as given (not normalised), bound to the handler found below. A path that does
    // not fit is refused rather than cut.
    size_t length = strnlen(path, kFilePathBufferSize);
    // With the limit of 1039, a path of 1039 characters passes and leaves room for the terminator;
    // one of 1040 is refused.
    if (length > size_t(kFilePathMaxLength))
    {
        KORVA_ERROR("Path is too long (%zu characters, at most %d): %.64s...", std::strlen(path), kFilePathMaxLength, path);
        return false;
    }
    FileSystemHandler* handler = FindHandler(path);
    // Filled by hand because SetPath would turn backslashes into slashes and look up the handler a
    // second time.
    FilePathEntry entry;
    std::memcpy(entry.m_Path, path, length);
    entry.m_Path[length] = '\0';
    handler->BindEntry(entry);
    // Gives the handler a counter to write to; the sum is not passed on to the caller.
    uint64_t total = 0;
    uint64_t* byteCounter = &total;
    return handler->Enumerate(entry.m_Path, out, recursive, byteCounter, flags);
}

core::string FileSystem::SetCurrentDirectory(const char* path)
{
    CurrentDirectory& current = GetCurrentDirectoryStorage();
    // Held across both the copy of the old path and the store of the new one, so concurrent
    // callers each get back the directory they replaced.
    Mutex::ScopedLock lock(current.mutex);
    core::string previous(current.path);
    size_t length = path != nullptr ? strnlen(path, kFilePathBufferSize) : 0;
    if (length > size_t(kFilePathMaxLength))
    {
        // A cut path would name another folder: the current directory stays as it was.
        KORVA_ERROR("Path is too long (%zu characters, at most %d): %.64s...", std::strlen(path), kFilePathMaxLength, path);
        return previous;
    }
    std::memcpy(current.path, path, length);
    current.path[length] = '\0';
    return previous;
}

core::string FileSystem::GetCurrentDirectory()
{
    CurrentDirectory& current = GetCurrentDirectoryStorage();
    Mutex::ScopedLock lock(current.mutex);
    // The copy is made before the lock is released, so a concurrent change cannot tear the text.
    return core::string(current.path);
}

core::string FileSystem::GetApplicationContentsPath()
{
    return m_LocalHandler != nullptr ? m_LocalHandler->GetApplicationContentsPath() : core::string();
}

core::string FileSystem::GetLastErrorText()
{
    return m_LocalHandler != nullptr ? m_LocalHandler->GetLastErrorText() : core::string();
}

void CreateFileSystem()
{
    // The first creation call decides the form: after CreateMemoryOnlyFileSystem this does
    // nothing, and the instance stays memory-only.
    if (gFileSystem == nullptr)
        gFileSystem = KORVA_NEW(FileSystem, kMemFile)(kMemFile);
}

void CreateMemoryOnlyFileSystem()
{
    if (gFileSystem == nullptr)
        gFileSystem = KORVA_NEW(FileSystem, kMemFile)(kMemFile, FileSystem::MemoryOnly{});
}

void DestroyFileSystem()
{
    KORVA_DELETE(gFileSystem, kMemFile);
    // Lets a later creation call build a new instance. Until then GetFileSystem answers null and
    // FilePathEntry::SetPath leaves entries unbound.
    gFileSystem = nullptr;
}

FileSystem* GetFileSystem()
{
    return gFileSystem;
}
