// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerPause.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerStartup.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"

namespace
{
// Checks how a quit request passes through managed code: the scripts are asked first, and their
// quit method runs when they agree or when the quit is forced. The native functions below are
// bound to a managed class, and the fixture points the core scripting table at them. This flag is
// the answer the scripts give. Each test sets it before starting a quit, then reads the recorded
// calls to see which methods ran and in what order.
bool s_WantsToQuit = false;
std::vector<std::string> s_QuitCalls;

// Records the question before answering, so a refusal leaves a trace too.
bool WantsToQuit()
{
    s_QuitCalls.push_back("wants");
    return s_WantsToQuit;
}

void ApplicationQuit()
{
    s_QuitCalls.push_back("quit");
}

// The method names matter here: SetUp tells the two methods apart by comparing them.
void LoadQuitTestAssembly(VelmirImage* image)
{
    constexpr uint32_t kStatic = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeStatic;
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Application"}))
        .Method<&WantsToQuit>("Internal_ApplicationWantsToQuit", VelmirCorlibType(kVelmirCorlibBoolean), {}, kStatic)
        .Method<&ApplicationQuit>("Internal_ApplicationQuit", VelmirCorlibType(kVelmirCorlibVoid), {}, kStatic);
}

template <class T> T* CreateManager(int slot)
{
    T* manager =
        static_cast<T*>(Object::CreateByType(TypeOf<T>(), TypeOf<T>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    SetManagerInTable(slot, manager);
    return manager;
}

// A managed application that may refuse to quit, with the player settings, input and build settings loaded.
class PlayerQuitTest : public testing::Test
{
protected:
    // The managed side comes first, since each lookup needs the result of the one before. The
    // managers follow, and the pause state and call list are reset last, so each test starts from
    // a running player and an empty record.
    void SetUp() override
    {
        VelmirRegisterAssembly("PlayerQuitTests.dll", &LoadQuitTestAssembly);
        VelmirDomain* domain = VelmirInitializeRootDomain("PlayerQuitTests");
        ASSERT_NE(domain, nullptr);
        VelmirAssembly* assembly = VelmirDomainAssemblyOpen(domain, "PlayerQuitTests.dll");
        ASSERT_NE(assembly, nullptr);
        VelmirClass* application = VelmirClassFromName(VelmirAssemblyGetImage(assembly), "KorvaEngine", "Application");
        ASSERT_NE(application, nullptr);
        CoreScriptingClasses& core = GetCoreScriptingClasses();
        // Both entries are kept so that TearDown can put them back; the table is shared beyond
        // this fixture.
        m_SavedWants = core.applicationInternalApplicationWantsToQuit;
        m_SavedQuit = core.applicationInternalApplicationQuit;
        void* iterator = nullptr;
        // Matches by name, so the order in which the class lists its methods does not matter. The
        // else branch can take whatever is left because the test class has just two methods.
        while (const VelmirMethod* method = VelmirClassGetMethods(application, &iterator))
        {
            if (std::string(VelmirMethodGetName(method)) == "Internal_ApplicationWantsToQuit")
                core.applicationInternalApplicationWantsToQuit = const_cast<VelmirMethod*>(method);
            else
                core.applicationInternalApplicationQuit = const_cast<VelmirMethod*>(method);
        }
        m_Settings = CreateManager<PlayerSettings>(kManagerPlayerSettings);
        m_Input = CreateManager<InputManager>(kManagerInput);
        m_Build = CreateManager<BuildSettings>(kManagerBuildSettings);
        ResetPlayerPauseState();
        s_QuitCalls.clear();
    }
    void TearDown() override
    {
        CoreScriptingClasses& core = GetCoreScriptingClasses();
        // The former methods return to the table before the runtime shuts down, so no entry is
        // left pointing into it.
        core.applicationInternalApplicationWantsToQuit = m_SavedWants;
        core.applicationInternalApplicationQuit = m_SavedQuit;
        DeleteObjectInstance(m_Build);
        DeleteObjectInstance(m_Input);
        DeleteObjectInstance(m_Settings);
        ResetPlayerPauseState();
        VelmirRuntimeShutdown();
    }

    ScriptingMethodPtr m_SavedWants = nullptr;
    ScriptingMethodPtr m_SavedQuit = nullptr;
    PlayerSettings* m_Settings = nullptr;
    InputManager* m_Input = nullptr;
    BuildSettings* m_Build = nullptr;
};

// The scripts are asked once and say no, so the quit method is not called and the cleanup returns
// false. Both request flags on the input manager are down afterwards and the player is running,
// ready to carry on.
TEST_F(PlayerQuitTest, ARefusedQuitLowersTheRequestsAndTheCleanupResumesThePlayer)
{
    s_WantsToQuit = false;
    EXPECT_FALSE(PlayerCleanup(false));
    EXPECT_EQ(s_QuitCalls, std::vector<std::string>{"wants"});
    EXPECT_FALSE(m_Input->GetExitAfterQuit());
    EXPECT_FALSE(m_Input->GetStopAfterQuit());
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
}

// Forcing does not skip the question. The scripts are still asked and refuse, but the answer is
// overruled, so "wants" is followed by "quit" and the exit request stays raised.
TEST_F(PlayerQuitTest, AForcedQuitGoesAheadDespiteTheScripts)
{
    s_WantsToQuit = false;
    EXPECT_TRUE(PlayerPrepareQuit(true));
    EXPECT_EQ(s_QuitCalls, (std::vector<std::string>{"wants", "quit"}));
    EXPECT_TRUE(m_Input->GetExitAfterQuit());
}

// Unforced, so the call to the quit method rests on the scripts' consent alone. The stop request
// stays raised, whereas a refusal lowers it.
TEST_F(PlayerQuitTest, AnAcceptedQuitCallsTheManagedQuit)
{
    s_WantsToQuit = true;
    EXPECT_TRUE(PlayerPrepareQuit(false));
    EXPECT_EQ(s_QuitCalls, (std::vector<std::string>{"wants", "quit"}));
    EXPECT_TRUE(m_Input->GetStopAfterQuit());
}
} // namespace
