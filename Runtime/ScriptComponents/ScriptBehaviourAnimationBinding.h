// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The animation binding of a script behaviour's enabled flag ("m_Enabled"): clips switch script components on and
// off through it. Registered with the animation system, when it is in the build, under its own binding number.
#pragma once

#include <cstdint>

class GenericPropertyBinding;

inline constexpr int32_t kScriptBehaviourAnimationBindingType = 24;

/// Creates the binding and registers it for ScriptBehaviour; nothing without the animation system or when it
/// exists already. Main thread, at the class's start-up.
void CreateScriptBehaviourAnimationBinding();
/// Frees the binding (the animation system drops its registrations first). Main thread, at the class's cleanup.
void DestroyScriptBehaviourAnimationBinding();
/// Null before creation or without the animation system.
GenericPropertyBinding* GetScriptBehaviourAnimationBinding();
