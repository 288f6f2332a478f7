// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Serves one entry from an IFile. An adapter lives exactly as long as one open: its Close closes
// (and, when it owns the file, destroys) the file and then destroys the adapter itself.
#pragma once

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/File/OpenFileForwardingHandler.h"

class IFile;

class IFileAdapter : public OpenFileForwardingHandler<FileAccessorHandler>
{
public:
    IFileAdapter(IFile* file, MemLabelId label, bool ownsFile);

    bool Open(FilePathEntry& entry, int mode, int flags) override;
    /// Closes the file, destroys it when owned, then destroys this adapter; do not use it afterwards.
    bool Close(FilePathEntry& entry) override;

private:
    IFile* m_File;
    MemLabelId m_Label;
    bool m_OwnsFile;
};

/// An entry with an empty path and no handler, served by a new adapter over `file` (allocated under
/// `label`). Opening it with a FileAccessor serves the file; the adapter goes away with that close.
FilePathEntry MakeIFileEntry(MemLabelId label, IFile* file, bool ownsFile);
