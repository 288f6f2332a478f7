// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The typed generic operations over stand-in bindings: the fast component path, the cast rule, cloning, the
// attribute query, the mesh channel checks, the change-detecting setters and the game object constructor that adds
// components by type.
#include "Managed/KorvaEngine/CoreModule/TypedGenerics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Component.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace TypedGenericsTests
{
namespace
{
using CoreModuleTests::CatchManaged;
using KorvaEngine::Component;
using KorvaEngine::GameObject;

// What the stand-in bindings answer and saw.
VelmirObject* s_FoundComponent = nullptr;
// The type object passed to the latest lookup or addition; FakeFastPath, FakeInChildren and
// FakeAddComponent all write it.
VelmirObject* s_SeenType = nullptr;
// Channel reads and access errors in call order, as "read <channel>" and "cannot access
// <channel>". An empty list shows that neither happened.
std::vector<std::string> s_MeshCalls;
// The answers of get_canAccess and HasChannel. Both start as true, so a test changes only the
// condition it is about.
bool s_MeshReadable = true;
bool s_MeshHasChannel = true;
// The arguments of the latest SetArrayForChannelImpl call; -1 means that nothing was stored.
int32_t s_StoredChannel = -1;
int32_t s_StoredDimension = -1;
int32_t s_StoredCount = -1;

// This binding has no return value. The caller passes an address one pointer past its result slot,
// and the component is written into the pointer just before that address. Writing to the address
// itself would miss the slot.
void FakeFastPath(GameObject*, VelmirObject* type, void* address)
{
    s_SeenType = type;
    *reinterpret_cast<VelmirObject**>(static_cast<char*>(address) - sizeof(void*)) = s_FoundComponent;
}
// Answers through its return value, unlike the fast path, and ignores the flag for inactive
// objects, so tests see the same answer either way.
VelmirObject* FakeInChildren(GameObject*, VelmirObject* type, bool)
{
    s_SeenType = type;
    return s_FoundComponent;
}
// Every game object creation and component addition, in call order: "create <name>" and "add".
std::vector<std::string> s_GameObjectCalls;
// One entry for each "add" in s_GameObjectCalls, in the same order.
std::vector<VelmirObject*> s_AddedTypes;

void FakeCreateGameObject(GameObject*, VelmirString* name)
{
    // A null name is recorded as "null", since there is no string to convert.
    s_GameObjectCalls.push_back("create " + (name != nullptr ? VelmirStringToUTF8(name) : std::string("null")));
}
// Answers with the same s_FoundComponent as the lookups, so whether an addition ran has to be read
// from s_SeenType and the recorded calls, not from the result.
VelmirObject* FakeAddComponent(GameObject*, VelmirObject* type)
{
    s_SeenType = type;
    s_GameObjectCalls.push_back("add");
    s_AddedTypes.push_back(type);
    return s_FoundComponent;
}
bool FakeCanAccess(KorvaEngine::Object*)
{
    return s_MeshReadable;
}
bool FakeHasChannel(KorvaEngine::Object*, int32_t)
{
    return s_MeshHasChannel;
}
void FakePrintCantAccess(KorvaEngine::Object*, int32_t channel)
{
    s_MeshCalls.push_back("cannot access " + std::to_string(channel));
}
VelmirArray* FakeGetChannel(KorvaEngine::Object*, int32_t channel, int32_t, int32_t)
{
    // Only the request is recorded. The null result carries no data, so tests judge a read by its
    // entry in s_MeshCalls.
    s_MeshCalls.push_back("read " + std::to_string(channel));
    return nullptr;
}
// Keeps the values derived by the caller, that is channel, dimension and count, and ignores the
// format and the array.
void FakeSetChannel(KorvaEngine::Object*, int32_t channel, int32_t, int32_t dimension, VelmirArray*, int32_t count)
{
    s_StoredChannel = channel;
    s_StoredDimension = dimension;
    s_StoredCount = count;
}

// Hands out the list's own backing array, not a copy. That array can be longer than the list,
// which is why the element count travels separately to SetArrayForChannelImpl.
VelmirArray* FakeExtractArray(VelmirObject* list)
{
    return list != nullptr ? reinterpret_cast<VelmirList*>(list)->_items : nullptr;
}

class TypedGenericsTest : public CoreModuleTests::CoreModuleTest
{
protected:
    void SetUp() override
    {
        CoreModuleTest::SetUp();
        // Managed binding names and the functions that answer them. The casts remove all type
        // checking, so each fake must keep the exact parameter list its binding is called with.
        const std::pair<const char*, const void*> calls[] = {
            {"KorvaEngine.GameObject::GetComponentFastPath", reinterpret_cast<const void*>(&FakeFastPath)},
            {"KorvaEngine.GameObject::GetComponentInChildren", reinterpret_cast<const void*>(&FakeInChildren)},
            {"KorvaEngine.GameObject::Internal_AddComponentWithType", reinterpret_cast<const void*>(&FakeAddComponent)},
            {"KorvaEngine.GameObject::Internal_CreateGameObject", reinterpret_cast<const void*>(&FakeCreateGameObject)},
            {"KorvaEngine.Mesh::get_canAccess", reinterpret_cast<const void*>(&FakeCanAccess)},
            {"KorvaEngine.Mesh::HasChannel", reinterpret_cast<const void*>(&FakeHasChannel)},
            {"KorvaEngine.Mesh::PrintErrorCantAccessChannel", reinterpret_cast<const void*>(&FakePrintCantAccess)},
            {"KorvaEngine.Mesh::GetAllocArrayFromChannelImpl", reinterpret_cast<const void*>(&FakeGetChannel)},
            {"KorvaEngine.Mesh::SetArrayForChannelImpl", reinterpret_cast<const void*>(&FakeSetChannel)},
            {"KorvaEngine.NoAllocHelpers::ExtractArrayFromList", reinterpret_cast<const void*>(&FakeExtractArray)},
        };
        for (const auto& [name, function] : calls)
            VelmirAddInternalCall(name, function);
        // The fakes' answers and records are globals shared by all tests here, so each test starts
        // from the same state: nothing found, nothing recorded, mesh readable and channel present.
        s_FoundComponent = nullptr;
        s_SeenType = nullptr;
        s_MeshCalls.clear();
        s_GameObjectCalls.clear();
        s_AddedTypes.clear();
        s_MeshReadable = true;
        s_MeshHasChannel = true;
        s_StoredChannel = s_StoredDimension = s_StoredCount = -1;
    }
    const KorvaEngine::CoreModuleClasses& Classes() { return KorvaEngine::GetCoreModuleClasses(); }
    // A live wrapper, as opposed to one made with VelmirObjectNew alone, which
    // GetOrAddComponentOfType treats as destroyed.
    GameObject* NewGameObject() { return static_cast<GameObject*>(NewLiveWrapper(Classes().gameObject)); }
    // A List<object> of `count` nulls.
    VelmirObject* NewList(int count)
    {
        VelmirClass* object = VelmirGetCorlibClass(kVelmirCorlibObject);
        const VelmirType* argument = VelmirClassGetType(object);
        // List<object> is built at run time by closing the generic list class over the object
        // type.
        VelmirList* list = VelmirListNew(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {argument}));
        for (int i = 0; i < count; ++i)
        {
            VelmirObject* none = nullptr;
            // The element is passed by address. For a reference type that is the address of the
            // pointer, here of a null pointer, and not the pointer itself.
            VelmirListAdd(list, &none);
        }
        return list;
    }
};

TEST_F(TypedGenericsTest, TheFastPathAnswersNullWithoutRaisingWhenThereIsNoComponent)
{
    GameObject* gameObject = NewGameObject();
    // The null check sits inside the lambda, so the test sees both the answer and whether anything
    // was raised on the way.
    std::optional<CoreModuleTests::Raised> raised =
        CatchManaged([&] { EXPECT_EQ(KorvaEngine::GetComponentOfType(gameObject, Classes().behaviour), nullptr); });
    EXPECT_FALSE(raised.has_value());
    // Compared by identity: the lookup must pass on the very type object that TypeObjectOf returns
    // for the class.
    EXPECT_EQ(s_SeenType, KorvaEngine::TypeObjectOf(Classes().behaviour));

    s_FoundComponent = NewLiveWrapper(Classes().behaviour);
    // The static type is the base Component while the class asked for is Behaviour, so the caller
    // may receive the result under a wider type.
    EXPECT_EQ(KorvaEngine::GetComponent<Component>(gameObject, Classes().behaviour), s_FoundComponent);
}

TEST_F(TypedGenericsTest, TheCastRuleRaisesTheInvalidCastNamingBothTypes)
{
    GameObject* gameObject = NewGameObject();
    // A plain Component is not a Behaviour, so the binding now returns something the requested
    // type does not allow.
    s_FoundComponent = NewLiveWrapper(Classes().component);
    std::optional<CoreModuleTests::Raised> raised =
        CatchManaged([&] { KorvaEngine::GetComponentInChildrenOfType(gameObject, Classes().behaviour, true); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.InvalidCastException");
    // The found type comes first and the wanted one second; both with their namespaces.
    EXPECT_EQ(raised->message, "Cannot cast KorvaEngine.Component to KorvaEngine.Behaviour.");

    // A T and null pass unchanged.
    s_FoundComponent = NewLiveWrapper(Classes().behaviour);
    EXPECT_EQ(KorvaEngine::GetComponentInChildrenOfType(gameObject, Classes().behaviour), s_FoundComponent);
    s_FoundComponent = nullptr;
    EXPECT_EQ(KorvaEngine::GetComponentInChildrenOfType(gameObject, Classes().behaviour), nullptr);
}

TEST_F(TypedGenericsTest, GetOrAddComponentAddsOnlyWhenNoAliveComponentIsFound)
{
    GameObject* gameObject = NewGameObject();
    Component* added = static_cast<Component*>(NewLiveWrapper(Classes().behaviour));
    // The found component is alive, so it is returned as it is.
    s_FoundComponent = added;
    EXPECT_EQ(KorvaEngine::GetOrAddComponentOfType(gameObject, Classes().behaviour), added);

    // A destroyed wrapper counts as none: the add runs and its component is the answer.
    Component* dead = static_cast<Component*>(VelmirObjectNew(Classes().behaviour));
    s_FoundComponent = reinterpret_cast<VelmirObject*>(dead);
    EXPECT_EQ(KorvaEngine::GetOrAddComponentOfType(gameObject, Classes().behaviour), dead);
    EXPECT_EQ(s_SeenType, KorvaEngine::TypeObjectOf(Classes().behaviour));
}

TEST_F(TypedGenericsTest, TheConstructorWithComponentTypesCreatesThenAddsThemInArrayOrder)
{
    // Two different types, so that a wrong order would show in s_AddedTypes.
    VelmirObject* const types[] = {KorvaEngine::TypeObjectOf(Classes().behaviour),
                                   KorvaEngine::TypeObjectOf(Classes().component)};
    // The element class is object, and the entries are the type objects of the classes to add.
    VelmirArray* array = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibObject), 2);
    for (uintptr_t i = 0; i < 2; ++i)
        *static_cast<VelmirObject**>(VelmirArrayAddressAt(array, sizeof(VelmirObject*), i)) = types[i];
    GameObject* gameObject = NewGameObject();
    gameObject->Construct(VelmirStringNew("Crate"), array);
    // The game object must exist before components can be added to it, hence "create" in front.
    EXPECT_EQ(s_GameObjectCalls, (std::vector<std::string>{"create Crate", "add", "add"}));
    EXPECT_EQ(s_AddedTypes, (std::vector<VelmirObject*>{types[0], types[1]}));
    // A game object is its own game object.
    EXPECT_EQ(gameObject->get_gameObject(), gameObject);

    s_GameObjectCalls.clear();
    // A null name is passed through to the binding, and an empty type array adds nothing.
    gameObject->Construct(nullptr, VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibObject), 0));
    EXPECT_EQ(s_GameObjectCalls, (std::vector<std::string>{"create null"}));

    // A null type array fails after the game object was made, which stays.
    s_GameObjectCalls.clear();
    // The array is touched only after creation, so the null reference is raised with "create Kept"
    // already on record.
    std::optional<CoreModuleTests::Raised> raised =
        CatchManaged([&] { gameObject->Construct(VelmirStringNew("Kept"), nullptr); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.NullReferenceException");
    EXPECT_EQ(s_GameObjectCalls, (std::vector<std::string>{"create Kept"}));
}

TEST_F(TypedGenericsTest, InstantiatingNullRaisesTheArgumentError)
{
    // A null original is an error of its own here, while CastOrThrow lets null pass.
    std::optional<CoreModuleTests::Raised> raised =
        CatchManaged([&] { KorvaEngine::InstantiateOfType(nullptr, Classes().gameObject); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.ArgumentException");
    EXPECT_EQ(raised->message, "The Object you want to instantiate is null.");
}

TEST_F(TypedGenericsTest, CastOrThrowPassesNullAndTAndRefusesOthers)
{
    VelmirObject* text = VelmirStringNew("x");
    // Null belongs to every reference type, so it passes whatever class is asked for.
    EXPECT_EQ(KorvaEngine::CastOrThrow(nullptr, Classes().gameObject), nullptr);
    EXPECT_EQ(KorvaEngine::CastOrThrow(text, VelmirGetCorlibClass(kVelmirCorlibString)), text);
    // A mismatch raises an ArgumentException naming both types, not the InvalidCastException that
    // the component lookups raise.
    std::optional<CoreModuleTests::Raised> raised = CatchManaged([&] { KorvaEngine::CastOrThrow(text, Classes().gameObject); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.ArgumentException");
    EXPECT_EQ(raised->message, "The value of type 'System.String' is not a 'KorvaEngine.GameObject'.");
}

TEST_F(TypedGenericsTest, TheAttributeQueryFindsAnInheritedAttribute)
{
    // A behaviour class whose base carries the single-instance attribute.
    VelmirImage* image = VelmirClassGetImage(Classes().behaviour);
    VelmirClass* base = VelmirImageAddClass(image, {.nameSpace = "TypedGenericsTests",
                                                    .name = "Base",
                                                    .parent = Classes().scriptBehaviour,
                                                    .size = sizeof(KorvaEngine::Object)});
    // Only the base carries the attribute. Derived, added below, declares none, so a hit on it can
    // come only from the walk up to its parent.
    VelmirClassBuilder(base).ClassAttribute(Classes().singleInstanceComponent);
    VelmirClass* derived = VelmirImageAddClass(
        image, {.nameSpace = "TypedGenericsTests", .name = "Derived", .parent = base, .size = sizeof(KorvaEngine::Object)});
    VelmirObject* found = KorvaEngine::GetCustomAttributeOfType(derived, Classes().singleInstanceComponent);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(VelmirObjectGetClass(found), Classes().singleInstanceComponent);
    // An attribute found nowhere in the chain gives null and raises nothing.
    EXPECT_EQ(KorvaEngine::GetCustomAttributeOfType(derived, Classes().runInEditMode), nullptr);
}

TEST_F(TypedGenericsTest, AMeshWithoutTheChannelGivesAnEmptyArraySilently)
{
    KorvaEngine::Object* mesh = NewLiveWrapper(Classes().object);
    // The mesh stays readable, so the missing channel is the only reason for the empty result.
    s_MeshHasChannel = false;
    VelmirArray* values = KorvaEngine::GetAllocArrayFromChannel(mesh, Classes().vector3, 1);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(VelmirArrayGetLength(values), 0u);
    // The empty result is still a typed Vector3 array, so callers can use it without a null check
    // or a cast.
    EXPECT_EQ(VelmirObjectGetClass(reinterpret_cast<VelmirObject*>(values)), VelmirArrayClassGet(Classes().vector3, 1));
    EXPECT_TRUE(s_MeshCalls.empty());
    EXPECT_TRUE(CoreModuleTests::RecordedManagedLog().empty());

    // Unreadable data: the engine's error, then an empty array as well.
    s_MeshReadable = false;
    // The channel is still marked as missing, yet the error appears: readability is checked before
    // the channel.
    values = KorvaEngine::GetAllocArrayFromChannel(mesh, Classes().vector3, 1);
    EXPECT_EQ(VelmirArrayGetLength(values), 0u);
    // There is no "read 1" entry, so the data was not requested after the error.
    EXPECT_EQ(s_MeshCalls, std::vector<std::string>{"cannot access 1"});
}

TEST_F(TypedGenericsTest, UvIndexEightLogsAndStoresNothingWhileSevenStores)
{
    KorvaEngine::Object* mesh = NewLiveWrapper(Classes().object);
    VelmirObject* uvs = NewList(3);
    // Valid indices are 0 to 7, so 8 is the first one refused. It is reported in the log and not
    // raised, and s_StoredChannel keeps its -1.
    std::optional<CoreModuleTests::Raised> raised = CatchManaged([&] { KorvaEngine::SetUvsImpl(mesh, 8, 3, uvs); });
    EXPECT_FALSE(raised.has_value());
    EXPECT_EQ(s_StoredChannel, -1);
    ASSERT_EQ(CoreModuleTests::RecordedManagedLog().size(), 1u);
    EXPECT_EQ(CoreModuleTests::RecordedManagedLog()[0].type, 0);
    EXPECT_EQ(CoreModuleTests::RecordedManagedLog()[0].text, "The texture coordinate index must lie between 0 and 7.");

    // The last valid index. UV index 7 is stored in channel 11, four above the index, and the
    // count of 3 is the length of the list.
    KorvaEngine::SetUvsImpl(mesh, 7, 3, uvs);
    EXPECT_EQ(s_StoredChannel, 11);
    EXPECT_EQ(s_StoredDimension, 3);
    EXPECT_EQ(s_StoredCount, 3);
    // A null list counts as empty instead of raising.
    EXPECT_EQ(KorvaEngine::SafeLength(nullptr), 0);
}

TEST_F(TypedGenericsTest, TheChangeDetectingSettersReportOnlyChanges)
{
    KorvaEngine::Vector3 current{1.0f, 2.0f, 3.0f};
    // An equal value reports no change, which lets callers skip the work that follows a change.
    EXPECT_FALSE(KorvaEngine::UI::SetPropertyUtility::SetStruct(current, KorvaEngine::Vector3{1.0f, 2.0f, 3.0f}));
    // The typed equality is exact: a difference far below the vector operator's tolerance is a change.
    EXPECT_TRUE(KorvaEngine::UI::SetPropertyUtility::SetStruct(current, KorvaEngine::Vector3{1.0f, 2.0f, 3.0000002f}));
    // The new value must also be stored, not only reported; 3.0000002f is the next float above 3.
    EXPECT_EQ(current.z, 3.0000002f);
    // Typed equality treats two NaN values as equal, unlike the == operator. With ==, setting NaN
    // again would count as a change each time.
    float nan = std::nanf("");
    EXPECT_FALSE(KorvaEngine::UI::SetPropertyUtility::SetStruct(nan, std::nanf("")));

    // Two separate objects with the same text, to tell equality of content from identity.
    VelmirObject* first = VelmirStringNew("a");
    VelmirObject* equal = VelmirStringNew("a");
    VelmirObject* slot = nullptr;
    EXPECT_FALSE(KorvaEngine::UI::SetPropertyUtility::SetClass(slot, static_cast<VelmirObject*>(nullptr)));
    EXPECT_TRUE(KorvaEngine::UI::SetPropertyUtility::SetClass(slot, first));
    // The texts are equal, so this is no change and the slot keeps the first object, which the
    // next line checks by identity.
    EXPECT_FALSE(KorvaEngine::UI::SetPropertyUtility::SetClass(slot, equal));
    EXPECT_EQ(slot, first);

    int dirty = 0;
    int32_t padding = 4;
    // The callback runs only when the value changes: setting 4 over 4 leaves dirty at 0, and
    // setting 5 raises it to 1.
    EXPECT_FALSE(KorvaEngine::UI::SetLayoutProperty(padding, 4, [&] { ++dirty; }));
    EXPECT_TRUE(KorvaEngine::UI::SetLayoutProperty(padding, 5, [&] { ++dirty; }));
    EXPECT_EQ(dirty, 1);
}
} // namespace
} // namespace TypedGenericsTests
