// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/SkinningCheckScripts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/Quaternion.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace
{
constexpr char kSkinningCheckNamespace[] = "Korva.SkinningCheck";
constexpr int kSkinningCheckBendFrames = 30;

struct BendBone : KorvaEngine::ScriptBehaviour
{
    void Update()
    {
        const int frame = KorvaEngine::Time::get_frameCount() - 1;
        const float degrees = 90.0f * static_cast<float>(std::clamp(frame, 0, kSkinningCheckBendFrames)) /
                              static_cast<float>(kSkinningCheckBendFrames);
        const float half = degrees * 3.14159265358979f / 360.0f;
        get_transform()->set_localRotation(KorvaEngine::Quaternion{0.0f, 0.0f, std::sin(half), std::cos(half)});
        char text[96];
        std::snprintf(text, sizeof(text), "Skinning check: frame %d bone at %.1f degrees", frame, degrees);
        KorvaEngine::DebugLog::Log(reinterpret_cast<VelmirObject*>(VelmirStringNew(text)));
    }
};

void LoadSkinningCheckScripts(VelmirImage* image)
{
    const KorvaEngine::CoreModuleClasses& c = KorvaEngine::GetCoreModuleClasses();
    VelmirClassBuilder(
        VelmirImageAddClass(
            image,
            {.nameSpace = kSkinningCheckNamespace, .name = "BendBone", .parent = c.scriptBehaviour, .size = sizeof(BendBone)}))
        .Method<&BendBone::Update>("Update", VelmirCorlibType(kVelmirCorlibVoid), {});
}
} // namespace

void RegisterSkinningCheckScripts()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    VelmirRegisterAssembly(kSkinningCheckAssembly, &LoadSkinningCheckScripts);
}
