// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/ScriptAssemblies/ScriptAssemblies.h"

#include "Classes/ScriptAssemblies/BenchmarkScripts.h"
#include "Managed/Game/GameAssembly.h"
#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/UI/UIAssembly.h"

namespace
{
// Keeps the installed list as a function pointer that is never null: it starts at the game's list,
// and the setter replaces null with that same list. RegisterScriptAssemblies can therefore call it
// unchecked.
ScriptAssemblyRegistration s_ScriptAssemblyRegistration = &RegisterGameScriptAssemblies;
} // namespace

void RegisterScriptAssemblies()
{
    // A list installed after this call has no effect on what was already registered.
    s_ScriptAssemblyRegistration();
}

void SetScriptAssemblyRegistration(ScriptAssemblyRegistration registration)
{
    s_ScriptAssemblyRegistration = registration != nullptr ? registration : &RegisterGameScriptAssemblies;
}

void RegisterGameScriptAssemblies()
{
    RegisterBenchmarkScripts();
    KorvaGame::RegisterGameAssembly();
    KorvaUI::RegisterUIAssembly();
    KorvaEngine::ImageEffects::RegisterImageEffectsAssembly();
}
