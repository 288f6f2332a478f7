// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/File/FileSystemHandler.h"

#include "Runtime/File/FilePathEntry.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// Supplies the answers a handler inherits for operations it does not override. A default that
// cannot do its work but was given an entry goes through NotSupported, which stores the error code
// in the entry and yields false, so a caller can tell a missing operation from an ordinary
// failure. Defaults that get just a path have nowhere to record a code and return a plain empty
// answer. BindEntry and DeleteRecursive do real work, and HandlerChain relies on the empty answers
// to know that it should ask its next member.
bool NotSupported(FilePathEntry& entry)
{
    entry.m_ErrorCode = kFileErrorNotSupported;
    return false;
}
} // namespace

bool FileAccessorHandler::ReadAt(FilePathEntry& entry, uint64_t, uint64_t, void*, uint64_t& outRead)
{
    // The count is cleared before failing, so a caller that adds it to a total without looking at
    // the result adds nothing.
    outRead = 0;
    return NotSupported(entry);
}

bool FileAccessorHandler::Read(FilePathEntry& entry, uint64_t, void*, uint64_t& outRead)
{
    outRead = 0;
    return NotSupported(entry);
}

bool FileAccessorHandler::WriteAt(FilePathEntry& entry, uint64_t, uint64_t, const void*, uint64_t& outWritten)
{
    outWritten = 0;
    return NotSupported(entry);
}

bool FileAccessorHandler::Write(FilePathEntry& entry, uint64_t, const void*, uint64_t& outWritten)
{
    outWritten = 0;
    return NotSupported(entry);
}

bool FileAccessorHandler::Seek(FilePathEntry& entry, uint64_t, int)
{
    return NotSupported(entry);
}

uint64_t FileAccessorHandler::Position(FilePathEntry& entry)
{
    // The false result is dropped because the return type is a number; the entry's error code is
    // what separates this 0 from a real position at the start of a file.
    NotSupported(entry);
    return 0;
}

bool FileAccessorHandler::Truncate(FilePathEntry& entry, uint64_t)
{
    return NotSupported(entry);
}

uint64_t FileAccessorHandler::Size(FilePathEntry& entry)
{
    // An empty file also has size 0, so here too the error code in the entry tells the two cases
    // apart.
    NotSupported(entry);
    return 0;
}

bool FileSystemHandler::ClaimsPath(const char*)
{
    return false;
}

core::string FileSystemHandler::ToAbsolute(const char* path)
{
    // Giving the path back unchanged also means "not converted": HandlerChain::ToAbsolute compares
    // the result with its input and goes on to the next member when they match.
    return core::string(path);
}

bool FileSystemHandler::IsAbsolute(const char*)
{
    return false;
}

void FileSystemHandler::BindEntry(FilePathEntry& entry)
{
    entry.m_Handler = this;
    entry.m_ServingHandler = this;
}

void FileSystemHandler::DetachEntry(FilePathEntry&) {}

bool FileSystemHandler::GetParent(const char*, core::string&)
{
    return false;
}

const char* FileSystemHandler::GetLastComponent(const char*)
{
    // Null stands for no answer, which makes a chain ask its next member.
    return nullptr;
}

bool FileSystemHandler::IsDirectory(const char*)
{
    return false;
}

bool FileSystemHandler::HasFlag4(FilePathEntry& entry)
{
    return NotSupported(entry);
}

bool FileSystemHandler::IsSymLink(const char*)
{
    return false;
}

bool FileSystemHandler::IsReadOnly(FilePathEntry& entry)
{
    return NotSupported(entry);
}

uint64_t FileSystemHandler::GetLastModified(FilePathEntry& entry)
{
    NotSupported(entry);
    return 0;
}

bool FileSystemHandler::IsLocked(FilePathEntry& entry)
{
    return NotSupported(entry);
}

bool FileSystemHandler::Reserved26(const char*, int)
{
    return false;
}

bool FileSystemHandler::SetFileFlags(const char*, uint32_t, uint32_t)
{
    return false;
}

bool FileSystemHandler::CreateFile(const char*)
{
    return false;
}

bool FileSystemHandler::CreateDirectory(FilePathEntry& entry)
{
    return NotSupported(entry);
}

bool FileSystemHandler::Delete(const char*, bool)
{
    return false;
}

bool FileSystemHandler::DeleteRecursive(FilePathEntry& entry)
{
    // The call goes through the virtual Delete, so a handler that overrides just Delete supports
    // this operation as well. Delete sees the path and not the entry, so no error code is stored
    // when it fails.
    return Delete(entry.m_Path, true);
}

bool FileSystemHandler::ResolveSymLinks(const char*, FilePathEntry&)
{
    return false;
}

bool FileSystemHandler::Lock(FilePathEntry& entry, int)
{
    return NotSupported(entry);
}

bool FileSystemHandler::SetReadOnly(FilePathEntry& entry, bool)
{
    return NotSupported(entry);
}

bool FileSystemHandler::Copy(const char*, const char*)
{
    return false;
}

bool FileSystemHandler::Move(FilePathEntry& from, const char*)
{
    return NotSupported(from);
}

FileReserved128 FileSystemHandler::Reserved37(const char*)
{
    // Both halves start at 0, so IsZero() is true and a chain keeps asking.
    return FileReserved128();
}

bool FileSystemHandler::ExistsIfFlagClear(const char*, int)
{
    return false;
}

bool FileSystemHandler::GetUnderlyingFile(const char*, core::string&, uint64_t&, uint64_t&)
{
    return false;
}

bool FileSystemHandler::Enumerate(const char*, FileEntryInfoArray&, bool, uint64_t*&, int)
{
    return false;
}

bool FileSystemHandler::Touch(const char*)
{
    return false;
}

bool FileSystemHandler::Exists(const char*)
{
    return false;
}

bool FileSystemHandler::Reserved43(FilePathEntry& entry)
{
    return NotSupported(entry);
}

bool FileSystemHandler::CanMakeAbsolute(const char*)
{
    return false;
}

core::string FileSystemHandler::ToLocalPath(const char*)
{
    return core::string();
}
