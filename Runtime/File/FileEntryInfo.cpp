// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/File/FileEntryInfo.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/StringComparison.h"

// Collects folder records in fixed blocks and decides which items a listing leaves out. Growth
// adds a block and leaves the earlier ones in place, so a reference from push_back stays valid
// until clear or destruction.
FileEntryInfoArray::FileEntryInfoArray(MemLabelId label) : m_Blocks(label), m_Size(0), m_Label(label) {}

FileEntryInfoArray::~FileEntryInfoArray()
{
    clear();
}

FileEntryInfo& FileEntryInfoArray::push_back()
{
    // True when the blocks are full, and also at size 0 with no block yet. At size 32 a second
    // block is added, and record 32 becomes its slot 0.
    if (m_Size == m_Blocks.size() * kBlockSize)
        m_Blocks.push_back(static_cast<FileEntryInfo*>(KORVA_MALLOC(m_Label, sizeof(FileEntryInfo) * kBlockSize)));
    FileEntryInfo& info = (*this)[m_Size++];
    std::memset(&info, 0, sizeof(info));
    return info;
}

void FileEntryInfoArray::clear()
{
    for (FileEntryInfo* block : m_Blocks)
        KORVA_FREE(m_Label, block);
    m_Blocks.clear_dealloc();
    m_Size = 0;
}

bool IsExcludedFromEnumeration(const char* name, bool isDirectory, bool isHidden, int flags)
{
    // Hidden items answer only to the two hidden flags here, so kEnumerateSkipFiles alone keeps a
    // hidden file.
    if (isHidden && !isDirectory && (flags & kEnumerateSkipHiddenFiles))
        return true;
    if (isHidden && isDirectory && (flags & kEnumerateSkipHiddenFolders))
        return true;
    if (!isHidden && !isDirectory && (flags & kEnumerateSkipFiles))
        return true;
    if (!isHidden && isDirectory && (flags & kEnumerateSkipFolders))
        return true;
    const size_t length = std::strlen(name);
    if ((flags & kEnumerateSkipSystemNames) &&
        (name[0] == '.' || StrICmp(name, "cvs") == 0 || (length > 0 && name[length - 1] == '~')))
        return true;
    if ((flags & kEnumerateSkipTmpFiles) && !isDirectory && StrEndsWithCaseInsensitive(name, length, ".tmp", 4))
        return true;
    return false;
}
