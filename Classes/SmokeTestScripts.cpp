// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/SmokeTestScripts.h"

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
struct SmokeTestBehaviour : KorvaEngine::ScriptBehaviour
{
    void Awake() { PrintConsole("SmokeTestBehaviour: Awake\n"); }
    void Start() { PrintConsole("SmokeTestBehaviour: Start\n"); }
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
