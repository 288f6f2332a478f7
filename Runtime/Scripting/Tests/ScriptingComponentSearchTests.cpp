// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/ScriptingComponentSearch.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "Platform/Velmir/VelmirException.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/Tests/ScriptingManagerTestWorld.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace ScriptingManagerTests
{
namespace
{
// root (active) > hidden (inactive) > leaf (active), and root > shown (active); every object has a Transform.
class ScriptingComponentSearchTest : public ScriptingManagerTest
{
protected:
    void SetUp() override
    {
        ScriptingManagerTest::SetUp();
        UseStandardAssemblyList(*m_Manager);
        {
            LogCapture log;
            m_Manager->AwakeAfterLoad(0);
        }
        // Parents are made before their children, and hidden is attached before shown. The
        // expected strings below rely on this sibling order.
        m_Root = Make("root", nullptr);
        m_Hidden = Make("hidden", m_Root);
        m_Leaf = Make("leaf", m_Hidden);
        m_Shown = Make("shown", m_Root);
        // Leaf keeps its own active flag but is no longer active in the hierarchy, so the searches
        // meet both an object that is switched off and one that is off through its parent.
        m_Hidden->SetActive(false);
    }
    void TearDown() override
    {
        // Destroying the root is enough, as the other three objects hang below it. It happens
        // before the base tear-down, while the test world still stands.
        DestroyObjectWithRules(m_Root, true);
        ScriptingManagerTest::TearDown();
    }

    static GameObject* Make(const char* name, GameObject* parent)
    {
        // The component names form a variable argument list, and the null pointer marks its end.
        GameObject* gameObject = CreateGameObjectWithComponents(core::string(name), "Transform", nullptr);
        if (parent != nullptr)
            TransformOf(gameObject)->SetParent(TransformOf(parent), false);
        return gameObject;
    }
    static Transform* TransformOf(GameObject* gameObject)
    {
        // There is no null check because every object comes from Make, which gives it a Transform.
        return static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>()));
    }
    ScriptingObjectPtr SystemType(const char* className) const
    {
        return ScriptingClassGetSystemType(m_Manager->FindClass("KorvaEngine.CoreModule.dll", "KorvaEngine", className));
    }
    // The names of the game objects of the matches, in order, joined by spaces.
    std::string Search(GameObject* start, const char* className, bool recursive, bool reverse, bool includeInactive,
                       bool single = false)
    {
        ScriptingComponentSearch search;
        search.gameObject = start;
        search.type = SystemType(className);
        search.recursive = recursive;
        search.reverse = reverse;
        search.includeInactive = includeInactive;
        search.single = single;
        dynamic_array<Component*> matches(kMemTempAlloc);
        ScriptingExceptionPtr error = nullptr;
        FindComponentsForScript(search, matches, &error);
        // A non-fatal check is needed here: the ASSERT macros of GoogleTest return without a value
        // and do not compile in a function that returns a string.
        EXPECT_EQ(error, nullptr);
        std::string names;
        // A space goes before every name but the first, so two matches give "root shown" and none
        // gives an empty string. An object with two matching components would be named twice.
        for (Component* component : matches)
            names += std::string(names.empty() ? "" : " ") + component->GetGameObjectPtr()->GetName();
        return names;
    }

    GameObject* m_Root = nullptr;
    GameObject* m_Hidden = nullptr;
    GameObject* m_Leaf = nullptr;
    GameObject* m_Shown = nullptr;
};
} // namespace

TEST_F(ScriptingComponentSearchTest, VisitsObjectsInSearchOrderAndSkipsInactiveOnesUnlessAsked)
{
    struct Case
    {
        const char* name;
        GameObject* start;
        bool recursive, reverse, includeInactive, single;
        const char* expected;
    };
    // The children search goes depth first: leaf comes before shown, where going level by level
    // would give "root hidden shown leaf". Without inactive objects, hidden is skipped and leaf
    // with it. A parents search treats its start differently: from leaf, both leaf and hidden are
    // left out because neither is active in the hierarchy, and root is the first match. That is
    // also why the single search for parents ends at root and not at leaf.
    const Case cases[] = {
        {"children, active only", m_Root, true, false, false, false, "root shown"},
        {"children, with inactive", m_Root, true, false, true, false, "root hidden leaf shown"},
        // The start of a children search is searched even when it is not active in the hierarchy.
        {"children from an inactive start", m_Hidden, true, false, false, false, "hidden"},
        {"not recursive, inactive start", m_Leaf, false, false, false, false, "leaf"},
        {"parents, active only", m_Leaf, true, true, false, false, "root"},
        {"parents, with inactive", m_Leaf, true, true, true, false, "leaf hidden root"},
        {"single, children", m_Root, true, false, true, true, "root"},
        {"single, parents, active only", m_Leaf, true, true, false, true, "root"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Search(c.start, "Transform", c.recursive, c.reverse, c.includeInactive, c.single), c.expected);
    }
}

TEST_F(ScriptingComponentSearchTest, AnEngineBaseClassMatchesDerivedComponents)
{
    // The objects carry a Transform, not a plain Component, so this match comes from the base
    // class. The name appears once because there is one component.
    EXPECT_EQ(Search(m_Shown, "Component", false, false, false), "shown");
    // A valid type without a match is no error: the result is empty, and Search has checked that
    // no exception was set.
    EXPECT_EQ(Search(m_Shown, "TextAsset", false, false, false), "");
}

TEST_F(ScriptingComponentSearchTest, ANullTypeGivesTheArgumentErrorAndNoMatches)
{
    // The type is left unset on purpose. The Search helper cannot be used, since it fills in a
    // type and expects no error.
    ScriptingComponentSearch search;
    search.gameObject = m_Root;
    dynamic_array<Component*> matches(kMemTempAlloc);
    ScriptingExceptionPtr error = nullptr;
    FindComponentsForScript(search, matches, &error);
    // Must end the test on failure, because the lines below read the class and the message of the
    // error.
    ASSERT_NE(error, nullptr);
    // The exception is a managed object behind its own pointer type, so it is cast to the general
    // object pointer before its class is asked for.
    EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(error))),
                 "ArgumentException");
    EXPECT_STREQ(ScriptingStringToCoreString(error->m_Message).c_str(), "Type cannot be null.");
    // The error is reported before any component is collected, so the caller's array stays empty.
    EXPECT_TRUE(matches.empty());
}
} // namespace ScriptingManagerTests
