// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script side of controllers and state machine behaviours in "KorvaEngine.AnimationModule.dll": the controller
// asset classes (the override controller's dirty callback, which the engine invalidates through
// OnInvalidateOverrideController), the behaviour base class with the attribute that shares one instance between
// Animators, and the state info value the behaviours' callbacks receive. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/ScriptableObject.h"

struct VelmirDelegate;
struct VelmirImage;

namespace KorvaEngine
{
struct RuntimeAnimatorController : Object
{
};
static_assert(sizeof(RuntimeAnimatorController) == sizeof(Object));

struct AnimatorOverrideController : RuntimeAnimatorController
{
    VelmirDelegate* m_OnOverrideControllerDirty; // an OverrideControllerDirtyCallback; null when unset

    /// Calls the controller's dirty callback when it is set; a null controller raises the null-reference error.
    static void OnInvalidateOverrideController(AnimatorOverrideController* controller);
};

struct StateMachineBehaviour : ScriptableObject
{
};
static_assert(sizeof(StateMachineBehaviour) == sizeof(ScriptableObject));

// One state of a layer as the callbacks receive it: the layout of the engine's state info (the animation tests
// check the two agree).
struct AnimatorStateInfo
{
    int32_t m_Name;
    int32_t m_Path;
    int32_t m_FullPath;
    float m_NormalizedTime;
    float m_Length;
    float m_Speed;
    float m_SpeedMultiplier;
    int32_t m_Tag;
    bool m_Loop;
};
static_assert(sizeof(AnimatorStateInfo) == 36);

struct AnimationModuleClasses;
/// Registers the classes above (and the delegate type and the attribute) in the module's image, noting them in
/// `classes`. Part of the assembly's loader.
void RegisterAnimatorControllerClasses(VelmirImage* image, AnimationModuleClasses& classes);
} // namespace KorvaEngine
