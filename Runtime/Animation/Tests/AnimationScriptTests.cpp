// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Animation reaching scripts: events calling script methods by name, and curves bound to script fields through
// the layouts of script classes. The game's test world runs the scripting runtime; the scripts here live in their
// own test assembly, with a minimal managed AnimationEvent until the script API brings the real one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Managed/Game/GameAssembly.h"
#include "Managed/Game/Tests/GameTestWorld.h"
#include "Managed/KorvaEngine/AnimationModule/AnimationModule.h"
#include "Managed/KorvaEngine/AnimationModule/AnimatorControllers.h"
#include "Managed/KorvaEngine/AnimationModule/Constraints.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/PhysicsModule/PhysicsModule.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/AnimationClipRecords.h"
#include "Runtime/Animation/AnimationEventDispatch.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/ConstraintBindings.h"
#include "Runtime/Animation/ConstraintComponents.h"
#include "Runtime/Animation/Director/AnimationModule.h"
#include "Runtime/Animation/Director/Animator.h"
#include "Runtime/Animation/Director/AnimatorAvatarData.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Director/StateMachineBehaviourDispatcher.h"
#include "Runtime/Animation/Kinora/AvatarConstant.h"
#include "Runtime/Animation/Kinora/AvatarEvaluation.h"
#include "Runtime/Animation/Kinora/JointMuscles.h"
#include "Runtime/Animation/Kinora/Tests/ControllerTestConstants.h"
#include "Runtime/Animation/Kinora/Tests/TestHumanoid.h"
#include "Runtime/Animation/PropertyLayout.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GenericPropertyBinding.h"
#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerLoop.h"
#include "Runtime/ScriptComponents/ModuleScriptingClasses.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptAsset.h"
#include "Runtime/ScriptComponents/ScriptAssetCache.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/ScriptComponents/ScriptBehaviourAnimationBinding.h"
#include "Runtime/ScriptComponents/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Native methods registered as managed script methods append one line per call to
// s_AnimationScriptCalls, and the tests drive the engine and compare that list, the captured log
// and the resulting object state. AnimationScriptTest loads the script assemblies and makes
// m_Object; AnimatorEventsTest adds a fresh director with a fixed 0.05 s step and an Animator to
// play; StateBehaviourTest and HumanAnimatorTest build on that with state behaviours and a human
// skeleton, and the last fixture runs the human through the player loop on job workers. The call
// list, the scripting class table, the director and its time reader are process-wide, so the
// fixtures set them up base first and a test clears the list before the calls it wants to count.
constexpr const char* kAnimationScriptsAssembly = "AnimationTestScripts.dll";

// Calls in the order they happened, as "Class.Text". The order is part of what the tests compare,
// so a method that notes more or less than one line per call breaks the exact comparisons.
std::vector<std::string> s_AnimationScriptCalls;
// Read by AimLeftHand at the moment of the callback, so a test sets it before the frame that
// should use it.
Vector3f s_IKTarget;

// The class name is taken from the instance and not from the C++ method, so one native method can
// serve several managed classes: NoArg logs as "Receiver.NoArg" or "Listener.NoArg" depending on
// the object called.
std::string AnimationScriptOwner(VelmirObject* self)
{
    // An instance without a ScriptBehaviour behind it is logged as "?" and not dereferenced.
    ScriptBehaviour* behaviour = GetScriptBehaviourFromInstance(self);
    return behaviour != nullptr ? behaviour->GetScriptClassName().c_str() : "?";
}

// The text is whatever the native method passes, not the managed name it was registered under.
// Sleeper registers NoArg as OnDisable, so its log line still reads "Sleeper.NoArg ...".
void AnimationScriptNote(VelmirObject* self, const std::string& what)
{
    s_AnimationScriptCalls.push_back(AnimationScriptOwner(self) + "." + what);
}

// The managed AnimationEvent: the field block behind the header.
struct ManagedAnimationEvent : VelmirObject
{
    // Kept as raw bytes: TakeEvent picks the values out by offset, which checks the layout the
    // engine writes and not just that some event arrived.
    uint8_t block[kManagedAnimationEventBlockSize];
};

// A script receiving events and holding animatable fields.
struct AnimationTestScript : VelmirObject
{
    // The one field here that LoadAnimationTestScripts does not register by name; the animatable
    // fields follow it, and their offsets come from the member pointers given to the builder.
    void* m_CachedPtr;
    float m_Speed;
    int32_t m_Count;
    // Stored as a plain int32_t but registered with the enum type Mode, so a curve on it binds as
    // kBoundEnum while m_Count binds as kBoundInt.
    int32_t m_Mode;
    bool m_On;
    // Registered with the type Transform, so an object reference curve may bind to it.
    VelmirObject* m_Target;
    // Registered with the type ScriptBehaviour, which an object reference curve does not bind to;
    // this field exists for that refusal.
    VelmirObject* m_Other;

    // Logs the callback restrictions in force during the call, so a test can see that they are
    // raised around the script (1) and dropped again afterwards (0). It takes no argument, which
    // makes it usable for callbacks such as OnDisable.
    void NoArg() { AnimationScriptNote(this, "NoArg restrictions " + std::to_string(GetCallbackRestrictions())); }
    void TakeFloat(float value)
    {
        // The %g format gives "1.5" where std::to_string would give "1.500000"; the expected
        // strings rely on the short form.
        char text[32];
        std::snprintf(text, sizeof(text), "%g", value);
        AnimationScriptNote(this, std::string("TakeFloat ") + text);
    }
    void TakeInt(int32_t value) { AnimationScriptNote(this, "TakeInt " + std::to_string(value)); }
    void TakeString(VelmirString* value) { AnimationScriptNote(this, "TakeString " + VelmirStringToUTF8(value)); }
    // An enum parameter arrives as its underlying 32-bit integer, so the event's integer 7 is
    // logged as 7.
    void TakeMode(int32_t value) { AnimationScriptNote(this, "TakeMode " + std::to_string(value)); }
    // Has one parameter too many for an animation event. Its log line must not appear in the event
    // tests; finding it there would mean the signature check let it through.
    void TakeTwo(int32_t, int32_t) { AnimationScriptNote(this, "TakeTwo"); }
    // Tells apart no object, the Transform of the script's own GameObject, and some other object,
    // by comparing the engine pointer behind the managed wrapper with the component found on the
    // GameObject.
    void TakeTransform(VelmirObject* transform)
    {
        std::string what = "null";
        if (transform != nullptr)
            what = GetCachedPtrFromScriptingWrapper(transform) ==
                           GetScriptBehaviourFromInstance(this)->GetGameObject().FindComponentOfType(TypeOf<Transform>())
                       ? "own"
                       : "other";
        AnimationScriptNote(this, "TakeTransform " + what);
    }
    // Reads the Animator's evaluation flags while the callback runs, since they are back at 0 once
    // it returns. The script's GameObject must carry an Animator, as the pointer is used without a
    // check.
    void OnAnimatorIK(int32_t layer)
    {
        const auto* animator = static_cast<const Animator*>(
            GetScriptBehaviourFromInstance(this)->GetGameObject().FindComponentOfType(TypeOf<Animator>()));
        AnimationScriptNote(this, "OnAnimatorIK " + std::to_string(layer) + " flags " +
                                      std::to_string(animator->GetEvaluationFlags()) + " restrictions " +
                                      std::to_string(GetCallbackRestrictions()));
    }
    void OnAnimatorMove() { AnimationScriptNote(this, "OnAnimatorMove"); }
    // Aims the left hand at s_IKTarget in every IK layer pass it is called for.
    void AimLeftHand(int32_t layer)
    {
        // The Animator is looked up on the script's own GameObject, so HandAimer has to sit on the
        // animated object itself and not on one of its bones.
        auto* animator =
            static_cast<Animator*>(GetScriptBehaviourFromInstance(this)->GetGameObject().FindComponentOfType(TypeOf<Animator>()));
        // Noted before the goal is set, so the log counts the callback whatever SetIKGoalPosition
        // answers.
        AnimationScriptNote(this, "OnAnimatorIK " + std::to_string(layer));
        animator->SetIKGoalPosition(kinora::kLeftHandGoal, s_IKTarget, 1.0f);
    }
    // Callbacks that only need to exist (their parameter lists are checked, they are not called).
    void Callback2(VelmirObject*, int32_t) {}
    // The int32_t parameters stand where the managed signatures have StateInfo or
    // ControllerPlayable; those value types are registered with the size of an int32_t so that the
    // two sides agree.
    void Callback3(VelmirObject*, int32_t, int32_t) {}
    void Callback4(VelmirObject*, int32_t, int32_t, int32_t) {}
    // Prints, by byte offset: 0 time, 8 function name, 16 string, 32 float, 36 int, 40 message
    // options, then 44, which reads 0 without sender info and 2 when an Animator's clip info came
    // along, 92 the clip's instance ID and 96 its weight. The bytes from 24 to 31 are not printed.
    void TakeEvent(VelmirObject* managed)
    {
        const uint8_t* block = static_cast<ManagedAnimationEvent*>(managed)->block;
        // The second argument only fixes the type to read; its value is overwritten. The bytes are
        // copied with memcpy because the block is a byte array, so reading it through a float or
        // pointer type would break the aliasing rules.
        auto at = [block](size_t offset, auto value)
        {
            std::memcpy(&value, block + offset, sizeof(value));
            return value;
        };
        // snprintf cuts a longer text off at 159 characters, so an event with a long name or
        // string would fail the comparison but not overrun the buffer.
        char text[160];
        std::snprintf(text, sizeof(text), "TakeEvent %g %s %s %g %d %d %d %d %g", at(0, 0.0f),
                      VelmirStringToUTF8(at(8, static_cast<VelmirString*>(nullptr))).c_str(),
                      VelmirStringToUTF8(at(16, static_cast<VelmirString*>(nullptr))).c_str(), at(32, 0.0f), at(36, 0), at(40, 0),
                      at(44, 0), at(92, 0), at(96, 0.0f));
        AnimationScriptNote(this, text);
    }
};

// The engine's state info reaches the callbacks as the module's managed value.
static_assert(sizeof(KorvaEngine::AnimatorStateInfo) == sizeof(AnimatorStateInfo) &&
              offsetof(KorvaEngine::AnimatorStateInfo, m_FullPath) == offsetof(AnimatorStateInfo, fullPathHash) &&
              offsetof(KorvaEngine::AnimatorStateInfo, m_Tag) == offsetof(AnimatorStateInfo, tagHash) &&
              offsetof(KorvaEngine::AnimatorStateInfo, m_Loop) == offsetof(AnimatorStateInfo, loop));

// Process-wide, so the test that uses it sets it to 0 first and then compares after each
// invalidation.
int s_OverrideControllerDirtyCalls = 0;
void NoteOverrideControllerDirty()
{
    ++s_OverrideControllerDirtyCalls;
}

// What the state behaviour scripts see: the sender a test invalidates and the controller playable's handle.
IStateMachineBehaviourSender* s_InvalidatedSender = nullptr;
// The handle BehaviourTestScript::Exit expects to be given. While it is null, an exit from a real
// controller playable is logged as "OnStateExit other".
HPlayable s_ExpectedControllerHandle = HPlayable::Null();

// A sender without an Animator graph: the test fills the behaviour list and the key table by hand
// and can switch validity off in the middle of a message.
struct BehaviourTestSender final : IStateMachineBehaviourSender
{
    bool IsValid() const override { return valid; }
    // Derived from the list, so a sender that has not been filled reports no behaviours.
    bool HasStateMachineBehaviours() const override { return !behaviours.empty(); }
    const dynamic_array<int32_t>& GetStateMachineBehaviours() const override { return behaviours; }
    const StateMachineBehaviourVectorDescription* GetBehaviourVectorDescription() const override { return &description; }

    // Cleared by EnterAndInvalidate from inside a callback, which is how a test reproduces a
    // sender that goes away while its behaviours are being called.
    bool valid = true;
    // Written out with the type because a default member initializer cannot use plain parentheses,
    // and the array needs its memory label.
    dynamic_array<int32_t> behaviours = dynamic_array<int32_t>(kMemTempAlloc);
    // Maps a key of state hash and layer to a range of indices, which in turn point into the
    // behaviours list above.
    StateMachineBehaviourVectorDescription description;
};

// Instance layout of the state machine behaviour scripts. It has no animatable fields; its methods
// log which callback came, for which state and layer, and whether a real Animator was passed.
struct BehaviourTestScript : VelmirObject
{
    void* m_CachedPtr;

    // This method's name hides the engine class inside the struct, which is why the cast below has
    // to say ::Animator. The result is "animator" only if the wrapper leads to an engine object
    // that really is one; a null wrapper or another object gives "none".
    std::string Animator(VelmirObject* animator)
    {
        auto* object = animator != nullptr ? static_cast<Object*>(GetCachedPtrFromScriptingWrapper(animator)) : nullptr;
        return dynamic_cast<::Animator*>(object) != nullptr ? "animator" : "none";
    }
    // One format for the state callbacks, for example "OnStateEnter 102 layer 0 animator", where
    // 102 is the full path hash of the state.
    void Note(const char* what, VelmirObject* animator, const AnimatorStateInfo& info, int32_t layer)
    {
        AnimationScriptNote(this, std::string(what) + " " + std::to_string(info.fullPathHash) + " layer " +
                                      std::to_string(layer) + " " + Animator(animator));
    }
    // The state info comes by value in the engine's own struct. That works because the managed
    // parameter is registered with the same size.
    void Enter(VelmirObject* animator, AnimatorStateInfo info, int32_t layer) { Note("OnStateEnter", animator, info, layer); }
    void Update(VelmirObject* animator, AnimatorStateInfo info, int32_t layer) { Note("OnStateUpdate", animator, info, layer); }
    void Move(VelmirObject* animator, AnimatorStateInfo info, int32_t layer) { Note("OnStateMove", animator, info, layer); }
    void Exit(VelmirObject* animator, AnimatorStateInfo info, int32_t layer, HPlayable playable)
    {
        // The handle passed as the last argument is compared here and folded into the text, so an
        // exit with a wrong playable shows up as a different log line.
        Note(playable == s_ExpectedControllerHandle ? "OnStateExit controller" : "OnStateExit other", animator, info, layer);
    }
    // State machine callbacks carry only a path hash, without state info or layer, so the line
    // ends without "layer".
    void MachineEnter(VelmirObject* animator, int32_t hash)
    {
        AnimationScriptNote(this, "OnStateMachineEnter " + std::to_string(hash) + " " + Animator(animator));
    }
    // Notes the call first and clears the sender's flag after it, so its own line is in the log
    // and a behaviour further down the range can be seen to stay silent.
    void EnterAndInvalidate(VelmirObject* animator, AnimatorStateInfo info, int32_t layer)
    {
        Note("OnStateEnter", animator, info, layer);
        // The cast requires s_InvalidatedSender to be a BehaviourTestSender whenever it is set;
        // null stays null through it and leaves validity alone.
        if (auto* sender = static_cast<BehaviourTestSender*>(s_InvalidatedSender))
            sender->valid = false;
    }
};

// Fills the image of the test assembly. The order matters: a class must exist before its type can
// appear in a signature or serve as a parent, so AnimationEvent and Mode come before Receiver, and
// Receiver before DerivedReceiver.
void LoadAnimationTestScripts(VelmirImage* image)
{
    // The engine's core assembly supplies the parent classes and the Transform type, so the
    // scripts derive from the same classes the engine looks for.
    VelmirImage* core = VelmirAssemblyGetImage(VelmirDomainAssemblyOpen(VelmirDomainGet(), "KorvaEngine.CoreModule.dll"));
    VelmirClass* behaviour = VelmirClassFromName(core, "KorvaEngine", "ScriptBehaviour");
    const VelmirType* transformType = VelmirClassGetType(VelmirClassFromName(core, "KorvaEngine", "Transform"));
    const VelmirType* behaviourType = VelmirClassGetType(behaviour);
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);

    // Put into the engine's namespace but into the test image. SetUp then enters this class into
    // the animation class table, which makes it the event type the dispatcher accepts.
    VelmirClass* managedEvent =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "AnimationEvent", .size = sizeof(ManagedAnimationEvent)});
    VelmirClass* mode = VelmirImageAddClass(image, {.nameSpace = "AnimTests", .name = "Mode", .kind = kVelmirClassKindEnum});
    const VelmirType* modeType = VelmirClassGetType(mode);
    // Gives each class made through it the instance size of AnimationTestScript, also those that
    // use none of its fields, so that Fields and the native methods can treat any such instance
    // alike.
    auto script = [&](const char* name, VelmirClass* parent)
    {
        return VelmirClassBuilder(VelmirImageAddClass(
            image, {.nameSpace = "AnimTests", .name = name, .parent = parent, .size = sizeof(AnimationTestScript)}));
    };
    // One method per kind of event argument (float, int, string, enum, Transform, event), one
    // without a parameter and one with two, plus one field per kind of curve binding.
    VelmirClass* receiver =
        script("Receiver", behaviour)
            .Field("m_Speed", floatType, &AnimationTestScript::m_Speed)
            .Field("m_Count", intType, &AnimationTestScript::m_Count)
            .Field("m_Mode", modeType, &AnimationTestScript::m_Mode)
            .Field("m_On", boolType, &AnimationTestScript::m_On)
            .Field("m_Target", transformType, &AnimationTestScript::m_Target)
            .Field("m_Other", behaviourType, &AnimationTestScript::m_Other)
            .Method<&AnimationTestScript::NoArg>("NoArg", voidType, {})
            .Method<&AnimationTestScript::TakeFloat>("TakeFloat", voidType, {{floatType, "value"}})
            .Method<&AnimationTestScript::TakeInt>("TakeInt", voidType, {{intType, "value"}})
            .Method<&AnimationTestScript::TakeString>("TakeString", voidType, {{stringType, "value"}})
            .Method<&AnimationTestScript::TakeMode>("TakeMode", voidType, {{modeType, "value"}})
            .Method<&AnimationTestScript::TakeTwo>("TakeTwo", voidType, {{intType, "a"}, {intType, "b"}})
            .Method<&AnimationTestScript::TakeTransform>("TakeTransform", voidType, {{transformType, "value"}})
            .Method<&AnimationTestScript::TakeEvent>("TakeEvent", voidType, {{VelmirClassGetType(managedEvent), "value"}})
            .GetClass();
    // Shares only NoArg with Receiver. With both on one GameObject, an event for NoArg must reach
    // the two of them, while this class has nothing for the other events.
    script("Listener", behaviour).Method<&AnimationTestScript::NoArg>("NoArg", voidType, {});
    // OnDisable runs NoArg, so switching the object off leaves a line with the restrictions that
    // were in force at that moment.
    script("Sleeper", behaviour).Method<&AnimationTestScript::NoArg>("OnDisable", voidType, {});
    // Adds nothing of its own. It shows that a curve recorded against Receiver also finds m_Speed
    // on a subclass.
    script("DerivedReceiver", receiver);
    // Registered as static because NoteOverrideControllerDirty takes no object; the delegate over
    // it is accordingly made with a null target.
    VelmirClassBuilder(
        VelmirImageAddClass(image, {.nameSpace = "AnimTests", .name = "DirtyListener", .size = kVelmirObjectHeaderSize}))
        .Method<&NoteOverrideControllerDirty>("OnDirty", voidType, {},
                                              kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic);
    script("HandAimer", behaviour).Method<&AnimationTestScript::AimLeftHand>("OnAnimatorIK", voidType, {{intType, "layer"}});
    // Has both Animator callbacks, so that one class can serve the IK test and the OnAnimatorMove
    // test.
    script("Mover", behaviour)
        .Method<&AnimationTestScript::OnAnimatorIK>("OnAnimatorIK", voidType, {{intType, "layer"}})
        .Method<&AnimationTestScript::OnAnimatorMove>("OnAnimatorMove", voidType, {});

    // Stand-ins for the managed classes of the state machine behaviours' callbacks (the value types as small as an
    // int), and callbacks of each form.
    const VelmirType* animatorType =
        VelmirClassGetType(VelmirImageAddClass(image, {.nameSpace = "AnimTests", .name = "Animator"}));
    // The size of an int32_t matches the parameters of Callback3 and Callback4, which receive
    // these values as plain integers.
    const VelmirType* stateInfoType = VelmirClassGetType(VelmirImageAddClass(
        image, {.nameSpace = "AnimTests", .name = "StateInfo", .kind = kVelmirClassKindValueType, .size = sizeof(int32_t)}));
    const VelmirType* playableType = VelmirClassGetType(VelmirImageAddClass(
        image,
        {.nameSpace = "AnimTests", .name = "ControllerPlayable", .kind = kVelmirClassKindValueType, .size = sizeof(int32_t)}));
    // OnStateEnter, OnStateExit and OnStateMachineEnter have the right lists. OnStateUpdate and
    // OnStateIK have an int in place of the state info or the playable, and OnStateMachineExit an
    // int in place of the Animator. OnStateMove takes nothing at all, which is accepted because
    // only a list of the full length has its types checked.
    script("StateScript", behaviour)
        .Method<&AnimationTestScript::Callback3>("OnStateEnter", voidType,
                                                 {{animatorType, "a"}, {stateInfoType, "s"}, {intType, "l"}})
        .Method<&AnimationTestScript::Callback4>("OnStateExit", voidType,
                                                 {{animatorType, "a"}, {stateInfoType, "s"}, {intType, "l"}, {playableType, "p"}})
        .Method<&AnimationTestScript::Callback3>("OnStateUpdate", voidType, {{animatorType, "a"}, {intType, "s"}, {intType, "l"}})
        .Method<&AnimationTestScript::NoArg>("OnStateMove", voidType, {})
        .Method<&AnimationTestScript::Callback4>("OnStateIK", voidType,
                                                 {{animatorType, "a"}, {stateInfoType, "s"}, {intType, "l"}, {intType, "p"}})
        .Method<&AnimationTestScript::Callback2>("OnStateMachineEnter", voidType, {{animatorType, "a"}, {intType, "h"}})
        .Method<&AnimationTestScript::TakeTwo>("OnStateMachineExit", voidType, {{intType, "a"}, {intType, "h"}});

    // State machine behaviours over stand-ins of the state info and the controller playable of their real layouts.
    VelmirImage* animation =
        VelmirAssemblyGetImage(VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kAnimationModuleAssembly));
    // The module's own Animator class, unlike the AnimTests one above, because these behaviours
    // are really called and are handed a wrapper of an engine Animator.
    const VelmirType* engineAnimatorType = VelmirClassGetType(VelmirClassFromName(animation, "KorvaEngine", "Animator"));
    // Derives from ScriptableObject, as such behaviours are assets of a controller and not
    // components. StateBehaviourTest enters it as the state machine behaviour class.
    VelmirClass* behaviourBase =
        VelmirImageAddClass(image, {.nameSpace = "AnimTests",
                                    .name = "StateMachineBehaviour",
                                    .parent = VelmirClassFromName(core, "KorvaEngine", "ScriptableObject"),
                                    .size = sizeof(BehaviourTestScript)});
    // As large as the engine's AnimatorStateInfo, since BehaviourTestScript::Enter and its
    // siblings take that struct by value.
    const VelmirType* fullInfoType = VelmirClassGetType(VelmirImageAddClass(image, {.nameSpace = "AnimTests",
                                                                                    .name = "FullStateInfo",
                                                                                    .kind = kVelmirClassKindValueType,
                                                                                    .size = sizeof(AnimatorStateInfo)}));
    // Sized like HPlayable, so Exit can receive the controller playable's handle by value and
    // compare it.
    const VelmirType* handleType = VelmirClassGetType(VelmirImageAddClass(
        image,
        {.nameSpace = "AnimTests", .name = "ControllerHandle", .kind = kVelmirClassKindValueType, .size = sizeof(HPlayable)}));
    // A named list keeps its backing array alive as long as the variable, so the registrations
    // down to InvalidatingBehaviour can share it within this function.
    const std::initializer_list<VelmirParameterDefinition> stateParameters = {
        {engineAnimatorType, "a"}, {fullInfoType, "s"}, {intType, "l"}};
    auto stateBehaviour = [&](const char* name)
    {
        return VelmirClassBuilder(VelmirImageAddClass(
            image, {.nameSpace = "AnimTests", .name = name, .parent = behaviourBase, .size = sizeof(BehaviourTestScript)}));
    };
    // Implements no OnStateIK. A test sends that message to this class to see that a missing
    // callback counts as not handled.
    stateBehaviour("StateBehaviour")
        .Method<&BehaviourTestScript::Enter>("OnStateEnter", voidType, stateParameters)
        .Method<&BehaviourTestScript::Update>("OnStateUpdate", voidType, stateParameters)
        .Method<&BehaviourTestScript::Move>("OnStateMove", voidType, stateParameters)
        .Method<&BehaviourTestScript::Exit>("OnStateExit", voidType,
                                            {{engineAnimatorType, "a"}, {fullInfoType, "s"}, {intType, "l"}, {handleType, "p"}})
        .Method<&BehaviourTestScript::MachineEnter>("OnStateMachineEnter", voidType, {{engineAnimatorType, "a"}, {intType, "h"}});
    // Behaviours over the module's own base class, one carrying the attribute that shares it between Animators.
    const KorvaEngine::AnimationModuleClasses& module = KorvaEngine::GetAnimationModuleClasses();
    // Based on the module's class and not on behaviourBase, so it is a state machine behaviour
    // only while the class table names the module's own base.
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = "AnimTests",
                                                   .name = "SharedBehaviour",
                                                   .parent = module.stateMachineBehaviour,
                                                   .size = sizeof(BehaviourTestScript)}))
        .ClassAttribute(module.sharedBetweenAnimatorsAttribute);
    // The attribute on a class that is no state machine behaviour is still noted.
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = "AnimTests",
                                                   .name = "SharedScriptable",
                                                   .parent = VelmirClassFromName(core, "KorvaEngine", "ScriptableObject"),
                                                   .size = sizeof(BehaviourTestScript)}))
        .ClassAttribute(module.sharedBetweenAnimatorsAttribute);
    // The counterpart of SharedBehaviour: same parent, no attribute, so a controller playable has
    // to run a copy of it.
    VelmirImageAddClass(image, {.nameSpace = "AnimTests",
                                .name = "OwnBehaviour",
                                .parent = module.stateMachineBehaviour,
                                .size = sizeof(BehaviourTestScript)});
    stateBehaviour("InvalidatingBehaviour")
        .Method<&BehaviourTestScript::EnterAndInvalidate>("OnStateEnter", voidType, stateParameters);
}

// Finds a class of the test assembly, registering the assembly on the first call. SetUp calls it
// early for that side effect alone.
VelmirClass* AnimationTestClass(const char* nameSpace, const char* name)
{
    // The initializer of a function-local static runs once per process, so the assembly is
    // registered a single time however many tests and fixtures ask for classes.
    static const bool registered = []
    {
        VelmirRegisterAssembly(kAnimationScriptsAssembly, &LoadAnimationTestScripts);
        return true;
    }();
    (void)registered;
    VelmirImage* image = VelmirAssemblyGetImage(VelmirDomainAssemblyOpen(VelmirDomainGet(), kAnimationScriptsAssembly));
    return VelmirClassFromName(image, nameSpace, name);
}

// Base of the fixtures here: a scripting runtime that knows the test assembly, the event class
// entered in the animation table, and one empty GameObject to put scripts on.
class AnimationScriptTest : public GameTests::GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        s_AnimationScriptCalls.clear();
        AnimationTestClass("AnimTests", "Receiver"); // registers the assembly
        dynamic_array<core::string> names(kMemTempAlloc);
        dynamic_array<int32_t> types(kMemTempAlloc);
        // Names and kinds are two parallel lists: entry i of one describes entry i of the other,
        // so both must be filled in the same turn of the loop.
        for (const char* name :
             {KorvaEngine::kEngineFacadeAssembly, KorvaEngine::kCoreModuleAssembly, KorvaEngine::kPhysicsModuleAssembly,
              KorvaEngine::kAnimationModuleAssembly, KorvaGame::kGameAssembly, kAnimationScriptsAssembly})
        {
            names.push_back(core::string(name));
            // This compares pointers, not text. It works because the loop takes its names from the
            // very constants it compares with; a name from elsewhere would get 2 even if it read
            // the same.
            types.push_back(name == KorvaGame::kGameAssembly || name == kAnimationScriptsAssembly ? 1 : 2);
        }
        // The list has to be in place before AwakeAfterLoad, which works from it.
        m_Scripts->SetAssemblyList(names, types);
        // The engine's assemblies here lack classes that other subsystems bring; their lookups log.
        LogCapture log;
        m_Scripts->AwakeAfterLoad(0);
        // The managed event class the animation module's table will name once the script API registers it.
        AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
        // The table is shared by the whole process, so the entry is kept for TearDown to put back.
        m_PreviousEventClass = classes.animationEvent;
        classes.animationEvent = AnimationTestClass("KorvaEngine", "AnimationEvent");
        // Drops the messages of the lookups above, so that they are not taken for output of a
        // test.
        log.Clear();
        // Made last, when the assemblies are loaded and scripts can be added to it.
        m_Object = Make("Animated", Vector3f(0.0f, 0.0f, 0.0f));
    }
    void TearDown() override
    {
        // Restored before the base class takes the world down, while the scripting side is still
        // up.
        GetAnimationScriptingClasses().animationEvent = m_PreviousEventClass;
        GameTest::TearDown();
    }
    // The script comes back already awake, so a test can send it events or bind curves to it at
    // once.
    ScriptBehaviour* AddTestScript(GameObject& gameObject, const char* name)
    {
        return AddAwakeScriptComponent(gameObject, AnimationTestClass("AnimTests", name));
    }
    // Views the managed instance through its native layout. This holds for classes made by the
    // script helper of the loader, not for the state behaviours, whose instances use another
    // struct.
    static AnimationTestScript& Fields(ScriptBehaviour& behaviour)
    {
        return *static_cast<AnimationTestScript*>(behaviour.GetInstance());
    }
    Transform& TransformOf(GameObject& gameObject)
    {
        return *static_cast<Transform*>(gameObject.FindComponentOfType(TypeOf<Transform>()));
    }

    // The table's event class from before SetUp, not owned here.
    ScriptingClassPtr m_PreviousEventClass = nullptr;
    // The object the scripts and the Animator go on. Some tests destroy and remake it, and the
    // Animator fixtures destroy whatever it points to in TearDown.
    GameObject* m_Object = nullptr;
};

// Gives each argument member a different value (1.5, 7, "hello", 3), so the logged text shows
// which member reached the script. Tests override the time where the playback position matters.
AnimationEvent MakeEvent(const char* function)
{
    AnimationEvent event;
    event.time = 0.25f;
    event.functionName = function;
    event.data = "hello";
    event.floatParameter = 1.5f;
    event.intParameter = 7;
    event.messageOptions = 3;
    return event;
}
} // namespace

TEST_F(AnimationScriptTest, EventsCallTheMethodWithTheArgumentItsParameterTakes)
{
    ScriptBehaviour* receiver = AddTestScript(*m_Object, "Receiver");
    Transform& own = TransformOf(*m_Object);
    struct Case
    {
        const char* function;
        InstanceID reference;
        const char* expected;
    };
    // TakeTransform appears twice: with the ID of the object's own Transform, and with 0, which
    // must still call the method and pass null. The trailing "0 0 0" of TakeEvent are the sender
    // values, since no sender is given here.
    const Case cases[] = {
        {"TakeFloat", 0, "Receiver.TakeFloat 1.5"},
        {"TakeInt", 0, "Receiver.TakeInt 7"},
        {"TakeString", 0, "Receiver.TakeString hello"},
        {"TakeMode", 0, "Receiver.TakeMode 7"},
        {"TakeTransform", own.GetInstanceID(), "Receiver.TakeTransform own"},
        {"TakeTransform", 0, "Receiver.TakeTransform null"},
        {"TakeEvent", 0, "Receiver.TakeEvent 0.25 TakeEvent hello 1.5 7 3 0 0 0"},
    };
    for (const Case& c : cases)
    {
        s_AnimationScriptCalls.clear();
        AnimationEvent event = MakeEvent(c.function);
        event.objectReferenceParameter.SetInstanceID(c.reference);
        // Captures per case, so a stray warning is reported against the function that caused it.
        LogCapture log;
        EXPECT_TRUE(FireAnimationEvent(event, *receiver));
        EXPECT_EQ(s_AnimationScriptCalls, std::vector<std::string>{c.expected}) << c.function;
        EXPECT_EQ(log.Messages(), "") << c.function;
    }
}

// The same event as in the previous test, now with a sender: the last three values change from "0
// 0 0" to "2 42 0.5", the last two being the clip ID and weight handed in below.
TEST_F(AnimationScriptTest, ManagedEventCarriesTheAnimatorClipInfo)
{
    ScriptBehaviour* receiver = AddTestScript(*m_Object, "Receiver");
    const AnimationEventClipInfo clipInfo{42, 0.5f};
    // The contents do not show up in the logged text; what counts is that the sender carries a
    // state info block beside the clip info.
    const uint8_t stateInfo[kAnimationEventStateInfoSize] = {};
    AnimationEventSender sender;
    sender.stateInfo = stateInfo;
    sender.clipInfo = &clipInfo;
    EXPECT_TRUE(FireAnimationEvent(MakeEvent("TakeEvent"), *receiver, sender));
    EXPECT_EQ(s_AnimationScriptCalls, std::vector<std::string>{"Receiver.TakeEvent 0.25 TakeEvent hello 1.5 7 3 2 42 0.5"});
}

// FireAnimationEvent still returns true here. The result says that the object was there to receive
// events, not that a method ran; the inactive object further down is the case that gives false.
TEST_F(AnimationScriptTest, WrongSignaturesLogTheErrorAndSkipTheBehaviour)
{
    ScriptBehaviour* receiver = AddTestScript(*m_Object, "Receiver");
    // Two parameters; and an Object parameter whose class the referenced game object does not match (it falls
    // through to the enumeration test, which fails too).
    for (const char* function : {"TakeTwo", "TakeTransform"})
    {
        s_AnimationScriptCalls.clear();
        AnimationEvent event = MakeEvent(function);
        // Matters for TakeTransform, whose parameter is a Transform while the event refers to a
        // GameObject. For TakeTwo the parameter count decides before the reference could.
        event.objectReferenceParameter.SetInstanceID(m_Object->GetInstanceID());
        LogCapture log;
        EXPECT_TRUE(FireAnimationEvent(event, *receiver));
        EXPECT_TRUE(s_AnimationScriptCalls.empty()) << function;
        EXPECT_EQ(log.Messages(), std::string("Failed to call AnimationEvent ") + function +
                                      " of class Receiver.\nThe function must have either 0 or 1 parameters and the parameter "
                                      "can only be: string, float, int, enum, Object and AnimationEvent.\n");
    }
}

// The event is sent to one behaviour but goes to the scripts of its whole GameObject, in the order
// they were added. "Missing" exists on neither script and is passed over without a log line.
TEST_F(AnimationScriptTest, EveryScriptOfTheGameObjectIsCalledInComponentOrder)
{
    ScriptBehaviour* receiver = AddTestScript(*m_Object, "Receiver");
    AddTestScript(*m_Object, "Listener");
    LogCapture log;
    EXPECT_TRUE(FireAnimationEvent(MakeEvent("NoArg"), *receiver));
    EXPECT_TRUE(FireAnimationEvent(MakeEvent("Missing"), *receiver));
    EXPECT_EQ(s_AnimationScriptCalls,
              (std::vector<std::string>{"Receiver.NoArg restrictions 1", "Listener.NoArg restrictions 1"}));
    // The restrictions logged as 1 during the calls must be gone once the dispatch has returned.
    EXPECT_EQ(GetCallbackRestrictions(), 0u);
    EXPECT_EQ(log.Messages(), "");
}

// Nothing is called and the result is false, in contrast to an active object whose scripts merely
// lack the method.
TEST_F(AnimationScriptTest, InactiveGameObjectCallsNothing)
{
    ScriptBehaviour* receiver = AddTestScript(*m_Object, "Receiver");
    m_Object->SetActive(false);
    EXPECT_FALSE(FireAnimationEvent(MakeEvent("NoArg"), *receiver));
    EXPECT_TRUE(s_AnimationScriptCalls.empty());
}

// Runs the walk over a clip's events into the real script receiver. Playback moved from 0 to 0.5,
// so the event at 0.25 fires and the one at 0.75 does not.
TEST_F(AnimationScriptTest, ClipEventWalkDispatchesToTheScripts)
{
    ScriptBehaviour* receiver = AddTestScript(*m_Object, "Receiver");
    dynamic_array<AnimationEvent> events(kMemTempAlloc);
    events.push_back(MakeEvent("TakeInt"));
    events.push_back(MakeEvent("TakeFloat"));
    // Keeps the list sorted by time and puts this event behind the end of the step.
    events[1].time = 0.75f;
    ClipEventRecord record;
    record.previousTime = 0.0f;
    record.time = 0.5f;
    // The empty second argument means that no clip or state info accompanies the events.
    ScriptAnimationEventReceiver dispatch(*receiver, {});
    FireAnimationEvents(events, 1.0f, false, record, dispatch);
    EXPECT_EQ(s_AnimationScriptCalls, std::vector<std::string>{"Receiver.TakeInt 7"});
}

namespace
{
constexpr float kAnimatorEventsFrameDelta = 0.05f;

// Reports the same step on each call and ignores its argument, so the playback position depends
// only on the number of frames run: after n frames the clip stands at n * 0.05 s.
DirectorTimeInputs AnimatorEventsFrameTime(bool)
{
    return DirectorTimeInputs{1.0f, kAnimatorEventsFrameDelta, kAnimatorEventsFrameDelta};
}

// An Animator on the scripted object playing one state whose one-second clip (holding "Body" turned) carries the
// events "TakeInt" at 0.08 s and "TakeEvent" at 0.12 s; frames of the director's animation stages at 0.05 s.
class AnimatorEventsTest : public AnimationScriptTest
{
protected:
    void SetUp() override
    {
        AnimationScriptTest::SetUp();
        // Remembered so that TearDown leaves a director behind exactly when there was one before.
        m_HadDirector = GetDirectorManagerPtr() != nullptr;
        // A director left over from earlier code could still hold graphs; starting from a new one
        // means that a frame evaluates what this test made.
        DestroyDirectorManager();
        CreateDirectorManager();
        DirectorManager::SetTimeReader(&AnimatorEventsFrameTime);
    }
    // m_Object may already be null here, since one of the tests destroys it in its body.
    void TearDown() override
    {
        // The Animator's graph lives in the director: the objects go first, the director's state after them.
        DestroyObjectWithRules(m_Object, true);
        m_Object = nullptr;
        // Clips, controllers and avatars go after the object whose Animator refers to them.
        for (Object* asset : m_Assets)
            DeleteObjectInstance(asset);
        DestroyDirectorManager();
        // The director made by SetUp is not kept; where one existed before, a new one takes its
        // place.
        if (m_HadDirector)
            CreateDirectorManager();
        DirectorManager::SetTimeReader(nullptr);
        AnimationScriptTest::TearDown();
    }
    // Creates an engine object that TearDown deletes through m_Assets, so a test must not delete
    // it as well. The object has not been awakened; callers that need it do so after filling it.
    template <typename T> T* NewAsset()
    {
        T* object = static_cast<T*>(Object::CreateByType(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.push_back(object);
        return object;
    }
    /// `layers` state machines of the one state (layer i marked for IK when bit i of `ikLayers` is set); with
    /// `rootCurve` the clip also moves the Animator's own Transform along x, and with `deriveMotion` its build derives
    /// motion curves from that root curve. With `switchedOffChild` the clip holds that child's active flag at 0.
    Animator& MakeAnimator(int layers = 1, uint32_t ikLayers = 1, bool rootCurve = false, bool deriveMotion = false,
                           const char* switchedOffChild = nullptr)
    {
        GameObject* body = CreateGameObject(core::string("Body"), true, 0, "Transform", nullptr);
        static_cast<Transform*>(body->FindComponentOfType(TypeOf<Transform>()))->SetParent(&TransformOf(*m_Object), false);
        m_Clip = NewAsset<AnimationClip>();
        // Two equal keys hold the rotation and give the clip its length of one second. (0.5, 0, 0,
        // 0.866) is a turn of 60 degrees about x, as sin 30 = 0.5 and cos 30 = 0.866.
        AnimationCurveQuat hold(kMemAnimation);
        hold.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0.5f, 0.0f, 0.0f, 0.8660254f)));
        hold.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0.5f, 0.0f, 0.0f, 0.8660254f)));
        m_Clip->AddRotationCurve(hold, "Body");
        // The empty path addresses the Animator's own Transform. Position x goes from 0 to 1 over
        // the second, eased at both ends.
        if (rootCurve)
        {
            AnimationCurveVec3 walk(kMemAnimation);
            walk.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 0.0f, 0.0f)));
            walk.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(1.0f, 0.0f, 0.0f)));
            m_Clip->AddPositionCurve(walk, "");
        }
        // Holds m_IsActive at 0 from the first key on, so the child is switched off as soon as the
        // animation is written.
        if (switchedOffChild != nullptr)
        {
            AnimationCurve off(kMemAnimation);
            off.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
            off.AddKey(KeyframeTpl<float>(1.0f, 0.0f));
            m_Clip->AddFloatCurve(off, switchedOffChild, TypeOf<GameObject>(), "m_IsActive", 0);
        }
        // The two events are appended in order of time, 0.08 before 0.12, and fall into different
        // frames of 0.05 s.
        AnimationEvent first = MakeEvent("TakeInt");
        first.time = 0.08f;
        AnimationEvent second = MakeEvent("TakeEvent");
        second.time = 0.12f;
        m_Clip->m_Events.push_back(first);
        m_Clip->m_Events.push_back(second);
        // Has to be set before EnsureMuscleClip, because that build is what derives the motion
        // curves.
        m_Clip->m_DeriveMotionCurves = deriveMotion;
        m_Clip->EnsureMuscleClip();

        auto* controller = NewAsset<AnimatorController>();
        // The controller's constants come from the controller's own allocator, so they belong to
        // it and are not freed here.
        KinoraTests::ControllerMaker make(controller->GetAllocator());
        std::vector<kinora::StateMachineConstant*> machines;
        for (int i = 0; i < layers; ++i)
            machines.push_back(make.StateMachine({make.ClipState(AnimatorParameterID("Wave"), 0)}));
        // Controller takes its machines as a fixed list, hence one branch per size. The parameter
        // must be 1 or 3: the default branch reads three machines, and a larger number would still
        // give three layers.
        kinora::ControllerConstant* constant = nullptr;
        switch (layers)
        {
        case 1:
            constant = make.Controller({machines[0]});
            break;
        default:
            constant = make.Controller({machines[0], machines[1], machines[2]});
            break;
        }
        // Bit i decides layer i. With 0b100 the shifts give 4, 2 and 1, whose lowest bits are 0, 0
        // and 1, so only layer 2 gets the IK pass.
        for (uint32_t i = 0; i < constant->m_LayerCount; ++i)
            constant->m_LayerArray.Get()[i].Get()->m_IKPass = (ikLayers >> i & 1u) != 0;
        controller->SetControllerConstant(constant);
        // The second argument of ClipState is an index into this list, so index 0 of the state
        // above means m_Clip.
        dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
        clips.push_back(PPtr<AnimationClip>(m_Clip));
        controller->SetAnimationClips(clips);
        // Comes after constant and clips are set, and before the Animator gets to see the
        // controller.
        controller->AwakeAfterLoad(0);

        AddComponentsByName(*m_Object, "Animator", nullptr);
        auto* animator = static_cast<Animator*>(m_Object->FindComponentOfType(TypeOf<Animator>()));
        animator->SetRuntimeAnimatorController(controller);
        return *animator;
    }
    /// One frame of the director's animation stages; the script calls it made.
    std::vector<std::string> Frame()
    {
        // Cleared at the start, so the returned list holds the calls of this frame and nothing
        // from setup or an earlier frame.
        s_AnimationScriptCalls.clear();
        DirectorManager& director = GetDirectorManager();
        // The time is sampled first, since the two stages evaluate with the step it yields; Begin
        // must come before End.
        director.SampleTime();
        director.EvaluateStageStep(kDirectorStageAnimationBegin);
        director.EvaluateStageStep(kDirectorStageAnimationEnd);
        return s_AnimationScriptCalls;
    }

    bool m_HadDirector = false;
    // The clip of the last Animator built. Its instance ID is part of the text TakeEvent logs.
    AnimationClip* m_Clip = nullptr;
    // Objects made by NewAsset, deleted in TearDown.
    std::vector<Object*> m_Assets;
};
} // namespace

// The clip moves 0.05 s per frame: frame 1 covers 0 to 0.05 and meets no event, frame 2 runs to
// 0.1 and passes 0.08, frame 3 runs to 0.15 and passes 0.12. The four frames after that end at
// 0.35 and must not repeat either.
TEST_F(AnimatorEventsTest, TheFirstPassFiresTheClipEventsOnTheScriptsWithTheClipInfo)
{
    AddTestScript(*m_Object, "Receiver");
    Animator& animator = MakeAnimator();
    LogCapture log;
    EXPECT_EQ(Frame(), std::vector<std::string>{});
    EXPECT_EQ(Frame(), std::vector<std::string>{"Receiver.TakeInt 7"});
    // After the event's own values come 2 for the Animator as sender, the clip's ID, and 1 for its
    // full weight.
    const std::string takeEvent =
        "Receiver.TakeEvent 0.12 TakeEvent hello 1.5 7 3 2 " + std::to_string(m_Clip->GetInstanceID()) + " 1";
    EXPECT_EQ(Frame(), std::vector<std::string>{takeEvent});
    for (int frame = 0; frame < 4; ++frame)
        EXPECT_EQ(Frame(), std::vector<std::string>{}) << "each event fires once";
    EXPECT_EQ(animator.GetEvaluationFlags(), 0u);
    EXPECT_EQ(GetCallbackRestrictions(), 0u);
    EXPECT_EQ(log.Messages(), "");
}

// Two frames with firing off carry the clip to 0.1, past TakeInt at 0.08. Once firing is on again,
// frame 3 brings only TakeEvent at 0.12, so the skipped event is not made up for.
TEST_F(AnimatorEventsTest, WithFiringOffThePlayedEventsAreDroppedNotHeldBack)
{
    AddTestScript(*m_Object, "Receiver");
    Animator& animator = MakeAnimator();
    animator.SetFireEvents(false);
    EXPECT_EQ(Frame(), std::vector<std::string>{});
    EXPECT_EQ(Frame(), std::vector<std::string>{});
    animator.SetFireEvents(true);
    EXPECT_EQ(Frame(), std::vector<std::string>{"Receiver.TakeEvent 0.12 TakeEvent hello 1.5 7 3 2 " +
                                                std::to_string(m_Clip->GetInstanceID()) + " 1"});
}

TEST_F(AnimatorEventsTest, OnAnimatorIKReachesTheScriptsWithTheLayerWhileTheIKFlagIsHeld)
{
    AddTestScript(*m_Object, "Mover");
    Animator& animator = MakeAnimator();
    // Building the Animator may run script code; clearing here leaves just the calls of
    // SendAnimatorIK.
    s_AnimationScriptCalls.clear();
    // Called directly, outside a frame. The number is handed to the script as it is, although this
    // controller has a single layer.
    animator.SendAnimatorIK(2);
    // Flags 4 and restrictions 1 exist only inside the callback; the two checks below see both
    // back at 0.
    EXPECT_EQ(s_AnimationScriptCalls, std::vector<std::string>{"Mover.OnAnimatorIK 2 flags 4 restrictions 1"});
    EXPECT_EQ(animator.GetEvaluationFlags(), 0u);
    EXPECT_EQ(GetCallbackRestrictions(), 0u);
}

// The clip holds the active flag at 0 in each of the three frames, but OnDisable arrives once,
// because an object already switched off does not change again.
TEST_F(AnimatorEventsTest, AnObjectSwitchedOffByTheAnimationHearsOfItUnderTheCallbackRestrictions)
{
    GameObject* lamp = CreateGameObject(core::string("Lamp"), true, 0, "Transform", nullptr);
    TransformOf(*lamp).SetParent(&TransformOf(*m_Object), false);
    // Put on the child and not on the animated object, since the child is what the curve switches
    // off.
    AddTestScript(*lamp, "Sleeper");
    MakeAnimator(1, 1, false, false, "Lamp");
    std::vector<std::string> calls;
    for (int frame = 0; frame < 3; ++frame)
        for (const std::string& call : Frame())
            calls.push_back(call);
    EXPECT_EQ(calls, std::vector<std::string>{"Sleeper.NoArg restrictions 1"});
    EXPECT_FALSE(lamp->IsSelfActive());
    EXPECT_EQ(GetCallbackRestrictions(), 0u);
}

TEST_F(AnimatorEventsTest, IKPassesFollowTheControllerLayersMarkedForIK)
{
    // Three layers, only the last marked: three passes of which only pass 2 calls the scripts.
    Animator& animator = MakeAnimator(3, 0b100);
    // One frame has to run before the controller playables and their pass count are looked at.
    Frame();
    ASSERT_EQ(animator.GetControllerPlayables().size(), 1u);
    EXPECT_EQ(animator.GetIKPassCount(), 3);
    // NeedsIKPass answers per pass: the count is 3 for three layers, and layers 0 and 1 are merely
    // skipped.
    EXPECT_FALSE(animator.NeedsIKPass(0));
    EXPECT_FALSE(animator.NeedsIKPass(1));
    EXPECT_TRUE(animator.NeedsIKPass(2));
    // The clips' second IK asks for pass 0 too.
    animator.GetAvatarData().input.secondIK = true;
    EXPECT_TRUE(animator.NeedsIKPass(0));
}

// Shows two separate rules. A script with OnAnimatorMove is called once per frame whether or not
// root motion is applied, and the curve on the Animator's own Transform is written only while root
// motion is off.
TEST_F(AnimatorEventsTest, OnAnimatorMoveReachesItsReceiverEachFrameAndTheOwnCurvesFollowRootMotionOnly)
{
    // The clip's curve on the Animator's own Transform is hermite with flat ends: 3t^2 - 2t^3 at t = 0.2 s.
    struct Case
    {
        bool receiver;
        bool applyRootMotion;
        size_t moves;
        float x;
    };
    // Four frames end at t = 0.2, where 3 * 0.04 - 2 * 0.008 = 0.12 - 0.016 = 0.104. With root
    // motion the curve is not written, and as the clip was built without derived motion curves
    // there is no motion to add either, so x stays 0.
    const Case cases[] = {{false, false, 0, 0.104f}, {true, false, 4, 0.104f}, {false, true, 0, 0.0f}, {true, true, 4, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.receiver ? "receiver" : "no receiver") + (c.applyRootMotion ? ", root motion" : ""));
        // A new object per case, so that neither the position nor the Animator of the previous
        // case carries over.
        m_Object = Make("Walker", Vector3f(0.0f, 0.0f, 0.0f));
        if (c.receiver)
            AddTestScript(*m_Object, "Mover");
        MakeAnimator(1, 1, true).SetApplyRootMotion(c.applyRootMotion);
        std::vector<std::string> moves;
        for (int frame = 0; frame < 4; ++frame)
            for (const std::string& call : Frame())
                if (call.find("OnAnimatorMove") != std::string::npos)
                    moves.push_back(call);
        // The vector is built as a count and a value: 4 gives four equal lines, 0 an empty list.
        EXPECT_EQ(moves, std::vector<std::string>(c.moves, "Mover.OnAnimatorMove")) << "once per frame";
        EXPECT_NEAR(TransformOf(*m_Object).GetLocalPosition().x, c.x, 1e-6f);
        DestroyObjectWithRules(m_Object, true);
    }
    // The last case destroyed its object; TearDown expects m_Object to refer to a live one.
    m_Object = Make("Animated", Vector3f(0.0f, 0.0f, 0.0f));
}

// The curve stands at 0.00725, 0.028, 0.06075 and 0.104 after the four frames, so root motion adds
// 0.00725, 0.02075, 0.03275 and 0.04325. The sum is the same 0.104 that a direct write of the
// curve would give.
TEST_F(AnimatorEventsTest, MotionCurvesDerivedFromTheRootCurveMoveTheAnimatorByRootMotion)
{
    // The root curve is hermite with flat ends: 3t^2 - 2t^3 at t = 0.2 s. Its derived motion curves carry the clip's
    // motion, which the built-in root motion adds to the Transform frame by frame; without the derived curves the
    // root curve is skipped and nothing moves.
    struct Case
    {
        bool derive;
        float x;
    };
    for (const Case& c : {Case{true, 0.104f}, Case{false, 0.0f}})
    {
        SCOPED_TRACE(c.derive ? "derived" : "not derived");
        m_Object = Make("Walker", Vector3f(0.0f, 0.0f, 0.0f));
        MakeAnimator(1, 1, true, c.derive).SetApplyRootMotion(true);
        for (int frame = 0; frame < 4; ++frame)
            Frame();
        // Looser than in the test above, as the position is now a sum of four rounded steps.
        EXPECT_NEAR(TransformOf(*m_Object).GetLocalPosition().x, c.x, 1e-5f);
        DestroyObjectWithRules(m_Object, true);
    }
    m_Object = Make("Animated", Vector3f(0.0f, 0.0f, 0.0f));
}

// Building the script cache checks the callback signatures against the classes in the table. A
// list of the expected length must have the expected types; a list of another length, like that of
// OnStateMove, is taken as it is.
TEST_F(AnimationScriptTest, StateBehaviourCallbacksTakeTheirParameterListsOrAnyOtherCount)
{
    AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    // A copy of the whole table, since three of its entries are replaced for the build.
    const AnimationScriptingClasses previous = classes;
    classes.animator = AnimationTestClass("AnimTests", "Animator");
    classes.animatorStateInfo = AnimationTestClass("AnimTests", "StateInfo");
    classes.animatorControllerPlayable = AnimationTestClass("AnimTests", "ControllerPlayable");
    LogCapture log;
    ScriptAssetCache* cache = BuildScriptAssetCache(AnimationTestClass("AnimTests", "StateScript"), 0);
    // Put back before the first assertion, because ASSERT_NE leaves the test on failure and would
    // otherwise leave the replaced classes in place.
    classes = previous;
    ASSERT_NE(cache, nullptr);
    struct Case
    {
        int slot;
        bool found;
    };
    // The three false entries are the callbacks with an Int32 in a wrong place; each also produces
    // one of the messages expected below.
    const Case cases[] = {
        {kSlotOnStateEnter, true}, {kSlotOnStateExit, true},         {kSlotOnStateUpdate, false},      {kSlotOnStateMove, true},
        {kSlotOnStateIK, false},   {kSlotOnStateMachineEnter, true}, {kSlotOnStateMachineExit, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cache->GetMethod(c.slot) != nullptr, c.found) << GetScriptMessageSlotName(c.slot);
    // The messages come in the order update, IK, machine exit, and name the types by the classes
    // in the table at build time, such as StateInfo.
    EXPECT_EQ(
        log.Messages(),
        "Script error(StateScript): OnStateUpdate.\nThe function parameters have to be of type: Animator and StateInfo and "
        "Int32.\n"
        "The function will be ignored.\n"
        "Script error(StateScript): OnStateIK.\nThe function parameters have to be of type: Animator and StateInfo and Int32 and "
        "ControllerPlayable.\nThe function will be ignored.\n"
        "Script error(StateScript): OnStateMachineExit.\nThe function parameters have to be of type: Animator and Int32.\n"
        "The function will be ignored.\n");
    EXPECT_STREQ(GetScriptMessageSlotName(kSlotOnStateMachineExit), "OnStateMachineExit");
    // The cache was built for this test and is handed back here.
    ScriptAssetCache::Release(cache);
}

// A curve value is always a float; the kind of the bound field decides how it is stored. Ints and
// enums are rounded, bools become true for values clearly away from zero.
TEST_F(AnimationScriptTest, ScriptFieldsBindByKind)
{
    ScriptBehaviour* receiver = AddTestScript(*m_Object, "Receiver");
    AnimationBindingCache cache;
    struct Case
    {
        const char* field;
        float value;
        const Type* type;
        int32_t kind;
    };
    // The halves are chosen to tell rounding modes apart: -2.5 must become -3 and 2.5 must become
    // 3, so halves go away from zero. Rounding to even would give -2 and 2, and cutting off as
    // well.
    const Case cases[] = {
        {"m_Speed", 2.5f, TypeOf<NonObjectType::Float>(), kBoundFloat},
        {"m_Count", -2.5f, TypeOf<NonObjectType::Int>(), kBoundInt},
        {"m_Mode", 2.5f, TypeOf<NonObjectType::Int>(), kBoundEnum},
        {"m_On", -0.002f, TypeOf<NonObjectType::Bool>(), kBoundBool},
    };
    for (const Case& c : cases)
    {
        GenericBinding binding;
        // The empty path means the Transform given to BindCurve itself. The script ID is part of
        // the binding, and the false marks a float curve and not an object reference.
        cache.CreateGenericBinding("", TypeOf<ScriptBehaviour>(), receiver->GetScriptID(), c.field, false, binding);
        BoundCurve bound;
        // The result is the type of value the field takes; null would mean that nothing was bound.
        EXPECT_EQ(cache.BindCurve(binding, TransformOf(*m_Object), bound), c.type) << c.field;
        EXPECT_EQ(bound.kind, c.kind) << c.field;
        EXPECT_EQ(bound.targetObject, receiver) << c.field;
        EXPECT_TRUE(SetBoundFloatValue(bound, c.value)) << c.field;
    }
    // Read straight from the managed instance, so the check does not depend on the binding code
    // reading its own writes back.
    AnimationTestScript& fields = Fields(*receiver);
    EXPECT_EQ(fields.m_Speed, 2.5f);
    EXPECT_EQ(fields.m_Count, -3);
    EXPECT_EQ(fields.m_Mode, 3);
    EXPECT_TRUE(fields.m_On);
}

TEST_F(AnimationScriptTest, TheEnabledFlagOfTheCurvesOwnScriptIsAnimated)
{
    ScriptBehaviour* receiver = AddTestScript(*m_Object, "Receiver");
    // Comes second on the object. Binding that simply took the first ScriptBehaviour would hit the
    // receiver, which the checks below would notice.
    ScriptBehaviour* listener = AddTestScript(*m_Object, "Listener");
    // Registered with the process's animation system when the class started.
    GenericBinding binding;
    // Uses the process-wide cache to show that the handler for m_Enabled was registered at
    // startup; customType records which handler a binding belongs to.
    GetAnimationBindingCache()->CreateGenericBinding("", TypeOf<ScriptBehaviour>(), listener->GetScriptID(), "m_Enabled", false,
                                                     binding);
    EXPECT_EQ(binding.customType, kScriptBehaviourAnimationBindingType);
    ASSERT_NE(GetScriptBehaviourAnimationBinding(), nullptr);

    AnimationBindingCache cache;
    // A new cache knows no handlers, so the one under test has to be registered before the binding
    // is created.
    cache.RegisterBinding(TypeOf<ScriptBehaviour>(), kScriptBehaviourAnimationBindingType, GetScriptBehaviourAnimationBinding());
    cache.CreateGenericBinding("", TypeOf<ScriptBehaviour>(), listener->GetScriptID(), "m_Enabled", false, binding);
    BoundCurve bound;
    ASSERT_EQ(cache.BindCurve(binding, TransformOf(*m_Object), bound), TypeOf<NonObjectType::Bool>());
    EXPECT_EQ(bound.targetObject, listener); // the second behaviour: the one running the curve's script
    // The sign does not matter, only the distance from zero: 0.002 and -0.002 enable, 0.0005 and
    // -0.0005 do not, so the limit lies between 0.0005 and 0.002.
    const struct
    {
        float value;
        bool enabled;
    } cases[] = {{0.0f, false}, {0.002f, true}, {0.0005f, false}, {-0.002f, true}, {-0.0005f, false}, {1.0f, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        SetBoundFloatValue(bound, c.value);
        EXPECT_EQ(listener->GetEnabled(), c.enabled);
        // Reading returns the state of the flag and not the number written: after 0.002 it gives
        // 1.
        EXPECT_EQ(GetBoundFloatValue(bound), c.enabled ? 1.0f : 0.0f);
        EXPECT_TRUE(receiver->GetEnabled());
    }
    // Other names stay script fields; without the script on the object nothing binds.
    cache.CreateGenericBinding("", TypeOf<ScriptBehaviour>(), receiver->GetScriptID(), "m_Speed", false, binding);
    // 0 means that no special handler claimed the name, so it is resolved as an ordinary script
    // field.
    EXPECT_EQ(binding.customType, 0);
    GameObject* bare = Make("Bare", Vector3f(0.0f, 0.0f, 0.0f));
    // This object does have a ScriptBehaviour, but of another script than the curve names, which
    // must not be enough.
    AddTestScript(*bare, "Receiver");
    cache.CreateGenericBinding("", TypeOf<ScriptBehaviour>(), listener->GetScriptID(), "m_Enabled", false, binding);
    EXPECT_EQ(cache.BindCurve(binding, TransformOf(*bare), bound), nullptr);
}

// The field's declared type filters the references that may be written, and the result of a write
// tells whether the field took a new value.
TEST_F(AnimationScriptTest, ScriptReferenceFieldsTakeOnlyObjectsOfTheirType)
{
    ScriptBehaviour* receiver = AddTestScript(*m_Object, "Receiver");
    AnimationBindingCache cache;
    GenericBinding binding;
    cache.CreateGenericBinding("", TypeOf<ScriptBehaviour>(), receiver->GetScriptID(), "m_Target", true, binding);
    BoundCurve bound;
    ASSERT_EQ(cache.BindPPtrCurve(binding, TransformOf(*m_Object), bound), TypeOf<Transform>());
    EXPECT_EQ(bound.kind, kBoundObjectReference);
    const InstanceID transform = TransformOf(*m_Object).GetInstanceID();
    EXPECT_TRUE(SetBoundPPtrValue(bound, transform));
    // Writing the same reference again is no change, hence false.
    EXPECT_FALSE(SetBoundPPtrValue(bound, transform));
    EXPECT_EQ(GetBoundPPtrValue(bound), transform);
    // A game object is no Transform: the field is cleared, and no change is reported.
    EXPECT_FALSE(SetBoundPPtrValue(bound, m_Object->GetInstanceID()));
    EXPECT_EQ(Fields(*receiver).m_Target, nullptr);
    EXPECT_EQ(GetBoundPPtrValue(bound), kInstanceIDNone);

    // A field of a script behaviour type, and the script's float field as an object reference, bind nothing.
    for (const char* field : {"m_Other", "m_Speed"})
    {
        cache.CreateGenericBinding("", TypeOf<ScriptBehaviour>(), receiver->GetScriptID(), field, true, binding);
        EXPECT_EQ(cache.BindPPtrCurve(binding, TransformOf(*m_Object), bound), nullptr) << field;
        EXPECT_EQ(bound.kind, 0) << field;
    }
}

TEST_F(AnimationScriptTest, ScriptBindsOnSubclassesAndNotWithoutTheScript)
{
    ScriptBehaviour* derived = AddTestScript(*m_Object, "DerivedReceiver");
    GameObject* bare = Make("Bare", Vector3f(0.0f, 0.0f, 0.0f));
    AddTestScript(*bare, "Listener");
    // The curve names the script asset of Receiver although no object here runs exactly that
    // class: one runs a subclass of it, the other an unrelated script.
    ScriptAsset* base = CreateScriptAssetForClass(AnimationTestClass("AnimTests", "Receiver"));
    AnimationBindingCache cache;
    GenericBinding binding;
    cache.CreateGenericBinding("", TypeOf<ScriptBehaviour>(), base->GetInstanceID(), "m_Speed", false, binding);
    BoundCurve bound;
    EXPECT_EQ(cache.BindCurve(binding, TransformOf(*m_Object), bound), TypeOf<NonObjectType::Float>());
    EXPECT_EQ(bound.targetObject, derived);
    EXPECT_EQ(cache.BindCurve(binding, TransformOf(*bare), bound), nullptr);
    EXPECT_EQ(bound.kind, 0);
    // Layouts go with the scripting domain and are built again on the next bind.
    EngineCallbacks::Get().beforeScriptingDomainUnload.Invoke();
    EXPECT_EQ(cache.BindCurve(binding, TransformOf(*m_Object), bound), TypeOf<NonObjectType::Float>());
}

namespace
{
// State machine behaviours: test classes stand in for the module's state info, controller playable and behaviour
// base; messages go through the dispatcher over a test sender, or through an Animator's controller playable.
class StateBehaviourTest : public AnimatorEventsTest
{
protected:
    static constexpr uint32_t kIdlePath = 102;   // full path hash of state 100
    static constexpr uint32_t kCaughtPath = 202; // full path hash of state 200

    void SetUp() override
    {
        AnimatorEventsTest::SetUp();
        AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
        // Taken before the three replacements below, so m_PreviousClasses still names the module's
        // own classes; two tests read or reinstate them from here.
        m_PreviousClasses = classes;
        classes.animatorStateInfo = AnimationTestClass("AnimTests", "FullStateInfo");
        classes.animatorControllerPlayable = AnimationTestClass("AnimTests", "ControllerHandle");
        classes.stateMachineBehaviour = AnimationTestClass("AnimTests", "StateMachineBehaviour");
        s_InvalidatedSender = nullptr;
        s_ExpectedControllerHandle = HPlayable::Null();
    }
    void TearDown() override
    {
        // The sender is a local of a test body, so the pointer must not survive into the next
        // test.
        s_InvalidatedSender = nullptr;
        s_ExpectedControllerHandle = HPlayable::Null();
        AnimatorEventsTest::TearDown();
        GetAnimationScriptingClasses() = m_PreviousClasses;
    }
    /// A behaviour asset of the test class `name` (not on a GameObject), as a controller lists it.
    ScriptBehaviour* NewBehaviour(const char* name)
    {
        ScriptAsset* script = CreateScriptAssetForClass(AnimationTestClass("AnimTests", name));
        auto* behaviour = NewAsset<ScriptBehaviour>();
        // The script is assigned before AwakeAfterLoad, so that the behaviour wakes up with its
        // class known.
        behaviour->SetScript(script->GetInstanceID());
        behaviour->AwakeAfterLoad(0);
        return behaviour;
    }
    /// The Animator on the scripted object with a controller of two states (100 idle, 200 caught; the bool "Go"
    /// switches at once) whose behaviours are `behaviours`, one range per {state, layer 0}.
    Animator& MakeBehaviourAnimator(ScriptBehaviour* idle, ScriptBehaviour* caught)
    {
        GameObject* body = CreateGameObject(core::string("Body"), true, 0, "Transform", nullptr);
        static_cast<Transform*>(body->FindComponentOfType(TypeOf<Transform>()))->SetParent(&TransformOf(*m_Object), false);
        m_Clip = NewAsset<AnimationClip>();
        AnimationCurveQuat hold(kMemAnimation);
        // No turn at all: the tests on this Animator look at callbacks, so the clip just has to
        // give the states something to play.
        hold.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
        hold.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
        m_Clip->AddRotationCurve(hold, "Body");
        m_Clip->EnsureMuscleClip();

        auto* controller = NewAsset<AnimatorController>();
        KinoraTests::ControllerMaker make(controller->GetAllocator());
        // Both states play clip 0. The first arguments, 100 and 200, name the states, while the
        // callbacks report the full path hashes 102 and 202.
        kinora::StateConstant* idleState = make.ClipState(100, 0);
        kinora::StateConstant* caughtState = make.ClipState(200, 0);
        const uint32_t go = AnimatorParameterID("Go");
        // The target 1 is the position of caughtState in the machine's list. There is no
        // transition back, so once switched, the Animator stays in the second state.
        make.SetTransitions(*idleState, {make.Transition(1, {{kinora::kTestIf, go, 0.0f}})});
        kinora::ControllerConstant* constant = make.Controller({make.StateMachine({idleState, caughtState})});
        make.SetParameters(*constant, {{go, kinora::kKindBool, 0}});
        controller->SetControllerConstant(constant);
        dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
        clips.push_back(PPtr<AnimationClip>(m_Clip));
        controller->SetAnimationClips(clips);
        // Two steps lead from a state to its behaviour. A range holds start and count in the index
        // list, and an index points into the behaviour list: key {202, 0} has range {1, 1}, entry
        // 1 holds 1, and behaviour 1 is `caught`.
        StateMachineBehaviourVectorDescription description;
        description.m_StateMachineBehaviourRanges.push_back({StateKey{kIdlePath, 0}, StateRange{0, 1}});
        description.m_StateMachineBehaviourRanges.push_back({StateKey{kCaughtPath, 0}, StateRange{1, 1}});
        description.m_StateMachineBehaviourIndices.push_back(0);
        description.m_StateMachineBehaviourIndices.push_back(1);
        dynamic_array<PPtr<Object>> behaviours(kMemTempAlloc);
        behaviours.push_back(PPtr<Object>(idle));
        behaviours.push_back(PPtr<Object>(caught));
        // Has to precede AwakeAfterLoad and the assignment to the Animator, whose controller
        // playable takes its behaviours from here.
        controller->SetBehaviours(description, behaviours);
        controller->AwakeAfterLoad(0);

        AddComponentsByName(*m_Object, "Animator", nullptr);
        auto* animator = static_cast<Animator*>(m_Object->FindComponentOfType(TypeOf<Animator>()));
        animator->SetRuntimeAnimatorController(controller);
        return *animator;
    }
    /// A sender whose behaviours are `behaviours`: [0, split) on {7, layer 0}, [split, end) on {7, layer 1}.
    static void FillSender(BehaviourTestSender& sender, std::initializer_list<ScriptBehaviour*> behaviours, uint32_t split)
    {
        // Each index is the position the behaviour is about to take, so it must be computed before
        // the push.
        for (ScriptBehaviour* behaviour : behaviours)
        {
            sender.description.m_StateMachineBehaviourIndices.push_back(static_cast<uint32_t>(sender.behaviours.size()));
            sender.behaviours.push_back(behaviour->GetInstanceID());
        }
        // With three behaviours and a split of 2 the ranges are {0, 2} for layer 0 and {2, 1} for
        // layer 1. A split equal to the count leaves layer 1 with an empty range.
        sender.description.m_StateMachineBehaviourRanges.push_back({StateKey{7, 0}, StateRange{0, split}});
        sender.description.m_StateMachineBehaviourRanges.push_back(
            {StateKey{7, 1}, StateRange{split, static_cast<uint32_t>(behaviours.size()) - split}});
    }

    AnimationScriptingClasses m_PreviousClasses;
};
} // namespace

// The lookup uses the pair of state hash and layer, and a disabled behaviour inside the range
// found is passed over.
TEST_F(StateBehaviourTest, MessagesReachTheEnabledBehavioursOfTheirKeyOnly)
{
    ScriptBehaviour* enabled = NewBehaviour("StateBehaviour");
    ScriptBehaviour* disabled = NewBehaviour("StateBehaviour");
    ScriptBehaviour* otherLayer = NewBehaviour("StateBehaviour");
    disabled->SetEnabled(false);
    BehaviourTestSender sender;
    // Layer 0 gets the enabled and the disabled behaviour, layer 1 the third, so one line per
    // message proves both the filter and the choice of layer.
    FillSender(sender, {enabled, disabled, otherLayer}, 2);
    Animator& animator = MakeAnimator();
    // No controller playable is given: the messages take their behaviours from the sender alone.
    const StateMachineBehaviourDispatcher dispatcher{&animator, nullptr, &sender};
    AnimatorStateInfo info;
    info.fullPathHash = 7;
    s_AnimationScriptCalls.clear();
    // True means that at least one behaviour was called.
    EXPECT_TRUE(SendStateMessage(dispatcher, info, 0, kinora::kStateEnter));
    EXPECT_EQ(s_AnimationScriptCalls, std::vector<std::string>{"StateBehaviour.OnStateEnter 7 layer 0 animator"});
    s_AnimationScriptCalls.clear();
    EXPECT_TRUE(SendStateMessage(dispatcher, info, 1, kinora::kStateUpdate));
    EXPECT_EQ(s_AnimationScriptCalls, std::vector<std::string>{"StateBehaviour.OnStateUpdate 7 layer 1 animator"});
    EXPECT_TRUE(SendStateMachineMessage(dispatcher, 7, 1, kinora::kStateMachineEnter));

    // A key without entry, and a message the scripts do not implement, call nothing.
    s_AnimationScriptCalls.clear();
    EXPECT_FALSE(SendStateMessage(dispatcher, info, 2, kinora::kStateEnter));
    info.fullPathHash = 8;
    EXPECT_FALSE(SendStateMessage(dispatcher, info, 0, kinora::kStateEnter));
    info.fullPathHash = 7;
    // The key does match here; the result is false because the class found has no OnStateIK.
    EXPECT_FALSE(SendStateMessage(dispatcher, info, 0, kinora::kStateIK));
    EXPECT_EQ(s_AnimationScriptCalls, std::vector<std::string>{});
    EXPECT_TRUE(IsDispatcherValid(dispatcher));
}

// Validity is checked again between the behaviours of one message, not just before the first.
TEST_F(StateBehaviourTest, ABehaviourThatInvalidatesTheSenderStopsTheRest)
{
    BehaviourTestSender sender;
    // Both are in the range of layer 0, with the invalidating one first; in the other order both
    // would have been called.
    FillSender(sender, {NewBehaviour("InvalidatingBehaviour"), NewBehaviour("StateBehaviour")}, 2);
    s_InvalidatedSender = &sender;
    Animator& animator = MakeAnimator();
    const StateMachineBehaviourDispatcher dispatcher{&animator, nullptr, &sender};
    AnimatorStateInfo info;
    info.fullPathHash = 7;
    s_AnimationScriptCalls.clear();
    // True although the sender has become invalid, because one behaviour had already run.
    EXPECT_TRUE(SendStateMessage(dispatcher, info, 0, kinora::kStateEnter));
    EXPECT_EQ(s_AnimationScriptCalls, std::vector<std::string>{"InvalidatingBehaviour.OnStateEnter 7 layer 0 animator"});
    EXPECT_FALSE(IsDispatcherValid(dispatcher));
    s_AnimationScriptCalls.clear();
    EXPECT_FALSE(SendStateMessage(dispatcher, info, 0, kinora::kStateEnter));
    EXPECT_EQ(s_AnimationScriptCalls, std::vector<std::string>{});
}

// 0x80 is no known message. The number is printed in hexadecimal, hence "80", and the line appears
// twice because two behaviours are in the range.
TEST_F(StateBehaviourTest, AnUnknownMessageIdWarnsOncePerBehaviour)
{
    BehaviourTestSender sender;
    FillSender(sender, {NewBehaviour("StateBehaviour"), NewBehaviour("StateBehaviour")}, 2);
    Animator& animator = MakeAnimator();
    const StateMachineBehaviourDispatcher dispatcher{&animator, nullptr, &sender};
    AnimatorStateInfo info;
    info.fullPathHash = 7;
    LogCapture log;
    s_AnimationScriptCalls.clear();
    EXPECT_FALSE(SendStateMessage(dispatcher, info, 0, 0x80));
    EXPECT_EQ(log.Messages(), "Unknow Message ID: 80\nUnknow Message ID: 80\n");
    EXPECT_EQ(s_AnimationScriptCalls, std::vector<std::string>{});
}

// Follows one controller through entering, staying and switching. The frame that enters a state
// sends Enter and Move but no Update; Update starts with the next frame.
TEST_F(StateBehaviourTest, TheAnimatorSendsEnterUpdateMoveAndExitToItsOwnCopies)
{
    ScriptBehaviour* idle = NewBehaviour("StateBehaviour");
    ScriptBehaviour* caught = NewBehaviour("StateBehaviour");
    Animator& animator = MakeBehaviourAnimator(idle, caught);
    const std::string enterIdle = "StateBehaviour.OnStateEnter 102 layer 0 animator";
    EXPECT_EQ(Frame(), (std::vector<std::string>{enterIdle, "StateBehaviour.OnStateMove 102 layer 0 animator"}));
    EXPECT_EQ(Frame(), (std::vector<std::string>{"StateBehaviour.OnStateUpdate 102 layer 0 animator",
                                                 "StateBehaviour.OnStateMove 102 layer 0 animator"}));

    // Each controller playable runs copies of the controller's behaviours, hidden from saving and unloading.
    AnimatorControllerPlayable* playable = animator.GetControllerPlayable();
    ASSERT_NE(playable, nullptr);
    // A reference into the playable, so it is good only as long as the Animator's graph exists.
    const dynamic_array<int32_t>& copies = playable->GetStateMachineBehaviours();
    ASSERT_EQ(copies.size(), 2u);
    for (size_t i = 0; i < copies.size(); ++i)
    {
        Object* copy = FindObjectInInstanceIDMap(copies[i]);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, i == 0 ? static_cast<Object*>(idle) : static_cast<Object*>(caught));
        EXPECT_EQ(copy->GetHideFlags(), 61u);
    }

    // The switch ends at once: the idle state exits (its callback takes the controller playable), the caught one
    // enters; both move.
    s_ExpectedControllerHandle = playable->GetHandle();
    animator.SetBoolString("Go", true);
    // Exit of the old state comes before Enter of the new one, and in this one frame Move goes to
    // both. From the next frame on, the idle state is silent.
    EXPECT_EQ(Frame(), (std::vector<std::string>{"StateBehaviour.OnStateExit controller 102 layer 0 animator",
                                                 "StateBehaviour.OnStateEnter 202 layer 0 animator",
                                                 "StateBehaviour.OnStateMove 102 layer 0 animator",
                                                 "StateBehaviour.OnStateMove 202 layer 0 animator"}));
    EXPECT_EQ(Frame(), (std::vector<std::string>{"StateBehaviour.OnStateUpdate 202 layer 0 animator",
                                                 "StateBehaviour.OnStateMove 202 layer 0 animator"}));

    // Destroying the Animator's graph destroys the copies, not the controller's behaviours.
    const int32_t copy = copies[0];
    // The copy's ID was read out before this call, because `copies` refers to memory of the
    // playable that goes with the object.
    DestroyObjectWithRules(m_Object, true);
    // Tells TearDown that the object is gone.
    m_Object = nullptr;
    EXPECT_EQ(Frame(), std::vector<std::string>{}); // the director destroys the queued graph
    EXPECT_EQ(FindObjectInInstanceIDMap(copy), nullptr);
    EXPECT_NE(FindObjectInInstanceIDMap(idle->GetInstanceID()), nullptr);
}

namespace
{
// A human Animator: the test humanoid's 25 bones as GameObjects "B<bone>" below the scripted object (the avatar
// root), its human mapped onto them by path, and a controller whose bool "Bend" switches at once from a clip of
// all-zero muscles to one setting only "Left Forearm Stretch" to 1.
class HumanAnimatorTest : public AnimatorEventsTest
{
protected:
    void SetUp() override
    {
        AnimatorEventsTest::SetUp();
        dynamic_array<Transform*> nodes(kMemTempAlloc);
        // Node 0 is the avatar root. The bones start at node 1, so bone b is always found at node
        // b + 1 and node n is named "B" followed by n - 1.
        nodes.push_back(&TransformOf(*m_Object));
        std::vector<std::string> paths{""};
        kinora::Skeleton& skeleton = *m_Humanoid.m_Skeleton;
        // Relies on parents having smaller indices than their children, as the parent's Transform
        // and path are read from the lists being filled.
        for (uint32_t node = 1; node < KinoraTests::TestHumanoid::kNodeCount; ++node)
        {
            const int32_t parent = skeleton.m_Node.Get()[node].m_ParentId;
            const std::string name = "B" + std::to_string(node - 1);
            GameObject* bone = CreateGameObject(core::string(name.c_str()), true, 0, "Transform", nullptr);
            Transform& transform = TransformOf(*bone);
            transform.SetParent(nodes[parent], false);
            // Only the offset of the reference pose is copied to the Transform; rotations are left
            // to the animation.
            const kinora::float4& t = m_Humanoid.m_Reference->m_X.Get()[node].t;
            transform.SetLocalPosition(Vector3f(t.x, t.y, t.z));
            nodes.push_back(&transform);
            // Paths leave out the root: a child of node 0 is just "B0", and a child of that bone
            // "B0/B1".
            paths.push_back(parent == 0 ? name : paths[parent] + "/" + name);
            // The skeleton finds its Transforms by the checksum of their paths, so these IDs have
            // to match the hierarchy just made.
            skeleton.m_ID.Get()[node] = CRCDone(CRCFeed(CRCBegin(), paths.back().data(), paths.back().size()));
        }
        // The loop starts at node 1, so the root gets its ID here.
        skeleton.m_ID.Get()[0] = 0;
        m_Bones.assign(nodes.begin(), nodes.end());
        m_Avatar = NewAsset<Avatar>();
        kinora::AvatarConstant* constant =
            kinora::BuildAvatarConstant(m_Humanoid.m_Skeleton, m_Humanoid.m_Reference, m_Humanoid.m_Reference,
                                        &m_Humanoid.m_Human, nullptr, -1, kinora::XformIdentity(), m_Avatar->GetAllocator());
        // A fatal failure in SetUp keeps googletest from running the test body, so the tests can
        // rely on a valid human avatar.
        ASSERT_NE(constant, nullptr);
        m_Avatar->SetAvatarConstant(constant, 0);
        ASSERT_TRUE(m_Avatar->IsHuman());
    }
    /// A clip setting "Left Forearm Stretch"; with `walk` its body also moves from z 0 to 1 over its second.
    AnimationClip* MuscleClip(float forearmStretch, bool walk = false)
    {
        // Muscle curves are float curves on the Animator with the empty path, addressed by the
        // muscle's name. Two equal keys keep the value constant over one second.
        auto* clip = NewAsset<AnimationClip>();
        AnimationCurve curve(kMemAnimation);
        curve.AddKey(KeyframeTpl<float>(0.0f, forearmStretch));
        curve.AddKey(KeyframeTpl<float>(1.0f, forearmStretch));
        clip->AddFloatCurve(curve, "", TypeOf<Animator>(), "Left Forearm Stretch", 0);
        // "RootT.z" moves the body and not a bone; whether the motion reaches the Transform
        // depends on the Animator's root motion setting.
        if (walk)
        {
            AnimationCurve forward(kMemAnimation);
            forward.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
            forward.AddKey(KeyframeTpl<float>(1.0f, 1.0f));
            clip->AddFloatCurve(forward, "", TypeOf<Animator>(), "RootT.z", 0);
        }
        clip->EnsureMuscleClip();
        return clip;
    }
    /// `layers` layers each over the two states (layer i marked for IK when bit i of `ikLayers` is set); without
    /// `transformHierarchy` the Animator writes no Transforms (an optimized hierarchy) and keeps its global pose.
    Animator& MakeHumanAnimator(int layers, uint32_t ikLayers, bool transformHierarchy = true, AnimationClip* restClip = nullptr)
    {
        // The state machines, the avatar and the clips meet here: per layer a rest state on clip 0
        // and a bent state on clip 1, with the one parameter "Bend" switching all layers together.
        auto* controller = NewAsset<AnimatorController>();
        KinoraTests::ControllerMaker make(controller->GetAllocator());
        const uint32_t bend = AnimatorParameterID("Bend");
        std::vector<kinora::StateMachineConstant*> machines;
        for (int i = 0; i < layers; ++i)
        {
            kinora::StateConstant* rest = make.ClipState(100, 0);
            kinora::StateConstant* bent = make.ClipState(200, 1);
            // No foot IK: the clips carry no foot goals.
            rest->m_IKOnFeet = bent->m_IKOnFeet = false;
            make.SetTransitions(*rest, {make.Transition(1, {{kinora::kTestIf, bend, 0.0f}})});
            machines.push_back(make.StateMachine({rest, bent}));
        }
        // As in MakeAnimator, `layers` must be 1 or 3, since the second branch reads three
        // machines.
        kinora::ControllerConstant* constant =
            layers == 1 ? make.Controller({machines[0]}) : make.Controller({machines[0], machines[1], machines[2]});
        make.SetParameters(*constant, {{bend, kinora::kKindBool, 0}});
        for (uint32_t i = 0; i < constant->m_LayerCount; ++i)
            constant->m_LayerArray.Get()[i].Get()->m_IKPass = (ikLayers >> i & 1u) != 0;
        controller->SetControllerConstant(constant);
        dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
        // The order has to match the indices given to ClipState: rest first, then the clip with
        // the full stretch.
        clips.push_back(PPtr<AnimationClip>(restClip != nullptr ? restClip : MuscleClip(0.0f)));
        clips.push_back(PPtr<AnimationClip>(MuscleClip(1.0f)));
        controller->SetAnimationClips(clips);
        controller->AwakeAfterLoad(0);

        AddComponentsByName(*m_Object, "Animator", nullptr);
        auto* animator = static_cast<Animator*>(m_Object->FindComponentOfType(TypeOf<Animator>()));
        // Hierarchy mode and avatar are set before the controller, so the first evaluation already
        // uses them.
        animator->SetHasTransformHierarchy(transformHierarchy);
        animator->SetAvatar(m_Avatar);
        animator->SetRuntimeAnimatorController(controller);
        return *animator;
    }
    /// The left forearm (elbow to hand) in the global pose of an optimized hierarchy's last write.
    kinora::float4 OptimizedForearm(Animator& animator)
    {
        // The pose returned below is allocated from this allocator and has to be freed through the
        // same one.
        kinora::memory::HeapAllocator temporary(kMemTempAlloc);
        kinora::AffinePose* pose = nullptr;
        kinora::float4 rotation;
        // EXPECT and not ASSERT, because googletest's ASSERT macros need a function that returns
        // void. The null check that follows covers the failed case with a zero vector.
        EXPECT_TRUE(animator.GetGlobalSkeletonPose(kinora::kLeftHand + 1, temporary, pose, rotation));
        if (pose == nullptr)
            return kinora::float4();
        const kinora::AffineX* x = pose->m_X.Get();
        // Column 3 of an affine matrix is the position, so the difference runs from elbow to hand.
        // It is copied out before the pose is freed.
        const kinora::float4 forearm = x[kinora::kLeftHand + 1].m_Columns[3] - x[kinora::kLeftLowerArm + 1].m_Columns[3];
        kinora::FreeAffinePose(pose, temporary);
        return forearm;
    }
    // Takes a bone index; the 1 added skips the avatar root at node 0.
    Quaternionf LocalRotation(int bone) const { return m_Bones[bone + 1]->GetLocalRotation(); }
    std::vector<Quaternionf> LocalRotations() const
    {
        std::vector<Quaternionf> rotations;
        for (int bone = 0; bone < kinora::kHumanBoneCount; ++bone)
            rotations.push_back(LocalRotation(bone));
        return rotations;
    }
    /// Only the left forearm has turned from `rest`, by its axis limit (one radian).
    void ExpectOnlyTheLeftForearmTurned(const std::vector<Quaternionf>& rest) const
    {
        // Checks the other bones as well, so a stretch that leaked into the upper arm or the hand
        // would fail, naming the bone.
        for (int bone = 0; bone < kinora::kHumanBoneCount; ++bone)
            EXPECT_NEAR(AngleBetween(rest[bone], LocalRotation(bone)), bone == kinora::kLeftLowerArm ? 1.0f : 0.0f, 1e-5f)
                << "bone " << bone;
    }
    /// The angle between two rotations, in radians.
    static float AngleBetween(const Quaternionf& a, const Quaternionf& b)
    {
        // A quaternion and its negative are the same rotation, hence the absolute value. Two
        // rotations 1 radian apart have a dot product of cos 0.5 = 0.878, and twice its arc cosine
        // gives 1 again. Rounding can push the product just over 1, where acos gives no number, so
        // it is capped.
        const float dot = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
        return 2.0f * std::acos(std::min(dot, 1.0f));
    }

    KinoraTests::TestHumanoid m_Humanoid;
    // Filled by SetUp and not owned; the Transforms belong to the hierarchy below m_Object.
    std::vector<Transform*> m_Bones; // per skeleton node (0 the avatar root)
    Avatar* m_Avatar = nullptr;
};
} // namespace

TEST_F(HumanAnimatorTest, MuscleClipsPutTheBonesAtRestAndTheStretchBendsOnlyTheLeftForearmByItsLimit)
{
    Animator& animator = MakeHumanAnimator(1, 0);
    Frame();
    Frame();
    // All-zero muscles: every bone below the hips at the rotation of zero muscles in its joint frame.
    const std::vector<Quaternionf> rest = LocalRotations();
    for (int bone = 0; bone < kinora::kHumanBoneCount; ++bone)
    {
        // The hips carry the position and turn of the whole body, so zero muscles do not fix their
        // rotation.
        if (bone == kinora::kHips)
            continue;
        // The expected rotation is computed from the joint axes of the test humanoid and not read
        // from a recorded pose, so the check follows changes to that skeleton.
        const kinora::float4 q = kinora::MusclesToRotation(m_Humanoid.AxesOf(bone), kinora::float4(0.0f, 0.0f, 0.0f, 0.0f));
        EXPECT_NEAR(AngleBetween(rest[bone], Quaternionf(q.x, q.y, q.z, q.w)), 0.0f, 1e-3f) << "bone " << bone;
    }

    // The switch: only the left forearm turns, by its axis limit (one radian).
    animator.SetBoolString("Bend", true);
    Frame();
    Frame();
    ExpectOnlyTheLeftForearmTurned(rest);
}

TEST_F(HumanAnimatorTest, TheAvatarRootIsTheTransformBelowWhichTheSkeletonIsFound)
{
    // The search needs the avatar's table of bone names.
    kinora::AvatarConstant& constant = *m_Avatar->GetAvatarConstant();
    const uint32_t count = KinoraTests::TestHumanoid::kNodeCount;
    // Allocated from the avatar's allocator, because the table becomes part of the avatar constant
    // and lives as long as it does.
    auto* names = static_cast<uint32_t*>(m_Avatar->GetAllocator().Allocate(sizeof(uint32_t) * count, alignof(uint32_t)));
    // These are checksums of the bare names, unlike the skeleton IDs, which are checksums of whole
    // paths.
    for (uint32_t node = 0; node < count; ++node)
        names[node] = CRCDone(
            CRCFeed(CRCBegin(), m_Bones[node]->GetGameObject().GetName(), std::strlen(m_Bones[node]->GetGameObject().GetName())));
    // Pointer and count describe one table and must be set together.
    constant.m_SkeletonNameIDArray.Set(names);
    constant.m_SkeletonNameIDCount = count;
    // The bones move under a child "Rig": the skeleton's paths now start there.
    GameObject* rig = Make("Rig", Vector3f(0.0f, 0.0f, 0.0f));
    TransformOf(*rig).SetParent(&TransformOf(*m_Object), false);
    const kinora::Skeleton& skeleton = *m_Humanoid.m_Skeleton;
    // Only the direct children of the root need a new parent; the bones below them move along.
    for (uint32_t node = 1; node < count; ++node)
        if (skeleton.m_Node.Get()[node].m_ParentId == 0)
            m_Bones[node]->SetParent(&TransformOf(*rig), false);
    Animator& animator = MakeHumanAnimator(1, 0);
    // The skeleton's paths start at "B0", which is now found below Rig and no longer directly
    // below the Animator's object.
    EXPECT_EQ(animator.GetAvatarRoot(), &TransformOf(*rig));
}

TEST_F(HumanAnimatorTest, AnOptimizedHierarchyComposesTheSolvedHumanBonesIntoItsPose)
{
    // Taken before the Animator exists, as the reference for showing that no bone Transform is
    // written.
    const std::vector<Quaternionf> scene = LocalRotations();
    Animator& animator = MakeHumanAnimator(1, 0, false);
    Frame();
    Frame();
    const kinora::float4 rest = OptimizedForearm(animator);
    animator.SetBoolString("Bend", true);
    Frame();
    Frame();
    const kinora::float4 bent = OptimizedForearm(animator);
    // The forearm keeps its length and turns by its axis limit; no Transform is written.
    const float restLength = std::sqrt(kinora::Dot3(rest, rest));
    const float bentLength = std::sqrt(kinora::Dot3(bent, bent));
    // The forearm is 0.25 long in the test skeleton. An unchanged length shows that the pose was
    // turned and not stretched, despite the muscle's name.
    EXPECT_NEAR(restLength, 0.25f, 1e-5f);
    EXPECT_NEAR(bentLength, 0.25f, 1e-5f);
    // The dot product over both lengths is the cosine of the angle between the two forearms; it is
    // capped at 1 against rounding before acos.
    EXPECT_NEAR(std::acos(std::min(1.0f, kinora::Dot3(rest, bent) / (restLength * bentLength))), 1.0f, 1e-4f);
    for (int bone = 0; bone < kinora::kHumanBoneCount; ++bone)
        EXPECT_EQ(AngleBetween(scene[bone], LocalRotation(bone)), 0.0f) << "bone " << bone;
}

TEST_F(HumanAnimatorTest, SkinnedBonesOfAnOptimizedHierarchyAreFoundByPathUpToTheFirstMiss)
{
    Animator& animator = MakeHumanAnimator(1, 0, false);
    m_Avatar->SetName("Figure");
    const uint32_t* ids = m_Humanoid.m_Skeleton->m_ID.Get();
    KinoraAnimation animation;
    // With a count of 0 neither array is read or written, so null pointers are accepted and the
    // answer is true.
    EXPECT_TRUE(animation.GetSkeletonBoneIndices(animator, nullptr, 0, nullptr)) << "no bones";

    // Head before hips, against the skeleton's own order: the result must follow the order of the
    // request.
    const uint32_t found[2] = {ids[kinora::kHead + 1], ids[kinora::kHips + 1]};
    // 7 marks entries that were not written. The two-bone call leaves the third at 7, and the
    // failing call below must do so too.
    int16_t nodes[3] = {7, 7, 7};
    LogCapture quiet;
    EXPECT_TRUE(animation.GetSkeletonBoneIndices(animator, found, 2, nodes));
    EXPECT_EQ(nodes[0], kinora::kHead + 1);
    EXPECT_EQ(nodes[1], kinora::kHips + 1);
    EXPECT_EQ(quiet.Text(), "");

    // The walk stops at the first bone the skeleton lacks: its -1 is stored, the rest is left.
    const uint32_t missing[3] = {ids[kinora::kJaw + 1], 12345u, ids[kinora::kHips + 1]};
    // The jaw is found and stored, 12345 is missing and becomes -1, and the hips after it are not
    // looked up even though the skeleton has them.
    LogCapture log;
    EXPECT_FALSE(animation.GetSkeletonBoneIndices(animator, missing, 3, nodes));
    EXPECT_EQ(nodes[0], kinora::kJaw + 1);
    EXPECT_EQ(nodes[1], -1);
    EXPECT_EQ(nodes[2], 7);
    const std::string text = log.Text();
    // First and last occurrence at the same place means that the text appears once.
    EXPECT_EQ(text.find("The input bones"), text.rfind("The input bones")) << "once: " << text;
    EXPECT_TRUE(log.Contains("The input bones do not match the skeleton of the Avatar(Figure).\nPlease check if the Avatar "
                             "is generated in optimized mode, or if the Avatar is valid for the attached "
                             "SkinnedMeshRenderer."))
        << log.Text();
}

TEST_F(HumanAnimatorTest, WithRootMotionTheBodysMotionMovesTheHumanAnimator)
{
    // The body moves forward along a hermite curve with flat ends: 3t^2 - 2t^3 at t = 0.2 s.
    struct Case
    {
        bool applyRootMotion;
        float z;
    };
    for (const Case& c : {Case{true, 0.104f}, Case{false, 0.0f}})
    {
        SCOPED_TRACE(c.applyRootMotion ? "root motion" : "no root motion");
        // The walking clip takes the place of the rest clip, so it plays from the first frame
        // without the switch.
        Animator& animator = MakeHumanAnimator(1, 0, true, MuscleClip(0.0f, true));
        animator.SetApplyRootMotion(c.applyRootMotion);
        for (int frame = 0; frame < 4; ++frame)
            Frame();
        // Expected on z: 0.12 - 0.016 = 0.104 after four frames. Without root motion the body's
        // movement must not reach the object's Transform.
        const Vector3f position = TransformOf(*m_Object).GetPosition();
        EXPECT_NEAR(position.x, 0.0f, 1e-5f);
        EXPECT_NEAR(position.y, 0.0f, 1e-5f);
        EXPECT_NEAR(position.z, c.z, 1e-4f);
        // Removes only the Animator component; the object and its bones are used again, so the
        // position is set back by hand for the next case.
        DestroyObjectWithRules(&animator, true);
        TransformOf(*m_Object).SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    }
}

// With a Rigidbody on the object, root motion is turned into the body's velocity instead of a
// direct move of the Transform.
TEST_F(HumanAnimatorTest, APhysicsBodyTakesOverTheHumansRootMotion)
{
    AddComponentsByName(*m_Object, "Rigidbody", nullptr);
    auto* body = static_cast<Rigidbody*>(m_Object->FindComponentOfType(TypeOf<Rigidbody>()));
    ASSERT_NE(body, nullptr);
    Animator& animator = MakeHumanAnimator(1, 0, true, MuscleClip(0.0f, true));
    animator.SetApplyRootMotion(true);
    for (int frame = 0; frame < 4; ++frame)
        Frame();
    // The body moves in the physics steps, which these frames do not run: the Animator has left the Transform alone.
    EXPECT_EQ(TransformOf(*m_Object).GetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    // The walk covers 0.04325 in the fourth step of 0.05 s, about 0.87 per second; the check only
    // asks for a clear forward speed.
    EXPECT_GT(body->GetVelocity().z, 0.1f);
    EXPECT_NEAR(body->GetVelocity().x, 0.0f, 1e-5f);
}

TEST_F(HumanAnimatorTest, OnlyTheLayerMarkedForIKCallsTheScriptAndTheHandGoalIsReached)
{
    AddTestScript(*m_Object, "HandAimer");
    Transform& hand = *m_Bones[kinora::kLeftHand + 1];
    // Three layers with bit 2 set, so the script hears of layer 2 and of no other pass.
    Animator& animator = MakeHumanAnimator(3, 0b100);
    // A goal the arm reaches (the clips carry no root: the hips stay at the avatar root, the shoulder below).
    s_IKTarget = Vector3f(0.0f, -10.0f, 0.0f);
    const std::vector<std::string> once{"HandAimer.OnAnimatorIK 2"};
    // This first frame also puts the bones into their animated pose, which the next target is
    // measured from.
    EXPECT_EQ(Frame(), once);
    // Placed relative to the shoulder, at a distance of sqrt(0.0625 + 0.04 + 0.0225), about 0.354,
    // so the target does not depend on where the body stands.
    s_IKTarget = m_Bones[kinora::kLeftUpperArm + 1]->GetPosition() + Vector3f(-0.25f, -0.2f, 0.15f);
    LogCapture log;
    EXPECT_EQ(Frame(), once);
    EXPECT_EQ(log.Messages(), "");
    const Vector3f reached = hand.GetPosition();
    // The hand lands on the target itself, so the goal counts with its full weight and the arm's
    // own animation no longer shows at the hand.
    EXPECT_NEAR(reached.x, s_IKTarget.x, 1e-4f);
    EXPECT_NEAR(reached.y, s_IKTarget.y, 1e-4f);
    EXPECT_NEAR(reached.z, s_IKTarget.z, 1e-4f);
    EXPECT_EQ(Frame(), once);

    // Goals are set from the IK callbacks only.
    EXPECT_FALSE(animator.SetIKGoalPosition(kinora::kLeftHandGoal, s_IKTarget, 1.0f));
    EXPECT_EQ(log.Messages(), "Setting an IK goal is only possible from OnAnimatorIK\n");
}

TEST_F(StateBehaviourTest, TheModuleNamesTheBehaviourClassesAndTheOverrideControllersInvalidation)
{
    // The fixture replaced the state info and behaviour base with stand-ins; the table built from the module
    // itself names the module's classes.
    const AnimationScriptingClasses& classes = m_PreviousClasses;
    const KorvaEngine::AnimationModuleClasses& module = KorvaEngine::GetAnimationModuleClasses();
    EXPECT_EQ(classes.stateMachineBehaviour, module.stateMachineBehaviour);
    EXPECT_EQ(classes.sharedBetweenAnimatorsAttribute, module.sharedBetweenAnimatorsAttribute);
    EXPECT_EQ(classes.animatorStateInfo, module.animatorStateInfo);
    EXPECT_EQ(classes.animatorOverrideController, module.animatorOverrideController);
    ASSERT_NE(classes.animatorOverrideControllerOnInvalidateOverrideController, nullptr);

    // The engine's invalidation calls the controller's dirty callback when it has one; null raises.
    auto* controller = static_cast<KorvaEngine::AnimatorOverrideController*>(VelmirObjectNew(module.animatorOverrideController));
    s_OverrideControllerDirtyCalls = 0;
    // Returns the exception of the call, or null if it went through. Logging is turned off because
    // the null target is meant to raise.
    auto invalidate = [&](VelmirObject* target)
    {
        ScriptingCall call(classes.animatorOverrideControllerOnInvalidateOverrideController);
        call.AddObject(target);
        call.SetLogExceptions(false);
        ScriptingExceptionPtr exception = nullptr;
        call.Invoke(&exception);
        return exception;
    };
    // A controller without a callback is valid: the call does nothing and does not raise.
    EXPECT_EQ(invalidate(controller), nullptr);
    EXPECT_EQ(s_OverrideControllerDirtyCalls, 0);
    AnimationTestClass("AnimTests", "DirtyListener");
    // The delegate has no target object because the method behind it is static.
    controller->m_OnOverrideControllerDirty =
        VelmirDelegateCreate(module.overrideControllerDirtyCallback, nullptr, VelmirMethodOf<&NoteOverrideControllerDirty>);
    EXPECT_EQ(invalidate(controller), nullptr);
    EXPECT_EQ(s_OverrideControllerDirtyCalls, 1);
    // Raises before any callback runs, so the counter stays at 1.
    EXPECT_NE(invalidate(nullptr), nullptr);
    EXPECT_EQ(s_OverrideControllerDirtyCalls, 1);
}

TEST_F(StateBehaviourTest, ASharedBehaviourIsUsedAsItIsAndAnyOtherIsCopied)
{
    // SetUp had entered the test's own base class. SharedBehaviour and OwnBehaviour derive from
    // the module's, so they would not count as state machine behaviours without this.
    GetAnimationScriptingClasses() = m_PreviousClasses;
    // The callback notes the sharing attribute when a script class is resolved, so it has to be
    // registered before the behaviours are made and can go right after.
    EngineCallbacks::Get().scriptClassResolved.Register(&CacheAnimationScriptClassFlags);
    ScriptBehaviour* shared = NewBehaviour("SharedBehaviour");
    ScriptBehaviour* own = NewBehaviour("OwnBehaviour");
    ScriptBehaviour* scriptable = NewBehaviour("SharedScriptable");
    EngineCallbacks::Get().scriptClassResolved.Unregister(&CacheAnimationScriptClassFlags);
    ASSERT_TRUE(shared->IsStateMachineBehaviour());
    ASSERT_TRUE(own->IsStateMachineBehaviour());
    EXPECT_TRUE(shared->GetCache()->IsSharedBetweenAnimators());
    EXPECT_FALSE(own->GetCache()->IsSharedBetweenAnimators());
    EXPECT_FALSE(scriptable->IsStateMachineBehaviour());
    // The flag describes the class alone. It is set here although the class is no state machine
    // behaviour, so code that uses it has to check that separately.
    EXPECT_TRUE(scriptable->GetCache()->IsSharedBetweenAnimators());
    Animator& animator = MakeBehaviourAnimator(shared, own);
    const dynamic_array<int32_t>& behaviours = animator.GetControllerPlayable()->GetStateMachineBehaviours();
    ASSERT_EQ(behaviours.size(), 2u);
    // Entry 0 is the asset itself, with its ID and hide flags unchanged; entry 1 has a new ID and
    // the flags of a copy, so its state is not shared with another Animator.
    EXPECT_EQ(behaviours[0], shared->GetInstanceID());
    EXPECT_NE(behaviours[1], own->GetInstanceID());
    EXPECT_EQ(FindObjectInInstanceIDMap(behaviours[1])->GetHideFlags(), 61u);
    EXPECT_EQ(shared->GetHideFlags(), 0u);
}

TEST_F(AnimationScriptTest, ScriptConstraintsEditTheWeightActivityAndSourcesOfTheEngineConstraint)
{
    // Must come first, since the managed methods called below go through these bindings.
    RegisterConstraintBindings();
    AddComponentsByName(*m_Object, "LookAtConstraint", nullptr);
    auto* native = static_cast<LookAtConstraint*>(m_Object->FindComponentOfType(TypeOf<LookAtConstraint>()));
    ASSERT_NE(native, nullptr);
    // The wrapper is made directly for the native component, so each managed call can be compared
    // with the state of `native`.
    auto* constraint = static_cast<KorvaEngine::ConstraintComponent*>(
        CreateScriptingWrapper(KorvaEngine::GetAnimationModuleClasses().lookAtConstraint, native));
    GameObject* target = Make("Target", Vector3f(1.0f, 2.0f, 3.0f));
    ScriptingObjectPtr targetTransform = GetOrCreateScriptingWrapper(&TransformOf(*target));

    constraint->set_weight(0.25f);
    constraint->set_constraintActive(true);
    EXPECT_EQ(native->GetWeight(), 0.25f);
    EXPECT_TRUE(native->IsConstraintActive());
    // The result is the index of the new source, counted from 0.
    EXPECT_EQ(constraint->AddSource({static_cast<KorvaEngine::Object*>(targetTransform), 0.5f}), 0);
    // A source without a Transform is accepted and takes an index like any other.
    EXPECT_EQ(constraint->AddSource({nullptr, 1.0f}), 1);
    EXPECT_EQ(constraint->get_sourceCount(), 2);
    ASSERT_EQ(native->GetSources().size(), 2u);
    EXPECT_EQ(static_cast<Transform*>(native->GetSources()[0].m_SourceTransform), &TransformOf(*target));
    const KorvaEngine::ConstraintSource first = constraint->GetSource(0);
    EXPECT_EQ(first.m_SourceTransform, targetTransform);
    EXPECT_EQ(first.m_Weight, 0.5f);
    constraint->SetSource(1, {static_cast<KorvaEngine::Object*>(targetTransform), 0.75f});
    EXPECT_EQ(native->GetSources()[1].m_Weight, 0.75f);
    // Removing entry 0 moves the later ones down: the source with weight 0.75 was at 1 and is now
    // at 0.
    constraint->RemoveSource(0);
    EXPECT_EQ(constraint->get_sourceCount(), 1);
    EXPECT_EQ(native->GetSources()[0].m_Weight, 0.75f);

    // An index outside the sources raises and changes nothing.
    bool raised = false;
    try
    {
        // One source is left, so 1 is the first index out of range.
        constraint->RemoveSource(1);
    }
    catch (const VelmirRaisedException&)
    {
        raised = true;
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(native->GetSources().size(), 1u);
}

namespace
{
// The human Animator in frames of the default player loop, its passes' jobs on four workers.
class HumanAnimatorPlayerLoopTest : public HumanAnimatorTest
{
protected:
    void SetUp() override
    {
        HumanAnimatorTest::SetUp();
        // The job system that is already running is shut down and cleaned up before a new one
        // starts, so the worker count here is 4 whatever it was before.
        ShutdownJobSystem();
        CleanupJobSystem();
        InitializeJobSystem(4);
    }
    void TearDown() override
    {
        // The loops go before the base fixtures take down the director and the objects that the
        // loop's steps work on.
        FreePlayerLoops();
        HumanAnimatorTest::TearDown();
    }
    // Runs a complete player loop instead of the two director stages that Frame evaluates by hand.
    // The world is marked as playing anew for each frame.
    void LoopFrame()
    {
        SetWorldPlayingThisFrame(true);
        PlayerLoop();
    }
};
} // namespace

// The same switch as in the Frame-based test must give the same pose when the passes run as jobs.
TEST_F(HumanAnimatorPlayerLoopTest, TheStretchClipBendsOnlyTheLeftForearmByItsLimit)
{
    Animator& animator = MakeHumanAnimator(1, 0);
    LoopFrame();
    LoopFrame();
    const std::vector<Quaternionf> rest = LocalRotations();
    const Vector3f handBefore = m_Bones[kinora::kLeftHand + 1]->GetPosition();
    const Vector3f elbowBefore = m_Bones[kinora::kLeftLowerArm + 1]->GetPosition();
    animator.SetBoolString("Bend", true);
    LoopFrame();
    LoopFrame();
    ExpectOnlyTheLeftForearmTurned(rest);
    // The hand swings with the forearm, at the forearm's length from the elbow (the body shifts a little with its
    // centre of mass, so each is measured from its own frame's elbow).
    const Vector3f elbowAfter = m_Bones[kinora::kLeftLowerArm + 1]->GetPosition();
    const Vector3f handAfter = m_Bones[kinora::kLeftHand + 1]->GetPosition();
    // Turning a forearm of 0.25 by one radian moves its end by 2 * 0.25 * sin 0.5, about 0.24, so
    // 0.1 is passed with room to spare, while a forearm that did not turn stays near 0.
    EXPECT_GT(Magnitude((handAfter - elbowAfter) - (handBefore - elbowBefore)), 0.1f);
    EXPECT_NEAR(Magnitude(handAfter - elbowAfter), 0.25f, 1e-5f);
    EXPECT_NEAR(Magnitude(handBefore - elbowBefore), 0.25f, 1e-5f);
}
