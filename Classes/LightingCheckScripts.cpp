// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/LightingCheckScripts.h"

#include <string>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/SceneManagement.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace
{
// Provides one script class that loads a second scene on top of the open ones at a set frame and
// logs that it did so. RegisterLightingCheckScripts hands the runtime a loader function, the
// loader describes the class to the runtime, and the class's Update does the work.
constexpr char kLightingCheckNamespace[] = "Korva.LightingCheck";
constexpr int kLightingCheckLoadFrame = 1;
constexpr int32_t kLightingCheckAdditiveScene = 1;

struct LoadAdditively : KorvaEngine::ScriptBehaviour
{
    void Update()
    {
        // The player's frame number counted from 0, as the saved frames count.
        const int frame = KorvaEngine::Time::get_frameCount() - 1;
        // The test is for equality, so the scene is loaded in one frame only: a frame count of 2
        // gives frame 1. An instance whose updates start later never loads it.
        if (frame != kLightingCheckLoadFrame)
            return;
        KorvaEngine::SceneManager::LoadScene(kLightingCheckAdditiveScene, KorvaEngine::LoadSceneMode::Additive);
        const std::string text = "Lighting check: frame " + std::to_string(frame) + " loads scene " +
                                 std::to_string(kLightingCheckAdditiveScene) + " additively";
        KorvaEngine::DebugLog::Log(reinterpret_cast<VelmirObject*>(VelmirStringNew(text.c_str())));
    }
};

void LoadLightingCheckScripts(VelmirImage* image)
{
    const KorvaEngine::CoreModuleClasses& c = KorvaEngine::GetCoreModuleClasses();
    // The size given must be that of the C++ struct, and the parent must match its base, because
    // Update runs on the runtime's object as a LoadAdditively.
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = kLightingCheckNamespace,
                                                   .name = "LoadAdditively",
                                                   .parent = c.scriptBehaviour,
                                                   .size = sizeof(LoadAdditively)}))
        .Method<&LoadAdditively::Update>("Update", VelmirCorlibType(kVelmirCorlibVoid), {});
}
} // namespace

void RegisterLightingCheckScripts()
{
    // Repeated calls return early, so the assembly is registered once per process.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    VelmirRegisterAssembly(kLightingCheckAssembly, &LoadLightingCheckScripts);
}
