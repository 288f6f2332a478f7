// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/InternalUtilities.h"

#include <cstring>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirReflection.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace CoreModuleTests
{
namespace
{
using KorvaEngine::GetCoreModuleClasses;
using KorvaEngine::TrackedReference;

// Exercises small helper classes of the core module: tracked references, attributes, notification
// finalizers, delegate creation and the marker classes. The native release calls are replaced by
// recorders that write to s_Released, and exceptions reported as unhandled go to s_Unhandled.
// SetUp clears both lists and the s_ReleaseRaises switch, and opens a test assembly that supplies
// a concrete TrackedReference subclass.
VelmirClass* s_TrackedHandle = nullptr;
std::vector<std::string> s_Released;
std::vector<std::string> s_Unhandled;
bool s_ReleaseRaises = false;

void DestroyLocal(void* pointer)
{
    // Recorded before the possible raise, so a failing release still leaves its line in the list.
    s_Released.push_back("local " + std::to_string(reinterpret_cast<uintptr_t>(pointer)));
    if (s_ReleaseRaises)
        VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibArgumentException), "release failed");
}
void DestroyRemote(void* pointer)
{
    s_Released.push_back("remote " + std::to_string(reinterpret_cast<uintptr_t>(pointer)));
}
void RecordUnhandled(VelmirException* exception)
{
    // Keeps the message text only, which is enough to recognise the exception raised by
    // DestroyLocal.
    s_Unhandled.push_back(VelmirStringToUTF8(exception->m_Message));
}

// The subclass adds no fields, so the size of TrackedReference is the right instance size.
void LoadUtilityTestTypes(VelmirImage* image)
{
    s_TrackedHandle = VelmirImageAddClass(image, {.nameSpace = "Tests",
                                                  .name = "TrackedHandle",
                                                  .parent = GetCoreModuleClasses().trackedReference,
                                                  .size = sizeof(TrackedReference)});
}

// Sets the pointer field directly. The addresses used by the tests are plain numbers with nothing
// behind them, chosen for comparing and hashing.
TrackedReference* Tracked(uintptr_t pointer)
{
    auto* reference = static_cast<TrackedReference*>(VelmirObjectNew(s_TrackedHandle));
    reference->m_Ptr = reinterpret_cast<void*>(pointer);
    return reference;
}

class InternalUtilitiesTest : public CoreModuleTest
{
protected:
    void SetUp() override
    {
        // Registering once per process is enough, while the assembly is opened for each test. The
        // opening has to follow the base SetUp, because the loader takes its parent class from the
        // core module.
        static bool registered = false;
        if (!registered)
        {
            VelmirRegisterAssembly("UtilityTests.dll", &LoadUtilityTestTypes);
            registered = true;
        }
        CoreModuleTest::SetUp();
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), "UtilityTests.dll"), nullptr);
        s_Released.clear();
        s_Unhandled.clear();
        s_ReleaseRaises = false;
        // The names have to match the managed declarations exactly, since the internal calls are
        // looked up by name.
        VelmirAddInternalCall("KorvaEngine.iOS.NotificationHelper::DestroyLocal", reinterpret_cast<const void*>(&DestroyLocal));
        VelmirAddInternalCall("KorvaEngine.iOS.NotificationHelper::DestroyRemote", reinterpret_cast<const void*>(&DestroyRemote));
    }
    void TearDown() override
    {
        // Removes the hook that the finalizer test installs, so that it does not stay active for
        // the tests that follow.
        VelmirSetUnhandledExceptionHook(nullptr);
        CoreModuleTest::TearDown();
    }
};

TEST_F(InternalUtilitiesTest, TrackedReferencesCompareByPointer)
{
    // Two separate objects with the same address, so equality cannot come from object identity.
    TrackedReference* a = Tracked(0x40);
    TrackedReference* b = Tracked(0x40);
    TrackedReference* other = Tracked(0x80);
    TrackedReference* zero = Tracked(0);
    EXPECT_TRUE(TrackedReference::op_Equality(a, b));
    EXPECT_FALSE(TrackedReference::op_Equality(a, other));
    EXPECT_TRUE(TrackedReference::op_Inequality(a, other));
    EXPECT_TRUE(TrackedReference::op_Equality(nullptr, nullptr));
    // A reference whose pointer is zero counts as equal to null, and the next check holds this
    // with the sides swapped. A reference with a real address does not.
    EXPECT_TRUE(TrackedReference::op_Equality(zero, nullptr));
    EXPECT_TRUE(TrackedReference::op_Equality(nullptr, zero));
    EXPECT_FALSE(TrackedReference::op_Equality(a, nullptr));
    EXPECT_TRUE(a->Equals(b));
    // An object of another class gives false and does not raise a cast error.
    EXPECT_FALSE(a->Equals(VelmirStringNew("0x40")));
    EXPECT_FALSE(a->Equals(nullptr));
    // The hash is the address taken as an integer, so equal references hash alike: 0x40 gives 64.
    EXPECT_EQ(a->GetHashCode(), 0x40);
}

TEST_F(InternalUtilitiesTest, AttributesKeepTheirConstructorValues)
{
    auto* spacing = static_cast<KorvaEngine::SpacingAttribute*>(VelmirObjectNew(GetCoreModuleClasses().spacingAttribute));
    // Without an argument the height becomes 8. Constructing the same object again shows that the
    // given value replaces it.
    spacing->Construct();
    EXPECT_EQ(spacing->height, 8.0f);
    spacing->Construct(3.5f);
    EXPECT_EQ(spacing->height, 3.5f);
    auto* lines =
        static_cast<KorvaEngine::MultiLineTextAttribute*>(VelmirObjectNew(GetCoreModuleClasses().multiLineTextAttribute));
    lines->Construct(2, 5);
    EXPECT_EQ(lines->minLines, 2);
    EXPECT_EQ(lines->maxLines, 5);
    EXPECT_TRUE(VelmirClassHasParent(GetCoreModuleClasses().spacingAttribute, GetCoreModuleClasses().propertyAttribute));

    auto* hint =
        static_cast<KorvaEngine::TypeInferenceHintAttribute*>(VelmirObjectNew(GetCoreModuleClasses().typeInferenceHintAttribute));
    // The enum value is boxed, so the attribute can tell its type and turn 1 into the member name
    // "Utc" rather than a number.
    int32_t utc = 1;
    hint->ConstructFromEnum(VelmirValueBox(VelmirGetBaseClasses().dateTimeKind, &utc));
    EXPECT_EQ(VelmirStringToUTF8(hint->ToString()), "Utc");
}

TEST_F(InternalUtilitiesTest, NotificationFinalizersReleaseTheirRecordsAlsoWhenTheReleaseRaises)
{
    VelmirSetUnhandledExceptionHook(&RecordUnhandled);
    auto* local = static_cast<KorvaEngine::LocalNotification*>(VelmirObjectNew(GetCoreModuleClasses().localNotification));
    // The pointers only serve as marks: the recorders print them in decimal, which gives "local 7"
    // and "remote 9".
    local->m_NotificationWrapper = reinterpret_cast<void*>(7);
    auto* remote = static_cast<KorvaEngine::RemoteNotification*>(VelmirObjectNew(GetCoreModuleClasses().remoteNotification));
    remote->m_NotificationWrapper = reinterpret_cast<void*>(9);
    KorvaEngine::LocalNotification::Finalize(local);
    KorvaEngine::RemoteNotification::Finalize(remote);
    // Switched on after two clean releases, so the third finalizer call is the only one that
    // raises.
    s_ReleaseRaises = true;
    KorvaEngine::LocalNotification::Finalize(local); // reported, not thrown into the finalizer pass
    // "local 7" appears twice because the same object is finalized again and its wrapper pointer
    // still holds 7. The raise in that last run shows up in s_Unhandled and does not leave
    // Finalize.
    EXPECT_EQ(s_Released, (std::vector<std::string>{"local 7", "remote 9", "local 7"}));
    EXPECT_EQ(s_Unhandled, (std::vector<std::string>{"release failed"}));

    VelmirField* ticks = VelmirClassGetFieldFromName(GetCoreModuleClasses().localNotification, "m_NSReferenceDateTicks");
    ASSERT_NE(ticks, nullptr);
    // The field is static, so its value is read from the class's static storage and needs no
    // instance.
    EXPECT_EQ(*static_cast<const int64_t*>(VelmirFieldGetStaticAddress(ticks)), 631139040000000000);
}

TEST_F(InternalUtilitiesTest, DelegateUtilityMakesDelegatesAndReadsTheirMethod)
{
    // A null delegate raises the same exception as a member call on null would, instead of
    // returning null.
    std::optional<Raised> raised = CatchManaged([] { KorvaEngine::DelegateUtility::GetMethodInfo(nullptr); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.NullReferenceException");

    // Application.CallLowMemory as a System.Action: static, no parameters.
    const VelmirMethod* target = nullptr;
    // Looks the method up by name in the metadata; the loop runs through all methods, and the
    // assertion after it catches a missing one.
    void* iterator = nullptr;
    while (const VelmirMethod* method = VelmirClassGetMethods(GetCoreModuleClasses().application, &iterator))
        if (std::strcmp(VelmirMethodGetName(method), "CallLowMemory") == 0)
            target = method;
    ASSERT_NE(target, nullptr);
    // CreateDelegate takes reflection objects, so both the method and the delegate type are
    // wrapped before the call.
    VelmirObject* methodInfo = VelmirReflectionMethodObject(target);
    VelmirDelegate* callback = KorvaEngine::DelegateUtility::CreateDelegate(
        VelmirTypeGetObject(VelmirClassGetType(VelmirGetBaseClasses().action)), methodInfo);
    ASSERT_NE(callback, nullptr);
    EXPECT_EQ(callback->m_Method, target);
    // Compares the underlying methods and not the MethodInfo objects, so the check does not depend
    // on whether the same reflection object is handed out twice.
    EXPECT_EQ(VelmirReflectionMethodOf(KorvaEngine::DelegateUtility::GetMethodInfo(callback)), target);
}
} // namespace
} // namespace CoreModuleTests

namespace CoreModuleTests
{
namespace
{
// Checks for each marker class that it exists, descends from the engine's Object and lists its
// marker method in the metadata.
TEST_F(InternalUtilitiesTest, TheMarkerClassesAreEngineObjectsWithTheirMarkerMethods)
{
    const KorvaEngine::CoreModuleClasses& c = GetCoreModuleClasses();
    // Pairs a class with the method name expected on it. A new marker class needs one more row
    // here and no other change.
    const struct
    {
        VelmirClass* klass;
        const char* method;
    } kMarkers[] = {{c.lowerResBlitTexture, "LowerResBlitTextureDontStripMe"},
                    {c.preloadData, "PreloadDataDontStripMe"},
                    {c.meshFilter, "DontStripMeshFilter"},
                    {c.meshRenderer, "DontStripMeshRenderer"}};
    for (const auto& marker : kMarkers)
    {
        SCOPED_TRACE(marker.method);
        ASSERT_NE(marker.klass, nullptr);
        EXPECT_TRUE(VelmirClassHasParent(marker.klass, c.object));
        bool found = false;
        void* iterator = nullptr;
        // Once found is true it stays true, so later methods with other names cannot reset it.
        while (const VelmirMethod* method = VelmirClassGetMethods(marker.klass, &iterator))
            found = found || std::strcmp(VelmirMethodGetName(method), marker.method) == 0;
        EXPECT_TRUE(found);
    }
}
} // namespace
} // namespace CoreModuleTests
