// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script playable handles and the animation playable wrappers over the engine's real playables: the managed
// type each animation playable answers, the wrappers' kind check and the handles' equality; and the module's
// animation event record that the engine fills. The game's test world runs the scripting runtime with the engine's
// assemblies.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

#include "Managed/Game/Tests/GameTestWorld.h"
#include "Managed/KorvaEngine/AnimationModule/AnimationEvent.h"
#include "Managed/KorvaEngine/AnimationModule/AnimationModule.h"
#include "Managed/KorvaEngine/AnimationModule/AnimationPlayables.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Playables.h"
#include "Managed/KorvaEngine/CoreModule/TypedGenerics.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Animation/AnimationEventDispatch.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationPlayableOutput.h"
#include "Runtime/Animation/Director/AnimationStateMachinePlayables.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/PlayableHandleBindings.h"
#include "Runtime/ScriptComponents/ModuleScriptingClasses.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/Testing/LogCapture.h"

namespace AnimationPlayableWrapperTests
{
namespace
{
using KorvaEngine::Playables::PlayableHandle;
using KorvaEngine::Playables::PlayableOutputHandle;
namespace Animations = KorvaEngine::Animations;

// A managed exception that left a call: its class name and message; empty when nothing was raised.
struct RaisedException
{
    std::string className;
    std::string message;
};

// Runs the call and turns a raised managed exception into plain strings, so a test can compare
// class and message. An empty class name means that nothing was raised. Other C++ exceptions are
// not caught and pass through.
template <typename F> RaisedException CatchRaised(F&& call)
{
    try
    {
        call();
    }
    catch (const VelmirRaisedException& raised)
    {
        VelmirException* exception = raised.GetException();
        return {VelmirClassGetName(VelmirObjectGetClass(exception)), VelmirStringToUTF8(exception->m_Message)};
    }
    return {};
}

// Fixture that gives each test a running script world, a new director manager and one graph.
// Engine playables and their managed wrappers share class names here: an unqualified
// AnimationClipPlayable is the engine's, while Animations::AnimationClipPlayable is the wrapper.
class AnimationPlayableWrapperTest : public GameTests::GameTest
{
protected:
    void SetUp() override
    {
        // The base class goes first, because m_Scripts is used further down.
        GameTest::SetUp();
        // The engine's assemblies as the player lists them; their lookups of classes that other subsystems bring
        // log.
        dynamic_array<core::string> names(kMemTempAlloc);
        // Runs parallel to names: entry i is the type of assembly i, so both lists must grow
        // together.
        dynamic_array<int32_t> types(kMemTempAlloc);
        for (const char* name :
             {KorvaEngine::kEngineFacadeAssembly, KorvaEngine::kCoreModuleAssembly, KorvaEngine::kAnimationModuleAssembly})
        {
            names.push_back(core::string(name));
            types.push_back(2);
        }
        // The list has to be set before AwakeAfterLoad, which works from it.
        m_Scripts->SetAssemblyList(names, types);
        {
            // Holds back the messages logged in this scope, so that they do not mix with the
            // output of the test. Fetching the animation classes is inside it for the same reason.
            LogCapture log;
            m_Scripts->AwakeAfterLoad(0);
            GetAnimationScriptingClasses();
        }
        RegisterPlayableHandleBindings();
        // Remembers whether a director manager existed before it is replaced, so that TearDown can
        // leave the process as it was found. Each test then starts from a manager without graphs
        // of earlier tests.
        m_HadDirector = GetDirectorManagerPtr() != nullptr;
        DestroyDirectorManager();
        CreateDirectorManager();
        m_Graph = GetDirectorManager().CreateGraph("Wrappers");
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the test's director manager goes first, a new one is created
        // only if there was one before, and the base class ends last.
        DestroyDirectorManager();
        if (m_HadDirector)
            CreateDirectorManager();
        GameTest::TearDown();
    }
    // Copies the engine's handle bit for bit into the script's type. This compiles only while both
    // types have the same size and are trivially copyable.
    static PlayableHandle ScriptHandle(Playable* playable) { return std::bit_cast<PlayableHandle>(playable->GetHandle()); }
    static const char* ManagedTypeName(Playable* playable)
    {
        ScriptingClassPtr klass = playable->GetPlayableType();
        // A playable without a managed class gives a readable text, so a failed comparison shows
        // what is wrong.
        return klass != nullptr ? VelmirClassGetName(klass) : "(none)";
    }
    template <typename T> T* Make() { return CreateAnimationPlayable<T>(*m_Graph, nullptr); }

    // Created through the director manager in SetUp and not deleted by the fixture itself.
    PlayableGraph* m_Graph = nullptr;
    bool m_HadDirector = false;
};
} // namespace

TEST_F(AnimationPlayableWrapperTest, EachAnimationPlayableAnswersItsManagedWrapperType)
{
    struct Case
    {
        Playable* playable;
        const char* typeName;
    };
    // Each row pairs an engine playable with the managed class it must answer. The relation is not
    // one to one, as two rows share AnimationMixerPlayable.
    const Case cases[] = {
        {Make<AnimationClipPlayable>(), "AnimationClipPlayable"},
        {Make<AnimationMixerPlayable>(), "AnimationMixerPlayable"},
        {Make<AnimationLayerMixerPlayable>(), "AnimationLayerMixerPlayable"},
        {Make<AnimatorControllerPlayable>(), "AnimatorControllerPlayable"},
        // The blend tree and the state machine mixer answer the mixer's class.
        {Make<AnimationStateMachineMixerPlayable>(), "AnimationMixerPlayable"},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(ManagedTypeName(c.playable), c.typeName);
        // The script handle asks the same through its binding.
        const PlayableHandle handle = ScriptHandle(c.playable);
        EXPECT_TRUE(handle.IsValid()) << c.typeName;
        // Compares type objects, not names: the answer through the script binding must be the very
        // object that belongs to the playable's own class.
        EXPECT_EQ(handle.GetPlayableType(), KorvaEngine::TypeObjectOf(c.playable->GetPlayableType())) << c.typeName;
    }
    AnimationPlayableOutput* output = CreateAnimationPlayableOutput(*m_Graph, "Output");
    EXPECT_EQ(output->GetPlayableOutputType(), KorvaEngine::GetAnimationModuleClasses().animationPlayableOutput);
    EXPECT_STREQ(VelmirClassGetNamespace(output->GetPlayableOutputType()), "KorvaEngine.Animations");
}

TEST_F(AnimationPlayableWrapperTest, AWrapperKeepsAHandleOfItsKindOrAnInvalidOneAndRefusesAnother)
{
    AnimationClipPlayable* clip = Make<AnimationClipPlayable>();
    AnimationMixerPlayable* mixer = Make<AnimationMixerPlayable>();
    // A copy by value, so it can still be used after the playable is destroyed near the end of
    // this test.
    const PlayableHandle clipHandle = ScriptHandle(clip);

    Animations::AnimationClipPlayable first{};
    Animations::AnimationClipPlayable second{};
    first.Construct(clipHandle);
    second.Construct(clipHandle);
    EXPECT_TRUE(first.GetHandle().Equals(clipHandle));
    EXPECT_TRUE(first.Equals(second));

    // Another version of the same node is an invalid handle: kept unchanged, and not equal.
    Animations::AnimationClipPlayable otherVersion{};
    otherVersion.Construct(PlayableHandle{clipHandle.m_Handle, clipHandle.m_Version + 2});
    // The kind check concerns valid handles only. An invalid one is stored as it is, including its
    // version, and nothing is raised.
    EXPECT_EQ(otherVersion.GetHandle().m_Version, clipHandle.m_Version + 2);
    EXPECT_FALSE(otherVersion.Equals(first));

    // The null handle gives the wrapper's null value.
    Animations::AnimationClipPlayable null{};
    null.Construct(PlayableHandle::get_Null());
    EXPECT_TRUE(null.Equals(Animations::AnimationClipPlayable::get_Null()));
    EXPECT_TRUE(Animations::AnimationClipPlayable::get_Null().GetHandle().Equals(PlayableHandle::get_Null()));

    // A mixer's handle is refused and nothing is stored; the mixer wrapper takes it.
    Animations::AnimationClipPlayable refused{};
    const RaisedException cast = CatchRaised([&] { refused.Construct(ScriptHandle(mixer)); });
    EXPECT_EQ(cast.className, "InvalidCastException");
    EXPECT_EQ(cast.message, "Incompatible handle: the playable is not an AnimationClipPlayable.");
    // The check comes before the store: after the exception the wrapper still has no node.
    EXPECT_EQ(refused.GetHandle().m_Handle, nullptr);
    Animations::AnimationMixerPlayable mixerWrapper{};
    EXPECT_EQ(CatchRaised([&] { mixerWrapper.Construct(ScriptHandle(mixer)); }).className, "");

    // Once the clip playable is gone its handle is invalid and kept without a check.
    m_Graph->DestroyPlayable(clip->GetHandle());
    // DestroyPlayable alone is not relied on here; the pending playables are destroyed explicitly
    // before the old handle is expected to be invalid.
    m_Graph->DestroyPendingPlayables();
    EXPECT_FALSE(clipHandle.IsValid());
    // A mixer wrapper is used on purpose. While the clip was alive its handle would have been the
    // wrong kind here, but as an invalid handle it is taken without an exception.
    Animations::AnimationMixerPlayable stale{};
    EXPECT_EQ(CatchRaised([&] { stale.Construct(clipHandle); }).className, "");
    EXPECT_TRUE(stale.GetHandle().Equals(clipHandle));
}

TEST_F(AnimationPlayableWrapperTest, TheControllerWrapperNeverReplacesAValidHandle)
{
    AnimatorControllerPlayable* controller = Make<AnimatorControllerPlayable>();
    AnimatorControllerPlayable* other = Make<AnimatorControllerPlayable>();
    Animations::AnimatorControllerPlayable wrapper{};
    wrapper.Construct(ScriptHandle(controller));
    EXPECT_TRUE(wrapper.GetHandle().Equals(ScriptHandle(controller)));

    // SetHandle refuses because the wrapper's current handle is valid, although the new one is of
    // the right kind. The old handle has to survive the refusal.
    const RaisedException replaced = CatchRaised([&] { wrapper.SetHandle(ScriptHandle(other)); });
    EXPECT_EQ(replaced.className, "InvalidOperationException");
    EXPECT_EQ(replaced.message, "Cannot set the handle: this AnimatorControllerPlayable already holds a valid playable.");
    EXPECT_TRUE(wrapper.GetHandle().Equals(ScriptHandle(controller)));

    // Built through SetHandle, the kind check still holds.
    Animations::AnimatorControllerPlayable wrongKind{};
    const RaisedException cast = CatchRaised([&] { wrongKind.Construct(ScriptHandle(Make<AnimationClipPlayable>())); });
    EXPECT_EQ(cast.className, "InvalidCastException");
    EXPECT_EQ(cast.message, "Incompatible handle: the playable is not an AnimatorControllerPlayable.");
    // This asks for more than a null node: the version has to match the null handle as well, so a
    // handle of node 0 and version 0 would not pass.
    EXPECT_TRUE(wrongKind.GetHandle().Equals(PlayableHandle::get_Null()));
}

TEST_F(AnimationPlayableWrapperTest, HandlesAreEqualByNodeAndVersionAndOnlyToTheirOwnKind)
{
    const PlayableHandle live = ScriptHandle(Make<AnimationMixerPlayable>());
    const PlayableHandle copy = live;
    EXPECT_TRUE(PlayableHandle::op_Equality(live, copy));
    // Equal handles must have equal hash codes, or script collections that look them up by hash
    // would miss them.
    EXPECT_EQ(live.GetHashCode(), copy.GetHashCode());
    EXPECT_TRUE(PlayableHandle::op_Inequality(live, PlayableHandle{live.m_Handle, live.m_Version + 1}));

    // The null handle is node 0 with every version bit set, not node 0 with version 0.
    EXPECT_FALSE(PlayableHandle::get_Null().Equals(PlayableHandle{nullptr, 0}));
    EXPECT_FALSE(PlayableHandle::get_Null().IsValid());
    EXPECT_TRUE(KorvaEngine::Playables::Playable::get_Null().GetHandle().Equals(PlayableHandle::get_Null()));
    EXPECT_TRUE(KorvaEngine::Playables::PlayableOutput::get_Null().GetHandle().Equals(PlayableOutputHandle::get_Null()));

    // Equality with an object: only a boxed handle of the same kind.
    const KorvaEngine::CoreModuleClasses& classes = KorvaEngine::GetCoreModuleClasses();
    VelmirObject* boxedHandle = VelmirValueBox(classes.playableHandle, &copy);
    // Has the node and version of the live playable handle but the other handle type. A comparison
    // that looked only at the bits would wrongly call the two equal.
    const PlayableOutputHandle sameBits{live.m_Handle, live.m_Version};
    VelmirObject* boxedOutputHandle = VelmirValueBox(classes.playableOutputHandle, &sameBits);
    EXPECT_TRUE(live.Equals(boxedHandle));
    EXPECT_FALSE(live.Equals(boxedOutputHandle));
    // The cast selects the overload that takes an object; a null object equals no handle.
    EXPECT_FALSE(live.Equals(static_cast<VelmirObject*>(nullptr)));
    // Confirms that the boxed output handle is itself intact, so the refusal above comes from its
    // kind and not from its content.
    EXPECT_TRUE(sameBits.Equals(boxedOutputHandle));
}

// The module brings the AnimationEvent class the engine's table names: script code builds it empty, and the engine
// fills the same class when a clip event goes to a function taking one.
TEST_F(AnimationPlayableWrapperTest, TheModulesAnimationEventStartsEmptyAndIsTheOneTheEngineFills)
{
    VelmirClass* eventClass = KorvaEngine::GetAnimationModuleClasses().animationEvent;
    ASSERT_NE(eventClass, nullptr);
    // Both lookups must lead to the same class object, or the engine would fill a layout other
    // than the one script code reads.
    EXPECT_EQ(GetAnimationScriptingClasses().animationEvent, eventClass);

    const VelmirMethod* constructor = nullptr;
    void* iterator = nullptr;
    // Walks all methods until the iterator gives null and keeps the one named .ctor. If there were
    // several, the last would be used.
    while (const VelmirMethod* method = VelmirClassGetMethods(eventClass, &iterator))
        if (std::strcmp(VelmirMethodGetName(method), ".ctor") == 0)
            constructor = method;
    ASSERT_NE(constructor, nullptr);
    // Creating the object does not run its constructor, so the constructor is invoked separately
    // below. An exception from it comes back through the last argument and is not thrown.
    auto* built = static_cast<KorvaEngine::AnimationEvent*>(VelmirObjectNew(eventClass));
    VelmirException* exception = nullptr;
    VelmirRuntimeInvoke(constructor, built, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(built->m_Time, 0.0f);
    // The strings must be empty but not null, so they are asserted before they are converted.
    ASSERT_NE(built->m_FunctionName, nullptr);
    ASSERT_NE(built->m_StringParameter, nullptr);
    EXPECT_EQ(VelmirStringToUTF8(built->m_FunctionName), "");
    EXPECT_EQ(VelmirStringToUTF8(built->m_StringParameter), "");
    EXPECT_EQ(built->m_ObjectReferenceParameter, nullptr);
    EXPECT_EQ(built->m_FloatParameter, 0.0f);
    EXPECT_EQ(built->m_IntParameter, 0);
    EXPECT_EQ(built->m_MessageOptions, 0);
    EXPECT_EQ(built->m_Source, 0);
    EXPECT_EQ(built->m_StateSender, nullptr);
    EXPECT_EQ(built->m_ClipInstanceID, 0);

    ::AnimationEvent event;
    event.time = 0.25f;
    event.functionName = "Jump";
    // Arrives in the managed object as m_StringParameter.
    event.data = "high";
    event.floatParameter = 1.5f;
    event.intParameter = 7;
    event.messageOptions = 3;
    KorvaEngine::AnimatorStateInfo state{};
    state.m_Name = 11;
    state.m_Loop = true;
    // The two values end up in different fields: 42 as m_ClipInstanceID and 0.5 as m_ClipWeight.
    const AnimationEventClipInfo clip{42, 0.5f};
    auto* filled = static_cast<KorvaEngine::AnimationEvent*>(VelmirObjectNew(eventClass));
    // FillManagedEvent writes the fields and not the object header, so it gets the address just
    // past the header. The object was created without running its constructor, so what the checks
    // below find does not come from there.
    FillManagedEvent(event, AnimationEventSender{nullptr, &state, &clip},
                     reinterpret_cast<uint8_t*>(filled) + kVelmirObjectHeaderSize);
    EXPECT_EQ(filled->m_Time, 0.25f);
    EXPECT_EQ(VelmirStringToUTF8(filled->m_FunctionName), "Jump");
    EXPECT_EQ(VelmirStringToUTF8(filled->m_StringParameter), "high");
    EXPECT_EQ(filled->m_ObjectReferenceParameter, nullptr);
    EXPECT_EQ(filled->m_FloatParameter, 1.5f);
    EXPECT_EQ(filled->m_IntParameter, 7);
    EXPECT_EQ(filled->m_MessageOptions, 3);
    // A constructed event has source 0. Here, with a null first sender entry but an animator state
    // and clip information, the source is 2 and m_StateSender stays null.
    EXPECT_EQ(filled->m_Source, 2);
    EXPECT_EQ(filled->m_StateSender, nullptr);
    EXPECT_EQ(filled->m_AnimatorStateInfo.m_Name, 11);
    EXPECT_TRUE(filled->m_AnimatorStateInfo.m_Loop);
    EXPECT_EQ(filled->m_ClipInstanceID, 42);
    EXPECT_EQ(filled->m_ClipWeight, 0.5f);
}
} // namespace AnimationPlayableWrapperTests
