// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/File/FileAccessor.h"

#include "Runtime/File/FileSystemHandler.h"

// Holds one file open through a private copy of its entry and forwards each operation to that
// entry's serving handler, which owns the open state. An accessor gets its file either by opening
// an entry or by taking over one that a lock has already opened. Without a serving handler,
// transfers fail and position and size read as 0.
FileAccessor::FileAccessor() : m_IsOpen(false) {}

FileAccessor::~FileAccessor()
{
    if (m_IsOpen && m_Entry.m_ServingHandler != nullptr)
        m_Entry.m_ServingHandler->Close(m_Entry);
}

bool FileAccessor::Open(const FilePathEntry& entry, int mode, int flags)
{
    // An earlier attempt's open state (the local handler keeps one even for a failed open) is released first,
    // not overwritten and lost.
    if (m_IsOpen && m_Entry.m_OpenState != nullptr && m_Entry.m_ServingHandler != nullptr)
        m_Entry.m_ServingHandler->Close(m_Entry);
    m_Entry = entry;
    m_Entry.m_OpenState = nullptr;
    // Set before the handler is asked, so a failed open counts as an attempt too and the
    // destructor still calls Close for any state it left.
    m_IsOpen = true;
    if (m_Entry.m_ServingHandler == nullptr)
        return false;
    return m_Entry.m_ServingHandler->Open(m_Entry, mode, flags);
}

bool FileAccessor::OpenPath(const char* path, int mode, int flags)
{
    // Lives only for this call: Open copies it, and the copy receives the open state.
    FilePathEntry entry(path);
    return Open(entry, mode, flags);
}

bool FileAccessor::Close()
{
    if (!m_IsOpen)
        return true;
    return m_Entry.m_ServingHandler != nullptr && m_Entry.m_ServingHandler->Close(m_Entry);
}

bool FileAccessor::Read(uint64_t size, void* buffer, uint64_t& outRead)
{
    // Zeroed first so the count is defined even when there is no handler to set it.
    outRead = 0;
    return m_Entry.m_ServingHandler != nullptr && m_Entry.m_ServingHandler->Read(m_Entry, size, buffer, outRead);
}

bool FileAccessor::Write(uint64_t size, const void* data, uint64_t& outWritten)
{
    outWritten = 0;
    return m_Entry.m_ServingHandler != nullptr && m_Entry.m_ServingHandler->Write(m_Entry, size, data, outWritten);
}

bool FileAccessor::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& outRead)
{
    outRead = 0;
    return m_Entry.m_ServingHandler != nullptr && m_Entry.m_ServingHandler->ReadAt(m_Entry, position, size, buffer, outRead);
}

bool FileAccessor::WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t& outWritten)
{
    outWritten = 0;
    return m_Entry.m_ServingHandler != nullptr && m_Entry.m_ServingHandler->WriteAt(m_Entry, position, size, data, outWritten);
}

bool FileAccessor::Seek(uint64_t offset, int origin)
{
    return m_Entry.m_ServingHandler != nullptr && m_Entry.m_ServingHandler->Seek(m_Entry, offset, origin);
}

uint64_t FileAccessor::Position()
{
    return m_Entry.m_ServingHandler != nullptr ? m_Entry.m_ServingHandler->Position(m_Entry) : 0;
}

uint64_t FileAccessor::Size()
{
    return m_Entry.m_ServingHandler != nullptr ? m_Entry.m_ServingHandler->Size(m_Entry) : 0;
}

void FileAccessor::AdoptOpenEntry(FilePathEntry& entry)
{
    // The copy starts closed; the open state (the handler's descriptor box) then moves over.
    m_Entry = entry;
    m_Entry.m_OpenState = entry.m_OpenState;
    // Only one entry may hold the state. FilePathEntry closes what it still holds when destroyed
    // or reassigned, so a pointer left here would close the accessor's file.
    entry.m_OpenState = nullptr;
    m_IsOpen = true;
}
