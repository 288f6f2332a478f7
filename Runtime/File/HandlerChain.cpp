// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/File/HandlerChain.h"

#include <cstring>

#include "Runtime/File/FilePathEntry.h"
#include "Runtime/Utilities/BasicString.h"

// Combines several handlers into one by passing a call on to its members. Three patterns do the
// work: Any stops at the first member that answers true, FirstExisting picks the member that has
// the path so that this one alone gives the answer, and Enumerate asks all members and merges what
// they list. ToAbsolute, GetLastComponent and Reserved37 return something other than a bool, so
// each has its own loop and its own test for "no answer". The member list is the shared state, and
// its order decides which handler wins when two could answer.
HandlerChain::HandlerChain(MemLabelId label) : m_Handlers(label) {}

HandlerChain::~HandlerChain() = default;

void HandlerChain::Add(FileSystemHandler* handler)
{
    // The pointer must not be null and must stay valid while the chain is in use, because the
    // loops below call through it without a check.
    m_Handlers.push_back(handler);
}

// Runs the call on one member after another and ends at the first true, so a Delete or Move that
// succeeded in one member is not repeated in the rest. A chain without members answers false.
template <typename Call> bool HandlerChain::Any(Call call)
{
    // The test compares first and decrements after, so the unsigned index does not wrap inside the
    // body: three members give 2, 1, 0, and an empty list gives no pass at all.
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        if (call(m_Handlers[i]))
            return true;
    }
    return false;
}

// Needed where false or 0 is a real answer. If the member that has the path says it is not a
// directory, that settles it, whereas Any would take the false as "no answer" and ask the other
// members.
FileSystemHandler* HandlerChain::FirstExisting(const char* path)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        if (m_Handlers[i]->Exists(path))
            return m_Handlers[i];
    }
    return nullptr;
}

bool HandlerChain::Open(FilePathEntry& entry, int mode, int flags)
{
    // Each member tried gets the same entry, so after a failure the entry holds what those
    // attempts left in it, such as an error code.
    return Any([&](FileSystemHandler* h) { return h->Open(entry, mode, flags); });
}

// Open-file operations arrive at the member that opened the file; the chain's own answer them
// only for entries that never opened.
bool HandlerChain::ReadAt(FilePathEntry&, uint64_t, uint64_t, void*, uint64_t& outRead)
{
    // In contrast to the FileAccessorHandler default, no error code is written, so the entry keeps
    // the one it had, for example from a failed open.
    outRead = 0;
    return false;
}

bool HandlerChain::Read(FilePathEntry&, uint64_t, void*, uint64_t& outRead)
{
    outRead = 0;
    return false;
}

bool HandlerChain::WriteAt(FilePathEntry&, uint64_t, uint64_t, const void*, uint64_t& outWritten)
{
    outWritten = 0;
    return false;
}

bool HandlerChain::Write(FilePathEntry&, uint64_t, const void*, uint64_t& outWritten)
{
    outWritten = 0;
    return false;
}

bool HandlerChain::Close(FilePathEntry&)
{
    // Nothing was opened here, so there is nothing to release and closing counts as done.
    return true;
}

bool HandlerChain::Seek(FilePathEntry&, uint64_t, int)
{
    return false;
}

uint64_t HandlerChain::Position(FilePathEntry&)
{
    return 0;
}

bool HandlerChain::Truncate(FilePathEntry&, uint64_t)
{
    return false;
}

uint64_t HandlerChain::Size(FilePathEntry& entry)
{
    // The entry was not opened through a member, so its path is all there is to find the right
    // one. A result of 0 can mean an empty file or that no member has the path.
    FileSystemHandler* handler = FirstExisting(entry.m_Path);
    return handler != nullptr ? handler->Size(entry) : 0;
}

bool HandlerChain::ClaimsPath(const char* path)
{
    return Any([&](FileSystemHandler* h) { return h->ClaimsPath(path); });
}

core::string HandlerChain::ToAbsolute(const char* path)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        core::string result = m_Handlers[i]->ToAbsolute(path);
        // A member that returns its input has not converted it, so the first differing result
        // wins. A path that all members leave alone comes back as it was.
        if (std::strcmp(result.c_str(), path) != 0)
            return result;
    }
    return core::string(path);
}

bool HandlerChain::IsAbsolute(const char* path)
{
    return Any([&](FileSystemHandler* h) { return h->IsAbsolute(path); });
}

bool HandlerChain::GetParent(const char* path, core::string& out)
{
    return Any([&](FileSystemHandler* h) { return h->GetParent(path, out); });
}

const char* HandlerChain::GetLastComponent(const char* path)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        if (const char* component = m_Handlers[i]->GetLastComponent(path))
            return component;
    }
    return nullptr;
}

bool HandlerChain::IsDirectory(const char* path)
{
    FileSystemHandler* handler = FirstExisting(path);
    return handler != nullptr && handler->IsDirectory(path);
}

bool HandlerChain::HasFlag4(FilePathEntry& entry)
{
    FileSystemHandler* handler = FirstExisting(entry.m_Path);
    return handler != nullptr && handler->HasFlag4(entry);
}

bool HandlerChain::IsSymLink(const char* path)
{
    FileSystemHandler* handler = FirstExisting(path);
    return handler != nullptr && handler->IsSymLink(path);
}

uint64_t HandlerChain::GetLastModified(FilePathEntry& entry)
{
    FileSystemHandler* handler = FirstExisting(entry.m_Path);
    return handler != nullptr ? handler->GetLastModified(entry) : 0;
}

bool HandlerChain::IsLocked(FilePathEntry& entry)
{
    // One member reporting a lock is enough; a false from the others does not cancel it.
    return Any([&](FileSystemHandler* h) { return h->IsLocked(entry); });
}

bool HandlerChain::Reserved26(const char* path, int value)
{
    return Any([&](FileSystemHandler* h) { return h->Reserved26(path, value); });
}

bool HandlerChain::SetFileFlags(const char* path, uint32_t mask, uint32_t value)
{
    return Any([&](FileSystemHandler* h) { return h->SetFileFlags(path, mask, value); });
}

bool HandlerChain::CreateFile(const char* path)
{
    return Any([&](FileSystemHandler* h) { return h->CreateFile(path); });
}

bool HandlerChain::CreateDirectory(FilePathEntry& entry)
{
    return Any([&](FileSystemHandler* h) { return h->CreateDirectory(entry); });
}

bool HandlerChain::Delete(const char* path, bool recursive)
{
    return Any([&](FileSystemHandler* h) { return h->Delete(path, recursive); });
}

bool HandlerChain::ResolveSymLinks(const char* path, FilePathEntry& outEntry)
{
    return Any([&](FileSystemHandler* h) { return h->ResolveSymLinks(path, outEntry); });
}

bool HandlerChain::Lock(FilePathEntry& entry, int operation)
{
    return Any([&](FileSystemHandler* h) { return h->Lock(entry, operation); });
}

bool HandlerChain::Copy(const char* from, const char* to)
{
    return Any([&](FileSystemHandler* h) { return h->Copy(from, to); });
}

bool HandlerChain::Move(FilePathEntry& from, const char* to)
{
    return Any([&](FileSystemHandler* h) { return h->Move(from, to); });
}

FileReserved128 HandlerChain::Reserved37(const char* path)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        FileReserved128 value = m_Handlers[i]->Reserved37(path);
        // There is no separate success flag, so an all-zero value is taken as "no answer".
        if (!value.IsZero())
            return value;
    }
    return FileReserved128();
}

bool HandlerChain::ExistsIfFlagClear(const char* path, int flags)
{
    return Any([&](FileSystemHandler* h) { return h->ExistsIfFlagClear(path, flags); });
}

bool HandlerChain::GetUnderlyingFile(const char* path, core::string& outRealPath, uint64_t& outOffset, uint64_t& outSize)
{
    return Any([&](FileSystemHandler* h) { return h->GetUnderlyingFile(path, outRealPath, outOffset, outSize); });
}

bool HandlerChain::Enumerate(const char* path, FileEntryInfoArray& out, bool recursive, uint64_t*& byteCounter, int flags)
{
    bool any = false;
    // The |= form makes the call on each pass, even after an earlier member succeeded; a
    // short-circuiting || would drop the entries of the remaining members. Nothing removes
    // duplicates, so a name held by two members can be listed twice. The byte counter is handed on
    // by reference, so sizes add up across members.
    for (size_t i = m_Handlers.size(); i-- > 0;)
        any |= m_Handlers[i]->Enumerate(path, out, recursive, byteCounter, flags);
    return any;
}

bool HandlerChain::Touch(const char*)
{
    return false;
}

bool HandlerChain::Exists(const char* path)
{
    return Any([&](FileSystemHandler* h) { return h->Exists(path); });
}
