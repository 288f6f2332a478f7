// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The build's list of binding families. Each family provides one registration function that calls
// RegisterBinding once per binding name it implements; a new family appends its function here.
#include <initializer_list>

#include "Runtime/Export/AnimationCurveBindings.h"
#include "Runtime/Export/CullingGroupBindings.h"
#include "Runtime/Export/DebugBindings.h"
#include "Runtime/Export/GameObjectBindings.h"
#include "Runtime/Export/GradientBindings.h"
#include "Runtime/Export/InputBindings.h"
#include "Runtime/Export/MathBindings.h"
#include "Runtime/Export/ObjectBindings.h"
#include "Runtime/Export/PlayerPrefsBindings.h"
#include "Runtime/Export/ResourcesBindings.h"
#include "Runtime/Export/SceneManagerBindings.h"
#include "Runtime/Export/ScreenBindings.h"
#include "Runtime/Export/ScriptBehaviourBindings.h"
#include "Runtime/Export/TimeBindings.h"
#include "Runtime/Export/TransformBindings.h"
#include "Runtime/Export/UtilityBindings.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Threads/Thread.h"

namespace
{
using BindingFamilyRegistration = void (*)();

// The loop in RegisterAllBindings is driven by this list alone, so a family whose header is
// included but whose function is not listed here is not registered by it. Every entry must take no
// arguments and return nothing, or the list does not compile. Being constexpr, the list holds its
// function addresses without depending on the initialisation order of other globals.
constexpr std::initializer_list<BindingFamilyRegistration> kBindingFamilies = {
    &RegisterInputBindings,   &RegisterResourcesBindings,    &RegisterObjectBindings,         &RegisterScriptBehaviourBindings,
    &RegisterTimeBindings,    &RegisterDebugBindings,        &RegisterTransformBindings,      &RegisterPlayerPrefsBindings,
    &RegisterMathBindings,    &RegisterGameObjectBindings,   &RegisterSceneManagerBindings,   &RegisterScreenBindings,
    &RegisterUtilityBindings, &RegisterCullingGroupBindings, &RegisterAnimationCurveBindings, &RegisterGradientBindings,
};
} // namespace

// Runs the families one after another in list order, on the main thread. Nothing here remembers an
// earlier run, so a second call would invoke every registration function again.
void RegisterAllBindings()
{
    KORVA_ASSERT_MAIN_THREAD();
    for (BindingFamilyRegistration registerFamily : kBindingFamilies)
        registerFamily();
}
