// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/CullingGroup.h"

#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/VelmirInternalCall.h"

namespace CoreModuleTests
{
namespace
{
using KorvaEngine::CullingGroup;

std::vector<void*> s_Disposed;
std::vector<void*> s_ReportedUndisposed;
int s_NativeGroup = 0;

void DisposeInternal(CullingGroup* self)
{
    // The pointer is read during the call, so Dispose has to clear m_GroupPtr only afterwards;
    // otherwise the list would hold null.
    s_Disposed.push_back(self->m_GroupPtr);
}
void FinalizerFailure(CullingGroup* self)
{
    s_ReportedUndisposed.push_back(self->m_GroupPtr);
}

class CullingGroupTest : public CoreModuleTest
{
protected:
    void SetUp() override
    {
        CoreModuleTest::SetUp();
        s_Disposed.clear();
        s_ReportedUndisposed.clear();
        VelmirAddInternalCall("KorvaEngine.CullingGroup::DisposeInternal", reinterpret_cast<const void*>(&DisposeInternal));
        VelmirAddInternalCall("KorvaEngine.CullingGroup::FinalizerFailure", reinterpret_cast<const void*>(&FinalizerFailure));
    }

    // A group as the engine hands one out: its native pointer set.
    static CullingGroup* NewGroup()
    {
        auto* group = static_cast<CullingGroup*>(VelmirObjectNew(KorvaEngine::GetCoreModuleClasses().cullingGroup));
        group->m_GroupPtr = &s_NativeGroup;
        return group;
    }
};
} // namespace

TEST_F(CullingGroupTest, DisposeFreesTheNativeGroupAndTheFinalizerThenReportsNothing)
{
    CullingGroup* group = NewGroup();
    group->Dispose();
    EXPECT_EQ(s_Disposed, std::vector<void*>{&s_NativeGroup});
    EXPECT_EQ(group->m_GroupPtr, nullptr);
    // The cleared pointer is what keeps the finalizer quiet here.
    CullingGroup::Finalize(group);
    EXPECT_TRUE(s_ReportedUndisposed.empty());
}

TEST_F(CullingGroupTest, TheFinalizerReportsAGroupThatWasNeverDisposed)
{
    CullingGroup* group = NewGroup();
    CullingGroup::Finalize(group);
    EXPECT_EQ(s_ReportedUndisposed, std::vector<void*>{&s_NativeGroup});
    // Reporting does not free the group as well.
    EXPECT_TRUE(s_Disposed.empty());
}

} // namespace CoreModuleTests
