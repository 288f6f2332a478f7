// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Script code reaches game objects and components through the managed KorvaEngine.GameObject, Component and
// Behaviour, whose members call the registered bindings.
#include "Runtime/Export/GameObjectBindings.h"

#include <gtest/gtest.h>

#include "Managed/KorvaEngine/CoreModule/Behaviour.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/Tests/EngineApiTestWorld.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace EngineApiTests
{
namespace
{
using MGameObject = KorvaEngine::GameObject;
using MComponent = KorvaEngine::Component;

// Each test calls the managed GameObject, Component and Behaviour members and checks the outcome
// against the native objects behind them. Game objects made through NewGameObject are recorded in
// the inherited m_Objects by instance ID; the one component without an owner is kept in m_Loose
// and deleted by TearDown. Managed results are compared by address, so a test also fails when a
// call returns a second wrapper for the same native object.
class GameObjectBindingsTest : public EngineApiTest
{
protected:
    // A new managed game object made by script code: constructor, then the native game object.
    MGameObject* NewGameObject(const char* name)
    {
        // Instantiating yields only the managed half. The native game object exists once Construct
        // has run, so Track, which reads m_CachedPtr, has to come last.
        auto* gameObject = static_cast<MGameObject*>(ScriptingInstantiateObject(KorvaEngine::GetCoreModuleClasses().gameObject));
        // A null name is passed on as a null managed string, not as an empty one, so a test can
        // reach the default name.
        gameObject->Construct(name != nullptr ? VelmirStringNew(name) : nullptr);
        Track(gameObject);
        return gameObject;
    }
    // Records the instance ID rather than the pointer, so a game object that a test destroys early
    // leaves a stale number in m_Objects and not a dangling address. A managed object without a
    // native half is skipped.
    void Track(MGameObject* gameObject)
    {
        if (auto* native = static_cast<GameObject*>(gameObject->m_CachedPtr))
            m_Objects.push_back(native->GetInstanceID());
    }
    // Dereferences without a check, so it may be used only while the native game object is alive.
    static GameObject& Native(MGameObject* gameObject) { return *static_cast<GameObject*>(gameObject->m_CachedPtr); }
    // Returns the managed component, which the tests keep to compare later lookups with.
    MComponent* Add(MGameObject* gameObject, const char* script) { return gameObject->AddComponent(ScriptType(script)); }
    // A List<Component> with room for `capacity` items, every slot filled with `filler`.
    static VelmirList* NewComponentList(int32_t capacity, VelmirObject* filler)
    {
        // The list class is the generic List closed over Component, the element type that the
        // collecting calls have to be able to store into.
        VelmirClass* listClass = VelmirGenericInstanceGet(VelmirGetBaseClasses().list,
                                                          {VelmirClassGetType(KorvaEngine::GetCoreModuleClasses().component)});
        VelmirList* list = VelmirListNew(listClass, capacity);
        // The slots are written straight into _items, leaving _size and _version alone. The filler
        // therefore lies beyond the list's count, where a later check can see whether the binding
        // cleared it.
        for (int32_t i = 0; i < capacity; ++i)
            *static_cast<VelmirObject**>(VelmirArrayAddressAt(list->_items, sizeof(VelmirObject*), static_cast<uintptr_t>(i))) =
                filler;
        return list;
    }
    // Reads one reference out of a managed array. The stride is the size of a pointer, so this
    // works for arrays of objects and not for arrays of value types.
    static VelmirObject* At(VelmirArray* array, uintptr_t index)
    {
        return *static_cast<VelmirObject**>(VelmirArrayAddressAt(array, sizeof(VelmirObject*), index));
    }
    // A transform that belongs to no game object, and its wrapper.
    MComponent* LooseTransform()
    {
        // No game object owns this transform and so none will delete it; the pointer is kept for
        // TearDown. There is room for one, so a test calls this at most once.
        m_Loose = static_cast<Transform*>(
            Object::CreateByType(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
        return static_cast<MComponent*>(CreateScriptingWrapper(KorvaEngine::GetCoreModuleClasses().transform, m_Loose));
    }
    void TearDown() override
    {
        // Deleted before the base class tears down, while the world the transform was created in
        // is still up.
        if (m_Loose != nullptr)
            DeleteObjectInstance(m_Loose);
        EngineApiTest::TearDown();
    }

    // Null unless the test called LooseTransform.
    Transform* m_Loose = nullptr;
};
} // namespace

TEST_F(GameObjectBindingsTest, ConstructorsMakeANamedGameObjectBoundToTheManagedObject)
{
    // Without a name the constructor falls back to "New Game Object".
    MGameObject* unnamed = NewGameObject(nullptr);
    ASSERT_NE(unnamed->m_CachedPtr, nullptr);
    EXPECT_EQ(std::string(Native(unnamed).GetName()), "New Game Object");
    // The link runs both ways: m_CachedPtr leads to the native object, and the native wrapper
    // handle leads back to this very managed object.
    EXPECT_EQ(ScriptingObjectHandle::GetTarget(Native(unnamed).GetScriptWrapperHandle()), unnamed);
    // A Transform is present without being asked for, which is why the component counts in the
    // next test start at one.
    EXPECT_NE(Native(unnamed).FindComponentOfType(TypeOf<Transform>()), nullptr);
    // A game object answers with itself, as a component would answer with its owner.
    EXPECT_EQ(unnamed->get_gameObject(), unnamed);
    EXPECT_EQ(Text(NewGameObject("Crate")->get_name()), "Crate");
}

TEST_F(GameObjectBindingsTest, TheConstructorWithComponentTypesAddsThemInOrder)
{
    VelmirClass* typeClass = VelmirGetCorlibClass(kVelmirCorlibType);
    auto make = [&](std::initializer_list<const char*> scripts)
    {
        // The constructor takes an array of System.Type objects, so the array is built with that
        // element class and filled with the type objects of the named scripts.
        VelmirArray* types = VelmirArrayNew(typeClass, scripts.size());
        uintptr_t i = 0;
        // i advances inside the address expression, so the types land in the order in which the
        // names were listed.
        for (const char* script : scripts)
            *static_cast<VelmirObject**>(VelmirArrayAddressAt(types, sizeof(VelmirObject*), i++)) = ScriptType(script);
        auto* gameObject = static_cast<MGameObject*>(ScriptingInstantiateObject(KorvaEngine::GetCoreModuleClasses().gameObject));
        gameObject->Construct(VelmirStringNew("Made"), types);
        Track(gameObject);
        return gameObject;
    };
    MGameObject* both = make({"Other", "Mover"});
    // Three components: the Transform at index 0, then Other at 1 and Mover at 2, in the order of
    // the type array.
    ASSERT_EQ(Native(both).GetComponentCount(), 3);
    EXPECT_EQ(ScriptingObjectGetClass(GetOrCreateScriptingWrapper(Native(both).GetComponentAtIndex(1))), Script("Other"));
    EXPECT_EQ(ScriptingObjectGetClass(GetOrCreateScriptingWrapper(Native(both).GetComponentAtIndex(2))), Script("Mover"));
    // An empty array is valid and leaves just the Transform.
    EXPECT_EQ(Native(make({})).GetComponentCount(), 1);

    // A null array: the game object exists, then the null-reference error.
    auto* gameObject = static_cast<MGameObject*>(ScriptingInstantiateObject(KorvaEngine::GetCoreModuleClasses().gameObject));
    // The managed object is declared outside the lambda because it outlives the error: by then the
    // native game object is already bound to it under the name "Half". Track therefore runs after
    // the catch, so that this object is recorded too.
    std::optional<Raised> raised = CatchManaged([&] { gameObject->Construct(VelmirStringNew("Half"), nullptr); });
    Track(gameObject);
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.NullReferenceException");
    ASSERT_NE(gameObject->m_CachedPtr, nullptr);
    EXPECT_EQ(std::string(Native(gameObject).GetName()), "Half");
}

TEST_F(GameObjectBindingsTest, ANullTypeRaisesTheSearchError)
{
    MGameObject* gameObject = NewGameObject("Searched");
    // The unary plus turns each lambda into a plain function pointer. The four lambdas have
    // different types, and the braced list needs a single element type for the loop.
    for (auto search :
         {+[](MGameObject* g) { g->GetComponent(nullptr); }, +[](MGameObject* g) { g->GetComponentInChildren(nullptr, true); },
          +[](MGameObject* g) { g->GetComponentInParent(nullptr); },
          +[](MGameObject* g) { g->GetComponentsInternal(nullptr, true, true, true, false, nullptr); }})
    {
        // All four entry points share one error and one message, including the collecting call,
        // which gets a null type together with a null list.
        std::optional<Raised> raised = CatchManaged([&] { search(gameObject); });
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, "System.ArgumentException");
        EXPECT_EQ(raised->message, "Type cannot be null.");
    }
}

TEST_F(GameObjectBindingsTest, AnInterfaceTypeFindsScriptAndEngineComponents)
{
    // Three components, of which two match: the Transform and Mover can be enumerated, Other
    // cannot. The search thus has to go by implemented interface, across engine and script classes
    // alike.
    MGameObject* gameObject = NewGameObject("Both");
    MComponent* mover = Add(gameObject, "Mover");
    Add(gameObject, "Other");
    VelmirClass* enumerable = VelmirGetBaseClasses().iEnumerable;
    VelmirObject* enumerableType = ScriptingClassGetSystemType(enumerable);

    // The second argument asks for an array of the searched type, the third being false keeps the
    // search on this game object, and the null list makes the call return a new array.
    VelmirArray* found = gameObject->GetComponentsInternal(enumerableType, true, false, true, false, nullptr);
    ASSERT_EQ(VelmirArrayGetLength(found), 2u);
    EXPECT_EQ(At(found, 0), gameObject->get_transform());
    EXPECT_EQ(At(found, 1), mover);
    // The array is typed by the interface itself, not by a class common to the two results.
    EXPECT_EQ(VelmirClassGetElementClass(VelmirObjectGetClass(found)), enumerable);
    // With several matches the single lookup returns the first in component order, here the
    // Transform at index 0.
    EXPECT_EQ(gameObject->GetComponent(enumerableType), gameObject->get_transform());
}

TEST_F(GameObjectBindingsTest, ChildrenSearchSkipsInactiveChildrenButAlwaysTheStart)
{
    MGameObject* root = NewGameObject("Root");
    // The chain is Root, Hidden, Leaf, with the only Mover on Leaf.
    GameObject* hidden = MakeGameObject("Hidden", &Native(root));
    GameObject* leaf = MakeGameObject("Leaf", hidden);
    MGameObject* leafWrapper = Wrap<MGameObject>(leaf);
    MComponent* leafMover = Add(leafWrapper, "Mover");
    // Leaf stays active itself but is no longer active in the hierarchy, because its parent is
    // off.
    hidden->SetActive(false);

    // The flag is the only difference between these two calls: false passes over the subtree under
    // Hidden, true reaches the Mover on Leaf.
    EXPECT_EQ(root->GetComponentInChildren(ScriptType("Mover"), false), nullptr);
    EXPECT_EQ(root->GetComponentInChildren(ScriptType("Mover"), true), leafMover);
    // The start object is searched even when it is not active in the hierarchy.
    EXPECT_EQ(leafWrapper->GetComponentInChildren(ScriptType("Mover"), false), leafMover);

    // Towards the parents: up to the root, active objects only.
    MComponent* rootOther = Add(root, "Other");
    // A second, fully active branch, Root, Middle, Bottom. Neither Middle nor Bottom has an Other,
    // so the search has to climb two levels to find the one on Root.
    GameObject* middle = MakeGameObject("Middle", &Native(root));
    GameObject* bottom = MakeGameObject("Bottom", middle);
    EXPECT_EQ(Wrap<MGameObject>(bottom)->GetComponentInParent(ScriptType("Other")), rootOther);
    // A Mover does exist, but on Leaf in the other branch. The upward search looks at ancestors
    // only and returns null.
    EXPECT_EQ(Wrap<MGameObject>(bottom)->GetComponentInParent(ScriptType("Mover")), nullptr);
}

TEST_F(GameObjectBindingsTest, CollectingIntoAListReusesOrReplacesItsArray)
{
    MGameObject* root = NewGameObject("Root");
    MakeGameObject("A", &Native(root));
    MakeGameObject("B", &Native(root));
    VelmirObject* transformType = CoreType("Transform");
    // A real component serves as filler, so a slot that the binding fails to overwrite or clear
    // shows up as a non-null leftover.
    MComponent* filler = root->get_transform();

    struct Case
    {
        int32_t capacity;
        bool keepsArray;
    };
    // Root, A and B give three transforms. Capacity 2 is too small, so the list gets a new array
    // of exactly 3; capacity 10 is enough, so the array stays and slots 3 to 9 must become null.
    for (const Case& c : {Case{2, false}, Case{10, true}})
    {
        SCOPED_TRACE(c.capacity);
        VelmirList* list = NewComponentList(c.capacity, filler);
        VelmirArray* before = list->_items;
        const int32_t version = list->_version;
        // With a list to fill, the call returns null and the results are found in the list alone.
        EXPECT_EQ(root->GetComponentsInternal(transformType, true, true, false, false, list), nullptr);
        EXPECT_EQ(list->_items == before, c.keepsArray);
        EXPECT_EQ(VelmirArrayGetLength(list->_items), c.keepsArray ? static_cast<uintptr_t>(c.capacity) : 3u);
        EXPECT_EQ(list->_size, 3);
        // The whole fill counts as one change of the list, however many items it stores.
        EXPECT_EQ(list->_version, version + 1);
        // The searched object comes first and its last child last.
        EXPECT_EQ(static_cast<MComponent*>(At(list->_items, 0))->get_gameObject(), root);
        EXPECT_EQ(Text(static_cast<MComponent*>(At(list->_items, 2))->get_name()), "B");
        // For capacity 2 the new array has length 3 and this loop does not run. For capacity 10 it
        // checks the seven slots after the results.
        for (uintptr_t i = 3; i < VelmirArrayGetLength(list->_items); ++i)
            EXPECT_EQ(At(list->_items, i), nullptr) << i;
    }

    // Component.GetComponents: the component's game object only, into the list.
    VelmirList* list = NewComponentList(0, nullptr);
    // Root still has two children, so a size of 1 shows that this call does not descend. The list
    // starts with capacity 0, so it also needs a new array.
    filler->GetComponents(transformType, list);
    EXPECT_EQ(list->_size, 1);
    EXPECT_EQ(At(list->_items, 0), filler);
    // The list parameter accepts any object, so a string gets as far as the binding, which has to
    // reject it.
    std::optional<Raised> notAList = CatchManaged([&] { filler->GetComponents(transformType, VelmirStringNew("x")); });
    ASSERT_TRUE(notAList.has_value());
    EXPECT_EQ(notAList->className, "System.ArgumentException");

    // A list whose element type cannot hold the components is refused and left as it was.
    Add(root, "Mover");
    // The search covers Component and would find a Transform and a Mover. A string list can hold
    // neither, a Transform list cannot hold the Mover. Capacity 4 has room for both, so the
    // refusal is due to the element type and not to the size.
    for (VelmirClass* element : {VelmirGetCorlibClass(kVelmirCorlibString), KorvaEngine::GetCoreModuleClasses().transform})
    {
        VelmirList* mismatched =
            VelmirListNew(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirClassGetType(element)}), 4);
        ASSERT_NE(mismatched, nullptr);
        std::optional<Raised> refused =
            CatchManaged([&] { root->GetComponentsInternal(CoreType("Component"), true, false, false, false, mismatched); });
        ASSERT_TRUE(refused.has_value()) << VelmirClassGetName(element);
        EXPECT_EQ(refused->className, "System.ArgumentException");
        // Size and version both still at zero show that the refusal came before any change to the
        // list.
        EXPECT_EQ(mismatched->_size, 0);
        EXPECT_EQ(mismatched->_version, 0);
    }
}

TEST_F(GameObjectBindingsTest, NewArraysAreOfTheSearchedTypeOrOfComponent)
{
    MGameObject* root = NewGameObject("Root");
    MakeGameObject("Child", &Native(root));
    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    struct Case
    {
        bool typedArray;
        VelmirClass* elementClass;
    };
    // The search is the same in both cases and finds the transforms of Root and Child. The flag
    // alone decides whether they come back as a Transform array or a Component array.
    for (const Case& c : {Case{true, core.transform}, Case{false, core.component}})
    {
        VelmirArray* found = root->GetComponentsInternal(CoreType("Transform"), c.typedArray, true, false, false, nullptr);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(VelmirArrayGetLength(found), 2u);
        EXPECT_EQ(VelmirClassGetElementClass(VelmirObjectGetClass(found)), c.elementClass);
    }
    // Finding nothing is not an error: the result has length zero.
    EXPECT_EQ(VelmirArrayGetLength(root->GetComponentsInternal(ScriptType("Mover"), true, true, true, false, nullptr)), 0u);
}

TEST_F(GameObjectBindingsTest, FastPathsWriteTheResultOneWordBeforeTheAddress)
{
    MGameObject* gameObject = NewGameObject("Fast");
    MComponent* mover = Add(gameObject, "Mover");
    // A recognisable object in both words tells a slot that was set to null from one that was not
    // touched.
    VelmirObject* sentinel = VelmirStringNew("sentinel");
    VelmirObject* words[2] = {sentinel, sentinel};

    // The call gets the address of words[1] and stores its result in words[0]. The word it was
    // given an address for must keep the sentinel.
    gameObject->GetComponentFastPath(CoreType("Transform"), &words[1]);
    EXPECT_EQ(words[0], gameObject->get_transform());
    EXPECT_EQ(words[1], sentinel);
    words[0] = sentinel;
    mover->GetComponentFastPath(ScriptType("Mover"), &words[1]);
    EXPECT_EQ(words[0], mover);
    words[0] = sentinel;
    // A failed lookup writes null over the sentinel, so the caller never reads an old value as a
    // result.
    mover->GetComponentFastPath(ScriptType("Other"), &words[1]);
    EXPECT_EQ(words[0], nullptr);

    // A component without game object: the slot is cleared, then the null-reference error.
    MComponent* loose = LooseTransform();
    words[0] = sentinel;
    std::optional<Raised> raised = CatchManaged([&] { loose->GetComponentFastPath(CoreType("Transform"), &words[1]); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.NullReferenceException");
    EXPECT_EQ(words[0], nullptr);

    // A destroyed game object likewise.
    MGameObject* doomed = NewGameObject("Doomed");
    // The native object goes while the managed `doomed` stays, so the call that follows runs on a
    // managed object with nothing behind it.
    DestroyObjectWithRules(&Native(doomed), false);
    words[0] = sentinel;
    raised = CatchManaged([&] { doomed->GetComponentFastPath(CoreType("Transform"), &words[1]); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.NullReferenceException");
    EXPECT_EQ(words[0], nullptr);
}

TEST_F(GameObjectBindingsTest, ComponentsWithoutGameObject)
{
    MComponent* loose = LooseTransform();
    // The three members treat a missing owner differently: get_transform raises an engine
    // exception with its own message, get_gameObject quietly returns null, and GetComponent raises
    // a null-reference error.
    std::optional<Raised> transform = CatchManaged([&] { loose->get_transform(); });
    ASSERT_TRUE(transform.has_value());
    EXPECT_EQ(transform->className, "KorvaEngine.KorvaException");
    EXPECT_EQ(transform->message, "The component is not attached to any game object!");
    EXPECT_EQ(loose->get_gameObject(), nullptr);
    std::optional<Raised> lookup = CatchManaged([&] { loose->GetComponent(CoreType("Transform")); });
    ASSERT_TRUE(lookup.has_value());
    EXPECT_EQ(lookup->className, "System.NullReferenceException");
}

TEST_F(GameObjectBindingsTest, ComponentsReachTheirGameObjectAndTransform)
{
    MGameObject* gameObject = NewGameObject("Owner");
    MComponent* mover = Add(gameObject, "Mover");
    // Address comparison is enough here, because going from component to owner and back has to
    // arrive at the same managed objects.
    EXPECT_EQ(mover->get_gameObject(), gameObject);
    EXPECT_EQ(mover->get_transform(), gameObject->get_transform());
    EXPECT_EQ(mover->GetComponent(ScriptType("Mover")), mover);
    EXPECT_EQ(gameObject->get_transform()->get_gameObject(), gameObject);
}

TEST_F(GameObjectBindingsTest, ActiveStateAndIsActiveAndEnabled)
{
    MGameObject* gameObject = NewGameObject("Switch");
    // The cast is unchecked and relies on the Mover script deriving from Behaviour, which is where
    // the enabled members are.
    auto* mover = static_cast<KorvaEngine::Behaviour*>(Add(gameObject, "Mover"));
    EXPECT_TRUE(mover->get_isActiveAndEnabled());
    gameObject->SetActive(false);
    EXPECT_FALSE(gameObject->get_activeSelf());
    EXPECT_FALSE(gameObject->get_activeInHierarchy());
    // Switching the game object off leaves the behaviour's own enabled flag alone; only the
    // combined state turns false.
    EXPECT_TRUE(mover->get_enabled());
    EXPECT_FALSE(mover->get_isActiveAndEnabled());
    gameObject->SetActive(true);
    EXPECT_TRUE(mover->get_isActiveAndEnabled());
    // The opposite case: the game object is active and the behaviour is off. The combined state
    // needs both.
    mover->set_enabled(false);
    EXPECT_FALSE(mover->get_enabled());
    EXPECT_FALSE(mover->get_isActiveAndEnabled());

    MGameObject* parent = NewGameObject("Parent");
    gameObject->get_transform()->SetParent(parent->get_transform(), false);
    // Deactivating the parent does not write to the child. activeSelf keeps its own value, and
    // activeInHierarchy takes the ancestors into account.
    parent->SetActive(false);
    EXPECT_TRUE(gameObject->get_activeSelf());
    EXPECT_FALSE(gameObject->get_activeInHierarchy());
}

TEST_F(GameObjectBindingsTest, LayerTagAndFind)
{
    MGameObject* gameObject = NewGameObject("Findable");
    gameObject->set_layer(5);
    EXPECT_EQ(gameObject->get_layer(), 5);
    {
        // The capture lives in its own block, so it covers just the rejected call.
        LogCapture log;
        // 32 is the first number past the range 0 to 31. It is reported in the log without an
        // exception, and the layer keeps its previous value of 5.
        gameObject->set_layer(32);
        EXPECT_TRUE(log.Contains("A game object can only be in one layer. The layer needs to be in the range [0...31]"));
    }
    EXPECT_EQ(gameObject->get_layer(), 5);

    EXPECT_EQ(Text(gameObject->get_tag()), "Untagged");
    // Set on the native side, since what matters is a tag number with no name defined for it.
    // Reading it as text then raises instead of returning some substitute.
    Native(gameObject).SetTag(4);
    std::optional<Raised> raised = CatchManaged([&] { gameObject->get_tag(); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "KorvaEngine.KorvaException");
    EXPECT_EQ(raised->message, "GameObject has undefined tag!");

    EXPECT_EQ(MGameObject::Find(VelmirStringNew("Findable")), gameObject);
    // A name that matches nothing gives null, not an error.
    EXPECT_EQ(MGameObject::Find(VelmirStringNew("Missing")), nullptr);
}

TEST_F(GameObjectBindingsTest, DestroyedAndNullObjects)
{
    MGameObject* gameObject = NewGameObject("Gone");
    // The managed object outlives the native one. Its ToString still works and says "null", while
    // get_layer, which needs the native object, raises.
    KorvaEngine::Object::DestroyImmediate(gameObject);
    EXPECT_EQ(Text(gameObject->ToString()), "null");
    // Destroying null is accepted silently.
    EXPECT_FALSE(CatchManaged([] { KorvaEngine::Object::Destroy(nullptr); }).has_value());
    std::optional<Raised> raised = CatchManaged([&] { gameObject->get_layer(); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.NullReferenceException");
}
} // namespace EngineApiTests
