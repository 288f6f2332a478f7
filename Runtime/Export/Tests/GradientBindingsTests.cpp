// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/GradientBindings.h"

#include <gtest/gtest.h>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/Math/Gradient.h"

namespace
{
// The managed gradient as the bindings see it: the native gradient's address right after the header.
struct GradientHolder : VelmirObject
{
    // Must stay the first field, since the bindings look for the gradient's address directly
    // behind the object header.
    void* m_Ptr;
};
// Filled in by LoadGradientHolder, so objects of this class can be made only after the test
// assembly has been opened.
VelmirClass* s_GradientHolderClass = nullptr;

void LoadGradientHolder(VelmirImage* image)
{
    s_GradientHolderClass =
        VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "GradientHolder", .size = sizeof(GradientHolder)});
    VelmirClassBuilder(s_GradientHolderClass).Field("m_Ptr", VelmirCorlibType(kVelmirCorlibIntPtr), &GradientHolder::m_Ptr);
}

using InitFunction = void* (*)();
using CleanupFunction = void (*)(VelmirObject*);

// Calls the gradient bindings the way the runtime would, as raw functions looked up by name. SetUp
// has a fixed order: the domain, then the assembly that supplies GradientHolder, then registration
// of the bindings, and the lookups last.
class GradientBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp runs for every test, but the static flag limits the assembly registration to once
        // per process.
        static bool registered = false;
        if (!registered)
        {
            VelmirRegisterAssembly("GradientBindingsTests.dll", &LoadGradientHolder);
            registered = true;
        }
        VelmirDomain* domain = VelmirInitializeRootDomain("GradientBindingsTests");
        ASSERT_NE(domain, nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, "GradientBindingsTests.dll"), nullptr);
        RegisterGradientBindings();
        // The lookup returns an untyped address. Nothing verifies the cast, so InitFunction and
        // CleanupFunction have to match the native signatures.
        m_Init = reinterpret_cast<InitFunction>(VelmirLookupInternalCall("KorvaEngine.Gradient::Init"));
        m_Cleanup = reinterpret_cast<CleanupFunction>(VelmirLookupInternalCall("KorvaEngine.Gradient::Cleanup"));
        ASSERT_NE(m_Init, nullptr);
        ASSERT_NE(m_Cleanup, nullptr);
    }
    void TearDown() override { VelmirRuntimeShutdown(); }

    // The holder merely carries the address. Freeing the gradient remains the job of Cleanup.
    static GradientHolder* GradientHolderOf(void* gradient)
    {
        auto* holder = static_cast<GradientHolder*>(VelmirObjectNew(s_GradientHolderClass));
        holder->m_Ptr = gradient;
        return holder;
    }
    // True only for an ArgumentNullException. Both a call that raises nothing and one that raises
    // another class give false.
    bool CleanupRaisesArgumentNull(VelmirObject* self) const
    {
        try
        {
            m_Cleanup(self);
        }
        catch (const VelmirRaisedException& raised)
        {
            return VelmirObjectGetClass(raised.GetException()) == VelmirGetCorlibClass(kVelmirCorlibArgumentNullException);
        }
        return false;
    }

    InitFunction m_Init = nullptr;
    CleanupFunction m_Cleanup = nullptr;
};

// Init hands out the default two-key gradient, opaque white from start to end; Cleanup frees it (LeakSanitizer
// reports the gradient otherwise).
TEST_F(GradientBindingsTest, InitMakesTheDefaultGradientAndCleanupFreesIt)
{
    auto* gradient = static_cast<Gradient*>(m_Init());
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->m_NumColorKeys, 2);
    EXPECT_EQ(gradient->m_NumAlphaKeys, 2);
    // With two keys the last one is at index 1, so it has to sit at the end time.
    EXPECT_EQ(gradient->m_ColorTimes[1], Gradient::kEndTime);
    EXPECT_EQ(gradient->m_Keys[1].a, 1.0f);
    m_Cleanup(GradientHolderOf(gradient));
}

TEST_F(GradientBindingsTest, CleanupOfANullSelfOrPointerRaisesArgumentNull)
{
    // Two different nulls: no managed object at all, and a managed object whose pointer field is
    // null. Both end in the same exception.
    EXPECT_TRUE(CleanupRaisesArgumentNull(nullptr));
    EXPECT_TRUE(CleanupRaisesArgumentNull(GradientHolderOf(nullptr)));
}
} // namespace
