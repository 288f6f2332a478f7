// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Script behaviours in the immediate-mode GUI: a behaviour with OnGUI joins the manager when it is added, runs
// its OnGUI in the layout and repaint passes and through its own GUI entry, is skipped while disabled, dropped
// once destroyed, silenced while the scripting domain reloads, and its exceptions are logged with the state
// restored.
#include <gtest/gtest.h>

#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/IMGUI/IMGUIScriptGUI.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Modules/IMGUIInterface.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/ScriptComponents/ModuleScriptingClasses.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/ScriptComponents/Tests/ScriptBehaviourTestWorld.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace ScriptBehaviourTests
{
namespace
{
class IMGUIScriptGUITest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        StartIMGUIModule();
    }
    void TearDown() override
    {
        CleanupIMGUIModule();
        ScriptBehaviourTest::TearDown();
    }
    static int OnGUICalls(const char* object) { return Count(ScriptEvents(), std::string(object) + ".Plain"); }
};
} // namespace

TEST_F(IMGUIScriptGUITest, ABehaviourWithOnGUIJoinsAndRunsInLayoutAndRepaint)
{
    ASSERT_EQ(GetIMGUIModule(), static_cast<IIMGUI*>(GetIMGUIScriptModulePtr()));
    GameObject* a = MakeGameObject("A");
    ScriptBehaviour* behaviour = AddScript(*a, "Gui");
    EXPECT_EQ(GetIMGUIScriptModulePtr()->GetParticipantCount(), 1);
    ScriptEvents().clear();
    GetGUIManagerPtr()->Repaint(0);
    EXPECT_EQ(OnGUICalls("A"), 2); // the layout pass, then the repaint
    EXPECT_EQ(GetGUIManagerPtr()->GetGUIState(0).onGUIDepth, 0);

    // The behaviour's own GUI entry runs one pass on the display's state; nothing used the event.
    ScriptEvents().clear();
    EXPECT_FALSE(behaviour->DoGUI(0, 0, 0));
    EXPECT_EQ(OnGUICalls("A"), 1);
    EXPECT_FALSE(behaviour->DoGUI(0, 0, 8)); // no such display
    EXPECT_EQ(OnGUICalls("A"), 1);
}

TEST_F(IMGUIScriptGUITest, WithoutTheGUIsAssemblyOnGUIRunsBareAndNothingIsReportedMissing)
{
    DestroyIMGUIScriptingClasses();
    GameObject* a = MakeGameObject("A");
    AddScript(*a, "Gui");
    ScriptEvents().clear();
    LogCapture log;
    GetGUIManagerPtr()->Repaint(0);
    EXPECT_EQ(OnGUICalls("A"), 2);
    EXPECT_EQ(GetIMGUIScriptingClassesPtr(), nullptr);
    EXPECT_FALSE(log.Contains("Unable to find"));
}

TEST_F(IMGUIScriptGUITest, DisabledBehavioursAreSkippedAndDestroyedOnesDropped)
{
    GameObject* a = MakeGameObject("A");
    GameObject* b = MakeGameObject("B");
    ScriptBehaviour* first = AddScript(*a, "Gui");
    AddScript(*b, "Gui");
    first->SetUseGUILayout(false); // the direct call path, which runs before any layout
    first->SetEnabled(false);
    ScriptEvents().clear();
    GetGUIManagerPtr()->Repaint(0);
    EXPECT_EQ(OnGUICalls("A"), 0);
    EXPECT_EQ(OnGUICalls("B"), 2);

    DestroyObjectWithRules(b, true);
    GetIMGUIScriptModulePtr()->PruneParticipants();
    EXPECT_EQ(GetIMGUIScriptModulePtr()->GetParticipantCount(), 1);
    first->SetEnabled(true);
    ScriptEvents().clear();
    GetGUIManagerPtr()->Repaint(0);
    EXPECT_EQ(OnGUICalls("A"), 1); // without layout: the repaint alone
}

TEST_F(IMGUIScriptGUITest, ADisabledBehaviourIsNeitherStartedNorRunByTheDispatch)
{
    GameObject* a = MakeGameObject("A");
    ScriptBehaviour* behaviour = AddDisabledScript(*a, "Gui");
    behaviour->SetUseGUILayout(false);
    GetIMGUIScriptModulePtr()->AddParticipant(*behaviour); // listed, as after an earlier enable
    ScriptEvents().clear();
    GetGUIManagerPtr()->Repaint(0);
    EXPECT_EQ(OnGUICalls("A"), 0);
    EXPECT_FALSE(behaviour->DidStart());
}

TEST_F(IMGUIScriptGUITest, NothingRunsWhileTheScriptingDomainReloads)
{
    GameObject* a = MakeGameObject("A");
    ScriptBehaviour* behaviour = AddScript(*a, "Gui");
    EngineCallbacks::Get().beforeScriptingDomainUnload.Invoke();
    ScriptEvents().clear();
    EXPECT_FALSE(behaviour->DoGUI(0, 0, 0));
    GetGUIManagerPtr()->Repaint(0);
    EXPECT_EQ(OnGUICalls("A"), 0);
    EngineCallbacks::Get().scriptingDomainReloaded.Invoke();
    GetGUIManagerPtr()->Repaint(0);
    EXPECT_EQ(OnGUICalls("A"), 2);
}

TEST_F(IMGUIScriptGUITest, AnExceptionInOnGUIIsLoggedAndTheStateRestored)
{
    GameObject* a = MakeGameObject("A");
    ScriptBehaviour* behaviour = AddScript(*a, "Gui");
    SetScriptHook("A.Plain", [](ScriptBehaviour&) { RaiseScriptException(); });
    LogCapture log;
    EXPECT_FALSE(behaviour->DoGUI(0, 0, 0));
    // The exception entry (this world has no managed exception texts, so only its source line shows).
    EXPECT_TRUE(log.Contains("(Filename: currently not available on velmir Line: -1)")) << log.Text();
    const GUIState& state = GetGUIManagerPtr()->GetGUIState(0);
    EXPECT_EQ(state.onGUIDepth, 0);
    EXPECT_EQ(state.objectState, nullptr);
    EXPECT_TRUE(state.clipState.GetClips().empty());
}
} // namespace ScriptBehaviourTests
