// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/FileUtilities.h"

// Checks path lookup on bare managers and on the global one: a path maps to a file index, a path
// with a local ID maps to an instance ID, and the two builtin names are remapped to other paths.
// The first two tests use a manager of their own. The last one goes through the calls that create
// and destroy the global instance and leaves none behind.
TEST(PathNamePersistentManager, PathLookupIgnoresAsciiCaseAndKeepsTheFirstSpelling)
{
    PathNamePersistentManager manager(kMemManager);
    manager.Lock(kLockFileMutex);
    const int index = manager.FindOrAddPath("Assets/Level0.Assets", true);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(manager.FindOrAddPath("assets/level0.assets", false), index);
    EXPECT_EQ(manager.FindOrAddPath("ASSETS/LEVEL0.ASSETS", true), index);
    EXPECT_EQ(manager.GetFilePath(index), core::string("Assets/Level0.Assets"));
    // With false an unknown path gives -1 and adds no entry, so the count below stays at 1.
    EXPECT_EQ(manager.FindOrAddPath("other", false), -1);
    EXPECT_EQ(manager.GetFileCount(), 1);
    EXPECT_EQ(manager.FindOrAddPath("other", true), 1);
    EXPECT_EQ(manager.GetFileCount(), 2);
    // An index past the end gives an empty path.
    EXPECT_TRUE(manager.GetFilePath(7).empty());
    manager.Unlock(kLockFileMutex);
}

TEST(PathNamePersistentManager, PathAndLocalIDAllocatesOnFirstSightWithoutOpeningTheFile)
{
    PathNamePersistentManager manager(kMemManager);
    const InstanceID first = manager.PathAndLocalIDToInstanceID("globalgamemanagers", 1);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(manager.PathAndLocalIDToInstanceID("GlobalGameManagers", 1), first);
    // New IDs advance by 2 in order of first sight, whichever file they belong to: 2, 4, then 6.
    EXPECT_EQ(manager.PathAndLocalIDToInstanceID("globalgamemanagers", 2), 4);
    EXPECT_EQ(manager.PathAndLocalIDToInstanceID("missing file", 1), 6);
}

TEST(PathNamePersistentManager, BuiltinRemapsMatchAnySpellingOfTheTwoNames)
{
    PathNamePersistentManager* manager = CreatePersistentManager();
    ASSERT_EQ(GetPersistentManager(), manager);
    RegisterBuiltinPathRemaps("/app");
    EXPECT_EQ(manager->ResolvePath("Library/Korva Default Resources"), core::string("/app/Data/korva default resources"));
    EXPECT_EQ(manager->ResolvePath("library/korva default resources"), core::string("/app/Data/korva default resources"));
    EXPECT_EQ(manager->ResolvePath("RESOURCES/KORVA_BUILTIN_EXTRA"), core::string("Resources/korva_builtin_extra"));
    DestroyPersistentManager();
    EXPECT_EQ(GetPersistentManager(), nullptr);
    // Destroying is allowed when no manager exists.
    DestroyPersistentManager();
}
