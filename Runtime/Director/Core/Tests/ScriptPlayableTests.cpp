// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Script playables against a small test assembly: a stand-in for the managed PlayableBehaviour base, a behaviour
// that overrides some callbacks and has fields of every kind, and one that overrides nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Director/Core/AnimatedPropertyEvaluator.h"
#include "Runtime/Director/Core/PlayableHandleBindings.h"
#include "Runtime/Director/Core/ScriptPlayable.h"
#include "Runtime/Director/Core/Tests/DirectorTestSupport.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/LogCapture.h"

namespace DirectorTests
{
namespace
{
constexpr const char* kScriptPlayableTestAssembly = "KorvaDirectorTests.dll";

struct ScriptCallRecord
{
    std::string name;
    ScriptFrameData frame;
    float fieldAtCall; // the recorder's m_Float when the callback ran
};
// One list for every recorder object, so the order of calls is kept across playables. SetUp
// empties it, since the tests compare whole sequences.
std::vector<ScriptCallRecord> s_ScriptCalls;

// Embedded by value in the recorder, so that a dotted path such as "m_Nested.y" has something to
// resolve to.
struct NestedValue
{
    float x;
    float y;
};

// The managed PlayableBehaviour stand-in: its own field and callback never count.
struct BehaviourBase : VelmirObject
{
    float m_BaseField;
    // If the dispatcher ever picked up the base's method, this entry would turn up in the list and
    // break the exact comparisons of call names.
    void PrepareData(ScriptPlayableHandle, ScriptFrameData frame) { s_ScriptCalls.push_back({"base PrepareData", frame, 0.0f}); }
};

// The C++ layout behind the managed Recorder class. The fields are registered through pointers to
// these members, so metadata and struct stay in step when a member moves. It declares neither
// PrepareData nor ProcessFrame, and the resolve test needs both of those entries to be null.
struct RecorderBehaviour : BehaviourBase
{
    float m_Float;
    double m_Double;
    bool m_Bool;
    int32_t m_Int;
    NestedValue m_Nested;

    // Copies m_Float at the moment of the call. A write that came after the callback would not
    // show in the record, which is how the animation test proves the order.
    void Record(const char* name, const ScriptFrameData& frame) { s_ScriptCalls.push_back({name, frame, m_Float}); }
    void OnGraphStart(ScriptPlayableHandle) { Record("OnGraphStart", ScriptFrameData{}); }
    void OnGraphStop(ScriptPlayableHandle) { Record("OnGraphStop", ScriptFrameData{}); }
    void OnPlayableDestroy(ScriptPlayableHandle) { Record("OnPlayableDestroy", ScriptFrameData{}); }
    void PrepareFrame(ScriptPlayableHandle, ScriptFrameData frame) { Record("PrepareFrame", frame); }
    void OnBehaviourPlay(ScriptPlayableHandle, ScriptFrameData frame) { Record("OnBehaviourPlay", frame); }
    void OnBehaviourPause(ScriptPlayableHandle, ScriptFrameData frame) { Record("OnBehaviourPause", frame); }
};

// Set by the loader below, so they are null until the test assembly has been loaded. SetUp opens
// the assembly before it reads any of them.
VelmirClass* s_BehaviourBaseClass = nullptr;
VelmirClass* s_RecorderClass = nullptr;
VelmirClass* s_SilentClass = nullptr;
VelmirClass* s_OtherRecorderClass = nullptr;

// Builds the classes in order of need: the value types first, because the method signatures take
// their types, then the base, then the classes that name it or each other as parent.
void LoadScriptPlayableTestAssembly(VelmirImage* image)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    // A pointer at offset 0 and a 32-bit version at offset 8 end at 12; alignment to 8 bytes
    // rounds the size up to 16.
    VelmirClass* handleClass = VelmirImageAddClass(
        image, {.nameSpace = "Korva.DirectorTests", .name = "PlayableHandle", .kind = kVelmirClassKindValueType, .size = 16});
    VelmirClassBuilder(handleClass)
        .Field("m_Handle", VelmirCorlibType(kVelmirCorlibIntPtr), 0)
        .Field("m_Version", VelmirCorlibType(kVelmirCorlibUInt32), 8);
    // No fields are registered, only the size. The callbacks take the frame by value, so 48 must
    // equal sizeof(ScriptFrameData), which a static_assert in a later test holds fixed.
    VelmirClass* frameClass = VelmirImageAddClass(
        image, {.nameSpace = "Korva.DirectorTests", .name = "FrameData", .kind = kVelmirClassKindValueType, .size = 48});
    VelmirClass* nestedClass = VelmirImageAddClass(
        image,
        {.nameSpace = "Korva.DirectorTests", .name = "Nested", .kind = kVelmirClassKindValueType, .size = sizeof(NestedValue)});
    // These offsets count from the start of the bare value: x at 0 and y at 4.
    VelmirClassBuilder(nestedClass)
        .Field("x", VelmirCorlibType(kVelmirCorlibSingle), offsetof(NestedValue, x))
        .Field("y", VelmirCorlibType(kVelmirCorlibSingle), offsetof(NestedValue, y));
    const VelmirType* handle = VelmirClassGetType(handleClass);
    const VelmirType* frame = VelmirClassGetType(frameClass);

    s_BehaviourBaseClass = VelmirImageAddClass(
        image, {.nameSpace = "Korva.DirectorTests", .name = "PlayableBehaviour", .size = sizeof(BehaviourBase)});
    // The base gets a field and a callback of its own on purpose: the lookups must find them in
    // the parent chain and still leave them out.
    VelmirClassBuilder(s_BehaviourBaseClass)
        .Field("m_BaseField", VelmirCorlibType(kVelmirCorlibSingle), &BehaviourBase::m_BaseField)
        .Method<&BehaviourBase::PrepareData>("PrepareData", voidType, {{handle, "playable"}, {frame, "info"}});

    s_RecorderClass = VelmirImageAddClass(image, {.nameSpace = "Korva.DirectorTests",
                                                  .name = "Recorder",
                                                  .parent = s_BehaviourBaseClass,
                                                  .size = sizeof(RecorderBehaviour)});
    VelmirClassBuilder(s_RecorderClass)
        .Field("m_Float", VelmirCorlibType(kVelmirCorlibSingle), &RecorderBehaviour::m_Float)
        .Field("m_Double", VelmirCorlibType(kVelmirCorlibDouble), &RecorderBehaviour::m_Double)
        .Field("m_Bool", VelmirCorlibType(kVelmirCorlibBoolean), &RecorderBehaviour::m_Bool)
        .Field("m_Int", VelmirCorlibType(kVelmirCorlibInt32), &RecorderBehaviour::m_Int)
        .Field("m_Nested", VelmirClassGetType(nestedClass), &RecorderBehaviour::m_Nested)
        .Method<&RecorderBehaviour::OnGraphStart>("OnGraphStart", voidType, {{handle, "playable"}})
        .Method<&RecorderBehaviour::OnGraphStop>("OnGraphStop", voidType, {{handle, "playable"}})
        .Method<&RecorderBehaviour::OnPlayableDestroy>("OnPlayableDestroy", voidType, {{handle, "playable"}})
        .Method<&RecorderBehaviour::PrepareFrame>("PrepareFrame", voidType, {{handle, "playable"}, {frame, "info"}})
        .Method<&RecorderBehaviour::OnBehaviourPlay>("OnBehaviourPlay", voidType, {{handle, "playable"}, {frame, "info"}})
        .Method<&RecorderBehaviour::OnBehaviourPause>("OnBehaviourPause", voidType, {{handle, "playable"}, {frame, "info"}});
    // Adds no field and no method, so the instance size is the parent's and whatever callbacks it
    // answers to are inherited.
    s_OtherRecorderClass = VelmirImageAddClass(image, {.nameSpace = "Korva.DirectorTests",
                                                       .name = "OtherRecorder",
                                                       .parent = s_RecorderClass,
                                                       .size = sizeof(RecorderBehaviour)});
    // Derives straight from the base, so the only callback in its chain is the base's own
    // PrepareData, which must not count.
    s_SilentClass = VelmirImageAddClass(
        image,
        {.nameSpace = "Korva.DirectorTests", .name = "Silent", .parent = s_BehaviourBaseClass, .size = sizeof(BehaviourBase)});
}

// Runs each test with a fresh runtime, an opened test assembly, an empty call list and one new
// graph.
class ScriptPlayableTest : public DirectorTest
{
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        // Registration happens once per process, whereas the runtime starts and stops around each
        // test. The static flag therefore outlives the fixture object.
        static bool s_Registered = false;
        if (!s_Registered)
            VelmirRegisterAssembly(kScriptPlayableTestAssembly, &LoadScriptPlayableTestAssembly);
        s_Registered = true;
        // The order matters from here on: the runtime must be up before the assembly is opened,
        // and the assembly must be open before the class pointers are read.
        ASSERT_NE(ScriptingRuntimeInitialize(".", ".", 0, nullptr), nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), kScriptPlayableTestAssembly), nullptr);
        {
            // The engine's assemblies are not loaded here: the core record's lookups report their classes missing.
            LogCapture log;
            BuildCoreScriptingClasses();
        }
        // Written after the core record has been built. It tells the engine which class is the
        // behaviour base, whose own methods and fields the tests expect to be skipped.
        GetCoreScriptingClasses().playableBehaviour = s_BehaviourBaseClass;
        s_ScriptCalls.clear();
        m_Graph = &NewGraph();
    }
    // Takes things down in the reverse order of SetUp: the director goes while the scripting
    // runtime is still up, then the record of classes, and the runtime last.
    void TearDown() override
    {
        DestroyDirectorManager();
        DestroyCoreScriptingClasses();
        ScriptingRuntimeShutdown();
        DirectorTest::TearDown();
    }
    Playable* AddScript(VelmirClass* klass) { return AddTestPlayable<Playable>(*m_Graph, klass, 0); }
    static RecorderBehaviour* Recorder(Playable* playable)
    {
        // The cast is unchecked. It holds only for playables made with the Recorder class or its
        // subclass, whose memory is laid out as RecorderBehaviour.
        return reinterpret_cast<RecorderBehaviour*>(ScriptingObjectHandle::GetTarget(playable->m_ManagedObject));
    }
    static std::vector<std::string> CallNames()
    {
        std::vector<std::string> names;
        for (const ScriptCallRecord& call : s_ScriptCalls)
            names.push_back(call.name);
        return names;
    }

    PlayableGraph* m_Graph = nullptr;
};

TEST_F(ScriptPlayableTest, AClassIsResolvedOnceAndOneWithoutCallbacksGetsMinusOne)
{
    DirectorManager& director = GetDirectorManager();
    const int16_t recorder = director.ResolveBehaviourMethods(s_RecorderClass);
    // An index packs a record slot above two generation bits. The first class resolved gets slot 1
    // in generation 0, so the value is 4.
    EXPECT_EQ(recorder, (1 << 2) | 0);
    EXPECT_EQ(director.ResolveBehaviourMethods(s_RecorderClass), recorder) << "the mapped index, no new record";
    const PlayableBehaviourMethods& methods = director.GetBehaviourMethods(recorder);
    EXPECT_NE(methods.m_Methods[PlayableBehaviourMethods::kOnGraphStart], nullptr);
    EXPECT_NE(methods.m_Methods[PlayableBehaviourMethods::kPrepareFrame], nullptr);
    EXPECT_EQ(methods.m_Methods[PlayableBehaviourMethods::kPrepareData], nullptr) << "the base's own method does not count";
    EXPECT_EQ(methods.m_Methods[PlayableBehaviourMethods::kProcessFrame], nullptr);

    // Asked twice, so that the repeated lookup must give -1 as well. Neither call uses up a slot:
    // the next class resolved gets slot 2, index 8.
    EXPECT_EQ(director.ResolveBehaviourMethods(s_SilentClass), -1);
    EXPECT_EQ(director.ResolveBehaviourMethods(s_SilentClass), -1);
    EXPECT_EQ(director.ResolveBehaviourMethods(s_OtherRecorderClass), (2 << 2) | 0) << "inherited overrides count";

    Playable* silent = AddScript(s_SilentClass);
    EXPECT_EQ(silent->m_BehaviourMethodsIndex, -1);
    EXPECT_FALSE(silent->IsThreadSafe()) << "a managed object keeps the graph on the main thread";
}

TEST_F(ScriptPlayableTest, ClearingTheCacheRetiresOldIndexesAndAdvancesTheGenerationModulo4)
{
    DirectorManager& director = GetDirectorManager();
    // This is index 4: slot 1, generation 0. The clear that follows moves the generation to 1 and
    // leaves this value behind.
    const int16_t old = director.ResolveBehaviourMethods(s_RecorderClass);
    director.ClearBehaviourMethodsCache();
    EXPECT_EQ(director.GetBehaviourMethods(old).m_Methods[PlayableBehaviourMethods::kOnGraphStart], nullptr)
        << "an index of the old generation gives the all-null record";
    // Slots start again at 1 after a clear, so the class now gets 5. Only the generation bits tell
    // it from the old 4.
    EXPECT_EQ(director.ResolveBehaviourMethods(s_RecorderClass), (1 << 2) | 1);
    // Four more clears take the generation through 2, 3 and 0 and back to 1, so the class resolves
    // to 5 once more.
    for (int clear = 2; clear <= 5; ++clear)
        director.ClearBehaviourMethodsCache();
    EXPECT_EQ(director.GetBehaviourMethodsGeneration(), 1) << "five clears: 5 & 3";
    EXPECT_EQ(director.ResolveBehaviourMethods(s_RecorderClass), (1 << 2) | 1);
    // 4 | 1 is 5, the index that is current now. With the right generation bits the same slot
    // gives its methods again, so it was the generation alone that made the old index stale.
    EXPECT_NE(director.GetBehaviourMethods(old | 1).m_Methods[PlayableBehaviourMethods::kOnGraphStart], nullptr);

    // Each value must give the all-null record. 0 has the wrong generation, and -1 is the answer
    // for a class without callbacks. The other three carry the current generation 1 in their low
    // bits but point outside the table: 161 is slot 40, 0x7FFD is slot 8191, and 0x8001 is
    // negative as an int16_t.
    const int16_t stale[] = {0, -1, int16_t((40 << 2) | 1), int16_t(0x7FFD), int16_t(0x8001)};
    for (int16_t index : stale)
        EXPECT_EQ(director.GetBehaviourMethods(index).m_Methods[PlayableBehaviourMethods::kOnGraphStart], nullptr) << index;
}

TEST_F(ScriptPlayableTest, GraphStartIsSentOncePerStartAndStopOnlyAfterAStart)
{
    Playable* playable = AddScript(s_RecorderClass);
    // Nothing has been started yet, so this stop has no start to pair with and must stay silent.
    playable->SendGraphStop();
    EXPECT_TRUE(s_ScriptCalls.empty()) << "stop without start calls nothing";
    playable->SendGraphStart();
    playable->SendGraphStart();
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"OnGraphStart"}));
    playable->SendGraphStop();
    playable->SendGraphStop();
    // The done flag is set while the playable is stopped, to show that the next start that goes
    // through clears it.
    playable->m_Flags |= kPlayableDone;
    playable->SendGraphStart();
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"OnGraphStart", "OnGraphStop", "OnGraphStart"}));
    EXPECT_EQ(playable->m_Flags & kPlayableDone, 0u);
}

TEST_F(ScriptPlayableTest, TheEvaluationCallsTheCallbacksWithTheFrameRecord)
{
    Playable* playable = AddScript(s_RecorderClass);
    RecordingOutput* output = AddTestOutput(*m_Graph);
    output->SetSourcePlayable(playable);
    // Looping over a duration of 1.0 from time 0.9, the step of 0.25 reaches 1.15 and wraps, which
    // must set the looped flag in the frame.
    playable->m_WrapMode = kPlayableWrapLoop;
    playable->m_Duration = 1.0;
    playable->m_Time = 0.9;
    // Two passes: the graph-start one with no time step, then a regular one of 0.25. Together they
    // must give start, play and prepare, in that order.
    m_Graph->Evaluate(kPlayableEvaluationGraphStart, 0, 0, false, 0.0);
    // The frame ID is moved on by hand between the passes, and the PrepareFrame record must carry
    // the new value.
    ++m_Graph->m_FrameID;
    m_Graph->Evaluate(kPlayableEvaluationRegular, 0, 0, false, 0.25);
    ASSERT_EQ(CallNames(), (std::vector<std::string>{"OnGraphStart", "OnBehaviourPlay", "PrepareFrame"}));
    // Entry 2 is PrepareFrame. The ASSERT above stops the test if the list is shorter or in
    // another order, so the index is in range.
    const ScriptFrameData& frame = s_ScriptCalls[2].frame;
    EXPECT_EQ(frame.m_FrameID, m_Graph->m_FrameID);
    EXPECT_EQ(frame.m_DeltaTime, 0.25);
    EXPECT_EQ(frame.m_Weight, 1.0f);
    EXPECT_EQ(frame.m_EffectiveSpeed, 1.0f);
    EXPECT_EQ(frame.m_Flags, kScriptFrameLooped) << "0.9 + 0.25 wrapped";

    // Taken before the destruction, so that its validity can be tested afterwards.
    const HPlayable handle = playable->GetHandle();
    // The native object is still read after this call. Its methods index must be back at 0, and
    // with no managed object left it counts as thread-safe again.
    playable->Destroy();
    EXPECT_EQ(CallNames().back(), "OnPlayableDestroy");
    // The graph was still running, so the destruction must send the missing stop before the
    // destroy callback.
    EXPECT_EQ(s_ScriptCalls[s_ScriptCalls.size() - 2].name, "OnGraphStop");
    EXPECT_EQ(playable->m_BehaviourMethodsIndex, 0);
    EXPECT_FALSE(handle.IsValid()) << "releasing the managed object retires the handles";
    EXPECT_TRUE(playable->IsThreadSafe());
}

// One row of the flag table: the evaluation type and playable flags that go in, and the script
// frame flags that must come out.
struct FrameFlagCase
{
    const char* name;
    int32_t evaluationType;
    uint32_t playableFlags;
    int32_t expectedFlags;
};

TEST_F(ScriptPlayableTest, TheFrameRecordIs48BytesWithFourFlags)
{
    // A seek is reported in two cases: the time was set by hand, or the playable's time did not
    // advance. That is why the rows that expect no seek all include kPlayableTimeAdvanced, and why
    // the row with no flags at all expects one.
    const FrameFlagCase cases[] = {
        {"a regular advance", kPlayableEvaluationRegular, kPlayableTimeAdvanced, 0},
        {"an immediate evaluation", kPlayableEvaluationImmediate, kPlayableTimeAdvanced, kScriptFrameImmediateEvaluation},
        {"a time set by hand before the advance", kPlayableEvaluationRegular, kPlayableTimeSetByHand | kPlayableTimeAdvanced,
         kScriptFrameSeek},
        {"an advance that kept a time set by hand", kPlayableEvaluationRegular, 0, kScriptFrameSeek},
        {"a loop", kPlayableEvaluationRegular, kPlayableTimeAdvanced | kPlayableLooped, kScriptFrameLooped},
        {"a hold on the duration", kPlayableEvaluationRegular, kPlayableTimeAdvanced | kPlayableHeldAtDuration,
         kScriptFrameHeldAtDuration},
    };
    static_assert(sizeof(ScriptFrameData) == 48);
    RecordingPlayable* playable = AddTestPlayable<RecordingPlayable>(*m_Graph);
    for (const FrameFlagCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlayableFrameData frameData;
        frameData.m_EvaluationType = c.evaluationType;
        frameData.m_FrameID = 77;
        frameData.m_EffectiveWeight = 0.5f;
        // Replaces the whole flag word, so nothing is carried over from the row before.
        playable->m_Flags = c.playableFlags;
        const ScriptFrameData data = MakeScriptFrameData(frameData, playable, 0.125);
        EXPECT_EQ(data.m_Flags, c.expectedFlags);
        EXPECT_EQ(data.m_FrameID, 77u);
        EXPECT_EQ(data.m_DeltaTime, 0.125);
        EXPECT_EQ(data.m_EffectiveWeight, 0.5f);
    }
    unsigned char bytes[sizeof(ScriptFrameData)];
    ScriptFrameData data{};
    // The value fits in one byte, so on a little-endian platform the byte at the field's offset
    // holds all of it and the other three stay zero.
    data.m_Flags = 0x0B;
    std::memcpy(bytes, &data, sizeof(bytes));
    EXPECT_EQ(bytes[40], 0x0B) << "flags at offset 40";
}

TEST_F(ScriptPlayableTest, NegativePortCountsRaiseTheManagedArgumentExceptions)
{
    RecordingPlayable* playable = AddTestPlayable<RecordingPlayable>(*m_Graph);
    // Both setters share one signature, so a table of member function pointers can run them
    // through the same check.
    const struct
    {
        void (Playable::*set)(int);
        const char* message;
    } cases[] = {
        {&Playable::SetInputCount, "Playable Input Count cannot be a negative number."},
        {&Playable::SetOutputCount, "Playable Output Count cannot be a negative number."},
    };
    for (const auto& c : cases)
    {
        // Stays empty when nothing is thrown, so a setter that accepts -1 fails the comparison
        // below.
        std::string raised;
        try
        {
            (playable->*c.set)(-1);
        }
        catch (const VelmirRaisedException& exception)
        {
            // Joins the managed class name and the message, so that one comparison covers both the
            // exception's type and its text.
            raised = std::string(VelmirClassGetName(VelmirObjectGetClass(exception.GetException()))) + ": " +
                     VelmirStringToUTF8(exception.GetException()->m_Message);
        }
        EXPECT_EQ(raised, std::string("ArgumentException: ") + c.message);
    }
    // The refused calls must leave the counts as they were: no inputs and one output.
    EXPECT_EQ(playable->GetInputCount(), 0);
    EXPECT_EQ(playable->GetOutputCount(), 1);
}

TEST_F(ScriptPlayableTest, TheManagedHandleBindingsValidateLikeTheNativeHandle)
{
    // The lookups below go by name, so the bindings have to be registered first.
    RegisterPlayableHandleBindings();
    using IsValidFunction = bool (*)(const HPlayable*);
    using TypeFunction = ScriptingObjectPtr (*)(const HPlayable*);
    // The lookup result is cast to a signature that takes the handle by pointer. The compiler
    // cannot check that cast, so these function types must be kept equal to the registered
    // functions by hand.
    const auto isValid =
        reinterpret_cast<IsValidFunction>(VelmirLookupInternalCall("KorvaEngine.Playables.PlayableHandle::IsValid_Injected"));
    const auto getType = reinterpret_cast<TypeFunction>(
        VelmirLookupInternalCall("KorvaEngine.Playables.PlayableHandle::GetPlayableType_Injected"));
    ASSERT_NE(isValid, nullptr);
    ASSERT_NE(getType, nullptr);

    Playable* playable = AddScript(s_RecorderClass);
    const HPlayable handle = playable->GetHandle();
    EXPECT_TRUE(isValid(&handle));
    EXPECT_EQ(getType(&handle), ScriptingClassGetSystemType(s_RecorderClass));
    const HPlayable null = HPlayable::Null();
    EXPECT_FALSE(isValid(&null));

    // Destruction takes two steps: the graph is told to destroy the playable, then the pending
    // ones are worked off. The handle is a local copy, so it can still be tested once the playable
    // is gone.
    m_Graph->DestroyPlayable(handle);
    m_Graph->DestroyPendingPlayables();
    EXPECT_FALSE(isValid(&handle));
    std::string raised;
    try
    {
        // The return value is ignored: the call is here to raise, and raised would stay empty if
        // it returned normally.
        getType(&handle);
    }
    catch (const VelmirRaisedException& exception)
    {
        raised = std::string(VelmirClassGetName(VelmirObjectGetClass(exception.GetException()))) + ": " +
                 VelmirStringToUTF8(exception.GetException()->m_Message);
    }
    EXPECT_EQ(raised, "InvalidOperationException: This PlayableHandle is not valid");
}

TEST_F(ScriptPlayableTest, TheHandleCheckRaisesForStaleAndNullHandles)
{
    // Turns either outcome into text: a check that passes reads "1", and a raised exception reads
    // as its class name and message.
    auto raisedBy = [](const HPlayable& handle, bool allowNull)
    {
        try
        {
            return std::to_string(CheckPlayableHandle(handle, allowNull));
        }
        catch (const VelmirRaisedException& exception)
        {
            return std::string(VelmirClassGetName(VelmirObjectGetClass(exception.GetException()))) + ": " +
                   VelmirStringToUTF8(exception.GetException()->m_Message);
        }
    };
    Playable* playable = AddScript(s_RecorderClass);
    const HPlayable handle = playable->GetHandle();
    EXPECT_EQ(raisedBy(handle, false), "1");
    EXPECT_EQ(raisedBy(HPlayable::Null(), true), "1");
    EXPECT_EQ(raisedBy(HPlayable::Null(), false), "ArgumentNullException: The Playable is null.");
    m_Graph->DestroyPlayable(handle);
    m_Graph->DestroyPendingPlayables();
    // Allowing null excuses only the null handle. A handle whose playable is gone raises even with
    // allowNull set.
    EXPECT_EQ(raisedBy(handle, true),
              "InvalidOperationException: The Playable is invalid. It has either been Disposed or was never created.");
}

AnimationCurve MakeCurve(std::initializer_list<std::pair<float, float>> keys)
{
    AnimationCurve curve(kMemAnimation);
    for (const auto& [time, value] : keys)
        curve.AddKey(Keyframe(time, value));
    return curve;
}

TEST_F(ScriptPlayableTest, AnimatedFieldsAreWrittenBeforePrepareFrame)
{
    Playable* playable = AddScript(s_RecorderClass);
    RecorderBehaviour* behaviour = Recorder(playable);
    ASSERT_NE(behaviour, nullptr);
    // Rises from 0 to 2 over one second, so its value halfway, at 0.5, is 1.0.
    const AnimationCurve rising = MakeCurve({{0.0f, 0.0f}, {1.0f, 2.0f}});
    const AnimationCurve single = MakeCurve({{5.0f, 0.75f}});
    const AnimationCurve tiny = MakeCurve({{0.0f, 0.0005f}, {1.0f, 0.0005f}});
    const AnimationCurve negative = MakeCurve({{0.0f, -0.5f}, {1.0f, -0.5f}});
    // Every second row or so must be refused. The four that remain keep their order, so the
    // entries are 0 for m_Float, 1 for m_Nested.y, 2 for m_Double and 3 for m_Bool.
    const AnimatedPropertyCurve records[] = {
        {"m_Float", &rising}, {"m_Nested.y", &rising},  {"m_Double", &single},  {"m_Bool", &tiny},
        {"m_Int", &rising},   {"m_BaseField", &rising}, {"m_Missing", &rising}, {"m_Nested.z", &rising},
    };
    ScriptingObjectPtr object = ScriptingObjectHandle::GetTarget(playable->m_ManagedObject);
    AnimatedPropertyEvaluator* evaluator = AnimatedPropertyEvaluator::Create(records, std::size(records), object);
    ASSERT_NE(evaluator, nullptr);
    ASSERT_EQ(evaluator->GetEntryCount(), 4u) << "the int, base-class, missing and bad nested paths are dropped";
    // The expected offset is measured on the real object, from its first byte to the nested
    // member, so it does not depend on the metadata being tested.
    const int32_t nestedOffset = static_cast<int32_t>(reinterpret_cast<unsigned char*>(&behaviour->m_Nested.y) -
                                                      reinterpret_cast<unsigned char*>(behaviour));
    EXPECT_EQ(evaluator->GetEntry(1).m_Binding.m_Offset, nestedOffset) << "offset(m_Nested) + offset(y) - 16";
    EXPECT_EQ(evaluator->GetEntry(0).m_Binding.m_TypeCode, 12);
    EXPECT_EQ(evaluator->GetEntry(2).m_Binding.m_TypeCode, 13);
    EXPECT_EQ(evaluator->GetEntry(3).m_Binding.m_TypeCode, 2);
    playable->m_AnimatedPropertyEvaluator = evaluator;

    // Starting values that make the result visible: the bool must be turned off by its curve, and
    // the int must still be 9 because its binding was refused.
    behaviour->m_Bool = true;
    behaviour->m_Int = 9;
    // With the step of 0.25 below, the playable reaches time 0.5, where the rising curve gives
    // 1.0.
    playable->m_Time = 0.25;
    RecordingOutput* output = AddTestOutput(*m_Graph);
    output->SetSourcePlayable(playable);
    ++m_Graph->m_FrameID;
    m_Graph->Evaluate(kPlayableEvaluationRegular, 0, 0, false, 0.25);
    ASSERT_FALSE(s_ScriptCalls.empty());
    EXPECT_EQ(s_ScriptCalls.back().name, "PrepareFrame");
    EXPECT_FLOAT_EQ(s_ScriptCalls.back().fieldAtCall, 1.0f) << "the field at time 0.5 before the callback";
    EXPECT_FLOAT_EQ(behaviour->m_Nested.y, 1.0f);
    EXPECT_EQ(behaviour->m_Double, 0.75) << "a single key's value at any time";
    EXPECT_TRUE(std::isinf(evaluator->GetEntry(2).m_Curve.cache.time)) << "a single key is never evaluated";
    EXPECT_FALSE(behaviour->m_Bool) << "0.0005 is 0";
    EXPECT_EQ(behaviour->m_Int, 9);

    // Binds the bool to a curve that stays at -0.5. A negative value must count as true, although
    // the tiny positive one above counted as false.
    ASSERT_TRUE(evaluator->Bind({"m_Bool", &negative}, object));
    evaluator->Evaluate(object, 0.5f);
    EXPECT_TRUE(behaviour->m_Bool) << "-0.5 is 1";
    // No records give no evaluator at all, not an empty one, so a caller has to expect null. A
    // bind without an object is refused.
    EXPECT_EQ(AnimatedPropertyEvaluator::Create(nullptr, 0, object), nullptr);
    EXPECT_FALSE(evaluator->Bind({"m_Float", &rising}, nullptr));
}
} // namespace
} // namespace DirectorTests
