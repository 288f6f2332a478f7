// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/SmokeTestScripts.h"

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/Utilities/BasicString.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
struct SmokeTestBehaviour : KorvaEngine::ScriptBehaviour
{
    void Awake() { PrintConsole("SmokeTestBehaviour: Awake\n"); }
    void Start()
    {
        PrintConsole("SmokeTestBehaviour: Start\n");
        // The run count in the preferences: written at shutdown, read back by the next run.
        const core::string key("SmokeTest@Runs");
        const int32_t runs = PlayerPrefsGetInt(key, 0) + 1;
        PlayerPrefsSetInt(key, runs);
        PrintConsole("SmokeTestBehaviour: run %d\n", runs);
    }
    void Update()
    {
        static int s_Updates = 0;
        if (++s_Updates <= 3)
            PrintConsole("SmokeTestBehaviour: Update %d\n", s_Updates);
    }
    void OnApplicationQuit() { PrintConsole("SmokeTestBehaviour: OnApplicationQuit\n"); }
};

void LoadSmokeTestScripts(VelmirImage* image)
{
    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = "Korva.SmokeTest", .name = "SmokeTestBehaviour",
                                                   .parent = core.scriptBehaviour, .size = sizeof(SmokeTestBehaviour)}))
        .Method<&SmokeTestBehaviour::Awake>("Awake", voidType, {})
        .Method<&SmokeTestBehaviour::Start>("Start", voidType, {})
        .Method<&SmokeTestBehaviour::Update>("Update", voidType, {})
        .Method<&SmokeTestBehaviour::OnApplicationQuit>("OnApplicationQuit", voidType, {});
}
} // namespace

void RegisterSmokeTestScripts()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    VelmirRegisterAssembly(kSmokeTestAssembly, &LoadSmokeTestScripts);
}
