// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/CullingGroupBindings.h"

#include <gtest/gtest.h>

#include <string>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CullingGroup/CullingGroup.h"
#include "Runtime/Modules/EndOfFrameCallback.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Covers the two internal calls that release the native group behind a managed culling group. Each
// test wraps a native group in a managed holder, passes it to a call that SetUp looked up by name,
// and judges the result by the size of GetCullingGroups and by the captured log. Disposal removes
// the group at once and silently. The finalizer call logs the text below and leaves the group
// listed until the end-of-frame callbacks run.
constexpr char kUndisposedError[] = "Culling group was not disposed. You have to call Dispose explicitly from the main thread. "
                                    "This will likely result in a crash.";

// The managed culling group as the bindings see it: the native group's address right after the header.
struct CullingGroupHolder : VelmirObject
{
    void* m_Ptr;
};
VelmirClass* s_HolderClass = nullptr;

void LoadHolder(VelmirImage* image)
{
    // The runtime class takes its size from the C++ struct, so that the objects Holder allocates
    // have room for m_Ptr.
    s_HolderClass =
        VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "CullingGroupHolder", .size = sizeof(CullingGroupHolder)});
    VelmirClassBuilder(s_HolderClass).Field("m_Ptr", VelmirCorlibType(kVelmirCorlibIntPtr), &CullingGroupHolder::m_Ptr);
}

using ReleaseFunction = void (*)(VelmirObject*);

class CullingGroupBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp runs for each test, but the assembly is registered once per process. The domain,
        // by contrast, is started here and shut down in TearDown every time.
        static bool registered = false;
        if (!registered)
        {
            VelmirRegisterAssembly("CullingGroupBindingsTests.dll", &LoadHolder);
            registered = true;
        }
        VelmirDomain* domain = VelmirInitializeRootDomain("CullingGroupBindingsTests");
        ASSERT_NE(domain, nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, "CullingGroupBindingsTests.dll"), nullptr);
        RegisterCullingGroupBindings();
        m_Dispose = reinterpret_cast<ReleaseFunction>(VelmirLookupInternalCall("KorvaEngine.CullingGroup::DisposeInternal"));
        m_FinalizerFailure =
            reinterpret_cast<ReleaseFunction>(VelmirLookupInternalCall("KorvaEngine.CullingGroup::FinalizerFailure"));
        ASSERT_NE(m_Dispose, nullptr);
        ASSERT_NE(m_FinalizerFailure, nullptr);
    }
    void TearDown() override { VelmirRuntimeShutdown(); }

    static CullingGroupHolder* Holder(CullingGroup* group)
    {
        auto* holder = static_cast<CullingGroupHolder*>(VelmirObjectNew(s_HolderClass));
        holder->m_Ptr = group;
        return holder;
    }
    // True just for an exception whose class is exactly ArgumentNullException. A normal return or
    // another managed exception gives false.
    static bool RaisesArgumentNull(ReleaseFunction release, VelmirObject* self)
    {
        try
        {
            release(self);
        }
        catch (const VelmirRaisedException& raised)
        {
            return VelmirObjectGetClass(raised.GetException()) == VelmirGetCorlibClass(kVelmirCorlibArgumentNullException);
        }
        return false;
    }

    ReleaseFunction m_Dispose = nullptr;
    ReleaseFunction m_FinalizerFailure = nullptr;
};

// A group in the culling system's list, so that its destruction shows in the list's size.
CullingGroup* NewActiveGroup()
{
    // The release call under test takes over the group; the tests never delete it themselves.
    CullingGroup* group = KORVA_NEW(CullingGroup, kMemCulling)();
    group->SetActive(true);
    return group;
}

TEST_F(CullingGroupBindingsTest, DisposeDestroysTheGroupWithoutAnError)
{
    // Counted before the group is made, so the comparison holds whatever else is in the list.
    const size_t before = GetCullingGroups().size();
    LogCapture log;
    m_Dispose(Holder(NewActiveGroup()));
    EXPECT_EQ(GetCullingGroups().size(), before);
    EXPECT_EQ(log.Text().find("not disposed"), std::string::npos);
}

TEST_F(CullingGroupBindingsTest, AnUndisposedGroupIsReportedOnceAndFreedAtTheEndOfTheFrame)
{
    const size_t before = GetCullingGroups().size();
    LogCapture log;
    m_FinalizerFailure(Holder(NewActiveGroup()));
    const std::string text = log.Text();
    const size_t first = text.find(kUndisposedError);
    ASSERT_NE(first, std::string::npos);
    // Searching again from first + 1 finds a second report if there is one.
    EXPECT_EQ(text.find(kUndisposedError, first + 1), std::string::npos);
    // Still one more than before: the finalizer call has not destroyed the group yet, and the
    // trigger below does.
    EXPECT_EQ(GetCullingGroups().size(), before + 1);
    TriggerEndOfFrameCallbacks();
    EXPECT_EQ(GetCullingGroups().size(), before);
}

TEST_F(CullingGroupBindingsTest, ANullWrapperOrPointerRaisesArgumentNull)
{
    for (ReleaseFunction release : {m_Dispose, m_FinalizerFailure})
    {
        EXPECT_TRUE(RaisesArgumentNull(release, nullptr));
        // A real wrapper with a null pointer inside, as opposed to no wrapper at all in the line
        // above.
        EXPECT_TRUE(RaisesArgumentNull(release, Holder(nullptr)));
    }
}
} // namespace
