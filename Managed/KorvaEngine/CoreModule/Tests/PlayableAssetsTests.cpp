// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Script-defined playable assets and behaviours over the managed bases: the engine's two entry points called by
// name as the engine calls them, the defaults of duration and outputs, the bindings' statics and the behaviour's
// member-wise clone.
#include "Managed/KorvaEngine/CoreModule/PlayableAssets.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"

namespace CoreModuleTests
{
namespace
{
using KorvaEngine::GetCoreModuleClasses;
using KorvaEngine::Playables::Playable;
using KorvaEngine::Playables::PlayableAsset;
using KorvaEngine::Playables::PlayableBehaviour;
using KorvaEngine::Playables::PlayableBinding;
using KorvaEngine::Playables::PlayableGraph;
using KorvaEngine::Playables::PlayableHandle;

// Only the addresses of these two integers matter: they act as distinct native nodes inside
// handles, and their values are not read.
int s_PlayableNode = 0;
int s_GraphNode = 0;

// What the script asset's CreatePlayable saw.
struct CreateCall
{
    // Copied by value, so a test can compare the node and version after the call has returned.
    PlayableGraph graph;
    VelmirObject* owner;
};
// Filled by TimedAsset alone and cleared in SetUp; an empty list therefore proves that the
// script's CreatePlayable was not reached.
std::vector<CreateCall> s_CreateCalls;

// A script asset that times itself and hands out one playable.
struct TimedAsset : PlayableAsset
{
    // Registered as a managed field by the loader and set directly by the duration test.
    double m_Length;
    Playable CreatePlayable(PlayableGraph graph, KorvaEngine::GameObject* owner)
    {
        s_CreateCalls.push_back({graph, reinterpret_cast<VelmirObject*>(owner)});
        // Version 6 differs from the 2 of UntimedAsset and from the 77 that CreateThroughEngine
        // puts in its result beforehand, so the returned handle tells which code produced it.
        return Playable{PlayableHandle{&s_PlayableNode, 6}};
    }
    double get_duration() { return m_Length; }
};

// A script asset that keeps the base's duration and outputs.
struct UntimedAsset : PlayableAsset
{
    Playable CreatePlayable(PlayableGraph, KorvaEngine::GameObject*) { return Playable{PlayableHandle{&s_PlayableNode, 2}}; }
};

// A script behaviour with a value field and a reference field.
struct CounterBehaviour : PlayableBehaviour
{
    // A plain value, so a clone must hold its own copy.
    int32_t m_Count;
    // A reference, so a clone must point at the same object as the original.
    VelmirObject* m_Target;
};

// These three are null until LoadPlayableAssetTestTypes has run; tests may use them once SetUp has
// opened the assembly.
VelmirClass* s_TimedAsset = nullptr;
VelmirClass* s_UntimedAsset = nullptr;
VelmirClass* s_CounterBehaviour = nullptr;

// Describes the three C++ structs above to the runtime as managed classes deriving from the
// engine's playable bases. It reads the core module's class table, so that table must be filled
// before this runs.
void LoadPlayableAssetTestTypes(VelmirImage* image)
{
    const KorvaEngine::CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* playableType = VelmirClassGetType(c.playable);
    const VelmirType* graphType = VelmirClassGetType(c.playableGraph);
    const VelmirType* ownerType = VelmirClassGetType(c.gameObject);
    const VelmirType* doubleType = VelmirCorlibType(kVelmirCorlibDouble);
    // Virtual methods whose name and signature match the base's take over its slot, which is how
    // the engine's entry points reach the script's code.
    constexpr uint32_t kOverride = kVelmirMethodAttributePublic | kVelmirMethodAttributeVirtual;
    constexpr uint32_t kGetterOverride = kOverride | kVelmirMethodAttributeSpecialName;
    // The size is that of the C++ struct, so that an allocated object has room for the inherited
    // fields as well as m_Length.
    s_TimedAsset = VelmirImageAddClass(
        image, {.nameSpace = "Tests", .name = "TimedAsset", .parent = c.playableAsset, .size = sizeof(TimedAsset)});
    VelmirClassBuilder(s_TimedAsset)
        .Field("m_Length", doubleType, &TimedAsset::m_Length)
        .Method<&TimedAsset::CreatePlayable>("CreatePlayable", playableType, {{graphType, "graph"}, {ownerType, "owner"}},
                                             kOverride)
        .Method<&TimedAsset::get_duration>("get_duration", doubleType, {}, kGetterOverride);
    // Registers no get_duration and no get_outputs, so virtual calls to them resolve to the base
    // class; two tests rely on this.
    s_UntimedAsset = VelmirImageAddClass(
        image, {.nameSpace = "Tests", .name = "UntimedAsset", .parent = c.playableAsset, .size = sizeof(UntimedAsset)});
    VelmirClassBuilder(s_UntimedAsset)
        .Method<&UntimedAsset::CreatePlayable>("CreatePlayable", playableType, {{graphType, "graph"}, {ownerType, "owner"}},
                                               kOverride);
    // Both fields are declared with their managed types, an Int32 and an Object, at the offsets of
    // the C++ members.
    s_CounterBehaviour = VelmirImageAddClass(
        image,
        {.nameSpace = "Tests", .name = "CounterBehaviour", .parent = c.playableBehaviour, .size = sizeof(CounterBehaviour)});
    VelmirClassBuilder(s_CounterBehaviour)
        .Field("m_Count", VelmirCorlibType(kVelmirCorlibInt32), &CounterBehaviour::m_Count)
        .Field("m_Target", VelmirCorlibType(kVelmirCorlibObject), &CounterBehaviour::m_Target);
}

int s_NativeAsset = 0;

// Sets the wrapper's native pointer, the one effect the constructor test looks for.
void CreateScriptableObjectStandIn(KorvaEngine::ScriptableObject* self)
{
    self->m_CachedPtr = &s_NativeAsset;
}

class PlayableAssetsTest : public CoreModuleTest
{
protected:
    // The assembly has to be registered before it can be opened by name, and opening it is what
    // makes the test classes available. A failed ASSERT here keeps GoogleTest from running the
    // test body, so no test runs with null class pointers.
    void SetUp() override
    {
        // SetUp runs for every test, but the registration is made once per process; the flag is
        // static so that it outlives the fixture object.
        static bool registered = false;
        if (!registered)
        {
            VelmirRegisterAssembly("PlayableAssetTests.dll", &LoadPlayableAssetTestTypes);
            registered = true;
        }
        CoreModuleTest::SetUp();
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), "PlayableAssetTests.dll"), nullptr);
        s_CreateCalls.clear();
    }

    // Internal_CreatePlayable called by name, as the engine's class table calls it.
    static Playable CreateThroughEngine(VelmirObject* asset, PlayableGraph graph, VelmirObject* owner)
    {
        Playable result{PlayableHandle{&s_GraphNode, 77}}; // overwritten by the call
        // The entry point takes the result's address as a pointer-sized value. Arguments of value
        // type are passed by address, so what goes in the array is the address of the variable
        // that holds the address.
        void* address = &result;
        // Objects go in as their own pointers, while the graph, a value type, goes in by address.
        void* arguments[] = {asset, &graph, owner, &address};
        VelmirException* exception = nullptr;
        // The null after the method is the receiver: the entry point is static and gets the asset
        // as its first argument.
        VelmirRuntimeInvoke(FindMethod(GetCoreModuleClasses().playableAsset, "Internal_CreatePlayable"), nullptr, arguments,
                            &exception);
        // Invoke reports a raised exception through the out parameter instead of throwing, so it
        // has to be checked before the result means anything.
        EXPECT_EQ(exception, nullptr) << VelmirExceptionMessage(exception);
        return result;
    }

    static double DurationThroughEngine(VelmirObject* asset)
    {
        // A value that no test expects, so a call that wrote nothing would be seen.
        double result = -1.0;
        void* address = &result;
        // Same passing rule as for the creation call: the asset directly, the result address one
        // level deeper.
        void* arguments[] = {asset, &address};
        VelmirException* exception = nullptr;
        VelmirRuntimeInvoke(FindMethod(GetCoreModuleClasses().playableAsset, "Internal_GetPlayableAssetDuration"), nullptr,
                            arguments, &exception);
        EXPECT_EQ(exception, nullptr) << VelmirExceptionMessage(exception);
        return result;
    }
};
} // namespace

// The engine looks these names up as strings, so renaming a class, method or field would compile
// and still break it; this test pins the names.
TEST_F(PlayableAssetsTest, TheEngineFindsTheClassesAndEntryPointsByName)
{
    VelmirImage* image = GetCoreModuleClasses().image;
    for (const char* name : {"PlayableGraph", "PlayableBinding", "PlayableAsset", "PlayableBehaviour"})
        EXPECT_NE(VelmirClassFromName(image, "KorvaEngine.Playables", name), nullptr) << name;
    VelmirClass* asset = GetCoreModuleClasses().playableAsset;
    EXPECT_TRUE(VelmirClassIsSubclassOf(asset, GetCoreModuleClasses().scriptableObject, false));
    EXPECT_TRUE(HasMethodNamed(asset, "Internal_CreatePlayable"));
    EXPECT_TRUE(HasMethodNamed(asset, "Internal_GetPlayableAssetDuration"));
    // The field is looked up in the metadata and not through C++, which shows that it was
    // registered under this name.
    EXPECT_NE(VelmirClassGetFieldFromName(GetCoreModuleClasses().playableBinding, "m_SourceBindingType"), nullptr);

    // The output-creation delegate: (graph, name) -> PlayableOutput.
    const VelmirMethod* invoke = VelmirDelegateTypeGetInvoke(GetCoreModuleClasses().playableBindingCreateOutputMethod);
    // An assertion and not an expectation, because the next two lines use the pointer.
    ASSERT_NE(invoke, nullptr);
    EXPECT_EQ(VelmirMethodGetParamCount(invoke), 2);
    EXPECT_EQ(VelmirMethodGetReturnType(invoke), VelmirClassGetType(GetCoreModuleClasses().playableOutput));
}

// Both statics are filled at run time, and each must be right for C++ code as well as for code
// that goes through the metadata.
TEST_F(PlayableAssetsTest, TheBindingStaticsAreAnEmptyArrayAndInfinity)
{
    ASSERT_NE(PlayableBinding::None, nullptr);
    EXPECT_EQ(VelmirArrayGetLength(PlayableBinding::None), 0u);
    // An empty array still has an element type; it must be a one-dimensional array of
    // PlayableBinding.
    EXPECT_EQ(VelmirObjectGetClass(reinterpret_cast<VelmirObject*>(PlayableBinding::None)),
              VelmirArrayClassGet(GetCoreModuleClasses().playableBinding, 1));
    EXPECT_TRUE(std::isinf(PlayableBinding::DefaultDuration) && PlayableBinding::DefaultDuration > 0);
    // Reads the field's static storage by bytes and compares it with the C++ member, so both views
    // have to agree on the value.
    double stored = 0;
    std::memcpy(
        &stored,
        VelmirFieldGetStaticAddress(VelmirClassGetFieldFromName(GetCoreModuleClasses().playableBinding, "DefaultDuration")),
        sizeof(stored));
    EXPECT_EQ(stored, PlayableBinding::DefaultDuration);
}

// Follows one creation from the static entry point through the virtual call into TimedAsset and
// back out through the result address.
TEST_F(PlayableAssetsTest, CreatingAPlayableCallsTheScriptAssetWithTheGraphAndOwner)
{
    auto* asset = static_cast<TimedAsset*>(NewLiveWrapper(s_TimedAsset));
    KorvaEngine::Object* owner = NewLiveWrapper(GetCoreModuleClasses().gameObject);
    // Version 8 appears in no other handle of this test, so finding it in the recorded call shows
    // that the graph was passed on whole.
    const PlayableGraph graph{&s_GraphNode, 8};

    const Playable created = CreateThroughEngine(asset, graph, owner);

    // Equality covers the node and the version, so the placeholder with s_GraphNode and 77 would
    // not match.
    EXPECT_TRUE(created.Equals(Playable{PlayableHandle{&s_PlayableNode, 6}}));
    // Stops the test if nothing was recorded, as the lines below index the first entry.
    ASSERT_EQ(s_CreateCalls.size(), 1u);
    EXPECT_EQ(s_CreateCalls[0].graph.m_Handle, &s_GraphNode);
    EXPECT_EQ(s_CreateCalls[0].graph.m_Version, 8u);
    EXPECT_EQ(s_CreateCalls[0].owner, owner);
}

// The entry point must use the engine's null test, not a plain pointer comparison: the second
// asset is a real managed object whose native pointer is null.
TEST_F(PlayableAssetsTest, AnAssetThatComparesEqualToNullGivesTheNullPlayableWithoutBeingCalled)
{
    auto* destroyed = static_cast<TimedAsset*>(VelmirObjectNew(s_TimedAsset)); // no native object: engine-null
    for (VelmirObject* asset : {static_cast<VelmirObject*>(nullptr), static_cast<VelmirObject*>(destroyed)})
    {
        // Graph version 0 and a null owner are accepted here, since the asset check ends the call
        // before they are used.
        const Playable created = CreateThroughEngine(asset, PlayableGraph{&s_GraphNode, 0}, nullptr);
        EXPECT_TRUE(created.Equals(Playable::get_Null()));
        // The null playable carries a version with all bits set, so a handle that was merely
        // zeroed is not equal to it.
        EXPECT_FALSE(created.Equals(Playable{PlayableHandle{nullptr, 0}}));
    }
    EXPECT_TRUE(s_CreateCalls.empty());
}

// One asset overrides get_duration and the other inherits it, and the same entry point serves both
// through the virtual call.
TEST_F(PlayableAssetsTest, TheDurationIsTheAssetsOwnOrPositiveInfinity)
{
    auto* timed = static_cast<TimedAsset*>(NewLiveWrapper(s_TimedAsset));
    timed->m_Length = 2.5;
    EXPECT_EQ(DurationThroughEngine(timed), 2.5);

    // UntimedAsset has no override, so the value comes from the base class.
    const double untimed = DurationThroughEngine(NewLiveWrapper(s_UntimedAsset));
    EXPECT_TRUE(std::isinf(untimed) && untimed > 0) << untimed;
}

// Checks the base's get_outputs on a script class that does not override it.
TEST_F(PlayableAssetsTest, AnAssetWithoutOutputsListsTheEmptyBindings)
{
    VelmirObject* asset = NewLiveWrapper(s_UntimedAsset);
    // Looks the method up on the base class and then resolves it for the object's own class, as a
    // virtual call would.
    const VelmirMethod* outputs =
        VelmirObjectGetVirtualMethod(asset, FindMethod(GetCoreModuleClasses().playableAsset, "get_outputs"));
    VelmirException* exception = nullptr;
    VelmirObject* result = VelmirRuntimeInvoke(outputs, asset, nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
    // Compares identity, not content: the base returns the shared None array itself and does not
    // allocate another empty one.
    EXPECT_EQ(result, reinterpret_cast<VelmirObject*>(PlayableBinding::None));
}

// Calls the entry points directly with bad arguments. A null result address raises an
// ArgumentException from both; a null asset raises only from the duration call, while the creation
// call answers it with the null playable.
TEST_F(PlayableAssetsTest, TheEntryPointsRefuseAZeroResultAddressAndANullDurationAsset)
{
    VelmirObject* asset = NewLiveWrapper(s_TimedAsset);
    // The asset is live, so the null result address is the only thing that can be refused here.
    std::optional<Raised> create = CatchManaged(
        [&] { PlayableAsset::Internal_CreatePlayable(static_cast<PlayableAsset*>(asset), PlayableGraph{}, nullptr, nullptr); });
    ASSERT_TRUE(create.has_value());
    EXPECT_EQ(create->className, "System.ArgumentException");
    std::optional<Raised> duration =
        CatchManaged([&] { PlayableAsset::Internal_GetPlayableAssetDuration(static_cast<PlayableAsset*>(asset), nullptr); });
    ASSERT_TRUE(duration.has_value());
    EXPECT_EQ(duration->className, "System.ArgumentException");
    // The address was refused before the script's CreatePlayable could run.
    EXPECT_TRUE(s_CreateCalls.empty());

    // A valid address this time, which leaves the null asset as the cause of the exception.
    double result = 0;
    std::optional<Raised> nullAsset = CatchManaged([&] { PlayableAsset::Internal_GetPlayableAssetDuration(nullptr, &result); });
    ASSERT_TRUE(nullAsset.has_value());
    EXPECT_EQ(nullAsset->className, "System.NullReferenceException");
}

// The playable asset adds no construction of its own that replaces the base's: running its
// constructor must end in the ScriptableObject binding, which sets the native pointer.
TEST_F(PlayableAssetsTest, TheAssetConstructorIsTheScriptableObjectConstructor)
{
    VelmirAddInternalCall("KorvaEngine.ScriptableObject::CreateScriptableObject",
                          reinterpret_cast<const void*>(&CreateScriptableObjectStandIn));
    // Only allocates; the constructor runs in VelmirRuntimeObjectInit below.
    VelmirObject* asset = VelmirObjectNew(s_TimedAsset);
    VelmirException* exception = nullptr;
    VelmirRuntimeObjectInit(asset, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(static_cast<TimedAsset*>(asset)->m_CachedPtr, &s_NativeAsset);
}

// Clone is called on the base class's method but must copy the fields that the script class added,
// so it has to work from the object's real class and size.
TEST_F(PlayableAssetsTest, CloningABehaviourCopiesEveryFieldIntoANewObjectOfItsClass)
{
    auto* behaviour = static_cast<CounterBehaviour*>(VelmirObjectNew(s_CounterBehaviour));
    // Any managed object would do as the target, as only its identity is compared.
    VelmirObject* target = VelmirObjectNew(s_CounterBehaviour);
    behaviour->m_Count = 41;
    behaviour->m_Target = target;

    VelmirException* exception = nullptr;
    // Resolved for the object's own class, so a script's override would be honoured;
    // CounterBehaviour has none and gets the base's Clone.
    VelmirObject* clone = VelmirRuntimeInvoke(
        VelmirObjectGetVirtualMethod(behaviour, FindMethod(GetCoreModuleClasses().playableBehaviour, "Clone")), behaviour,
        nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, behaviour);
    // The clone has the script's class, not PlayableBehaviour, which is what makes the casts below
    // valid.
    EXPECT_EQ(VelmirObjectGetClass(clone), s_CounterBehaviour);
    EXPECT_EQ(static_cast<CounterBehaviour*>(clone)->m_Count, 41);
    EXPECT_EQ(static_cast<CounterBehaviour*>(clone)->m_Target, target) << "references are shared, not cloned";
    // Changing the original afterwards shows that the clone has its own storage: its count stays
    // at 41.
    behaviour->m_Count = 1;
    EXPECT_EQ(static_cast<CounterBehaviour*>(clone)->m_Count, 41);
}
} // namespace CoreModuleTests
