// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The loop's mouse-message step and the managed call it makes.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerLoop.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerLoopSteps.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Settings/BuildSettings.h"

namespace
{
// The argument of every managed call, in order.
std::vector<int32_t> s_MouseEventCalls;

// Keeping the argument rather than a counter lets the tests check both how often the managed
// method ran and what it was passed.
void DoSendMouseEvents(int32_t skipRenderTextureCameras)
{
    s_MouseEventCalls.push_back(skipRenderTextureCameras);
}

// Builds an image with one class and one static method. SetUp depends on there being just one,
// because it takes the first method the class lists. The int32 parameter matches the signature of
// the native body bound to it.
void LoadMouseEventsTestAssembly(VelmirImage* image)
{
    constexpr uint32_t kStatic = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeStatic;
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "SendMouseEvents"}))
        .Method<&DoSendMouseEvents>("DoSendMouseEvents", VelmirCorlibType(kVelmirCorlibVoid),
                                    {{VelmirCorlibType(kVelmirCorlibInt32), "skipRTCameras"}}, kStatic);
}

class PlayerMouseEventsTest : public testing::Test
{
protected:
    // The steps build on each other: the assembly is registered under the name by which the domain
    // then opens it, and the class and method are looked up in the opened image. Each lookup is
    // asserted because the next one uses its result.
    void SetUp() override
    {
        VelmirRegisterAssembly("PlayerMouseEventsTests.dll", &LoadMouseEventsTestAssembly);
        VelmirDomain* domain = VelmirInitializeRootDomain("PlayerMouseEventsTests");
        ASSERT_NE(domain, nullptr);
        VelmirAssembly* assembly = VelmirDomainAssemblyOpen(domain, "PlayerMouseEventsTests.dll");
        ASSERT_NE(assembly, nullptr);
        VelmirClass* klass = VelmirClassFromName(VelmirAssemblyGetImage(assembly), "KorvaEngine", "SendMouseEvents");
        ASSERT_NE(klass, nullptr);
        // A null iterator starts the listing at the first method.
        void* iterator = nullptr;
        const VelmirMethod* method = VelmirClassGetMethods(klass, &iterator);
        ASSERT_NE(method, nullptr);
        CoreScriptingClasses& core = GetCoreScriptingClasses();
        // The core scripting table outlives the fixture, so its former entry is kept here and put
        // back in TearDown.
        m_SavedMethod = core.sendMouseEventsDoSendMouseEvents;
        core.sendMouseEventsDoSendMouseEvents = const_cast<VelmirMethod*>(method);
        RegisterPlayerLoopCallbacks();
        // The list is file-wide, so calls recorded by an earlier test would otherwise count in
        // this one.
        s_MouseEventCalls.clear();
    }
    void TearDown() override
    {
        GetCoreScriptingClasses().sendMouseEventsDoSendMouseEvents = m_SavedMethod;
        // Null when a test ended before it loaded the build settings.
        if (m_Build != nullptr)
            DeleteObjectInstance(m_Build);
        // A test may leave the flag raised, and the next one would then start with a playing
        // world.
        SetWorldPlayingThisFrame(false);
        VelmirRuntimeShutdown();
    }
    // Kept out of SetUp so that a test can run the step while no build settings exist, and can
    // choose the flag itself.
    void LoadBuildSettings(bool usesOnMouseEvents)
    {
        m_Build = static_cast<BuildSettings*>(Object::CreateByType(TypeOf<BuildSettings>(), TypeOf<BuildSettings>(),
                                                                   kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_Build->SetUsesOnMouseEvents(usesOnMouseEvents);
        SetManagerInTable(kManagerBuildSettings, m_Build);
    }
    // Goes through the callback table instead of calling a function directly, so the registration
    // made in SetUp is exercised as well.
    static void RunStep() { PlayerLoopCallbacks::Get().stepFunctions[kPreUpdateSendMouseEvents](); }

    ScriptingMethodPtr m_SavedMethod = nullptr;
    BuildSettings* m_Build = nullptr;
};

TEST_F(PlayerMouseEventsTest, MouseMessagesGoOutWhileTheWorldPlaysAndTheBuildUsesThem)
{
    LoadBuildSettings(true);
    SetWorldPlayingThisFrame(true);
    RunStep();
    EXPECT_EQ(s_MouseEventCalls, (std::vector<int32_t>{1})); // cameras rendering into textures are left out
    SetWorldPlayingThisFrame(false);
    RunStep();
    // The count is still 1 from the first step, so the second step, with the flag lowered, made no
    // call.
    EXPECT_EQ(s_MouseEventCalls.size(), 1u);
}

TEST_F(PlayerMouseEventsTest, ABuildWithoutMouseMessagesOrWithoutSettingsSendsNone)
{
    // The world plays during both steps, so the silence can only come from the build settings:
    // absent in the first step, present with mouse messages off in the second.
    SetWorldPlayingThisFrame(true);
    RunStep(); // the build settings are not loaded yet
    LoadBuildSettings(false);
    RunStep();
    EXPECT_TRUE(s_MouseEventCalls.empty());
}
} // namespace
