// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/AnimationModule/AnimatorControllers.h"

#include "Managed/KorvaEngine/AnimationModule/AnimationModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaEngine
{
// Describes the controller, state machine behaviour and state info classes to the runtime, and
// carries the engine's dirty notice to script code. A script delegate stored in an override
// controller's field is what OnInvalidateOverrideController later reads and calls. Registration
// goes from base to derived and from type to user, since each class takes its parent or field
// types from entries stored just before.
void AnimatorOverrideController::OnInvalidateOverrideController(AnimatorOverrideController* controller)
{
    // The method is static and gets the controller as a plain argument, so null has to be caught
    // here, before the field is read.
    if (controller == nullptr)
        VelmirRaiseNullReferenceException();
    VelmirDelegate* callback = controller->m_OnOverrideControllerDirty;
    // With no callback set there is nobody to tell, so the call ends quietly.
    if (callback == nullptr)
        return;
    // An exception thrown by the callback comes back through this pointer, which stays null on
    // success. It is raised again below so that the caller sees it instead of losing it. The null
    // argument list matches the delegate type, registered without parameters.
    VelmirException* exception = nullptr;
    VelmirDelegateInvoke(callback, nullptr, &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
}

// Leaves a.animatorStateInfo and the other entries filled for the rest of the loader; the core
// module's table must be ready, because c.object and c.scriptableObject serve as parents.
void RegisterAnimatorControllerClasses(VelmirImage* image, AnimationModuleClasses& a)
{
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);

    a.runtimeAnimatorController = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                              .name = "RuntimeAnimatorController",
                                                              .parent = c.object,
                                                              .size = sizeof(RuntimeAnimatorController),
                                                              .flags = kVelmirTypeAttributePublic});
    // The parent is the entry stored just above, giving the chain c.object,
    // RuntimeAnimatorController, AnimatorOverrideController. The size grows by the one delegate
    // pointer.
    a.animatorOverrideController = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                               .name = "AnimatorOverrideController",
                                                               .parent = a.runtimeAnimatorController,
                                                               .size = sizeof(AnimatorOverrideController),
                                                               .flags = kVelmirTypeAttributePublic});
    // The delegate type is nested in the override controller, so that class must exist first; the
    // class's callback field in turn needs the delegate type, so its members are added only
    // afterwards.
    a.overrideControllerDirtyCallback = VelmirDelegateTypeRegister(
        image,
        {.nameSpace = "KorvaEngine", .name = "OverrideControllerDirtyCallback", .declaringClass = a.animatorOverrideController},
        voidType, {});
    // The script name of the field has no m_ prefix, unlike the native member it is bound to.
    VelmirClassBuilder(a.animatorOverrideController)
        .Field("OnOverrideControllerDirty", VelmirClassGetType(a.overrideControllerDirtyCallback),
               &AnimatorOverrideController::m_OnOverrideControllerDirty, kVelmirFieldAttributePrivate)
        .Method<&AnimatorOverrideController::OnInvalidateOverrideController>(
            "OnInvalidateOverrideController", voidType, {{VelmirClassGetType(a.animatorOverrideController), "controller"}},
            kVelmirMethodAttributePrivate | kVelmirMethodAttributeStatic | kVelmirMethodAttributeHideBySig);

    // Marked abstract, so scripts cannot create it directly and have to derive their own
    // behaviours from it.
    a.stateMachineBehaviour = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                          .name = "StateMachineBehaviour",
                                                          .parent = c.scriptableObject,
                                                          .size = sizeof(StateMachineBehaviour),
                                                          .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract});
    // The attribute carries no data, so it has no native struct and its size is the bare object
    // header. Its parent comes from the runtime's base classes, not from the core module.
    a.sharedBetweenAnimatorsAttribute =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                    .name = "SharedBetweenAnimatorsAttribute",
                                    .parent = VelmirGetBaseClasses().attribute,
                                    .size = kVelmirObjectHeaderSize,
                                    .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});

    // As a value type it is sized without an object header: eight 4-byte fields make 32 bytes,
    // m_Loop sits at 32, and padding brings the total to 36. AnimationEvent embeds exactly this
    // block, so a change of size here also moves the fields behind it there.
    a.animatorStateInfo = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                      .name = "AnimatorStateInfo",
                                                      .kind = kVelmirClassKindValueType,
                                                      .size = sizeof(AnimatorStateInfo),
                                                      .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    // The three identifiers and the tag are registered as plain integers, not as strings; offsets
    // come from the struct's members, so the order of these calls does not set the layout.
    VelmirClassBuilder(a.animatorStateInfo)
        .Field("m_Name", intType, &AnimatorStateInfo::m_Name, kVelmirFieldAttributePrivate)
        .Field("m_Path", intType, &AnimatorStateInfo::m_Path, kVelmirFieldAttributePrivate)
        .Field("m_FullPath", intType, &AnimatorStateInfo::m_FullPath, kVelmirFieldAttributePrivate)
        .Field("m_NormalizedTime", floatType, &AnimatorStateInfo::m_NormalizedTime, kVelmirFieldAttributePrivate)
        .Field("m_Length", floatType, &AnimatorStateInfo::m_Length, kVelmirFieldAttributePrivate)
        .Field("m_Speed", floatType, &AnimatorStateInfo::m_Speed, kVelmirFieldAttributePrivate)
        .Field("m_SpeedMultiplier", floatType, &AnimatorStateInfo::m_SpeedMultiplier, kVelmirFieldAttributePrivate)
        .Field("m_Tag", intType, &AnimatorStateInfo::m_Tag, kVelmirFieldAttributePrivate)
        .Field("m_Loop", boolType, &AnimatorStateInfo::m_Loop, kVelmirFieldAttributePrivate);
}
} // namespace KorvaEngine
