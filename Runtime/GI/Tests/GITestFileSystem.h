// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// GI data files of the tests live under "mem:/GI": in a memory-only file system made for the test when the process
// has none, else in the process file system's memory handler, mounted for the test. Begin in SetUp, End in TearDown
// (which deletes "mem:/GI").
#pragma once

#include <gtest/gtest.h>

#include "Runtime/File/FilePathEntry.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/MemoryFileSystem.h"

class GITestFileSystem
{
public:
    void Begin()
    {
        m_OwnsFileSystem = GetFileSystem() == nullptr;
        if (m_OwnsFileSystem)
            CreateMemoryOnlyFileSystem();
        else
            ASSERT_TRUE(GetFileSystem()->Mount(GetFileSystem()->GetMemoryFileSystem()));
    }
    void End()
    {
        FilePathEntry("mem:/GI").Delete(true);
        if (m_OwnsFileSystem)
            DestroyFileSystem();
        else
            GetFileSystem()->Unmount(GetFileSystem()->GetMemoryFileSystem());
    }

private:
    bool m_OwnsFileSystem = false;
};
