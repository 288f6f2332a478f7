// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/File/IFileAdapter.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/IFile.h"

namespace
{
IFile* OpenFile(FilePathEntry& entry)
{
    return static_cast<IFile*>(entry.m_OpenState);
}
}  // namespace

IFileAdapter::IFileAdapter(IFile* file, MemLabelId label, bool ownsFile) : m_File(file), m_Label(label), m_OwnsFile(ownsFile)
{
}

bool IFileAdapter::Open(FilePathEntry& entry, int, int)
{
    if (m_File == nullptr || !m_File->IsOpen())
        return false;
    entry.m_OpenState = m_File;
    return true;
}

bool IFileAdapter::ReadAt(FilePathEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& outRead)
{
    outRead = 0;
    IFile* file = OpenFile(entry);
    return file != nullptr && file->ReadAt(position, size, buffer, outRead);
}

bool IFileAdapter::Read(FilePathEntry& entry, uint64_t size, void* buffer, uint64_t& outRead)
{
    outRead = 0;
    IFile* file = OpenFile(entry);
    return file != nullptr && file->Read(size, buffer, outRead);
}

bool IFileAdapter::WriteAt(FilePathEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t& outWritten)
{
    outWritten = 0;
    IFile* file = OpenFile(entry);
    return file != nullptr && file->WriteAt(position, size, data, outWritten);
}

bool IFileAdapter::Write(FilePathEntry& entry, uint64_t size, const void* data, uint64_t& outWritten)
{
    outWritten = 0;
    IFile* file = OpenFile(entry);
    return file != nullptr && file->Write(size, data, outWritten);
}

bool IFileAdapter::Close(FilePathEntry& entry)
{
    bool result = true;
    if (m_OwnsFile && m_File != nullptr)
    {
        result = m_File->Close();
        KORVA_DELETE(m_File, m_Label);
    }
    entry.m_OpenState = nullptr;
    entry.m_ServingHandler = nullptr;
    MemLabelId label = m_Label;
    KORVA_DELETE(this, label);
    return result;
}

bool IFileAdapter::Seek(FilePathEntry& entry, uint64_t offset, int origin)
{
    IFile* file = OpenFile(entry);
    return file != nullptr && file->Seek(offset, origin);
}

uint64_t IFileAdapter::Position(FilePathEntry& entry)
{
    IFile* file = OpenFile(entry);
    return file != nullptr ? file->Position() : 0;
}

bool IFileAdapter::Truncate(FilePathEntry& entry, uint64_t size)
{
    IFile* file = OpenFile(entry);
    return file != nullptr && file->SetLength(size);
}

uint64_t IFileAdapter::Size(FilePathEntry& entry)
{
    IFile* file = OpenFile(entry);
    return file != nullptr ? file->Size() : 0;
}

FilePathEntry MakeIFileEntry(MemLabelId label, IFile* file, bool ownsFile)
{
    FilePathEntry entry;
    entry.m_ServingHandler = KORVA_NEW(IFileAdapter, label)(file, label, ownsFile);
    return entry;
}
