// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/Game/GameAssembly.h"

#include "Managed/Game/GameCenterService.h"
#include "Managed/Game/Jumper.h"
#include "Managed/Game/Level.h"
#include "Managed/Game/MainMenu.h"
#include "Managed/Game/Replay.h"
#include "Managed/Game/SaveData.h"
#include "Managed/Game/SmallComponents.h"
#include "Managed/Game/SoundPlayers.h"
#include "Managed/Game/Widgets.h"
#include "Managed/KorvaEngine/AnimationModule/AnimationModule.h"
#include "Managed/KorvaEngine/AudioModule/AudioModule.h"
#include "Managed/KorvaEngine/GameCenterModule/GameCenterModule.h"
#include "Managed/KorvaEngine/PhysicsModule/PhysicsModule.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"

namespace KorvaGame
{
namespace
{
void LoadGameAssembly(VelmirImage* image)
{
    // A restarted runtime gets fresh game state: the loaded data belonged to the old domain.
    SaveDataLoader::Reset();
    LevelManager::ResetShared();
    ReplayRecorder::instance = nullptr;
    MainMenu::ResetShared();
    GameCenterService::ResetShared();
    Widgets::DropAllOfEndedRuntime();
    // Rigid bodies, colliders and collisions are classes of the physics module.
    VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kPhysicsModuleAssembly);
    // The jumper's model poses through the Animator of the animation module.
    VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kAnimationModuleAssembly);
    // The sound players play through the audio module's sources and clips.
    VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kAudioModuleAssembly);
    // The Game Center service reports through the social API.
    VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kGameCenterModuleAssembly);
    RegisterSaveDataClasses(image);
    AddLevelManagerClass(image);
    RegisterJumperClasses(image);
    RegisterLevelClasses(image);
    RegisterReplayClasses(image);
    RegisterSmallComponentClasses(image);
    RegisterSoundPlayerClasses(image);
    RegisterGameCenterServiceClasses(image);
    RegisterMainMenuClasses(image);
}
} // namespace

void RegisterGameAssembly()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    KorvaEngine::RegisterGameCenterModuleAssembly();
    VelmirRegisterAssembly(kGameAssembly, &LoadGameAssembly);
}
} // namespace KorvaGame
