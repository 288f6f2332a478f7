// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/Tests/BuiltPlayerData.h"

#include <gtest/gtest.h>

#include <system_error>

#include "Runtime/Testing/TestRunFolder.h"
#include "Tools/DataBuilder/DataBuilder.h"

namespace fs = std::filesystem;

// Builds the player's data once per process and gives each caller its own copy, so a test may
// change its folder without touching the shared build.
bool CopyBuiltPlayerData(const fs::path& bundleFolder)
{
    // Only the flag is static: no heap block may outlive the engine's memory manager.
    const fs::path built = fs::path(TestRunFolder()) / "korva-data-builder-shared-build";
    // A failed build is kept as well: later calls return false without trying again.
    static const bool builtOnce = BuildPlayerData(built.c_str());
    if (!builtOnce)
        return false;
    std::error_code error;
    fs::remove_all(bundleFolder, error);
    // The copy runs only after a clean removal, so `error` still holds whichever step failed
    // first.
    if (!error)
        fs::copy(built, bundleFolder, fs::copy_options::recursive, error);
    if (error)
    {
        ADD_FAILURE() << "Copying the built player data to " << bundleFolder << " failed: " << error.message();
        return false;
    }
    return true;
}
