// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/ScriptingTasks.h"

#include <gtest/gtest.h>

#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/Tests/ScriptingManagerTestWorld.h"
#include "Runtime/Testing/LogCapture.h"

namespace ScriptingManagerTests
{
// Checks that a drain before AwakeAfterLoad leaves the managed ExecuteTasks count at 0, and that
// two drains after the standard assembly list has been loaded raise it to 2, one managed call for
// each drain.
TEST_F(ScriptingManagerTest, TheFrameDrainReachesTheManagedContextOnlyOnceTheClassesAreSetUp)
{
    ExecuteSynchronizationContextTasks();
    EXPECT_EQ(GetManagedCalls().executeTasks, 0);
    UseStandardAssemblyList(*m_Manager);
    {
        LogCapture log;
        m_Manager->AwakeAfterLoad(0);
    }
    ExecuteSynchronizationContextTasks();
    ExecuteSynchronizationContextTasks();
    EXPECT_EQ(GetManagedCalls().executeTasks, 2);
}
} // namespace ScriptingManagerTests
