// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/ScriptAssemblies/BenchmarkScripts.h"

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"

namespace
{
// Defines a script class that tracks the lowest height of its object and describes it to the
// scripting runtime. Registration hands the runtime a loader, which adds the class to the
// assembly's image and binds its field and Update to the C++ members.
struct BenchmarkBodyProbe : KorvaEngine::ScriptBehaviour
{
    float lowestHeight; // serialized, so the scene may start it anywhere

    void Update()
    {
        KorvaEngine::Transform* transform = get_transform();
        if (transform == nullptr)
            return;
        const float height = transform->get_position().y;
        // The starting value takes part: from 10, heights 4, 6 and 3 leave 4, 4 and 3, but from 0
        // none of them would be recorded.
        if (height < lowestHeight)
            lowestHeight = height;
    }
};

void LoadBenchmarkScripts(VelmirImage* image)
{
    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    // The parent and size given here have to match the C++ struct, its base class included, as the
    // members are reached through it.
    VelmirClass* probe = VelmirImageAddClass(image, {.nameSpace = "Korva.Benchmark",
                                                     .name = "BodyProbe",
                                                     .parent = core.scriptBehaviour,
                                                     .size = sizeof(BenchmarkBodyProbe)});
    VelmirClassBuilder(probe)
        .Field("lowestHeight", VelmirCorlibType(kVelmirCorlibSingle), &BenchmarkBodyProbe::lowestHeight)
        .Method<&BenchmarkBodyProbe::Update>("Update", VelmirCorlibType(kVelmirCorlibVoid), {});
}
} // namespace

void RegisterBenchmarkScripts()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    VelmirRegisterAssembly(kBenchmarkAssembly, &LoadBenchmarkScripts);
}
