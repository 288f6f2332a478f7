// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The Animator's parameter bindings called as script code calls them: the name crosses as a managed string and is
// hashed over its UTF-8 bytes, failures stay warnings, and a destroyed Animator raises the null-reference error
// without writing anything.
#include "Runtime/Animation/Director/AnimatorBindings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Director/Animator.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Kinora/ControllerConstant.h"
#include "Runtime/Animation/Kinora/Tests/ControllerTestConstants.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Director/Core/Tests/DirectorTestSupport.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Testing/LogCapture.h"

namespace AnimatorBindingsTests
{
namespace
{
// "Fänger" as UTF-8: the id is the CRC-32 of these seven bytes.
constexpr const char kCatcherName[] = "F\xC3\xA4nger";

using SetBool = void (*)(ScriptingObjectPtr, ScriptingStringPtr, bool);
using GetBool = bool (*)(ScriptingObjectPtr, ScriptingStringPtr);
using Trigger = void (*)(ScriptingObjectPtr, ScriptingStringPtr);
using HasBound = bool (*)(ScriptingObjectPtr);

// A scripting domain with the core module's classes, the Animator bindings and a GameObject "Jumper" whose
// Animator's controller has the bool parameter "Fänger".
class AnimatorBindingsTest : public DirectorTests::DirectorTest
{
protected:
    // Brings up the scripting side in order: the core module is registered before the domain opens
    // it by name, and the Animator bindings come last. If an assertion fails here, gtest skips the
    // test body but still runs TearDown.
    void SetUp() override
    {
        DirectorTest::SetUp();
        KorvaEngine::RegisterCoreModuleAssembly();
        const char* arguments[] = {""};
        VelmirDomain* domain = ScriptingRuntimeInitialize("Data/Managed", "Data/Managed", 1, arguments);
        ASSERT_NE(domain, nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::kCoreModuleAssembly), nullptr);
        RegisterAnimatorBindings();
    }
    void TearDown() override
    {
        // The GameObject goes first, because its Animator uses the controller and clip in
        // m_Assets, and the runtime is shut down after the objects that scripts can wrap. The
        // pointer is null if a test destroyed the object itself or never made one.
        if (m_GameObject != nullptr)
            DestroyObjectWithRules(m_GameObject, true);
        for (Object* object : m_Assets)
            DeleteObjectInstance(object);
        ScriptingRuntimeShutdown();
        DirectorTest::TearDown();
    }
    // Finds a binding by its full managed name, the way script code reaches it. The cast checks
    // nothing, so Function must match the signature of the binding; the aliases above list those
    // in use.
    template <typename Function> static Function Find(const char* name)
    {
        void* function = VelmirLookupInternalCall(name);
        EXPECT_NE(function, nullptr) << name;
        return reinterpret_cast<Function>(function);
    }
    // Creates an object and records it in m_Assets, which makes TearDown its owner.
    template <typename T> T* NewAsset()
    {
        T* object = static_cast<T*>(Object::CreateByType(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.push_back(object);
        return object;
    }
    // Builds the "Jumper" object, with or without a controller, and activates it last, so that the
    // controller is in place by the time the object becomes active.
    Animator& MakeAnimator(bool withController)
    {
        // The null pointer ends the list of component names.
        m_GameObject = CreateGameObject(core::string("Jumper"), false, 0, "Transform", "Animator", nullptr);
        auto* animator = static_cast<Animator*>(m_GameObject->FindComponentOfType(TypeOf<Animator>()));
        if (withController)
        {
            auto* controller = NewAsset<AnimatorController>();
            // The constant is built with the controller's own allocator, so its memory goes with
            // the controller that receives it below.
            KinoraTests::ControllerMaker make(controller->GetAllocator());
            // The smallest controller that will do: one state machine with one state, playing clip
            // 0, the only clip in the list set below.
            kinora::ControllerConstant* constant =
                make.Controller({make.StateMachine({make.ClipState(AnimatorParameterID("Idle"), 0)})});
            // The parameter is stored under its id and not its text, so a call by name finds it
            // only if the name hashes to the same id.
            make.SetParameters(*constant, {{AnimatorParameterID(kCatcherName), kinora::kKindBool, 0}});
            controller->SetControllerConstant(constant);
            dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
            clips.push_back(PPtr<AnimationClip>(NewAsset<AnimationClip>()));
            controller->SetAnimationClips(clips);
            animator->SetRuntimeAnimatorController(controller);
        }
        m_GameObject->Activate();
        return *animator;
    }
    // A wrapper of the engine-object base class attached to the Animator (it stands in for the script class).
    static ScriptingObjectPtr WrapperOf(Object* object)
    {
        return CreateScriptingWrapper(KorvaEngine::GetCoreModuleClasses().object, object);
    }
    // The namespace-qualified class name of the managed exception `call` raised, or nothing.
    template <typename Call> static std::optional<std::string> Raised(Call call)
    {
        // Catches the managed exception alone; any other C++ exception passes through and fails
        // the test.
        try
        {
            call();
        }
        catch (const VelmirRaisedException& raised)
        {
            VelmirClass* klass = VelmirObjectGetClass(reinterpret_cast<VelmirObject*>(raised.GetException()));
            // Joins namespace and class, as in System.NullReferenceException.
            return std::string(VelmirClassGetNamespace(klass)) + "." + VelmirClassGetName(klass);
        }
        return std::nullopt;
    }

    GameObject* m_GameObject = nullptr;
    // Objects made by NewAsset, deleted in TearDown after the GameObject that uses them.
    std::vector<Object*> m_Assets;
};
} // namespace

TEST_F(AnimatorBindingsTest, TheManagedNameReachesTheParameterByItsUtf8Hash)
{
    Animator& animator = MakeAnimator(true);
    ScriptingObjectPtr self = WrapperOf(&animator);
    // The second letter takes two bytes in UTF-8, so six letters give seven bytes. A plain ASCII
    // name would not show whether the right bytes are hashed.
    ScriptingStringPtr name = ScriptingStringNew(kCatcherName);
    EXPECT_TRUE(Find<HasBound>("KorvaEngine.Animator::get_hasBoundPlayables")(self));

    // Starts after the set-up, so that only messages from the calls below are counted.
    LogCapture log;
    Find<SetBool>("KorvaEngine.Animator::SetBoolString")(self, name, true);
    EXPECT_TRUE(Find<GetBool>("KorvaEngine.Animator::GetBoolString")(self, name));
    bool value = false;
    // Reads the parameter natively by its id as well. If both bindings hashed the name to the same
    // wrong id, they would agree with each other but not with this.
    EXPECT_EQ(animator.GetControllerPlayable()->GetBool(AnimatorParameterID(kCatcherName), value), kParameterSucceeded);
    EXPECT_TRUE(value);
    // The parameter is a bool, yet the trigger calls work on it: reset writes false and set writes
    // true, without a message.
    Find<Trigger>("KorvaEngine.Animator::ResetTriggerString")(self, name);
    EXPECT_FALSE(Find<GetBool>("KorvaEngine.Animator::GetBoolString")(self, name));
    Find<Trigger>("KorvaEngine.Animator::SetTriggerString")(self, name);
    EXPECT_TRUE(Find<GetBool>("KorvaEngine.Animator::GetBoolString")(self, name));
    EXPECT_EQ(log.Messages(), "");

    // A name that is not a parameter writes no log entry; the call returns normally.
    EXPECT_FALSE(Find<GetBool>("KorvaEngine.Animator::GetBoolString")(self, ScriptingStringNew("Fanger")));
    EXPECT_EQ(log.Messages(), "");
}

TEST_F(AnimatorBindingsTest, WithoutControllerTheCallsAreQuietAndNothingIsBound)
{
    Animator& animator = MakeAnimator(false);
    ScriptingObjectPtr self = WrapperOf(&animator);
    ScriptingStringPtr name = ScriptingStringNew(kCatcherName);
    LogCapture log;
    // Passes true so that the false read back next shows that no value was kept.
    Find<SetBool>("KorvaEngine.Animator::SetBoolString")(self, name, true);
    EXPECT_FALSE(Find<GetBool>("KorvaEngine.Animator::GetBoolString")(self, name));
    EXPECT_FALSE(Find<HasBound>("KorvaEngine.Animator::get_hasBoundPlayables")(self));
    EXPECT_EQ(log.Text(), "");
}

TEST_F(AnimatorBindingsTest, EveryCallOnADestroyedAnimatorRaisesNullReference)
{
    Animator& animator = MakeAnimator(true);
    // Made while the Animator still exists. The managed wrapper outlives it and is what the calls
    // below receive.
    ScriptingObjectPtr self = WrapperOf(&animator);
    ScriptingStringPtr name = ScriptingStringNew(kCatcherName);
    // Without the script assembly manager destruction keeps the wrapper bound: the test detaches it as destruction does.
    animator.SetScriptWrapper(nullptr);
    DestroyObjectWithRules(m_GameObject, true);
    // Keeps TearDown from destroying the object a second time.
    m_GameObject = nullptr;
    // Kept as an optional so that it compares directly with the result of Raised: a call that
    // raises nothing yields an empty one and fails the check.
    const std::optional<std::string> nullReference("System.NullReferenceException");
    // Each binding has to test the detached wrapper itself, so all five are called. Raised runs
    // each call on its own, and an exception from one does not stop the rest.
    EXPECT_EQ(Raised([&] { Find<SetBool>("KorvaEngine.Animator::SetBoolString")(self, name, true); }), nullReference);
    EXPECT_EQ(Raised([&] { Find<GetBool>("KorvaEngine.Animator::GetBoolString")(self, name); }), nullReference);
    EXPECT_EQ(Raised([&] { Find<Trigger>("KorvaEngine.Animator::SetTriggerString")(self, name); }), nullReference);
    EXPECT_EQ(Raised([&] { Find<Trigger>("KorvaEngine.Animator::ResetTriggerString")(self, name); }), nullReference);
    EXPECT_EQ(Raised([&] { Find<HasBound>("KorvaEngine.Animator::get_hasBoundPlayables")(self); }), nullReference);
}
} // namespace AnimatorBindingsTests
