// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectQueries.h"
#include "Runtime/Misc/GameObjectUtility/Tests/GameObjectUtilityTestWorld.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BasicString.h"

using Strings = std::vector<std::string>;

namespace
{
// The helper below ties the returned pointer to the error text, so tests that use it compare a
// single string and still check both results.
class GameObjectUtilityTest : public GameObjectRulesTest
{
protected:
    // Adds by name and returns the refusal text ("" on success).
    std::string TryAdd(GameObject* gameObject, const char* name)
    {
        core::string error;
        Component* added = AddComponentByName(*gameObject, name, &error);
        // Exactly one of the two may be set: a null component needs a message, and a real
        // component needs an empty one. An add that ends with null and no message fails here, so
        // such a case has to call AddComponentByName itself.
        EXPECT_EQ(added == nullptr, !error.empty()) << name;
        // The characters are copied into the returned std::string before the local error string
        // goes away.
        return error.c_str();
    }
};

// The events of one component added to an active game object whose components were `before`.
Strings AddedEvents(const std::string& name, const Strings& before)
{
    // With name "TestChainB" and before {"TestChainC"} this gives six events: Awake8, Reset and
    // PostReset of B, the message about B received by C, the same message received by B, and B's
    // Awake4. In general the count is five plus the size of `before`.
    Strings events = {name + ".Awake8", name + ".Reset", name + ".PostReset"};
    for (const std::string& receiver : before)
        events.push_back(receiver + ".OnDidAddComponent " + name);
    // The new component is already in the list when the message goes out, so it hears of its own
    // arrival, after the older ones.
    events.push_back(name + ".OnDidAddComponent " + name);
    events.push_back(name + ".Awake4");
    return events;
}
} // namespace

// A needs B and B needs C, so one request adds three components, deepest requirement first. A
// component's requirements are thus present by the time it awakens.
TEST_F(GameObjectUtilityTest, RequirementsAreAddedFirstInChainOrder)
{
    GameObject* gameObject = Make("Chain");
    Component* added = AddComponentByName(*gameObject, "TestChainA", nullptr);

    ASSERT_NE(added, nullptr);
    // The caller gets the component it asked for, not one of the requirements added on the way.
    EXPECT_EQ(added->GetType(), TypeOf<TestChainA>());
    EXPECT_EQ(ComponentNames(gameObject), (Strings{"Transform", "TestChainC", "TestChainB", "TestChainA"}));
    // The Transform is on the game object too but records no events, so it is left out of
    // `before`. The three runs hold 5, 6 and 7 events, 18 in all, and each component is finished
    // up to its Awake4 before the next one starts.
    Strings expected = AddedEvents("TestChainC", {});
    for (const std::string& event : AddedEvents("TestChainB", {"TestChainC"}))
        expected.push_back(event);
    for (const std::string& event : AddedEvents("TestChainA", {"TestChainC", "TestChainB"}))
        expected.push_back(event);
    EXPECT_EQ(RuleEvents(), expected);
}

TEST_F(GameObjectUtilityTest, ComponentOfAnInactiveGameObjectFirstAwakensWithMode0)
{
    GameObject* gameObject = Make("Sleeper");
    gameObject->SetActive(false);
    // The setup may have recorded events of its own; the comparison below is exact, so the list
    // has to start empty.
    RuleEvents().clear();
    ASSERT_NE(AddComponentByName(*gameObject, "TestChainC", nullptr), nullptr);
    // Compared with an active game object just the first mode differs, 0 in place of 8. The
    // closing Awake4 is the same.
    EXPECT_EQ(RuleEvents(), (Strings{"TestChainC.Awake0", "TestChainC.Reset", "TestChainC.PostReset",
                                     "TestChainC.OnDidAddComponent TestChainC", "TestChainC.Awake4"}));
}

TEST_F(GameObjectUtilityTest, BehaviourAddedToAnActiveGameObjectAwakensTwiceAndRegistersOnce)
{
    GameObject* gameObject = Make("Lamp");
    // The name may carry the engine's namespace. It resolves to the same class as plain "Light",
    // which is also the name under which the events are recorded.
    Component* light = AddComponentByName(*gameObject, "KorvaEngine.Light", nullptr);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetType(), TypeOf<TestLight>());
    // Register follows directly on the first awake, before Reset. The second awake, with mode 4,
    // must not register the component again.
    EXPECT_EQ(RuleEvents(), (Strings{"Light.Awake8", "Light.Register", "Light.Reset", "Light.PostReset",
                                     "Light.OnDidAddComponent Light", "Light.Awake4"}));
}

// The rows share two game objects, which works because each refusal must leave its game object as
// it was. A row that did add something would fail its own list comparison and could also change
// the outcome of later rows.
TEST_F(GameObjectUtilityTest, RefusalsLeaveTheGameObjectUnchanged)
{
    GameObject* pot = Make("Pot", {"TestFire", "MeshFilter"});
    GameObject* lake = Make("Lake", {"TestDeepWater"});
    struct Case
    {
        GameObject* gameObject;
        const char* name;
        const char* error;
    };
    // The conflict is tried from both sides, since the rule has to hold whichever of the two
    // classes came first. The abstract requirement is refused because the pot has no shape and
    // there are two concrete classes to choose from. A namespace in the requested name is dropped
    // from the message, so "KorvaEngine.Nope" is reported as 'Nope'.
    const Case cases[] = {
        {pot, "TestDeepWater",
         "Can't add component 'TestDeepWater' to Pot because it conflicts with the existing 'TestFire' derived component!"},
        {lake, "TestFire",
         "Can't add component 'TestFire' to Lake because it conflicts with the existing 'TestDeepWater' derived component!"},
        {pot, "MeshFilter",
         "Can't add component 'MeshFilter' to Pot because such a component is already added to the game object!"},
        {pot, "Transform",
         "Can't add component 'Transform' to Pot because such a component is already added to the game object!"},
        {pot, "TestShape",
         "Cannot add component of type 'TestShape' because it is abstract. Add component of type that is derived from "
         "'TestShape' instead."},
        {pot, "TestNeedsShape",
         "Adding component failed. Add required component of type 'TestShapeBox' or 'TestShapeSphere' to the game object 'Pot' "
         "first."},
        {pot, "Nope", "Can't add component because class 'Nope' doesn't exist!"},
        {pot, "KorvaEngine.Nope", "Can't add component because class 'Nope' doesn't exist!"},
        {pot, "GameObject", "Can't add component because 'GameObject' is not derived from Component."},
        {pot, "TestThing", "Can't add component because 'TestThing' is not derived from Component."},
    };
    for (const Case& c : cases)
    {
        // Puts the requested class into each failure message, as the rows share the same
        // expectations.
        SCOPED_TRACE(c.name);
        const Strings before = ComponentNames(c.gameObject);
        EXPECT_EQ(TryAdd(c.gameObject, c.name), c.error);
        EXPECT_EQ(ComponentNames(c.gameObject), before);
    }
}

// Fire and water are both requirements of TestSteam and neither is on the kettle yet, so the
// conflict lies within the plan itself. The whole plan must be checked before the first component
// is created.
TEST_F(GameObjectUtilityTest, PlannedRequirementsThatConflictAreRefusedBeforeAnythingIsAdded)
{
    GameObject* gameObject = Make("Kettle");
    // The requirements are checked in the order of their array, which is sorted by address.
    const bool fireFirst = std::less<const Type*>()(TypeOf<TestFire>(), TypeOf<TestWater>());
    // The class that sorts first is planned and the other one is refused against it, so the text
    // depends on where the two types lie in memory. std::less orders unrelated pointers
    // consistently, which the built-in comparison does not promise. The message lacks the word
    // 'existing', as the conflicting class is merely planned.
    const std::string expected =
        fireFirst ? "Can't add component 'TestWater' to Kettle because it conflicts with the 'TestFire' derived component!"
                  : "Can't add component 'TestFire' to Kettle because it conflicts with the 'TestWater' derived component!";
    EXPECT_EQ(TryAdd(gameObject, "TestSteam"), expected);
    // A check made one requirement at a time would have left the first of the two behind.
    EXPECT_EQ(ComponentNames(gameObject), (Strings{"Transform"}));
}

TEST_F(GameObjectUtilityTest, MultipleInstanceClassesMayRepeatAndAbstractRequirementsAcceptAnyConcreteClass)
{
    GameObject* gameObject = Make("Crate", {"BoxCollider", "TestShapeSphere"});
    // The crate already has a BoxCollider. For a class that may repeat this is no refusal, and the
    // second one goes to the end of the list.
    EXPECT_EQ(TryAdd(gameObject, "BoxCollider"), "");
    // The sphere already meets the requirement for a TestShape, so nothing but TestNeedsShape
    // itself is added. Without a shape the same request is refused, as the table of refusals
    // shows.
    EXPECT_EQ(TryAdd(gameObject, "TestNeedsShape"), "");
    EXPECT_EQ(ComponentNames(gameObject),
              (Strings{"Transform", "BoxCollider", "TestShapeSphere", "BoxCollider", "TestNeedsShape"}));
}

TEST_F(GameObjectUtilityTest, SecondTransformIsRefusedByTheUncheckedAdd)
{
    GameObject* gameObject = Make("Single");
    core::string error;
    // This goes past the lookup by name and its rules, so the add itself has to stop a second
    // Transform. The wording differs from the refusal by name, which shows which of the two checks
    // answered.
    EXPECT_EQ(AddComponent(*gameObject, TypeOf<Transform>(), nullptr, nullptr, &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Can't add a Transform component because one is already added.");
    EXPECT_EQ(ComponentNames(gameObject), (Strings{"Transform"}));
}

// Adding a RectTransform swaps the transform in place: the new one must take over the list
// position, the parent, the place among the parent's children and the node's own children.
TEST_F(GameObjectUtilityTest, RectTransformTakesThePlaceOfTheTransform)
{
    GameObject* parent = Make("Parent");
    GameObject* node = Make("Node", {"Light"}, parent);
    GameObject* child = Make("Child", {}, node);
    // The ID is kept rather than the pointer because the old transform is gone after the add, and
    // an ID can still be looked up then.
    const InstanceID oldID = TransformOf(node)->GetInstanceID();

    Component* added = AddComponentByName(*node, "RectTransform", nullptr);
    ASSERT_NE(added, nullptr);
    Transform* replacement = TransformOf(node);
    EXPECT_EQ(added, replacement);
    // The replacement sits at index 0, where the Transform was, and Light keeps index 1. Appending
    // it would have given Light first.
    EXPECT_EQ(ComponentNames(node), (Strings{"RectTransform", "Light"}));
    EXPECT_EQ(FindObjectInInstanceIDMap(oldID), nullptr);
    EXPECT_EQ(replacement->GetParent(), TransformOf(parent));
    // Both directions of each link are checked. The count has to be right before GetChild(0) is
    // called, hence the ASSERT; two entries would mean that the old transform was still listed.
    ASSERT_EQ(TransformOf(parent)->GetChildCount(), 1);
    EXPECT_EQ(TransformOf(parent)->GetChild(0), replacement);
    EXPECT_EQ(TransformOf(child)->GetParent(), replacement);
    // The rect's own defaults after a replacement.
    const UI::RectTransform* rect = static_cast<const UI::RectTransform*>(replacement);
    EXPECT_EQ(rect->GetSizeDelta(), Vector2f(100, 100));
    EXPECT_EQ(rect->GetPivot(), Vector2f(0.5f, 0.5f));
}

TEST_F(GameObjectUtilityTest, NothingIsAddedToAGameObjectBeingDestroyed)
{
    GameObject* gameObject = Make("Doomed");
    // Marks the game object as being destroyed while it still exists, which is the state an add
    // from a destruction callback would meet.
    gameObject->WillDestroy();
    EXPECT_EQ(TryAdd(gameObject, "MeshFilter"), "Can't add component to object that is being destroyed.");
    // The test carries the destruction through itself, after the refused add.
    DestroyGameObjectHierarchy(*gameObject);
}

TEST_F(GameObjectUtilityTest, GeneratedPrefabsCannotBeChanged)
{
    GameObject* gameObject = Make("Generated");
    // The refusal is tested for the two together: a persistent game object that also has this hide
    // flag.
    gameObject->SetIsPersistent(true);
    gameObject->SetHideFlags(8);
    EXPECT_EQ(TryAdd(gameObject, "MeshFilter"),
              "Can't add component 'MeshFilter' to Generated because the game object is a generated "
              "prefab and can only be modified through an AssetPostprocessor.");
    // The object is made non-persistent again before the fixture's tear-down runs.
    gameObject->SetIsPersistent(false);
}

TEST_F(GameObjectUtilityTest, CreatedGameObjectsGetTheirComponentsAndReportFailures)
{
    LogCapture log;
    // The arguments after the hide flags are class names, and the null pointer ends the list.
    // "Nope" stands between two valid names on purpose: its failure must not keep "Light" from
    // being added.
    GameObject* made = CreateGameObject(core::string("Hidden"), false, 2, "Transform", "Nope", "Light", nullptr);
    // The object was not made through Make, so it is handed to the fixture explicitly.
    Own(made);
    EXPECT_STREQ(made->GetName(), "Hidden");
    EXPECT_EQ(made->GetHideFlags(), 2u);
    EXPECT_FALSE(made->IsSelfActive());
    EXPECT_EQ(ComponentNames(made), (Strings{"Transform", "Light"}));
    // The hide flags given for the game object reach its components as well. Index 1 is the Light,
    // because the failed name takes up no place.
    EXPECT_EQ(made->GetComponentAtIndex(1)->GetHideFlags(), 2u);
    // The call returns the game object and not an error, so the log is where a failed component
    // shows up.
    EXPECT_TRUE(log.Contains("Can't add component because class 'Nope' doesn't exist!"));

    // A null name gives the default name. The object starts active and has a Transform although
    // none was asked for.
    GameObject* scripted = CreateGameObjectFromScript(nullptr);
    Own(scripted);
    EXPECT_STREQ(scripted->GetName(), "New Game Object");
    EXPECT_TRUE(scripted->IsActiveInHierarchy());
    EXPECT_EQ(ComponentNames(scripted), (Strings{"Transform"}));
}

TEST_F(GameObjectUtilityTest, UncheckedAddSkipsRulesAndMessage)
{
    GameObject* gameObject = Make("Repair", {"MeshFilter"});
    // By name this second MeshFilter would be refused as a repeat. Here it is added, and no error
    // string is passed at all.
    Component* added = AddComponentUnchecked(*gameObject, TypeOf<TestMeshFilter>());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(ComponentNames(gameObject), (Strings{"Transform", "MeshFilter", "MeshFilter"}));
    // The usual awake and reset steps run, but no OnDidAddComponent stands between PostReset and
    // Awake4.
    EXPECT_EQ(RuleEvents(), (Strings{"MeshFilter.Awake8", "MeshFilter.Reset", "MeshFilter.PostReset", "MeshFilter.Awake4"}));
}

TEST_F(GameObjectUtilityTest, ClassWithoutFactoryReportsTheFailure)
{
    core::string error;
    // No game object is involved, so this reaches the creation step alone. An abstract class
    // cannot be instantiated, and the caller must get null together with a text that names the
    // class.
    EXPECT_EQ(CreateComponentFromType(TypeOf<TestShape>(), &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Failure to create component of type 'TestShape' (0x00002529)");
}

namespace
{
// A scripting layer of a few managed classes, enough for the script rules.
struct FakeClass
{
    // Keeps the two pointers without copying the characters, so they must outlive the object.
    // String literals do.
    FakeClass(const char* className, const char* nameSpace) : name(className), classNamespace(nameSpace) {}

    const char* name;
    const char* classNamespace;
    // Null ends the chain. ScriptBehaviour is not linked here even for script classes;
    // IsClassOrSubclassOf adds that step itself.
    const FakeClass* parent = nullptr;
    bool isScriptClass = true; // a class of the game's scripts, derived from ScriptBehaviour
    bool disallowMultiple = false;
    // May contain null entries, which are passed on as they are.
    std::vector<const FakeClass*> required;
    // While false, FindScriptAssetForClass finds nothing for the class; CreateScriptAssetForClass
    // sets it to true.
    bool hasScript = true;
    ScriptClassCheck check = kScriptClassIsBehaviour;
    const Type* nativeType = nullptr; // for the classes that stand for native ones
};

// A class handle is simply the address of its FakeClass. It must go back through FromClass before
// it is read, and null stays null in both directions.
ScriptingClassPtr ToClass(const FakeClass* klass)
{
    return reinterpret_cast<ScriptingClassPtr>(const_cast<FakeClass*>(klass));
}
const FakeClass* FromClass(ScriptingClassPtr klass)
{
    return reinterpret_cast<const FakeClass*>(klass);
}

// Class handles, script assets and managed type objects are all the address of one FakeClass, so
// converting between them is a cast and comparing them compares addresses. The addresses are those
// of this object's own members, and m_Classes points at them too, so an instance must stay where
// it was built and not be copied.
class FakeScripting final : public IGameObjectScripting
{
public:
    FakeScripting()
    {
        m_ScriptBehaviour.nativeType = GetScriptBehaviourType();
        m_Light.nativeType = TypeOf<TestLight>();
        m_Classes = {&m_ScriptBehaviour, &m_Light,      &m_Mover,      &m_Single, &m_SingleChild,
                     &m_NeedsLight,      &m_NeedsMover, &m_Unscripted, &m_Other};
        m_Single.disallowMultiple = true;
        m_SingleChild.parent = &m_Single;
        // The null entry stands for a requirement that leads to no class. The add has to step over
        // it and still bring in the Light.
        m_NeedsLight.required = {&m_Light, nullptr};
        // Mover has a script and Unscripted has none, so one of the two can be added and the other
        // is skipped.
        m_NeedsMover.required = {&m_Mover, &m_Unscripted};
        m_Unscripted.hasScript = false;
        // These three are not found by FindScriptClassByName, so adding "Light" by name gives the
        // native component. They do not count as derived from ScriptBehaviour through the shortcut
        // in IsClassOrSubclassOf either.
        m_ScriptBehaviour.isScriptClass = false;
        m_Light.isScriptClass = false;
        m_Other.isScriptClass = false;
    }

    ScriptingClassPtr FindScriptClassByName(const char* name) override
    {
        // Compares the characters, not the pointers, and looks at the bare class name without its
        // namespace.
        for (const FakeClass* klass : m_Classes)
            if (klass->isScriptClass && std::string(klass->name) == name)
                return ToClass(klass);
        return nullptr;
    }
    ScriptingClassPtr ClassFromSystemType(ScriptingObjectPtr systemType) override
    {
        return reinterpret_cast<ScriptingClassPtr>(systemType);
    }
    ScriptingClassPtr GetClassOfNativeType(const Type* type) override
    {
        for (const FakeClass* klass : m_Classes)
            if (klass->nativeType == type)
                return ToClass(klass);
        return nullptr;
    }
    bool IsClassOrSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent) override
    {
        // Starts at the class itself, so a class counts as its own subclass. For SingleChild and
        // Single the first step fails and the second matches.
        for (const FakeClass* each = FromClass(klass); each != nullptr; each = each->parent)
            if (each == FromClass(parent))
                return true;
        // Reached when the chain holds no match. A script class still derives from ScriptBehaviour
        // here, though its parent chain does not say so. The class is read at this point, so it
        // must not be null.
        return FromClass(klass)->isScriptClass && FromClass(parent) == &m_ScriptBehaviour;
    }
    const char* GetClassName(ScriptingClassPtr klass) override { return FromClass(klass)->name; }
    const char* GetClassNamespace(ScriptingClassPtr klass) override { return FromClass(klass)->classNamespace; }
    core::string GetClassFullName(ScriptingClassPtr klass) override
    {
        return core::string((std::string(FromClass(klass)->classNamespace) + "." + FromClass(klass)->name).c_str());
    }
    ScriptAsset* FindScriptAssetForClass(ScriptingClassPtr klass) override
    {
        return FromClass(klass)->hasScript ? reinterpret_cast<ScriptAsset*>(klass) : nullptr;
    }
    ScriptAsset* CreateScriptAssetForClass(ScriptingClassPtr klass) override
    {
        // The change stays for the life of the fixture, so a later search finds the script and a
        // test can read the flag to see that the asset was made.
        const_cast<FakeClass*>(FromClass(klass))->hasScript = true;
        return reinterpret_cast<ScriptAsset*>(klass);
    }
    ScriptClassCheck CheckScriptClass(ScriptAsset* script) override { return reinterpret_cast<const FakeClass*>(script)->check; }
    const char* GetScriptClassName(ScriptAsset* script) override { return reinterpret_cast<const FakeClass*>(script)->name; }
    ScriptingClassPtr GetDisallowMultipleClass(ScriptingClassPtr klass) override
    {
        // Returns the class that carries the mark, not the one asked about: for SingleChild the
        // answer is Single. The refusal text needs that name to say which class is limited to one.
        for (const FakeClass* each = FromClass(klass); each != nullptr; each = each->parent)
            if (each->disallowMultiple)
                return ToClass(each);
        return nullptr;
    }
    void GetRequiredComponentClasses(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out) override
    {
        for (const FakeClass* required : FromClass(klass)->required)
            out.push_back(ToClass(required));
    }
    ScriptingClassPtr GetComponentScriptClass(const Component& component) override
    {
        // Looks up the ID recorded by AttachScript. A native component has no entry and gives
        // null, which is how callers tell the two kinds apart.
        auto found = m_ScriptOf.find(component.GetInstanceID());
        return found != m_ScriptOf.end() ? ToClass(found->second) : nullptr;
    }
    bool AttachScript(Component& component, ScriptAsset* script, ScriptingClassPtr klass) override
    {
        // Has to come before the destruction below, after which the component's ID can no longer
        // be read. A script stands for its class; without one the class handle is used.
        m_ScriptOf[component.GetInstanceID()] = script != nullptr ? reinterpret_cast<const FakeClass*>(script) : FromClass(klass);
        // A script may destroy its own component as soon as it is attached (from its Awake).
        if (m_DestroyOnAttach)
            DestroyObjectWithRules(&component, false);
        // Reports success even if the component has just been destroyed, so the caller must find
        // out for itself whether the component still exists.
        return true;
    }
    bool IsScriptComponentBeingDestroyed(const Component&) override { return false; }
    // The wrapper is the object's own address, so a test can compare a returned wrapper with the
    // component it found on the game object.
    ScriptingObjectPtr GetOrCreateWrapper(Object& object) override { return reinterpret_cast<ScriptingObjectPtr>(&object); }

    // The classes are public so that a test can change one, for example its check result, before
    // it adds the component.
    FakeClass m_ScriptBehaviour{"ScriptBehaviour", "KorvaEngine"};
    FakeClass m_Light{"Light", "KorvaEngine"};
    FakeClass m_Mover{"Mover", "Game"};
    FakeClass m_Single{"Single", "Game"};
    FakeClass m_SingleChild{"SingleChild", "Game"};
    FakeClass m_NeedsLight{"NeedsLight", "Game"};
    FakeClass m_NeedsMover{"NeedsMover", "Game"};
    FakeClass m_Unscripted{"Unscripted", "Game"};
    FakeClass m_Other{"List", "System.Collections"};
    bool m_DestroyOnAttach = false;

private:
    std::vector<const FakeClass*> m_Classes;
    std::map<InstanceID, const FakeClass*> m_ScriptOf;
};

class GameObjectUtilityScriptTest : public GameObjectUtilityTest
{
protected:
    void SetUp() override
    {
        GameObjectUtilityTest::SetUp();
        SetGameObjectScripting(&m_Scripting);
    }
    void TearDown() override
    {
        // The base tear-down runs while the fake layer is still installed. The global pointer is
        // cleared afterwards, so it does not outlive m_Scripting, which goes with the fixture.
        GameObjectUtilityTest::TearDown();
        SetGameObjectScripting(nullptr);
    }
    // The script classes of the game object's components ("" for native ones), in list order.
    Strings ScriptNames(const GameObject* gameObject)
    {
        Strings names;
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            // A component without a script class is listed under its native type's name, so one
            // list shows the order of both kinds.
            ScriptingClassPtr klass = m_Scripting.GetComponentScriptClass(*gameObject->GetComponentAtIndex(i));
            names.push_back(klass != nullptr ? m_Scripting.GetClassName(klass)
                                             : gameObject->GetComponentAtIndex(i)->GetType()->className);
        }
        return names;
    }

    FakeScripting m_Scripting;
};
} // namespace

TEST_F(GameObjectUtilityScriptTest, ScriptClassesAreAddedByNameWithTheirRequirements)
{
    GameObject* gameObject = Make("Actor");
    EXPECT_EQ(TryAdd(gameObject, "Mover"), "");
    // Light is a native class required by a script class, so the requirement passes from the
    // managed class to its native type. It is added ahead of NeedsLight.
    EXPECT_EQ(TryAdd(gameObject, "NeedsLight"), "");
    EXPECT_EQ(ScriptNames(gameObject), (Strings{"Transform", "Mover", "Light", "NeedsLight"}));
    // A required class without a script is skipped; one with a script is added as a script component.
    GameObject* other = Make("Other");
    EXPECT_EQ(TryAdd(other, "NeedsMover"), "");
    EXPECT_EQ(ScriptNames(other), (Strings{"Transform", "Mover", "NeedsMover"}));
}

TEST_F(GameObjectUtilityScriptTest, ScriptsTheClassCheckRejectsAreRefused)
{
    struct Case
    {
        ScriptClassCheck check;
        const char* error;
    };
    const Case cases[] = {
        {kScriptClassNameMismatch,
         "Can't add script behaviour Mover. The scripts file name does not match the name of the class defined in the script!"},
        {kScriptClassIsInterface, "Can't add script behaviour Mover. The script can't be an interface!"},
        {kScriptClassIsAbstract, "Can't add script behaviour Mover. The script class can't be abstract!"},
        {kScriptClassNotCompiled, "Script Mover has not finished compilation yet. Please wait until compilation of the script "
                                  "has finished and try again."},
        {kScriptClassIsGeneric, "Can't add script behaviour Mover. Generic ScriptBehaviours are not supported!"},
        {kScriptClassNotDerivedFromBehaviour,
         "Can't add script behaviour Mover. The script needs to derive from ScriptBehaviour!"},
    };
    GameObject* gameObject = Make("Actor");
    for (const Case& c : cases)
    {
        // Changes the verdict on the one Mover class. The next row overwrites it, and since each
        // row is refused the game object can be used again.
        m_Scripting.m_Mover.check = c.check;
        EXPECT_EQ(TryAdd(gameObject, "Mover"), c.error);
    }
    core::string error;
    // A missing script has no class name to put into the message, so it has its own text and is
    // checked by a direct call.
    EXPECT_FALSE(CheckScriptCanBeAdded(nullptr, &error));
    EXPECT_STREQ(error.c_str(), "Can't add script behaviour because the script couldn't be found.");
    EXPECT_EQ(ComponentNames(gameObject), (Strings{"Transform"}));
}

TEST_F(GameObjectUtilityScriptTest, AScriptThatDestroysItsComponentOnAttachAddsNothing)
{
    GameObject* gameObject = Make("Actor");
    m_Scripting.m_DestroyOnAttach = true;
    core::string error;
    // Null comes back with an empty error here, a pair that TryAdd would report as a failure.
    EXPECT_EQ(AddComponentByName(*gameObject, "Mover", &error), nullptr);
    m_Scripting.m_DestroyOnAttach = false;
    EXPECT_STREQ(error.c_str(), "");
    EXPECT_EQ(ComponentNames(gameObject), (Strings{"Transform"}));
    // The same class can be added afterwards, so the aborted attempt left nothing on the game
    // object that counts as a Mover.
    EXPECT_EQ(TryAdd(gameObject, "Mover"), "");
    EXPECT_EQ(ScriptNames(gameObject), (Strings{"Transform", "Mover"}));
}

TEST_F(GameObjectUtilityScriptTest, ClassesAllowedOnceRefuseASecondInstance)
{
    GameObject* single = Make("Single", {"Single"});
    GameObject* child = Make("Child", {"SingleChild"});
    // The game object is named Single as well: the quoted names are classes, the unquoted one is
    // the object.
    EXPECT_EQ(TryAdd(single, "Single"), "Can't add 'Single' to Single because a 'Single' is already added to the game object!");
    // The child holds a SingleChild, whose limit comes from its parent class Single. The new and
    // the existing class differ, so a second line names the class that sets the limit.
    EXPECT_EQ(TryAdd(child, "Single"),
              "Can't add 'Single' to Child because a 'SingleChild' is already added to the game object!\n"
              "A GameObject can only contain one 'Single' component.");
    // Mover carries no mark, and neither does a parent of it, so it can be added twice.
    EXPECT_EQ(TryAdd(single, "Mover"), "");
    EXPECT_EQ(TryAdd(single, "Mover"), "");
}

TEST_F(GameObjectUtilityScriptTest, ScriptAddComponentCallResolvesTheManagedType)
{
    GameObject* gameObject = Make("Actor");
    // Builds the managed type object that ClassFromSystemType casts back to a class.
    auto systemType = [](const FakeClass& klass) { return reinterpret_cast<ScriptingObjectPtr>(const_cast<FakeClass*>(&klass)); };
    LogCapture log;
    // The three calls up to the "List" class each log their own text and return null. The texts
    // differ, so the log need not be cleared between them.
    EXPECT_EQ(AddComponentFromScript(*gameObject, nullptr), nullptr);
    EXPECT_TRUE(log.Contains("AddComponent asking for invalid type"));
    EXPECT_EQ(AddComponentFromScript(*gameObject, systemType(m_Scripting.m_ScriptBehaviour)), nullptr);
    EXPECT_TRUE(log.Contains("AddComponent with ScriptBehaviour is not allowed. Create a class that derives from ScriptBehaviour "
                             "and add it instead."));
    EXPECT_EQ(AddComponentFromScript(*gameObject, systemType(m_Scripting.m_Other)), nullptr);
    EXPECT_TRUE(log.Contains("AddComponent asking for \"List\" which is not a Korva engine type."));

    ScriptingObjectPtr light = AddComponentFromScript(*gameObject, systemType(m_Scripting.m_Light));
    EXPECT_EQ(light, reinterpret_cast<ScriptingObjectPtr>(gameObject->FindComponentOfType(TypeOf<TestLight>())));
    // A script class without a script asset gets one made for it.
    m_Scripting.m_Mover.hasScript = false;
    EXPECT_NE(AddComponentFromScript(*gameObject, systemType(m_Scripting.m_Mover)), nullptr);
    EXPECT_TRUE(m_Scripting.m_Mover.hasScript);
    EXPECT_EQ(ScriptNames(gameObject), (Strings{"Transform", "Light", "Mover"}));

    // Empties the log, so that the text found below comes from the repeated add.
    log.Clear();
    EXPECT_EQ(AddComponentFromScript(*gameObject, systemType(m_Scripting.m_Light)), nullptr);
    EXPECT_TRUE(
        log.Contains("Can't add component 'Light' to Actor because such a component is already added to the game object!"));
}

TEST_F(GameObjectUtilityScriptTest, ScriptComponentsAreDescribedByTheirScriptClass)
{
    GameObject* gameObject = Make("Actor", {"Mover"});
    // Index 0 is the Transform.
    Component* mover = gameObject->GetComponentAtIndex(1);
    EXPECT_STREQ(DescribeObject(mover).c_str(), "Actor (Game.Mover)");
    // Script components share one native type, so the script class decides which one is meant. The
    // second lookup differs in that class alone and finds nothing.
    EXPECT_EQ(GetComponentWithScriptClass(*gameObject, GetScriptBehaviourType(), ToClass(&m_Scripting.m_Mover)), mover);
    EXPECT_EQ(GetComponentWithScriptClass(*gameObject, GetScriptBehaviourType(), ToClass(&m_Scripting.m_Single)), nullptr);
}
