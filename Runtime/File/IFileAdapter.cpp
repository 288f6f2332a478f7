// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/File/IFileAdapter.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/IFile.h"

// Lets an IFile be used through a path entry: MakeIFileEntry allocates the adapter, Open places
// the file in the entry as its open state, and Close takes both down again.
IFileAdapter::IFileAdapter(IFile* file, MemLabelId label, bool ownsFile) : m_File(file), m_Label(label), m_OwnsFile(ownsFile) {}

bool IFileAdapter::Open(FilePathEntry& entry, int, int)
{
    if (m_File == nullptr || !m_File->IsOpen())
        return false;
    entry.m_OpenState = m_File;
    return true;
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
    // The label is copied to a local first, because the delete ends the object that holds it.
    MemLabelId label = m_Label;
    KORVA_DELETE(this, label);
    return result;
}

FilePathEntry MakeIFileEntry(MemLabelId label, IFile* file, bool ownsFile)
{
    FilePathEntry entry;
    entry.m_ServingHandler = KORVA_NEW(IFileAdapter, label)(file, label, ownsFile);
    return entry;
}
