// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/CoreScriptingInvokers.h"

#include <gtest/gtest.h>

#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/Tests/ScriptingManagerTestWorld.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ManagedAttributeManager.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Testing/LogCapture.h"

namespace ScriptingManagerTests
{
namespace
{
// Fixture with a started scripting manager, so the invokers find their methods in the core table.
// The managed side is played by test functions that record calls and take their answers through
// GetManagedCalls().
class CoreScriptingInvokersTest : public ScriptingManagerTest
{
protected:
    void SetUp() override
    {
        ScriptingManagerTest::SetUp();
        UseStandardAssemblyList(*m_Manager);
        // Takes the messages of loading, so that the tests' comparisons with an empty log hold.
        LogCapture log;
        m_Manager->AwakeAfterLoad(0);
    }
};
} // namespace

TEST_F(CoreScriptingInvokersTest, WantsToQuitAnswersTheManagedResult)
{
    // Both answers are tried, since an invoker that returned a constant would pass with one.
    GetManagedCalls().wantsToQuitAnswer = true;
    EXPECT_TRUE(InvokeApplicationWantsToQuit());
    GetManagedCalls().wantsToQuitAnswer = false;
    EXPECT_FALSE(InvokeApplicationWantsToQuit());
}

TEST_F(CoreScriptingInvokersTest, AnExceptionGoesToTheCallersSlotUnloggedOrIsLogged)
{
    {
        // The inner block ends this capture before the second one starts, keeping the two logs
        // apart.
        LogCapture log;
        ScriptingExceptionPtr exception = nullptr;
        // With a slot given, reporting is the caller's job: the exception lands there and nothing
        // is logged.
        InvokeApplicationQuit(&exception);
        EXPECT_NE(exception, nullptr);
        EXPECT_EQ(log.Text(), "");
    }
    LogCapture log;
    // Without a slot the exception would be lost, so the invoker logs it.
    InvokeApplicationQuit();
    EXPECT_NE(log.Text(), "");
}

TEST_F(CoreScriptingInvokersTest, CallsReachTheirStaticMethods)
{
    InvokeExecuteTasks();
    InvokeExecuteTasks();
    EXPECT_EQ(GetManagedCalls().executeTasks, 2);
    // Compared as a difference, because the count may already have been raised before this test
    // body runs.
    const int before = GetManagedCalls().initializeSynchronizationContext;
    InvokeInitializeSynchronizationContext();
    EXPECT_EQ(GetManagedCalls().initializeSynchronizationContext, before + 1);
}

TEST_F(CoreScriptingInvokersTest, AMissingMethodIsNotCalledAndChangesNothing)
{
    // The test depends on this slot being null; if the method existed, the call below would go
    // through.
    ASSERT_EQ(GetCoreScriptingClasses().supportedRenderingFeaturesIsLightmapBakeTypeSupportedByRef, nullptr);
    // 7 is neither false nor true, so a write of either value by the invoker would show.
    uint8_t supported = 7;
    LogCapture log;
    ScriptingExceptionPtr exception = nullptr;
    IsLightmapBakeTypeSupported(1, &supported, &exception);
    EXPECT_EQ(supported, 7);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(log.Text(), "");
}

TEST_F(CoreScriptingInvokersTest, AttributeQueriesAskTheManagedHelperWithTheClassType)
{
    CreateManagedAttributeManager();
    ScriptingClassPtr transform = GetScriptingClass("KorvaEngine.CoreModule.dll", "KorvaEngine", "Transform");
    // 42 is the answer of the managed helper, so the value shows that the call went through to it.
    EXPECT_EQ(GetManagedAttributeManager().GetDefaultExecutionOrderFor(transform), 42);
    // The test assembly has no such helper methods: the empty answers.
    EXPECT_EQ(GetManagedAttributeManager().GetParentTypeDisallowingMultipleInclusion(transform), nullptr);
    EXPECT_EQ(GetManagedAttributeManager().GetRequiredComponents(transform), nullptr);
    // The checks above are EXPECTs, which do not leave the test early, so the manager created at
    // the top is freed even when one of them fails.
    FreeManagedAttributeManager();
}
} // namespace ScriptingManagerTests
