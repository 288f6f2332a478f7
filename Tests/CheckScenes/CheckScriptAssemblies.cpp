// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/CheckScriptAssemblies.h"

#include "Classes/ScriptAssemblies/BenchmarkScripts.h"
#include "Managed/Game/GameAssembly.h"
#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/UI/UIAssembly.h"
#include "Tests/CheckScenes/AnimatorCheckScripts.h"
#include "Tests/CheckScenes/AudioCheckScripts.h"
#include "Tests/CheckScenes/CameraCheckScripts.h"
#include "Tests/CheckScenes/EffectsCheckScripts.h"
#include "Tests/CheckScenes/HumanoidCheckScripts.h"
#include "Tests/CheckScenes/InputFieldCheckScripts.h"
#include "Tests/CheckScenes/LightingCheckScripts.h"
#include "Tests/CheckScenes/SkinningCheckScripts.h"
#include "Tests/CheckScenes/SmokeTestScripts.h"
#include "Tests/CheckScenes/SocialCheckScripts.h"
#include "Tests/CheckScenes/UIEventCheckScripts.h"
#include "Tests/CheckScenes/UIFrameCheckScripts.h"
#include "Tests/CheckScenes/UILayoutCheckScripts.h"

// Calls the registration function of each script assembly that the check runs need, the game's and
// the checks' alike, so a new check's scripts join by one more line here. Nothing is returned, so
// a caller learns of no failure from this function.
void RegisterGameAndCheckScriptAssemblies()
{
    RegisterSmokeTestScripts();
    RegisterBenchmarkScripts();
    RegisterSocialCheckScripts();
    // Passes on only a loader and does nothing on a second call; the camera check's registration
    // below works the same way.
    RegisterAudioCheckScripts();
    KorvaGame::RegisterGameAssembly();
    KorvaUI::RegisterUIAssembly();
    // The effects check's scenes put components of this assembly on the camera beside the check's
    // own script, so they need this line as well as RegisterEffectsCheckScripts.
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
