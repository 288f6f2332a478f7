// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/File/Tests/FileTestFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Runtime/File/FileSystem.h"
#include "Runtime/Utilities/BasicString.h"

// Gives a test its own folder and file system: SetUp makes both and enters the folder, and
// TearDown undoes these steps in reverse.
void FileTestFolder::SetUp()
{
    char pattern[] = "/tmp/korva-file-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
    CreateFileSystem();
    FileSystem::SetCurrentDirectory(m_Root.c_str());
}

void FileTestFolder::TearDown()
{
    FileSystem::SetCurrentDirectory("");
    DestroyFileSystem();
    // With an error code remove_all reports failure instead of throwing, so leftovers do not fail
    // the test.
    std::error_code error;
    std::filesystem::remove_all(m_Root, error);
}

void FileTestFolder::WriteFile(const std::string& name, const std::string& contents) const
{
    std::ofstream out(PathOf(name), std::ios::binary);
    out << contents;
}
