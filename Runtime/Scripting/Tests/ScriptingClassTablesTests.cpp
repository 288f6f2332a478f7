// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/ScriptingClassTables.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/Tests/ScriptingManagerTestWorld.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Testing/LogCapture.h"

namespace ScriptingManagerTests
{
namespace
{
// Checks that the tables of managed classes are filled on set-up and cleared on tear-down. The
// fixture loads a manager with the standard assembly list first, so the engine image and the base
// library can be searched. Two tests fill a local table, and one reads the table owned by the
// manager. The file-wide counters are raised by the registered callbacks and record how often
// these run.
int s_Built = 0;
int s_Destroyed = 0;
void CountingBuilder()
{
    ++s_Built;
}
void CountingDestroyer()
{
    ++s_Destroyed;
}

class ScriptingClassTablesTest : public ScriptingManagerTest
{
protected:
    void SetUp() override
    {
        ScriptingManagerTest::SetUp();
        // The list has to be in place before AwakeAfterLoad, which works from it.
        UseStandardAssemblyList(*m_Manager);
        LogCapture log;
        m_Manager->AwakeAfterLoad(0);
    }
};
} // namespace

TEST_F(ScriptingClassTablesTest, ABuilderRegisteredTwiceRunsOncePerSetUp)
{
    RegisterScriptingClassTable(&CountingBuilder, &CountingDestroyer);
    RegisterScriptingClassTable(&CountingBuilder, &CountingDestroyer);
    // Reset after registering and right before the set-up, so that just the calls made below are
    // counted. Nothing here takes the registration back.
    s_Built = 0;
    s_Destroyed = 0;
    // The braces zero every slot, so a pointer found later was put there by the set-up.
    CommonScriptingClasses common{};
    LogCapture log;
    SetUpScriptingClasses(common);
    EXPECT_EQ(s_Built, 1);
    // A slot must be filled at this point, or the zero check after the tear-down would prove
    // nothing.
    ASSERT_NE(common.iDisposableDispose, nullptr);
    TearDownScriptingClasses(common);
    EXPECT_EQ(s_Destroyed, 1);
    // Every one of the 33 slots is zeroed again.
    const void* const* slots = reinterpret_cast<const void* const*>(&common);
    // The walk treats the struct as an array of pointers, and the slot count is its size divided
    // by that of a pointer. A field of another type would break this.
    for (size_t i = 0; i < sizeof(CommonScriptingClasses) / sizeof(void*); ++i)
        EXPECT_EQ(slots[i], nullptr) << i;
}

TEST_F(ScriptingClassTablesTest, CommonTableHoldsTheBaseLibraryAndTheEngineImage)
{
    const CommonScriptingClasses& common = m_Manager->GetCommonClasses();
    // Compares addresses: the global accessor must return the manager's own table, not a copy.
    EXPECT_EQ(&GetCommonScriptingClasses(), &common);
    // Index 1 is the place of the engine assembly in the standard list, so reordering that list
    // affects this check.
    EXPECT_EQ(common.korvaEngineImage, m_Manager->GetAssemblyImages()[1]);
    EXPECT_EQ(common.int32, VelmirGetCorlibClass(kVelmirCorlibInt32));
    EXPECT_EQ(common.string, VelmirGetCorlibClass(kVelmirCorlibString));
    EXPECT_EQ(common.enumClass, VelmirGetCorlibClass(kVelmirCorlibEnum));
    ASSERT_NE(common.singleArray, nullptr);
    EXPECT_EQ(VelmirClassGetElementClass(common.singleArray), common.single);
}

TEST_F(ScriptingClassTablesTest, BaseLibraryClassesOfTheCommonTableAreFound)
{
    CommonScriptingClasses common{};
    LogCapture log;
    SetUpScriptingClasses(common);
    EXPECT_NE(common.hashtable, nullptr);
    EXPECT_NE(common.arrayList, nullptr);
    EXPECT_NE(common.multicastDelegate, nullptr);
    EXPECT_NE(common.iEnumeratorMoveNext, nullptr);
    EXPECT_NE(common.iEnumeratorGetCurrent, nullptr);
    EXPECT_NE(common.iDisposableDispose, nullptr);
    EXPECT_NE(common.dateTime, nullptr);
    EXPECT_NE(common.fixedBufferAttribute, nullptr);
    // The checks above cover eight slots. These two cover the other base library lookups by their
    // log texts, the first for a missing class and the second for a missing method.
    EXPECT_FALSE(log.Contains("Unable to find corlib type"));
    EXPECT_FALSE(log.Contains(" in corlib System."));
}

} // namespace ScriptingManagerTests
