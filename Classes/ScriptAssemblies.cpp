// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/ScriptAssemblies.h"

#include "Classes/AnimatorCheckScripts.h"
#include "Classes/AudioCheckScripts.h"
#include "Classes/BenchmarkScripts.h"
#include "Classes/CameraCheckScripts.h"
#include "Classes/EffectsCheckScripts.h"
#include "Classes/HumanoidCheckScripts.h"
#include "Classes/InputFieldCheckScripts.h"
#include "Classes/LightingCheckScripts.h"
#include "Classes/SkinningCheckScripts.h"
#include "Classes/SmokeTestScripts.h"
#include "Classes/SocialCheckScripts.h"
#include "Classes/UIEventCheckScripts.h"
#include "Classes/UIFrameCheckScripts.h"
#include "Classes/UILayoutCheckScripts.h"
#include "Managed/Game/GameAssembly.h"
#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/UI/UIAssembly.h"

// Calls one registration function after another, with the check scenes' scripts around the game,
// widget and image effects assemblies. It keeps no flag against a second run, so calling it once
// is up to the caller.
void RegisterGameAndCheckScriptAssemblies()
{
    RegisterSmokeTestScripts();
    RegisterBenchmarkScripts();
    RegisterSocialCheckScripts();
    RegisterAudioCheckScripts();
    // These three also stand, in this order, in RegisterGameScriptAssemblies. The two lists are
    // separate, so an assembly added to one does not reach the other.
    KorvaGame::RegisterGameAssembly();
    KorvaUI::RegisterUIAssembly();
    KorvaEngine::ImageEffects::RegisterImageEffectsAssembly();
    RegisterUIEventCheckScripts();
    RegisterUIFrameCheckScripts();
    RegisterUILayoutCheckScripts();
    RegisterEffectsCheckScripts();
    RegisterHumanoidCheckScripts();
    RegisterAnimatorCheckScripts();
    RegisterSkinningCheckScripts();
    RegisterLightingCheckScripts();
    RegisterCameraCheckScripts();
    RegisterInputFieldCheckScripts();
}
