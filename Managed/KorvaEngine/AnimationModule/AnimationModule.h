// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The managed assembly "KorvaEngine.AnimationModule.dll": the script animation API (Animator.h, the controllers
// and state machine behaviours of AnimatorControllers.h, the event record of AnimationEvent.h, the constraints of
// Constraints.h, the playable wrappers of AnimationPlayables.h). Its loader opens the core module first, whose classes
// it builds on.
#pragma once

struct VelmirClass;
struct VelmirImage;

namespace KorvaEngine
{
inline constexpr const char kAnimationModuleAssembly[] = "KorvaEngine.AnimationModule.dll";

// The classes of the loaded assembly; all null until it is opened, reset when it is loaded again.
struct AnimationModuleClasses
{
    VelmirImage* image = nullptr;
    VelmirClass* animator = nullptr;
    VelmirClass* runtimeAnimatorController = nullptr;
    VelmirClass* animatorOverrideController = nullptr;
    VelmirClass* overrideControllerDirtyCallback = nullptr;
    VelmirClass* stateMachineBehaviour = nullptr;
    VelmirClass* sharedBetweenAnimatorsAttribute = nullptr;
    VelmirClass* animatorStateInfo = nullptr;
    VelmirClass* animationEvent = nullptr;
    VelmirClass* constraintSource = nullptr;
    VelmirClass* constraintComponent = nullptr;
    VelmirClass* positionConstraint = nullptr;
    VelmirClass* rotationConstraint = nullptr;
    VelmirClass* scaleConstraint = nullptr;
    VelmirClass* parentConstraint = nullptr;
    VelmirClass* aimConstraint = nullptr;
    VelmirClass* lookAtConstraint = nullptr;
    // The playable wrappers by Animations::AnimationPlayableKind, and the animation output value.
    VelmirClass* playableWrappers[7] = {};
    VelmirClass* animationPlayableOutput = nullptr;
};

/// Makes "KorvaEngine.AnimationModule.dll" known to the runtime (and the core module with it). Before the root
/// domain starts; later calls do nothing; main thread.
void RegisterAnimationModuleAssembly();
/// The classes of the loaded assembly; any thread once loaded.
const AnimationModuleClasses& GetAnimationModuleClasses();
} // namespace KorvaEngine
