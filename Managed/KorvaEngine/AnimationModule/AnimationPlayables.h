// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The animation playable wrappers of "KorvaEngine.AnimationModule.dll": values that hold one PlayableHandle and
// accept only a handle whose playable is of their own kind (or an invalid one, the null handle included), and
// KorvaEngine.Animations.AnimationPlayableOutput, the value the engine names as its animation output's type. The
// controller wrapper takes its handle through SetHandle, which refuses to replace a valid one. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Playables.h"

struct VelmirImage;

namespace KorvaEngine
{
struct AnimationModuleClasses;

namespace Animations
{
// The wrapper kinds, in the order of AnimationModuleClasses::playableWrappers.
enum class AnimationPlayableKind : int
{
    Clip,
    LayerMixer,
    Mixer,
    MotionXToDelta,
    Offset,
    Controller,
    Script,
};
inline constexpr int kAnimationPlayableKindCount = 7;

/// Raises InvalidCastException naming the wrapper when `handle` is valid and its playable's managed type is not
/// the wrapper's class; else does nothing.
void CheckAnimationPlayableHandle(const Playables::PlayableHandle& handle, AnimationPlayableKind kind);

template <AnimationPlayableKind Kind> struct AnimationPlayableWrapper
{
    Playables::PlayableHandle m_Handle;

    // The wrapper of the null handle (the class initialiser's value).
    static AnimationPlayableWrapper s_NullHandle;

    /// Keeps `handle` after the kind check (the controller wrapper goes through SetHandle).
    void Construct(Playables::PlayableHandle handle);
    /// Raises InvalidOperationException while a valid handle is held, then checks and stores `handle`.
    void SetHandle(Playables::PlayableHandle handle);
    static AnimationPlayableWrapper get_Null() { return s_NullHandle; }
    Playables::PlayableHandle GetHandle() const { return m_Handle; }
    bool Equals(AnimationPlayableWrapper other) const { return m_Handle.Equals(other.m_Handle); }
};

template <AnimationPlayableKind Kind>
inline AnimationPlayableWrapper<Kind> AnimationPlayableWrapper<Kind>::s_NullHandle = {Playables::PlayableHandle::get_Null()};

using AnimationClipPlayable = AnimationPlayableWrapper<AnimationPlayableKind::Clip>;
using AnimationLayerMixerPlayable = AnimationPlayableWrapper<AnimationPlayableKind::LayerMixer>;
using AnimationMixerPlayable = AnimationPlayableWrapper<AnimationPlayableKind::Mixer>;
using AnimationMotionXToDeltaPlayable = AnimationPlayableWrapper<AnimationPlayableKind::MotionXToDelta>;
using AnimationOffsetPlayable = AnimationPlayableWrapper<AnimationPlayableKind::Offset>;
using AnimatorControllerPlayable = AnimationPlayableWrapper<AnimationPlayableKind::Controller>;
using AnimationScriptPlayable = AnimationPlayableWrapper<AnimationPlayableKind::Script>;
static_assert(sizeof(AnimationClipPlayable) == sizeof(Playables::PlayableHandle));

// KorvaEngine.Animations.AnimationPlayableOutput: one output handle.
struct AnimationPlayableOutput
{
    Playables::PlayableOutputHandle m_Handle;

    static AnimationPlayableOutput s_NullHandle;

    static AnimationPlayableOutput get_Null() { return s_NullHandle; }
    Playables::PlayableOutputHandle GetHandle() const { return m_Handle; }
};
static_assert(sizeof(AnimationPlayableOutput) == sizeof(Playables::PlayableOutputHandle));
inline AnimationPlayableOutput AnimationPlayableOutput::s_NullHandle = {Playables::PlayableOutputHandle::get_Null()};
} // namespace Animations

/// Adds the wrappers and the output to the module's image; after the core module is open.
void RegisterAnimationPlayableClasses(VelmirImage* image, AnimationModuleClasses& classes);
} // namespace KorvaEngine
