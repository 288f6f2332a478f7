// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/LightingCheckScripts.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/SceneManagement.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"

namespace
{
constexpr char kLightingCheckNamespace[] = "Korva.LightingCheck";
constexpr int kLightingCheckLoadFrame = 1;
constexpr int32_t kLightingCheckAdditiveScene = 1;

struct LoadAdditively : KorvaEngine::ScriptBehaviour
{
    void Update()
    {
        // The player's frame number counted from 0, as the saved frames count.
        const int frame = KorvaEngine::Time::get_frameCount() - 1;
        if (frame != kLightingCheckLoadFrame)
            return;
        KorvaEngine::SceneManager::LoadScene(kLightingCheckAdditiveScene, KorvaEngine::LoadSceneMode::Additive);
        const std::string text = "Lighting check: frame " + std::to_string(frame) + " loads scene " +
                                 std::to_string(kLightingCheckAdditiveScene) + " additively";
        KorvaEngine::DebugLog::Log(reinterpret_cast<VelmirObject*>(VelmirStringNew(text.c_str())));
    }
};

// The realtime GI check's sun: its elevation rises from 30 to 60 degrees over frames 0 to 60 (turning about x, so
// that its light travels along (0, -sin e, cos e)) and stays there. The GI solves in synchronous mode, one solve
// per frame, so that every frame shows the solve of the frame before, whatever the machine's speed. In the last
// frame it logs the frames whose update uploaded GI output (frame 89 itself is not known yet then).
constexpr int kRealtimeGICheckTurnFrames = 60;
constexpr int kRealtimeGICheckLastFrame = 89;

struct RotateSun : KorvaEngine::ScriptBehaviour
{
    void Awake()
    {
        if (EnlightenRuntimeManager* runtime = GetGIRuntime(); runtime != nullptr)
            runtime->SetSynchronousMode(true);
    }

    void Update()
    {
        const int frame = KorvaEngine::Time::get_frameCount() - 1;
        const float degrees = 30.0f + 30.0f * static_cast<float>(std::min(std::max(frame, 0), kRealtimeGICheckTurnFrames)) /
                                          static_cast<float>(kRealtimeGICheckTurnFrames);
        const float half = degrees * 3.14159265358979f / 360.0f;
        get_transform()->set_rotation(KorvaEngine::Quaternion{std::sin(half), 0.0f, 0.0f, std::cos(half)});
        const EnlightenRuntimeManager* runtime = GetGIRuntime();
        const uint32_t version = runtime != nullptr ? runtime->GetOutputVersion() : 0;
        // This frame's scripts run before its GI update: a new version is the previous frame's upload.
        if (frame > 0 && frame <= kRealtimeGICheckLastFrame && version != m_LastVersion)
            m_Uploaded[frame - 1] = true;
        m_LastVersion = version;
        if (frame == kRealtimeGICheckLastFrame)
            KorvaEngine::DebugLog::Log(reinterpret_cast<VelmirObject*>(
                VelmirStringNew(("Realtime GI check: outputs uploaded in frames " + DescribeUploads()).c_str())));
    }

    // "a-b,c" for the runs of frames with an upload; "none" without one.
    std::string DescribeUploads() const
    {
        std::string text;
        for (int first = 0; first < kRealtimeGICheckLastFrame; ++first)
        {
            if (!m_Uploaded[first] || (first > 0 && m_Uploaded[first - 1]))
                continue;
            int last = first;
            while (last + 1 < kRealtimeGICheckLastFrame && m_Uploaded[last + 1])
                ++last;
            text += (text.empty() ? "" : ",") + std::to_string(first) + (last != first ? "-" + std::to_string(last) : "");
        }
        return text.empty() ? "none" : text;
    }

    // Plain members: the scripting runtime makes behaviours as zeroed memory.
    uint32_t m_LastVersion;
    bool m_Uploaded[kRealtimeGICheckLastFrame];
};

void LoadLightingCheckScripts(VelmirImage* image)
{
    const KorvaEngine::CoreModuleClasses& c = KorvaEngine::GetCoreModuleClasses();
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = kLightingCheckNamespace,
                                                   .name = "LoadAdditively",
                                                   .parent = c.scriptBehaviour,
                                                   .size = sizeof(LoadAdditively)}))
        .Method<&LoadAdditively::Update>("Update", VelmirCorlibType(kVelmirCorlibVoid), {});
    VelmirClassBuilder(
        VelmirImageAddClass(
            image,
            {.nameSpace = kLightingCheckNamespace, .name = "RotateSun", .parent = c.scriptBehaviour, .size = sizeof(RotateSun)}))
        .Method<&RotateSun::Awake>("Awake", VelmirCorlibType(kVelmirCorlibVoid), {})
        .Method<&RotateSun::Update>("Update", VelmirCorlibType(kVelmirCorlibVoid), {});
}
} // namespace

void RegisterLightingCheckScripts()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    VelmirRegisterAssembly(kLightingCheckAssembly, &LoadLightingCheckScripts);
}
