// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/File/FilePathEntry.h"

#include <cstring>

#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// Copies the path when it fits the buffer. A longer path is never cut (a cut path names another file or folder,
// often an existing parent): the entry is left empty and the caller refuses it.
bool CopyPathIfItFits(char* destination, const char* source)
{
    size_t length = source != nullptr ? strnlen(source, kFilePathBufferSize) : 0;
    if (length > size_t(kFilePathMaxLength))
    {
        destination[0] = '\0';
        return false;
    }
    std::memcpy(destination, source, length);
    destination[length] = '\0';
    return true;
}
} // namespace

FilePathEntry::FilePathEntry()
    : m_Path{}, m_Handler(nullptr), m_ServingHandler(nullptr), m_OpenState(nullptr), m_ErrorCode(kFileErrorNone)
{
}

FilePathEntry::FilePathEntry(const char* path) : FilePathEntry()
{
    SetPath(path);
}

FilePathEntry::FilePathEntry(const FilePathEntry& other)
    : m_Handler(other.m_Handler), m_ServingHandler(other.m_ServingHandler), m_OpenState(nullptr), m_ErrorCode(kFileErrorNone)
{
    std::memcpy(m_Path, other.m_Path, sizeof(m_Path));
    Bind();
}

FilePathEntry& FilePathEntry::operator=(const FilePathEntry& other)
{
    if (this == &other)
        return *this;
    Detach();
    std::memcpy(m_Path, other.m_Path, sizeof(m_Path));
    m_Handler = other.m_Handler;
    m_ServingHandler = other.m_ServingHandler;
    m_OpenState = nullptr;
    m_ErrorCode = kFileErrorNone;
    Bind();
    return *this;
}

FilePathEntry::~FilePathEntry()
{
    Detach();
}

void FilePathEntry::Detach()
{
    // A file still open through this entry (a lock taken without an accessor) is closed with it: otherwise
    // its descriptor would leak and keep the file locked.
    if (m_OpenState != nullptr && m_ServingHandler != nullptr)
        m_ServingHandler->Close(*this);
    if (m_Handler != nullptr)
        m_Handler->DetachEntry(*this);
}

void FilePathEntry::Bind()
{
    // An entry without a path handler (an adapter entry) keeps its serving handler as copied.
    if (m_Handler != nullptr)
        m_Handler->BindEntry(*this);
}

void FilePathEntry::SetPath(const char* path)
{
    Detach();
    m_Handler = nullptr;
    m_ServingHandler = nullptr;
    m_OpenState = nullptr;
    m_ErrorCode = kFileErrorNone;
    if (!CopyPathIfItFits(m_Path, path))
    {
        // Left unbound: every operation of the entry answers false (or 0).
        m_ErrorCode = kFileErrorPathTooLong;
        KORVA_ERROR("Path is too long (%zu characters, at most %d): %.64s...", std::strlen(path), kFilePathMaxLength, path);
        return;
    }
    for (char* c = m_Path; *c != '\0'; ++c)
    {
        if (*c == '\\')
            *c = '/';
    }
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->FindHandler(m_Path)->BindEntry(*this);
}

bool FilePathEntry::Exists() const
{
    return m_Handler != nullptr && m_Handler->Exists(m_Path);
}

bool FilePathEntry::IsDirectory() const
{
    return m_Handler != nullptr && m_Handler->IsDirectory(m_Path);
}

bool FilePathEntry::DirectoryExists() const
{
    return IsDirectory() && Exists();
}

bool FilePathEntry::CreateFile()
{
    return m_Handler != nullptr && m_Handler->CreateFile(m_Path);
}

bool FilePathEntry::CreateDirectory()
{
    return m_Handler != nullptr && m_Handler->CreateDirectory(*this);
}

bool FilePathEntry::Delete(bool recursive)
{
    return m_Handler != nullptr && m_Handler->Delete(m_Path, recursive);
}

bool FilePathEntry::SetFileFlags(uint32_t mask, uint32_t value)
{
    return m_Handler != nullptr && m_Handler->SetFileFlags(m_Path, mask, value);
}

bool FilePathEntry::IsLocked()
{
    return m_Handler != nullptr && m_Handler->IsLocked(*this);
}

bool FilePathEntry::GetUnderlyingFile(core::string& outRealPath, uint64_t& outOffset, uint64_t& outSize)
{
    return m_Handler->GetUnderlyingFile(m_Path, outRealPath, outOffset, outSize);
}

uint64_t FilePathEntry::Size()
{
    return m_ServingHandler != nullptr ? m_ServingHandler->Size(*this) : 0;
}

bool FilePathEntry::Lock(int operation, FileAccessor* accessor)
{
    if (m_Handler == nullptr || !m_Handler->Lock(*this, operation))
        return false;
    if (accessor != nullptr && operation != kFileLockRelease)
        accessor->AdoptOpenEntry(*this);
    return true;
}
