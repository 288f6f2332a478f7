// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Testing/TestRunFolder.h"

#include <ftw.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Returns 0 even when the removal fails, because a nonzero result would end the nftw walk with
// entries left behind.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    std::remove(path);
    return 0;
}

// Removal at exit goes through the C library alone (nftw, remove): the engine's memory manager may already be down.
class RunFolder
{
public:
    RunFolder()
    {
        const std::string base = testing::TempDir();
        const char* separator = !base.empty() && base.back() == '/' ? "" : "/";
        const int length = std::snprintf(m_Path, sizeof(m_Path), "%s%skorva-test-run-XXXXXX", base.c_str(), separator);
        // The 2 covers the slash appended below and the terminator: of 4096 bytes, a length of
        // 4094 passes and 4095 aborts.
        if (length <= 0 || static_cast<size_t>(length) + 2 > sizeof(m_Path) || mkdtemp(m_Path) == nullptr)
        {
            std::perror("korva test run folder");
            std::abort();
        }
        std::strcat(m_Path, "/");
    }
    // FTW_DEPTH visits contents before their folder, since a folder must be empty to be removed;
    // FTW_PHYS keeps the walk from following symbolic links.
    ~RunFolder() { nftw(m_Path, &RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }
    const char* Path() const { return m_Path; }

private:
    char m_Path[4096] = {};
};
} // namespace

const char* TestRunFolder()
{
    static const RunFolder folder;
    return folder.Path();
}
