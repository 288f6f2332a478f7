// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The Animator in the director's frames: binding its controller's clips below its GameObject, the two passes
// on four workers, and the pose written into a chain of bone Transforms as the controller's bool selects states.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/AnimatorTransformBindings.h"
#include "Runtime/Animation/Director/AnimationPlayableOutput.h"
#include "Runtime/Animation/Director/Animator.h"
#include "Runtime/Animation/Director/AnimatorAvatarData.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Kinora/AnimatorMemory.h"
#include "Runtime/Animation/Kinora/ControllerConstant.h"
#include "Runtime/Animation/Kinora/Tests/ControllerTestConstants.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Director/Core/Tests/DirectorTestSupport.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace AnimatorEvaluationTests
{
namespace
{
// Runs whole Animators on small bone hierarchies through the director's stages and checks the
// Transforms, parameters, renderer properties and binding generations that result. The fixture
// builds clips, controllers and models in memory; Frame samples a fixed time step and runs the two
// animation stages, while tests of physics timing run the fixed stages themselves. Most
// expectations are either an exact rest value, for bones no curve of the current state touches, or
// a value held by a curve. The generation number tells how often an Animator was bound: 1 means
// unbound, the first binding makes it 2, and each Rebind adds one.
constexpr float kFrameDelta = 0.05f;
// Four frames of 0.05 s, so the tests that run eight frames after changing "Up" are well past the
// transition.
constexpr float kTransitionDuration = 0.2f;

// Fixed values in place of a real clock make each frame the same length on any machine. The
// argument is ignored.
DirectorTimeInputs AnimatorEvaluationFrameTime(bool)
{
    return DirectorTimeInputs{1.0f, kFrameDelta, kFrameDelta};
}

// Half-speed game time: a game-time step of 0.025 s in an unscaled one of 0.05 s.
DirectorTimeInputs HalfSpeedFrameTime(bool)
{
    // The two steps differ on purpose: a delta time of 0.025 or 0.05 then tells which clock it was
    // taken from.
    return DirectorTimeInputs{0.5f, 0.5f * kFrameDelta, kFrameDelta};
}

// Two equal keys one second apart give a clip of some length whose value does not depend on how
// far it has played, so a test can expect it after any number of frames.
template <typename T> AnimationCurveTpl<T> HoldCurve(const T& value)
{
    AnimationCurveTpl<T> curve(kMemAnimation);
    curve.AddKey(KeyframeTpl<T>(0.0f, value));
    curve.AddKey(KeyframeTpl<T>(1.0f, value));
    return curve;
}

// Builds the quaternion from half the angle in radians. For 20 degrees, half is 10 degrees or
// about 0.1745, which gives x of about 0.1736 and w of about 0.9848.
Quaternionf TurnX(float degrees)
{
    const float half = degrees * 0.5f * 0.017453292f;
    return Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half));
}

// Compares component by component, so a quaternion with all signs flipped fails although it stands
// for the same rotation. A tolerance of 0 demands exact equality and is used where a bone must not
// have been touched.
void ExpectRotation(const Quaternionf& actual, const Quaternionf& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
    EXPECT_NEAR(actual.w, expected.w, tolerance) << what;
}

void ExpectPosition(const Vector3f& actual, const Vector3f& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// "Model" with an Animator over the chain Body -> Head -> Feet. The controller's states "Low" (clip "Bend": Body
// turned 20 degrees about X) and "High" (clip "Reach": Head turned 30 degrees by an Euler curve, Feet moved to
// z 0.2), from Low to High while the bool "Up" holds, back when it does not, 0.2 s each way.
class AnimatorEvaluationTest : public DirectorTests::DirectorTest
{
protected:
    // The job system is restarted with four workers before the base class sets up, and the time
    // reader is installed after it, so that the base set-up cannot replace it.
    void SetUp() override
    {
        ShutdownJobSystem();
        CleanupJobSystem();
        InitializeJobSystem(4);
        DirectorTest::SetUp();
        DirectorManager::SetTimeReader(&AnimatorEvaluationFrameTime);
    }
    void TearDown() override
    {
        // The model goes before the assets because its Animator still uses the controller and
        // clips. A test that destroyed the model itself has set the pointer to null.
        if (m_Model != nullptr)
            DestroyObjectWithRules(m_Model, true);
        for (Object* object : m_Assets)
            DeleteObjectInstance(object);
        DirectorTest::TearDown();
        ShutdownJobSystem();
        CleanupJobSystem();
        // Brings the job system back with its default settings for the tests that follow in this
        // process.
        InitializeJobSystem();
    }
    // The fixture owns the asset and deletes it in TearDown, so assets made in a loop stay alive
    // until the end of the test.
    template <typename T> T* NewAsset()
    {
        T* object = static_cast<T*>(Object::CreateByType(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.push_back(object);
        return object;
    }
    Transform* Bone(const char* name, Transform* parent, const Vector3f& position)
    {
        GameObject* bone = CreateGameObject(core::string(name), true, 0, "Transform", nullptr);
        auto* transform = static_cast<Transform*>(bone->FindComponentOfType(TypeOf<Transform>()));
        // Parented first and positioned afterwards, so the position counts relative to the parent
        // bone.
        transform->SetParent(parent, false);
        transform->SetLocalPosition(position);
        return transform;
    }
    /// With `leanCurve`, a float parameter "Lean" that the clip "Bend" drives by a curve on the Animator rising
    /// from 0 to 2 over its second. With `materialCurves`, "Bend" also animates the red and green of the colour of
    /// the mesh renderer "Body/Body Look".
    AnimatorController* MakeController(bool leanCurve = false, bool materialCurves = false)
    {
        AnimationClip* bend = NewAsset<AnimationClip>();
        // Curve paths are relative to the Animator's GameObject, so "Body" is its direct child and
        // the model's bone names must match.
        bend->AddRotationCurve(HoldCurve(TurnX(20.0f)), "Body");
        // Blue and alpha get no curve, which lets a test check what happens to a channel that is
        // not animated.
        if (materialCurves)
            for (const char* attribute : {"material._Color.r", "material._Color.g"})
                bend->AddFloatCurve(HoldCurve(0.5f), core::string("Body/Body Look"),
                                    GetTypeRegistry().FindTypeByName("MeshRenderer"), core::string(attribute), kInstanceIDNone);
        if (leanCurve)
        {
            AnimationCurve lean(kMemAnimation);
            for (float time : {0.0f, 1.0f})
            {
                // The line runs through 0 and 2 with a slope of 2 at both keys, so the value after
                // t seconds is 2t, for example 0.2 at 0.1 s. With other slopes the curve would
                // bend and the test's formula would no longer hold.
                KeyframeTpl<float> key(time, 2.0f * time);
                key.inSlope = key.outSlope = 2.0f;
                lean.AddKey(key);
            }
            // An empty path together with the Animator type aims the curve at the Animator itself,
            // where the name "Lean" matches the controller's parameter.
            bend->AddFloatCurve(lean, core::string(), TypeOf<Animator>(), core::string("Lean"), kInstanceIDNone);
        }
        // Called after the last curve has been added, so that what it builds includes the optional
        // ones.
        bend->EnsureMuscleClip();
        AnimationClip* reach = NewAsset<AnimationClip>();
        reach->AddEulerCurve(HoldCurve(Vector3f(30.0f, 0.0f, 0.0f)), "Body/Head");
        // Differs from the bone's own position in z alone, so during a blend z is 0.2 times the
        // progress and the other components stay put.
        reach->AddPositionCurve(HoldCurve(Vector3f(0.0f, -0.5f, 0.2f)), "Body/Head/Feet");
        reach->EnsureMuscleClip();

        auto* controller = NewAsset<AnimatorController>();
        KinoraTests::ControllerMaker make(controller->GetAllocator());
        const uint32_t up = AnimatorParameterID("Up");
        kinora::StateConstant* low = make.ClipState(AnimatorParameterID("Low"), 0);
        kinora::StateConstant* high = make.ClipState(AnimatorParameterID("High"), 1);
        kinora::TransitionConstant* rise = make.Transition(1, {{kinora::kTestIf, up, 0.0f}});
        kinora::TransitionConstant* fall = make.Transition(0, {{kinora::kTestIfNot, up, 0.0f}});
        for (kinora::TransitionConstant* transition : {rise, fall})
        {
            transition->m_TransitionDuration = kTransitionDuration;
            // Makes the duration count in seconds, not as a share of the state's length.
            transition->m_HasFixedDuration = true;
        }
        make.SetTransitions(*low, {rise});
        make.SetTransitions(*high, {fall});
        kinora::ControllerConstant* constant = make.Controller({make.StateMachine({low, high})});
        // "Lean" is declared together with its curve, so the plain controller has "Up" as its one
        // parameter.
        if (leanCurve)
            make.SetParameters(*constant, {{up, kinora::kKindBool, 0}, {AnimatorParameterID("Lean"), kinora::kKindFloat, 0}});
        else
            make.SetParameters(*constant, {{up, kinora::kKindBool, 0}});
        controller->SetControllerConstant(constant);
        dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
        clips.push_back(PPtr<AnimationClip>(bend));
        clips.push_back(PPtr<AnimationClip>(reach));
        controller->SetAnimationClips(clips);
        // Comes last, when both the constant and the clip list are in place.
        controller->AwakeAfterLoad(0);
        return controller;
    }
    /// The controller's clip "Bend" replaced by one that turns Body 45 degrees.
    AnimatorOverrideController* MakeOverrideController()
    {
        AnimatorController* base = MakeController();
        AnimationClip* curl = NewAsset<AnimationClip>();
        curl->AddRotationCurve(HoldCurve(TurnX(45.0f)), "Body");
        curl->EnsureMuscleClip();
        auto* overriding = NewAsset<AnimatorOverrideController>();
        AnimationClipOverride entry;
        // The entry names the clip being replaced by the base's own reference to it. "Reach" has
        // no entry and therefore keeps playing in the state "High".
        entry.m_OriginalClip = base->GetAnimationClips()[0];
        entry.m_OverrideClip = PPtr<AnimationClip>(curl);
        overriding->GetClips().push_back(entry);
        // The base is set after the entry is in the list, so the override is already known when
        // the controller takes its base.
        overriding->SetController(base);
        return overriding;
    }
    Animator& MakeModel(int32_t cullingMode = kAnimatorAlwaysAnimate, int32_t updateMode = kAnimatorUpdateNormal,
                        bool materialCurves = false)
    {
        // Created inactive so that the bones, renderer, controller and modes are all there when
        // Activate runs. Each call overwrites m_Model and the bone pointers, so a test that wants
        // two models must keep the first pointer and destroy that model itself.
        m_Model = CreateGameObject(core::string("Model"), false, 0, "Transform", "Animator", nullptr);
        auto* root = static_cast<Transform*>(m_Model->FindComponentOfType(TypeOf<Transform>()));
        m_Body = Bone("Body", root, Vector3f(0.0f, 1.0f, 0.0f));
        m_Head = Bone("Head", m_Body, Vector3f(0.0f, 0.65f, 0.0f));
        m_Feet = Bone("Feet", m_Head, Vector3f(0.0f, -0.5f, 0.0f));
        // Otherwise the model gets no renderer and m_Look stays null, which is the case an always
        // animating Animator is tested with.
        if (cullingMode != kAnimatorAlwaysAnimate || materialCurves)
        {
            GameObject* look = CreateGameObject(core::string("Body Look"), true, 0, "Transform", "MeshRenderer", nullptr);
            // Placed under Body so that its path is "Body/Body Look", as the material curves name
            // it.
            static_cast<Transform*>(look->FindComponentOfType(TypeOf<Transform>()))->SetParent(m_Body, false);
            m_Look = static_cast<Renderer*>(look->FindComponentOfType(TypeOf<Renderer>()));
        }
        auto* animator = static_cast<Animator*>(m_Model->FindComponentOfType(TypeOf<Animator>()));
        animator->SetRuntimeAnimatorController(MakeController(false, materialCurves));
        animator->SetCullingMode(cullingMode);
        animator->SetUpdateMode(updateMode);
        m_Model->Activate();
        return *animator;
    }
    /// One frame of the director's animation steps.
    void Frame()
    {
        DirectorManager& director = GetDirectorManager();
        // The time is sampled once, before both stages, so they work on the same step.
        director.SampleTime();
        director.EvaluateStageStep(kDirectorStageAnimationBegin);
        director.EvaluateStageStep(kDirectorStageAnimationEnd);
    }

    // Destroyed by TearDown unless null. Tests that destroy it earlier must clear it, or it would
    // be destroyed twice.
    GameObject* m_Model = nullptr;
    // The bones and the renderer belong to the model's hierarchy, so these pointers end with the
    // model.
    Transform* m_Body = nullptr;
    Transform* m_Head = nullptr;
    Transform* m_Feet = nullptr;
    Renderer* m_Look = nullptr;
    // Owns the clips and controllers, including those MakeWalker adds.
    std::vector<Object*> m_Assets;
};

TEST_F(AnimatorEvaluationTest, TheControllersBoolSelectsThePoseWrittenIntoTheBones)
{
    Animator& animator = MakeModel();
    Frame();
    ASSERT_NE(animator.GetControllerBindings(), nullptr);
    EXPECT_EQ(animator.GetEvaluationContext().generation, 2);
    ExpectRotation(m_Body->GetLocalRotation(), TurnX(20.0f), 1e-6f, "Body holds the bend");
    // No curve of "Low" touches Head, so its rotation must be exactly its own.
    ExpectRotation(m_Head->GetLocalRotation(), Quaternionf(0, 0, 0, 1), 0.0f, "Head keeps its own rotation");
    ExpectPosition(m_Feet->GetLocalPosition(), Vector3f(0.0f, -0.5f, 0.0f), 0.0f, "Feet keep their own position");

    // Half-way through the transition both poses blend by the transition's progress.
    animator.SetBoolString("Up", true);
    // The first frame starts the transition and the second moves it on, which puts the pose
    // strictly between the two states.
    Frame();
    Frame();
    const kinora::StateMachineMemory* memory = animator.GetControllerPlayable()->GetStateMachineMemory(0);
    ASSERT_NE(memory, nullptr);
    ASSERT_TRUE(memory->m_InTransition);
    // The progress is read from the state machine instead of being worked out here, so the check
    // holds for the exact fraction reached: at a progress of 0.25, Feet would stand at z 0.05.
    const float t = memory->m_TransitionTime;
    EXPECT_GT(t, 0.0f);
    EXPECT_LT(t, 1.0f);
    ExpectPosition(m_Feet->GetLocalPosition(), Vector3f(0.0f, -0.5f, 0.2f * t), 1e-5f, "Feet blend by the progress");

    // More than the rest of a four-frame transition. The memory pointer taken above stays in use
    // across these frames.
    for (int frame = 0; frame < 6; ++frame)
        Frame();
    EXPECT_FALSE(memory->m_InTransition);
    ExpectRotation(m_Body->GetLocalRotation(), Quaternionf(0, 0, 0, 1), 1e-5f, "Body returns to its own rotation");
    ExpectRotation(m_Head->GetLocalRotation(), TurnX(30.0f), 1e-5f, "Head turns by the Euler curve");
    ExpectPosition(m_Feet->GetLocalPosition(), Vector3f(0.0f, -0.5f, 0.2f), 1e-5f, "Feet reach");
    // What the ragdoll copies: the world pose is the local values composed down the chain.
    const Vector3f feetWorld = m_Feet->GetPosition();
    const Vector3f expectedWorld = m_Head->TransformPoint(m_Feet->GetLocalPosition());
    ExpectPosition(feetWorld, expectedWorld, 1e-5f, "Feet in world space");

    animator.SetBoolString("Up", false);
    for (int frame = 0; frame < 8; ++frame)
        Frame();
    ExpectRotation(m_Body->GetLocalRotation(), TurnX(20.0f), 1e-5f, "Body bends again");
    ExpectRotation(m_Head->GetLocalRotation(), Quaternionf(0, 0, 0, 1), 1e-5f, "Head back");
    ExpectPosition(m_Feet->GetLocalPosition(), Vector3f(0.0f, -0.5f, 0.0f), 1e-5f, "Feet back");
}

TEST_F(AnimatorEvaluationTest, ACurveDrivenParameterFollowsItsCurveAndRefusesWrites)
{
    Animator& animator = MakeModel();
    // Replaces the controller MakeModel assigned, before the first frame has run.
    animator.SetRuntimeAnimatorController(MakeController(true));
    const uint32_t lean = AnimatorParameterID("Lean");
    // Below the curve's lowest value, so the strict comparison in the first frame passes even at
    // 0.
    float previous = -1.0f;
    for (int frame = 0; frame < 3; ++frame)
    {
        Frame();
        AnimatorControllerPlayable* playable = animator.GetControllerPlayable();
        ASSERT_NE(playable, nullptr);
        AnimatorStateInfo info;
        ASSERT_TRUE(playable->GetStateInfo(0, 0, info));
        float value = -1.0f;
        EXPECT_EQ(playable->GetFloat(lean, value), kParameterSucceeded);
        // Normalized time times length is the seconds played, and the curve is worth twice that.
        // Three frames cover at most 0.15 s, far from the end of the clip, so the value can keep
        // rising without wrapping.
        EXPECT_NEAR(value, 2.0f * info.normalizedTime * info.length, 1e-5f) << "frame " << frame;
        EXPECT_GT(value, previous) << "frame " << frame;
        previous = value;
    }

    // Scripts cannot set it (the curve would overwrite them); other parameters stay writable.
    AnimatorControllerPlayable* playable = animator.GetControllerPlayable();
    EXPECT_EQ(playable->SetFloat(lean, 5.0f), kParameterIsCurveDriven);
    float value = -1.0f;
    playable->GetFloat(lean, value);
    EXPECT_EQ(value, previous);
    // A bool write to a float would also be a type mismatch, but the answer for a curve-driven
    // parameter takes precedence.
    EXPECT_EQ(playable->SetBool(AnimatorParameterID("Lean"), true), kParameterIsCurveDriven);
    EXPECT_EQ(playable->SetBool(AnimatorParameterID("Up"), false), kParameterSucceeded);
    ExpectRotation(m_Body->GetLocalRotation(), TurnX(20.0f), 1e-6f, "Body still holds the bend");
}

TEST_F(AnimatorEvaluationTest, AnOverrideControllerRunsItsBasesStatesOverTheOverriddenClips)
{
    Animator& animator = MakeModel();
    animator.SetRuntimeAnimatorController(MakeOverrideController());
    Frame();
    ASSERT_NE(animator.GetControllerPlayable(), nullptr);
    // 45 degrees can come from the overriding clip alone; the base's own clip would give 20.
    ExpectRotation(m_Body->GetLocalRotation(), TurnX(45.0f), 1e-6f, "Body holds the overriding clip");
    // The base's parameters and transitions: "Up" still leads to "High", whose clip is not overridden.
    animator.SetBoolString("Up", true);
    for (int frame = 0; frame < 8; ++frame)
        Frame();
    ExpectRotation(m_Body->GetLocalRotation(), Quaternionf(0, 0, 0, 1), 1e-5f, "Body returns to its own rotation");
    ExpectPosition(m_Feet->GetLocalPosition(), Vector3f(0.0f, -0.5f, 0.2f), 1e-5f, "Feet reach");
}

TEST_F(AnimatorEvaluationTest, ARendererWhoseMaterialIsAnimatedLosesItsAnimatedPropertiesWhenTheAnimatorIsDisabled)
{
    Animator& animator = MakeModel(kAnimatorAlwaysAnimate, kAnimatorUpdateNormal, true);
    Frame();
    ASSERT_NE(animator.GetControllerBindings(), nullptr);
    // Two curves of one renderer in a row: it is listed once.
    ASSERT_EQ(animator.GetRendererMaterials().size(), 1u);
    EXPECT_EQ(animator.GetRendererMaterials()[0], m_Look->GetInstanceID());
    // If binding again appended to the list without clearing it, the size would be 2.
    animator.Rebind();
    EXPECT_EQ(animator.GetRendererMaterials().size(), 1u) << "binding again lists it afresh";

    // The renderers' own binding wrote the animated colour channels into the renderer-wide sheet.
    Frame();
    ShaderPropertySheet* sheet = m_Look->GetCustomProperties();
    ASSERT_NE(sheet, nullptr);
    const int color = sheet->FindVectorPropertyIndex(InternPropertyName("_Color"));
    ASSERT_GE(color, 0);
    float value[4];
    sheet->GetVector(color, value);
    // 0.5 has an exact float representation and the curve is constant, so no tolerance is needed.
    EXPECT_EQ(value[0], 0.5f);
    EXPECT_EQ(value[1], 0.5f);
    EXPECT_EQ(value[2], 0.0f) << "a channel no curve animates stays at the new vector's zero";

    // The test's own reference keeps the sheet alive after the renderer lets go of it. A count of
    // 1 below then means that nobody else holds it, and Release gives up that last reference.
    sheet->AddRef();
    animator.SetEnabled(false);
    EXPECT_EQ(m_Look->GetCustomProperties(), nullptr);
    EXPECT_EQ(sheet->GetRefCount(), 1);
    EXPECT_TRUE(animator.GetRendererMaterials().empty());
    sheet->Release();
}

TEST_F(AnimatorEvaluationTest, EachBindingAdvancesTheGenerationAndAnUnboundAnimatorShowsOne)
{
    Animator& animator = MakeModel();
    ASSERT_TRUE(animator.IsInitialized());
    EXPECT_EQ(animator.GetEvaluationContext().generation, 2);
    animator.Rebind();
    EXPECT_EQ(animator.GetEvaluationContext().generation, 3);
    animator.Rebind();
    EXPECT_EQ(animator.GetEvaluationContext().generation, 4);
    // Clearing sets the number back to 1 whatever it was before; it does not count on to 5.
    animator.ClearBindings();
    EXPECT_EQ(animator.GetEvaluationContext().generation, 1);
    EXPECT_EQ(animator.GetControllerBindings(), nullptr);
}

TEST_F(AnimatorEvaluationTest, ADestroyedBoneIsLeftOutOfTheWritesAndTheOthersStillMove)
{
    Animator& animator = MakeModel();
    animator.SetBoolString("Up", true);
    // The binding has to exist while Feet is still there, so that the bone vanishes from under it.
    // Bound later, the Animator would not have found the bone at all.
    ASSERT_TRUE(animator.IsInitialized());
    DestroyObjectWithRules(&m_Feet->GetGameObject(), true);
    // The bone is gone while the model lives on. "High" still has a position curve for it, and the
    // write for that curve must be skipped without stopping the rotation of Head.
    m_Feet = nullptr;
    for (int frame = 0; frame < 8; ++frame)
        Frame();
    ExpectRotation(m_Head->GetLocalRotation(), TurnX(30.0f), 1e-5f, "Head turns");
}
TEST_F(AnimatorEvaluationTest, AnimatingPhysicsEvaluatesInTheFixedStepsOnly)
{
    Animator& animator = MakeModel(kAnimatorAlwaysAnimate, kAnimatorUpdateAnimatePhysics);
    // Frame runs the two animation stages and no fixed ones, so with this update mode the rotation
    // must be exactly untouched.
    Frame();
    ExpectRotation(m_Body->GetLocalRotation(), Quaternionf(0, 0, 0, 1), 0.0f, "the frame's animation steps leave it");
    DirectorManager& director = GetDirectorManager();
    // The fixed stages work on their own time sample, taken here before both of them.
    director.SampleFixedTime();
    director.EvaluateStageStep(kDirectorStageFixedUpdate);
    director.EvaluateStageStep(kDirectorStageFixedUpdatePostPhysics);
    ASSERT_NE(animator.GetControllerBindings(), nullptr);
    ExpectRotation(m_Body->GetLocalRotation(), TurnX(20.0f), 1e-6f, "the fixed step writes the pose");
}

// A parameter written between two frames (where scripts' Update runs) is read by the state machine in the next
// animation stage of the Animator's update mode: the frame's for normal and unscaled time, the fixed step's when
// animating physics.
TEST_F(AnimatorEvaluationTest, AWrittenParameterIsSeenInTheNextAnimationStageOfTheUpdateMode)
{
    struct Case
    {
        const char* name;
        int32_t updateMode;
        // Whether the state machine has started its transition after the frame's stages alone,
        // before a fixed step has run.
        bool seenByTheFrame;
    };
    for (const Case& c : {Case{"normal", kAnimatorUpdateNormal, true}, Case{"unscaled", kAnimatorUpdateUnscaledTime, true},
                          Case{"animate physics", kAnimatorUpdateAnimatePhysics, false}})
    {
        SCOPED_TRACE(c.name);
        Animator& animator = MakeModel(kAnimatorAlwaysAnimate, c.updateMode);
        DirectorManager& director = GetDirectorManager();
        auto fixedStep = [&director]
        {
            director.SampleFixedTime();
            director.EvaluateStageStep(kDirectorStageFixedUpdate);
            director.EvaluateStageStep(kDirectorStageFixedUpdatePostPhysics);
        };
        // Running both kinds of step once makes sure that the Animator is bound and its state
        // machine memory exists in each of the three modes.
        Frame();
        fixedStep();
        const kinora::StateMachineMemory* memory = animator.GetControllerPlayable()->GetStateMachineMemory(0);
        ASSERT_NE(memory, nullptr);
        ASSERT_FALSE(memory->m_InTransition);

        animator.SetBoolString("Up", true);
        Frame();
        EXPECT_EQ(memory->m_InTransition, c.seenByTheFrame) << "after the frame's animation steps";
        fixedStep();
        // True in all three cases: either this step started the transition, or the frame did and
        // one more step is too short to finish it.
        EXPECT_TRUE(memory->m_InTransition) << "after the fixed step";
        // Each case builds its own model. The memory pointer and the Animator reference are of no
        // use after this.
        DestroyObjectWithRules(m_Model, true);
        m_Model = nullptr;
    }
}

TEST_F(AnimatorEvaluationTest, AnAnimatorWithoutControllerBindsOnceAndKeepsItsBinding)
{
    // Held in a local variable and not in m_Model, so the test has to destroy it itself.
    GameObject* model = CreateGameObject(core::string("Bare"), false, 0, "Transform", "Animator", nullptr);
    auto* animator = static_cast<Animator*>(model->FindComponentOfType(TypeOf<Animator>()));
    model->Activate();
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    // Binding anew in each of the three frames would have brought the number to 4.
    EXPECT_EQ(animator->GetEvaluationContext().generation, 2) << "bound by the first pass, then kept";
    DestroyObjectWithRules(model, true);
}

TEST_F(AnimatorEvaluationTest, TheEngineWideRebindRebindsEveryActiveAnimator)
{
    Animator& animator = MakeModel();
    Frame();
    ASSERT_EQ(animator.GetEvaluationContext().generation, 2);
    // Never activated, to serve as the counterexample for the callback below.
    GameObject* idle = CreateGameObject(core::string("Idle"), false, 0, "Transform", "Animator", nullptr);
    auto* idleAnimator = static_cast<Animator*>(idle->FindComponentOfType(TypeOf<Animator>()));

    EngineCallbacks::Get().animatorsNeedRebind.Invoke();
    EXPECT_EQ(animator.GetEvaluationContext().generation, 3);
    // The flag is already cleared when the callback returns, so the next frame has no reason to
    // bind a second time.
    EXPECT_EQ(animator.GetEvaluationFlags() & Animator::kEvaluationEngineRebind, 0u);
    EXPECT_EQ(idleAnimator->GetEvaluationContext().generation, 1) << "an inactive GameObject's Animator stays unbound";
    Frame();
    ExpectRotation(m_Body->GetLocalRotation(), TurnX(20.0f), 1e-6f, "the new binding writes the bones");
    EXPECT_EQ(animator.GetEvaluationContext().generation, 3) << "the frame keeps the new binding";
    DestroyObjectWithRules(idle, true);
}

// "Walker": one state whose clip moves the Animator's own Transform from x 0 to 1 over a second.
Animator& MakeWalker(GameObject*& model, std::vector<Object*>& assets, bool applyRootMotion)
{
    // The clip and controller go into the caller's asset list and the model into the caller's
    // pointer, so the fixture's TearDown cleans up what this function makes.
    auto* clip = static_cast<AnimationClip*>(
        Object::CreateByType(TypeOf<AnimationClip>(), TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    assets.push_back(clip);
    AnimationCurveTpl<Vector3f> curve(kMemAnimation);
    curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)));
    curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(1, 0, 0)));
    // The empty path aims the curve at the Animator's own Transform, the one that root motion
    // treats differently.
    clip->AddPositionCurve(curve, "");
    clip->EnsureMuscleClip();
    auto* controller = static_cast<AnimatorController*>(Object::CreateByType(
        TypeOf<AnimatorController>(), TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
    assets.push_back(controller);
    KinoraTests::ControllerMaker make(controller->GetAllocator());
    // A single state with no transitions or parameters; its clip number 0 is the one clip pushed
    // below.
    controller->SetControllerConstant(make.Controller({make.StateMachine({make.ClipState(AnimatorParameterID("Walk"), 0)})}));
    dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
    clips.push_back(PPtr<AnimationClip>(clip));
    controller->SetAnimationClips(clips);
    controller->AwakeAfterLoad(0);
    model = CreateGameObject(core::string("Walker"), false, 0, "Transform", "Animator", nullptr);
    auto* animator = static_cast<Animator*>(model->FindComponentOfType(TypeOf<Animator>()));
    animator->SetRuntimeAnimatorController(controller);
    // Set before activation, so the choice is in place from the first evaluation on.
    animator->SetApplyRootMotion(applyRootMotion);
    model->Activate();
    return *animator;
}

TEST_F(AnimatorEvaluationTest, TheAnimatorsOwnTransformFollowsItsCurvesOnlyWithoutRootMotion)
{
    for (const bool applyRootMotion : {false, true})
    {
        SCOPED_TRACE(applyRootMotion ? "root motion" : "no root motion");
        MakeWalker(m_Model, m_Assets, applyRootMotion);
        auto* root = static_cast<Transform*>(m_Model->FindComponentOfType(TypeOf<Transform>()));
        // Six frames are at most 0.3 s of the one-second clip, so the curve is under way and has
        // not come back to its start.
        for (int frame = 0; frame < 6; ++frame)
            Frame();
        if (applyRootMotion)
            EXPECT_EQ(root->GetLocalPosition().x, 0.0f) << "the curve aimed at the Animator's Transform is skipped";
        else
            EXPECT_GT(root->GetLocalPosition().x, 0.0f) << "the curve moves the Animator's Transform";
        DestroyObjectWithRules(m_Model, true);
        m_Model = nullptr;
    }
}

TEST_F(AnimatorEvaluationTest, EachAnimatorAdvancesByItsOwnGraphsClock)
{
    // Replaces the reader SetUp installed, whose two equal steps could not tell the clocks apart.
    DirectorManager::SetTimeReader(&HalfSpeedFrameTime);
    // Either order of the two Animators' outputs in the pass.
    for (bool unscaledFirst : {false, true})
    {
        SCOPED_TRACE(unscaledFirst ? "unscaled first" : "game time first");
        Animator& first = MakeModel(kAnimatorAlwaysAnimate, unscaledFirst ? kAnimatorUpdateUnscaledTime : kAnimatorUpdateNormal);
        // The next MakeModel call overwrites m_Model, so the first model is kept here to be
        // destroyed below.
        GameObject* firstModel = m_Model;
        Animator& second = MakeModel(kAnimatorAlwaysAnimate, unscaledFirst ? kAnimatorUpdateNormal : kAnimatorUpdateUnscaledTime);
        Animator& unscaled = unscaledFirst ? first : second;
        Animator& scaled = unscaledFirst ? second : first;
        Frame();
        // One frame must give 0.05 to the unscaled Animator and 0.025 to the other. A step shared
        // by the whole pass would fail one of the two checks, and running both orders shows that
        // neither Animator leaves its step to the next.
        EXPECT_FLOAT_EQ(unscaled.GetAvatarData().input.deltaTime, kFrameDelta);
        EXPECT_FLOAT_EQ(scaled.GetAvatarData().input.deltaTime, 0.5f * kFrameDelta);
        DestroyObjectWithRules(firstModel, true);
        DestroyObjectWithRules(m_Model, true);
        m_Model = nullptr;
    }
}

TEST_F(AnimatorEvaluationTest, WithoutRenderersAnAlwaysAnimatingAnimatorIsVisible)
{
    Animator& animator = MakeModel();
    EXPECT_TRUE(animator.IsVisible());
}

TEST_F(AnimatorEvaluationTest, CulledCompletelyItIsNotEvaluatedUntilARendererIsSeenThenAtOnce)
{
    Animator& animator = MakeModel(kAnimatorCullCompletely);
    // Any culling mode other than always animating makes MakeModel add the renderer, which is what
    // visibility depends on here.
    ASSERT_NE(m_Look, nullptr);
    EXPECT_FALSE(animator.IsVisible());
    // The first evaluation still binds and runs the first pass; the pose is not written.
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    ExpectRotation(m_Body->GetLocalRotation(), Quaternionf(0, 0, 0, 1), 0.0f, "Body untouched while culled");
    ASSERT_NE(animator.GetControllerPlayable(), nullptr);
    EXPECT_EQ(animator.GetControllerPlayable()->m_PlayFlag, 0) << "the source stands still";

    // The test calls the renderer's notification directly, as no camera renders anything.
    m_Look->BecameVisible();
    EXPECT_TRUE(animator.IsVisible());
    EXPECT_NE(animator.GetControllerPlayable()->m_PlayFlag, 0) << "the source plays again";
    // No Frame call lies between the notification and this check, so the pose must have been
    // written within BecameVisible itself.
    ExpectRotation(m_Body->GetLocalRotation(), TurnX(20.0f), 1e-6f, "evaluated at once when seen");

    m_Look->BecameInvisible();
    EXPECT_FALSE(animator.IsVisible());
    EXPECT_EQ(animator.GetControllerPlayable()->m_PlayFlag, 0);
}

TEST_F(AnimatorEvaluationTest, CullingOnlyTheTransformsKeepsTheStateMachinesRunning)
{
    Animator& animator = MakeModel(kAnimatorCullUpdateTransforms);
    EXPECT_FALSE(animator.IsVisible());
    animator.SetBoolString("Up", true);
    // No renderer is ever reported visible in this test, so the state change happens entirely
    // while culled.
    for (int frame = 0; frame < 8; ++frame)
        Frame();
    const kinora::StateMachineMemory* memory = animator.GetControllerPlayable()->GetStateMachineMemory(0);
    ASSERT_NE(memory, nullptr);
    // "High" is the second state given to the state machine, hence index 1.
    EXPECT_EQ(memory->m_CurrentStateIndex, 1u) << "the state machine reached High";
    // In "High" Head would be turned by 30 degrees if the pose were written, so an exact rest
    // rotation shows that the writing was skipped.
    ExpectRotation(m_Head->GetLocalRotation(), Quaternionf(0, 0, 0, 1), 0.0f, "Head untouched while culled");
}
} // namespace
} // namespace AnimatorEvaluationTests
